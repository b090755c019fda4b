// The process-level services the engine needs from the operating system:
// named mutexes, the module's own path, folders and resources. Declared here
// without any Win32 type so that the engine logic builds and is tested natively;
// platform/win32 implements them, tests link recording fakes instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using MutexHandle = uintptr_t;  // 0 = none

// Creates (or opens) a named mutex, not owned. Returns 0 when it cannot be
// created; *alreadyExisted tells that another process holds the name.
MutexHandle CreateNamedMutex(const char* name, bool* alreadyExisted);
void ReleaseMutexHandle(MutexHandle mutex);
void CloseMutexHandle(MutexHandle mutex);

// The executable's full path in the ANSI code page, at most cap-1 bytes.
bool GetModulePath(char* out, size_t cap);

enum class SpecialFolder { AppData, Documents };
// The shell's special folder without creating it; an empty text when unknown.
void GetSpecialFolderPath(SpecialFolder folder, char* out, size_t cap);

bool SetCurrentFolder(const char* path);

// Reads a resource of the executable holding one little-endian u32.
// Returns false when it cannot be found, loaded, locked, or is shorter.
bool ReadResourceU32(const char* type, int id, uint32_t* value);

void SleepMs(uint32_t ms);

}  // namespace platform
