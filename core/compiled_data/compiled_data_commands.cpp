/*
 * Turns the binary command list into the global tables that describe commands, error number texts
 * and keys. A load reads the file, parses it into a local CommandList, moves that into the one
 * static list and then publishes pointers into it, so a damaged file never touches the tables in
 * use. The static list owns the storage behind the published pointers and has to live as long as
 * they are used. The handler table is filled last, once the definitions are in place.
 */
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

// The loaded list; CommandNames and the parameter pointers point into it.
// Every command's parameters lie in the same three arrays, each command's
// in one run: three allocations for the list instead of three a command.
struct CommandList {
    // The reader hands out pointers into this buffer, so it must not be resized or changed once
    // reading has begun.
    std::vector<uint8_t> file;
    std::vector<const char*> paramNames;
    std::vector<uint8_t> paramKinds;
    std::vector<uint8_t> paramRanges;
    // Kept as an index because the parameter arrays may move while they grow. If command 0 has 2
    // parameters and command 1 has 3, command 1 starts at 2 and owns entries 2 to 4.
    std::array<uint32_t, kCommandHandlerSlots> firstParam{};
    std::array<uint32_t, kCommandHandlerSlots> paramCounts{};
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
        // Records beyond the handler slots are still read in full, because the error texts and the
        // key map can only be reached by walking past every command.
        const bool kept = number < kCommandHandlerSlots;
        if (kept) {
            list.names[number] = name;
            list.firstParam[number] = static_cast<uint32_t>(list.paramKinds.size());
        }
        for (uint8_t p = 0; p < paramCount; ++p) {
            const char* paramName = nullptr;
            uint8_t kind = 0;
            uint8_t range = 0;
            if (!reader.Text(paramName, length) || !reader.U8(kind) || !reader.U8(range)) return false;
            if (kept) {
                list.paramNames.push_back(paramName);
                list.paramKinds.push_back(kind);
                list.paramRanges.push_back(range);
            }
        }
        if (kept) list.paramCounts[number] = paramCount;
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
        const uint32_t params = list.paramCounts[number];
        const uint32_t first = list.firstParam[number];
        const bool defined = number < list.count;
        CommandNames[number] = defined ? list.names[number] : "";
        ParamCounts[number] = params;
        // The arrays have stopped growing by now, so an address into them stays valid. A command
        // without parameters gets null in all three tables.
        ParamNames[number] = params == 0 ? nullptr : list.paramNames.data() + first;
        ParamKinds[number] = params == 0 ? nullptr : list.paramKinds.data() + first;
        ParamRangeCodes[number] = params == 0 ? nullptr : list.paramRanges.data() + first;
    }
    CommandDefinitionCount = list.count;
    for (size_t k = 0; k < kErrnoTextCount; ++k) ErrnoTextTable[k] = list.errnoTexts[k] ? list.errnoTexts[k] : "";
    std::copy(list.keyMap.begin(), list.keyMap.end(), KeyIndexMap);
}

}  // namespace

int32_t ParseCommandDefinitions(std::vector<uint8_t>&& file) {
    CommandList parsed;
    // The file is moved in before reading, so that the names point into the buffer that the list
    // will own.
    parsed.file = std::move(file);
    if (!ReadCommandList(parsed)) {
        ReportDamagedCompiledFile(kCommandDefinitionFileName);
        return 1;
    }
    // Moving the vectors keeps the pointers into their storage valid.
    CommandList& list = LoadedList();
    // This frees the storage of the previous list, which the global tables may still point into,
    // so publishing has to follow at once.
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
    // The storage goes last, after the error text pointers into it have been cleared.
    LoadedList() = CommandList{};
}

int32_t RunCommandOptionCommand() {
    if (FetchCommandArguments(kCommandOptionCommand) != 0) return -1;
    for (int p = kFirstOptionParam; p < kParamIdCount; ++p) {
        // Slot 0 means that the parameter was not given; its option byte then keeps its earlier
        // value. Parameter 3 goes to entry 1, and a value of 300 is stored as 44.
        if (ArgumentSlotById[p] == 0) continue;
        CommandOptionBytes[p - 2] = static_cast<uint8_t>(ArgumentSlots.Value[ArgumentSlotById[p]]);
    }
    return 0;
}

int32_t RunReservedCommand15() { return FetchCommandArguments(kReservedCommand15) != 0 ? -1 : 0; }
