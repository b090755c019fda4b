#include <windows.h>
#include <commctrl.h>
#include <imm.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/startup_api.h"

namespace platform {

bool InitComMultithreaded() { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }

void UninitCom() { CoUninitialize(); }

void InitCommonControlsOnce() { InitCommonControls(); }

void ShowCursorOnce(bool show) { ShowCursor(show ? TRUE : FALSE); }

void DetachInputMethod(WindowHandle window) { ImmAssociateContext(reinterpret_cast<HWND>(window), nullptr); }

bool ShellExecuteProgram(const char* file, const char* parameters) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) return false;
    // The engine ends right after the start; it never waits on the program.
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    return true;
}

bool RelaunchExecutable(const char* path) {
    STARTUPINFOA startup = {};
    GetStartupInfoA(&startup);
    startup.cb = sizeof startup;
    startup.wShowWindow = SW_SHOW;
    std::string commandLine = std::string("\"") + path + "\"";
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(path, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

void ServeSentMessages() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

LocalDateTime QueryLocalDateTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond,
            now.wMilliseconds};
}

}  // namespace platform
