// What the link to the script compiler needs from the system: named shared
// memory that another process opens by its name, starting the compiler and
// watching it end, and the temporary-file probe of the work folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using SharedMemoryHandle = uintptr_t;  // 0 = none
using ChildProcessHandle = uintptr_t;       // 0 = none

// A named, pagefile-backed mapping of `size` bytes with read and write
// access, mapped whole into *view. 0 when it cannot be created or mapped.
SharedMemoryHandle CreateSharedMemory(const char* name, uint32_t size, uint8_t** view);
// Unmaps the view and closes the mapping; either may be empty.
void ReleaseSharedMemory(SharedMemoryHandle memory, uint8_t* view);

// Starts a program from a command line: no inherited handles, normal
// priority, the current folder, this process's start-up information shown
// normally. 0 when it cannot be started.
ChildProcessHandle StartChildProcess(const char* commandLine);
// True while the program has not ended (its exit code is still STILL_ACTIVE).
bool ChildProcessRunning(ChildProcessHandle program);
// Closes the program's process and thread handles.
void CloseChildProcess(ChildProcessHandle program);

// True when the file can be opened for reading.
bool FileReadable(const char* path);

// GetTempFileName in `folder` with `prefix`: makes a unique name and creates
// the file. False when it fails; *out holds at least kTempNameBytes bytes.
inline constexpr size_t kTempNameBytes = 260;
bool CreateTempFile(const char* folder, const char* prefix, char* out);
// Opens the file for writing in binary mode, created and truncated, and
// closes it again. False when it cannot be opened.
bool TruncateFileForWriting(const char* path);
// (Deleting it again is DeleteFileAt in file_api.h.)

}  // namespace platform
