/*
 * Builds the list of script source names and the script code table of the same size from one
 * compiled file. Records are parsed into a local list, which is published only after every record
 * has passed and the code table has been made, so an earlier failure leaves the previous list in
 * place. The public pointers look into a static list owned here.
 */
#include "core/compiled_data/compiled_data_scripts.h"

#include <new>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_reader.h"
#include "core/errors/error_report.h"
#include "script/script_code.h"

uint32_t ScriptCount = 0;
const char* const* ScriptFileNames = nullptr;
const uint32_t* ScriptFileValues = nullptr;

namespace {

// Size of a record with an empty name: 28 bytes.
constexpr size_t kSmallestRecord = 4 + 4 + 16 + 4;
constexpr size_t kUnreadBytes = 16;

struct ScriptList {
    std::vector<std::string> names;
    std::vector<const char*> namePointers;
    std::vector<uint32_t> values;
};

ScriptList& LoadedList() {
    static ScriptList list;
    return list;
}

}  // namespace

int32_t ParseScriptFileList(std::span<const uint8_t> file) {
    VbnReader reader(file, 8);
    uint32_t count = 0;
    // Bounds the count before anything is allocated for it: with 280 bytes left at most 10 records
    // can fit, so 11 is refused.
    if (!reader.U32(count) || count > reader.Remaining() / kSmallestRecord) {
        ReportDamagedCompiledFile(kScriptListFileName);
        return 1;
    }
    ScriptList parsed;
    try {
        parsed.names.resize(count);
        parsed.values.resize(count);
    } catch (const std::bad_alloc&) {
        ReportError(kErrorOutOfMemory, 1);
        return 1;
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t number = 0, length = 0, value = 0;
        const uint8_t* name = nullptr;
        if (!reader.U32(number) || !reader.U32(length) || !reader.Bytes(length, name) ||
            !reader.Skip(kUnreadBytes) || !reader.U32(value)) {
            ReportDamagedCompiledFile(kScriptListFileName);
            return 1;
        }
        if (number >= count) {
            ReportError(kErrorScriptNumberRange, 1);
            return 1;
        }
        // Names go by script number, values by record position: if record 0 carries number 2, its
        // name lands in names[2] and its value in values[0]. A repeated number overwrites the
        // earlier name.
        parsed.names[number].assign(reinterpret_cast<const char*>(name), length);
        parsed.values[k] = value;
    }
    if (AllocScriptInfoTable(count) != 0) return 1;
    ScriptList& list = LoadedList();
    list = std::move(parsed);
    list.namePointers.clear();
    // The pointers are taken after the move, from the strings in their final place; changing names
    // later would leave them dangling.
    for (const std::string& name : list.names) list.namePointers.push_back(name.c_str());
    ScriptCount = count;
    ScriptFileNames = list.namePointers.data();
    ScriptFileValues = list.values.data();
    return 0;
}

int32_t LoadScriptFileList() {
    std::vector<uint8_t> file;
    if (ReadCompiledFile(kScriptListFileName, file) != 0) return -1;
    return ParseScriptFileList(file);
}

int32_t AllocScriptInfoTable(uint32_t count) { return AllocScriptCodeTable(count); }

const char* ScriptFileName(uint32_t script) {
    return script < ScriptCount && ScriptFileNames != nullptr ? ScriptFileNames[script] : "";
}

void ReleaseScriptFileList() {
    // The public pointers are cleared before the list they look into is dropped.
    ScriptCount = 0;
    ScriptFileNames = nullptr;
    ScriptFileValues = nullptr;
    LoadedList() = ScriptList{};
}
