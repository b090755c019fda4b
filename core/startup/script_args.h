// The program path and the first command-line arguments, as scripts read
// them; entry 1 is also where start-up looks for its switches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kScriptArgMax = 8;
// Entry 0 the program path as given on the command line, entries 1..8 the
// arguments, the empty text for those not given.
extern std::string ScriptArgs[kScriptArgMax + 1];
// Number of arguments kept, at most 8.
extern int32_t ScriptArgCount;

// Fills ScriptArgs from the command line as the runtime splits it.
void CopyCommandLineArgs();
// The same from an already split command line: args[0] the program path.
void CopyScriptArgs(const char* const* args, size_t count);
