// Files and folders by path: reading whole files and pack archives, asking
// whether a path names a file, and listing a folder. Paths are ANSI (code
// page 932 for the engine's names) with '\' separators, relative ones taken
// from the current folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using FileHandle = uintptr_t;  // 0 = not open

// Opens an existing file for reading in binary mode, shared with readers and
// writers. 0 when it cannot be opened (missing, a folder, no access).
FileHandle OpenFileForReading(const char* path);
// The file's length in bytes; -1 when it cannot be had.
int64_t GetOpenFileLength(FileHandle file);
// Moves to an absolute position; false when the system refuses it.
bool SeekOpenFile(FileHandle file, int64_t position);
// Reads up to count bytes at the current position; the number read (short
// at the end of the file or after an error).
size_t ReadOpenFile(FileHandle file, void* buffer, size_t count);
void CloseOpenFile(FileHandle file);

// True when the path exists and is not a folder.
bool PathIsFile(const char* path);
// DeleteFile; false when the file was not there or cannot be deleted.
bool DeleteFileAt(const char* path);

struct FolderItem {
    std::string name;  // as the system spells it, without the folder
    bool isFolder = false;
};
// The items of a folder in the order the system enumerates them ("*.*"),
// without "." and "..". False when the folder cannot be listed.
bool ListFolder(const char* folder, std::vector<FolderItem>* items);

}  // namespace platform
