// Command 86 (save) and command 87 (clear the pending save blocks).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kCommandSave = 86;
inline constexpr uint8_t kCommandClearSaveCache = 87;
inline constexpr size_t kSaveNameMaxBytes = 32;

// Parameter ids the save and load commands share.
inline constexpr int kSaveParamName = 0;
inline constexpr int kSaveParamSlot = 1;
inline constexpr int kSaveParamDataNumber = 2;
inline constexpr int kSaveParamVariable = 3;
inline constexpr int kSaveParamLayer = 4;
inline constexpr int kSaveParamLayerSuffix = 5;

// The variable parameter of the running save or load (0, element 0, not
// whole when absent).
struct SaveVariableArgument {
    uint32_t variable = 0;
    int64_t element = 0;
    bool whole = false;
};
SaveVariableArgument FetchSaveVariableArgument();

// The layer parameter (with "." and the suffix when given) of a save or
// load. Layers do not exist yet, so none can be found: reports 101250
// (fatal) with the name and returns -1.
int32_t ReportSaveLayerMissing(uint8_t command);

int32_t RunSaveCommand();
int32_t RunClearSaveCacheCommand();

// The file-name rules of the save and load commands, in place: A..Z to
// lower case and '/' to '\' (Shift-JIS pairs skipped). Then a name longer
// than 32 bytes reports 102160, one holding '\' 102150 (both fatal, with
// the command's name and the name); else out = SavePath + name, with ".sd"
// appended unless the name ends in it in any case, and 0.
int32_t CompleteSaveFileName(uint8_t command, char* name, char* out, size_t outCap);
