#include "core/compiled_data/compiled_data_commands.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/compiled_data/compiled_data_command_table.h"
#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_reader.h"
#include "script/arguments.h"
#include "script/command_handler.h"

const char* ErrnoTextTable[kErrnoTextCount] = {};
uint8_t KeyIndexMap[kKeyIndexMapBytes] = {};

namespace {

constexpr size_t kSmallestCommand = 2;  // an empty name and a zero count
constexpr uint8_t kCommandOptionCommand = 14;
constexpr uint8_t kReservedCommand15 = 15;
// Option bytes follow parameter ids 3 up; the decoder holds ids below 100.
constexpr int kFirstOptionParam = 3;

struct CommandParams {
    std::vector<const char*> names;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> ranges;
};

// The loaded list; CommandNames and the parameter pointers point into it.
struct CommandList {
    std::vector<uint8_t> file;
    std::array<CommandParams, kCommandHandlerSlots> params;
    std::array<const char*, kCommandHandlerSlots> names{};
    uint32_t count = 0;
    std::array<const char*, kErrnoTextCount> errnoTexts{};
    std::array<uint8_t, kKeyIndexMapBytes> keyMap{};
};

CommandList& LoadedList() {
    static CommandList list;
    return list;
}

// Reads the whole file into list; false at the first record that does not fit.
bool ReadCommandList(CommandList& list) {
    VbnReader reader(list.file, 8);
    uint32_t count = 0;
    if (!reader.U32(count) || !reader.Skip(4) || count > reader.Remaining() / kSmallestCommand) return false;
    list.count = count;
    for (uint32_t number = 0; number < count; ++number) {
        const char* name = nullptr;
        size_t length = 0;
        uint8_t paramCount = 0;
        if (!reader.Text(name, length) || !reader.U8(paramCount)) return false;
        CommandParams* params = number < kCommandHandlerSlots ? &list.params[number] : nullptr;
        if (params != nullptr) {
            list.names[number] = name;
            params->names.reserve(paramCount);
            params->kinds.reserve(paramCount);
            params->ranges.reserve(paramCount);
        }
        for (uint8_t p = 0; p < paramCount; ++p) {
            const char* paramName = nullptr;
            uint8_t kind = 0;
            uint8_t range = 0;
            if (!reader.Text(paramName, length) || !reader.U8(kind) || !reader.U8(range)) return false;
            if (params != nullptr) {
                params->names.push_back(paramName);
                params->kinds.push_back(kind);
                params->ranges.push_back(range);
            }
        }
    }
    for (const char*& text : list.errnoTexts) {
        size_t length = 0;
        if (!reader.Text(text, length)) return false;
    }
    const uint8_t* keyMap = nullptr;
    if (!reader.Bytes(kKeyIndexMapBytes, keyMap)) return false;
    std::copy(keyMap, keyMap + kKeyIndexMapBytes, list.keyMap.begin());
    return true;
}

void PublishCommandList(const CommandList& list) {
    for (uint32_t number = 0; number < kCommandHandlerSlots; ++number) {
        const CommandParams& params = list.params[number];
        const bool defined = number < list.count;
        CommandNames[number] = defined ? list.names[number] : "";
        ParamCounts[number] = static_cast<uint32_t>(params.kinds.size());
        ParamNames[number] = params.names.empty() ? nullptr : params.names.data();
        ParamKinds[number] = params.kinds.empty() ? nullptr : params.kinds.data();
        ParamRangeCodes[number] = params.ranges.empty() ? nullptr : params.ranges.data();
    }
    CommandDefinitionCount = list.count;
    for (size_t k = 0; k < kErrnoTextCount; ++k) ErrnoTextTable[k] = list.errnoTexts[k] ? list.errnoTexts[k] : "";
    std::copy(list.keyMap.begin(), list.keyMap.end(), KeyIndexMap);
}

}  // namespace

int32_t ParseCommandDefinitions(std::vector<uint8_t>&& file) {
    CommandList parsed;
    parsed.file = std::move(file);
    if (!ReadCommandList(parsed)) {
        ReportDamagedCompiledFile(kCommandDefinitionFileName);
        return 1;
    }
    // Moving the vectors keeps the pointers into their storage valid.
    CommandList& list = LoadedList();
    list = std::move(parsed);
    PublishCommandList(list);
    return 0;
}

int32_t LoadCommandDefinitions() {
    std::vector<uint8_t> file;
    if (ReadCompiledFile(kCommandDefinitionFileName, file) != 0) return -1;
    if (ParseCommandDefinitions(std::move(file)) != 0) return 1;
    FillCommandHandlerTable();
    return 0;
}

void ReleaseCommandDefinitions() {
    ClearCommandDefinitions();
    for (const char*& text : ErrnoTextTable) text = nullptr;
    std::fill(std::begin(KeyIndexMap), std::end(KeyIndexMap), 0);
    LoadedList() = CommandList{};
}

int32_t RunCommandOptionCommand() {
    if (FetchCommandArguments(kCommandOptionCommand) != 0) return -1;
    for (int p = kFirstOptionParam; p < kParamIdCount; ++p) {
        if (ArgumentSlotById[p] == 0) continue;
        CommandOptionBytes[p - 2] = static_cast<uint8_t>(ArgumentSlots.Value[ArgumentSlotById[p]]);
    }
    return 0;
}

int32_t RunReservedCommand15() { return FetchCommandArguments(kReservedCommand15) != 0 ? -1 : 0; }
