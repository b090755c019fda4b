// The engine's own paths, built once at start-up from the module file name.
#pragma once

#include <cstddef>

inline constexpr size_t kPathBytes = 261;

extern char ExePath[kPathBytes];          // module file name, lower-cased
extern char ExeFolder[kPathBytes];        // drive and folder of ExePath, ending in '\'
extern char InstanceName[kPathBytes];     // ExePath with ':' for every '\'
extern char FolderName[kPathBytes];       // ExeFolder with ':' for every '\'
extern char AppDataFolder[kPathBytes];
extern char DocumentsFolder[kPathBytes];
extern char WorkFolder[kPathBytes];       // where compiled data and temporary files are looked for

// Derives ExePath, ExeFolder, InstanceName and FolderName from a module file
// name. Shift-JIS pairs are never split, lowered or taken for separators.
void BuildEnginePaths(const char* moduleName);

// BuildEnginePaths over the real module name, then the two special folders.
void InitPaths();
