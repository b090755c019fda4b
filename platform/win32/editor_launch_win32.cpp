/*
 * Asks the Windows shell which program is registered for a file, and starts a program without
 * waiting for it to end. The two functions share no state.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "platform/editor_launch_api.h"

namespace platform {

bool FindAssociatedProgram(const char* file, char* out, size_t cap) {
    if (cap == 0) return false;
    std::memset(out, 0, cap);
    char found[MAX_PATH + 4] = {};  // FindExecutable writes up to MAX_PATH bytes
    INT_PTR result = reinterpret_cast<INT_PTR>(FindExecutableA(file, nullptr, found));
    // FindExecutable signals success with a value above 32; smaller values are error codes.
    if (result <= 32) return false;
    size_t n = std::strlen(found);
    if (n >= cap) return false;  // a cut path would name another program
    std::memcpy(out, found, n);
    return n > 0;
}

bool StartProgram(WindowHandle owner, const char* program, const char* parameters) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = reinterpret_cast<HWND>(owner);
    info.lpFile = program;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) return false;
    // The mask above asks for this handle, so it must be closed here; the started program keeps
    // running.
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    return true;
}

}  // namespace platform
