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

struct ObjectNode;

// The layer parameters 4 and 5 of a save or load name (the name, with "."
// and the suffix in decimal when given), resolved against the current layer
// folder into path (cap bytes). 0 with *node the layer; -1 when the name is
// refused (reported) or no layer with an image stands there (101250, fatal,
// with the command's name and the resolved path).
int32_t FindSaveLayer(uint8_t command, ObjectNode** node, char* path, size_t cap);

int32_t RunSaveCommand();
int32_t RunClearSaveCacheCommand();

// The file-name rules of the save and load commands, in place: A..Z to
// lower case and '/' to '\' (Shift-JIS pairs skipped). Then a name longer
// than 32 bytes reports 102160, one holding '\' 102150 (both fatal, with
// the command's name and the name); else out = SavePath + name, with ".sd"
// appended unless the name ends in it in any case, and 0.
int32_t CompleteSaveFileName(uint8_t command, char* name, char* out, size_t outCap);
