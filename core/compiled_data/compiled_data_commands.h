// The command list "vtbin\vtc.vbn": each command's name and parameter
// definitions (name, kind, range code) by command number, then the 37 texts
// of the runtime library's error numbers and the 256-byte key map. Loading it
// also fills CommandHandlerTable with the engine's handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr size_t kErrnoTextCount = 37;
inline constexpr size_t kKeyIndexMapBytes = 256;

// Indexed by the runtime library's error number (save data messages).
extern const char* ErrnoTextTable[kErrnoTextCount];
// Byte n: the key slot that the built-in key variables with index n use.
extern uint8_t KeyIndexMap[kKeyIndexMapBytes];

// Takes the file (which stays in memory: the names point into it), fills
// CommandNames, ParamCounts, ParamNames, ParamKinds, ParamRangeCodes and
// CommandDefinitionCount (script/command_handler.h), ErrnoTextTable and
// KeyIndexMap. A file whose records do not fit it reports 104010 (fatal),
// changes nothing and gives 1; else 0.
int32_t ParseCommandDefinitions(std::vector<uint8_t>&& file);

// Reads "vtbin\vtc.vbn", takes its definitions and fills the handler table;
// 0 or non-zero after a report.
int32_t LoadCommandDefinitions();

// Forgets the loaded list (tests, and a second start in one process).
void ReleaseCommandDefinitions();

// Command 14: each parameter id p from 3 present sets CommandOptionBytes
// entry p - 2 to the low byte of its value. 0, or -1 after an argument error.
int32_t RunCommandOptionCommand();
// Command 15: decodes its arguments and does nothing else.
int32_t RunReservedCommand15();
