// Command 86 (save) and command 87 (clear the pending save blocks).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kCommandSave = 86;
inline constexpr uint8_t kCommandClearSaveCache = 87;
inline constexpr size_t kSaveNameMaxBytes = 32;

int32_t RunSaveCommand();
int32_t RunClearSaveCacheCommand();

// The file-name rules of the save and load commands, in place: A..Z to
// lower case and '/' to '\' (Shift-JIS pairs skipped). Then a name longer
// than 32 bytes reports 102160, one holding '\' 102150 (both fatal, with
// the command's name and the name); else out = SavePath + name, with ".sd"
// appended unless the name ends in it in any case, and 0.
int32_t CompleteSaveFileName(uint8_t command, char* name, char* out, size_t outCap);
