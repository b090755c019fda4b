/*
 * Reads two compiled files: the header of one sizes the variable table, while the definitions of
 * the other are walked once to check them and then kept as raw bytes. The kept buffer belongs to a
 * static vector here, and VariableDefinitionData and VariableDefinitionSize describe it until the
 * next successful parse or the release.
 */
#include "core/compiled_data/compiled_data_variables.h"

#include <algorithm>
#include <utility>

#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_reader.h"
#include "core/errors/error_report.h"
#include "script/variables.h"

uint32_t VariableFileWord = 0;

namespace {

constexpr uint8_t kMaxDefinitionDimensions = 8;

std::vector<uint8_t>& DefinitionFile() {
    static std::vector<uint8_t> file;
    return file;
}

// Moves past one definition and keeps nothing of it. An integer with two dimensions takes 8 + 4 *
// 2 + 8 = 24 bytes; an unknown type fails, since its length could not be told.
bool SkipDefinition(VbnReader& reader) {
    uint8_t scope = 0, varClass = 0, type = 0, dimensions = 0;
    uint16_t script = 0, number = 0;
    if (!reader.U8(scope) || !reader.U8(varClass) || !reader.U16(script) || !reader.U16(number) ||
        !reader.U8(type) || !reader.U8(dimensions))
        return false;
    if (dimensions > kMaxDefinitionDimensions || !reader.Skip(size_t{4} * dimensions)) return false;
    if (type == kVarInt || type == kVarFloat) return reader.Skip(8);
    if (type != kVarString) return false;
    uint16_t length = 0;
    return reader.U16(length) && reader.Skip(length);
}

}  // namespace

int32_t ParseVariableTableHeader(std::span<const uint8_t> file) {
    VbnReader reader(file, 4);
    uint32_t version = 0, count = 0, word = 0;
    if (!reader.U32(version) || !reader.U32(count) || !reader.U32(word)) {
        ReportDamagedCompiledFile(kVariableTableFileName);
        return 1;
    }
    if (version != kVariableTableVersion) {
        ReportError(kErrorVariableTableVersion, 1);
        return 1;
    }
    // This also keeps count + 1 below from wrapping to 0 for a count of 0xFFFFFFFF.
    if (count >= kMaxVariableRecords) {
        ReportError(kErrorOutOfMemory, 1);
        return 1;
    }
    VariableFileWord = word;
    // A count of 5 asks for 1000 records, a count of 2000 for 2001.
    return AllocVariableTable(std::max(count + 1, kMinVariableRecords)) == 0 ? 0 : 1;
}

int32_t LoadVariableTableHeader() {
    std::vector<uint8_t> file;
    if (ReadCompiledFile(kVariableTableFileName, file) != 0) return -1;
    return ParseVariableTableHeader(file);
}

int32_t ParseVariableDefinitions(std::vector<uint8_t>&& file) {
    VbnReader reader(file, 8);
    uint16_t count = 0;
    bool fits = reader.U16(count);
    // Stops at the first definition that does not fit; bytes after the last one are not looked at.
    for (uint32_t k = 0; fits && k < count; ++k) fits = SkipDefinition(reader);
    if (!fits) {
        ReportDamagedCompiledFile(kVariableDefinitionFileName);
        return 1;
    }
    std::vector<uint8_t>& kept = DefinitionFile();
    // The buffer is taken over only now, so a damaged file leaves the earlier definitions in
    // force.
    kept = std::move(file);
    VariableDefinitionData = kept.data();
    VariableDefinitionSize = kept.size();
    return 0;
}

int32_t LoadVariableDefinitions() {
    std::vector<uint8_t> file;
    if (ReadCompiledFile(kVariableDefinitionFileName, file) != 0) return -1;
    return ParseVariableDefinitions(std::move(file));
}

void ReleaseVariableDefinitions() {
    VariableDefinitionData = nullptr;
    VariableDefinitionSize = 0;
    DefinitionFile().clear();
    VariableFileWord = 0;
}
