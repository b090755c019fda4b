/*
 * Provides named shared memory, child processes and simple file checks. The memory's handle and
 * its view are handed out together and given back together. A started process is kept in a heap
 * record whose address serves as the handle, so it can be polled until it is closed.
 */
#include <windows.h>

#include <cstdio>

#include "platform/compiler_link_api.h"

namespace platform {

namespace {

struct StartedProgram {
    HANDLE process;
    HANDLE thread;
};

}  // namespace

// The mapping is backed by the paging file and the view spans all of it. On failure *view stays
// null and no handle is left open.
SharedMemoryHandle CreateSharedMemory(const char* name, uint32_t size, uint8_t** view) {
    *view = nullptr;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (mapping == nullptr) return 0;
    void* mapped = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (mapped == nullptr) {
        CloseHandle(mapping);
        return 0;
    }
    *view = static_cast<uint8_t*>(mapped);
    return reinterpret_cast<SharedMemoryHandle>(mapping);
}

void ReleaseSharedMemory(SharedMemoryHandle memory, uint8_t* view) {
    if (view != nullptr) UnmapViewOfFile(view);
    if (memory != 0) CloseHandle(reinterpret_cast<HANDLE>(memory));
}

ChildProcessHandle StartChildProcess(const char* commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    char line[1024];
    // CreateProcessA takes a writable command line, hence the local copy.
    std::snprintf(line, sizeof line, "%s", commandLine);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                        &info))
        return 0;
    return reinterpret_cast<ChildProcessHandle>(new StartedProgram{info.hProcess, info.hThread});
}

bool ChildProcessRunning(ChildProcessHandle program) {
    DWORD code = 0;
    if (!GetExitCodeProcess(reinterpret_cast<StartedProgram*>(program)->process, &code)) return false;
    return code == STILL_ACTIVE;
}

// Gives up our handles and the record only; a program that is still running goes on.
void CloseChildProcess(ChildProcessHandle program) {
    auto* started = reinterpret_cast<StartedProgram*>(program);
    if (started == nullptr) return;
    CloseHandle(started->process);
    CloseHandle(started->thread);
    delete started;
}

bool FileReadable(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// The number 0 makes the system pick an unused name and create the file; out needs room for
// MAX_PATH bytes.
bool CreateTempFile(const char* folder, const char* prefix, char* out) {
    return GetTempFileNameA(folder, prefix, 0, out) != 0;
}

bool TruncateFileForWriting(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

}  // namespace platform
