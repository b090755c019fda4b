/*
 * Creates and writes files, copies, looks up and removes paths, and opens documents with their
 * associated program. Writing goes through a handle that the caller keeps between
 * CreateFileForWriting and its own close; the other functions are complete in one call.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "platform/file_command_api.h"

namespace platform {

FileHandle CreateFileForWriting(const char* path) {
    // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others from opening it until
    // the handle is closed.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    return reinterpret_cast<FileHandle>(file);
}

bool WriteOpenFile(FileHandle file, const void* data, size_t count) {
    const auto* from = static_cast<const char*>(data);
    while (count > 0) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces: 0xC0000000 bytes take
        // three full chunks.
        const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        // Zero bytes written counts as failure, because count would not shrink and the loop would
        // not end.
        if (!::WriteFile(reinterpret_cast<HANDLE>(file), from, chunk, &written, nullptr) || written == 0)
            return false;
        from += written;
        count -= written;
    }
    return true;
}

void CreateOneFolder(const char* path) { CreateDirectoryA(path, nullptr); }

bool CopyFileReplacing(const char* from, const char* to) { return CopyFileA(from, to, FALSE) != FALSE; }

// RemoveDirectory refuses a folder that still has entries.
bool RemoveFolder(const char* path) { return RemoveDirectoryA(path) != FALSE; }

FoundPath FindFirstPath(const char* path) {
    FoundPath result;
    WIN32_FIND_DATAA data;
    // The path may hold wildcards; only the first match is reported.
    HANDLE search = FindFirstFileA(path, &data);
    if (search == INVALID_HANDLE_VALUE) return result;
    FindClose(search);
    result.found = true;
    result.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The size comes in two halves: high 1 and low 5 give 4294967301.
    result.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return result;
}

void FindExecutableFor(const char* name, char* out) {
    std::memset(out, 0, kExecutablePathBytes);
    FindExecutableA(name, nullptr, out);
    out[kExecutablePathBytes - 1] = '\0';
}

intptr_t OpenWithAssociatedProgram(uintptr_t owner, const char* file, const char* parameters, bool wait) {
    SHELLEXECUTEINFOA info;
    std::memset(&info, 0, sizeof info);
    // The structure's own size: 60 bytes is the 32-bit layout only.
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = reinterpret_cast<HWND>(owner);
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) {
        if (info.hProcess != nullptr) CloseHandle(info.hProcess);
        return 0;
    }
    const intptr_t instance = reinterpret_cast<intptr_t>(info.hInstApp);
    if (info.hProcess != nullptr) {
        // Waiting blocks the calling thread until the program exits. The shell may start no new
        // process, and then there is no handle to wait on.
        if (wait && instance > 32) WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    return instance;
}

}  // namespace platform
