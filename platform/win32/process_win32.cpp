/*
 * Wraps process-level services of Win32: named mutexes, the program's own path, the user's
 * folders, the current folder, embedded resources and sleeping. Mutex handles travel as integers
 * and stay open until CloseMutexHandle is called on them.
 */
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "platform/process_api.h"

namespace platform {

// The mutex is made unowned. If the name is taken the call still returns a valid handle, and only
// the last error tells the two cases apart.
MutexHandle CreateNamedMutex(const char* name, bool* alreadyExisted) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    *alreadyExisted = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    return reinterpret_cast<MutexHandle>(mutex);
}

void ReleaseMutexHandle(MutexHandle mutex) { ReleaseMutex(reinterpret_cast<HANDLE>(mutex)); }

void CloseMutexHandle(MutexHandle mutex) { CloseHandle(reinterpret_cast<HANDLE>(mutex)); }

bool GetModulePath(char* out, size_t cap) {
    DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(cap));
    if (n == 0 || n >= cap) {
        // On truncation n equals cap, and older Windows leaves the text unterminated, so the last
        // byte is set here.
        if (cap > 0) out[n < cap ? n : cap - 1] = '\0';
        return n != 0;
    }
    return true;
}

void GetSpecialFolderPath(SpecialFolder folder, char* out, size_t cap) {
    char path[MAX_PATH] = {};
    int csidl = folder == SpecialFolder::AppData ? CSIDL_APPDATA : CSIDL_PERSONAL;
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) path[0] = '\0';
    if (cap == 0) return;
    std::strncpy(out, path, cap - 1);
    out[cap - 1] = '\0';
}

bool SetCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) != FALSE; }

bool ReadResourceU32(const char* type, int id, uint32_t* value) {
    HRSRC info = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
    if (info == nullptr) return false;
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (loaded == nullptr) return false;
    const void* data = LockResource(loaded);
    if (data == nullptr || SizeofResource(nullptr, info) < sizeof(uint32_t)) return false;
    std::memcpy(value, data, sizeof(uint32_t));
    return true;
}

void SleepMs(uint32_t ms) { Sleep(ms); }

}  // namespace platform
