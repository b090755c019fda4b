// What the script's file commands ask of the system: writing whole files,
// copying and deleting, folders, the program that opens a file, and
// starting a program with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_api.h"

namespace platform {

// Creates (or empties) a file for writing in binary mode. 0 when it cannot
// be created. Close it with CloseOpenFile. On Windows the handle is the
// system's file handle, which the PNG library writes through as well.
FileHandle CreateFileForWriting(const char* path);
// Writes all count bytes; false when the system wrote fewer.
bool WriteOpenFile(FileHandle file, const void* data, size_t count);

// CreateDirectoryA: an existing folder is no error, nothing is reported.
void CreateOneFolder(const char* path);
// CopyFileA allowing the target to be replaced; false when it failed.
bool CopyFileReplacing(const char* from, const char* to);
// RemoveDirectoryA; false when it failed (not empty, missing).
bool RemoveFolder(const char* path);

// What FindFirstFileA finds for a path.
struct FoundPath {
    bool found = false;
    bool isFolder = false;
    uint64_t size = 0;  // bytes of a file
};
FoundPath FindFirstPath(const char* path);

inline constexpr size_t kExecutablePathBytes = 264;
// FindExecutableA(name, no folder, out): out must hold kExecutablePathBytes
// bytes and is zero-filled first, so it always holds what the call wrote.
void FindExecutableFor(const char* name, char* out);

// ShellExecuteExA of a file with its associated program, shown normally,
// owned by window owner (0: none). With wait the call returns when the
// started program has ended (no time limit). The process handle is closed
// either way. Returns the instance value the system reported (above 32 =
// started), or 0 when the call failed.
intptr_t OpenWithAssociatedProgram(uintptr_t owner, const char* file, const char* parameters, bool wait);

}  // namespace platform
