/*
 * Covers Win32 calls around program start: COM, common controls, input method, relaunching an
 * executable and pending sent messages.
 */
#include <windows.h>
#include <commctrl.h>
#include <imm.h>
#include <objbase.h>

#include <string>

#include "platform/startup_api.h"

namespace platform {

// A thread already initialised in this mode also counts as success, and each success needs its own
// UninitCom.
bool InitComMultithreaded() { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }

void UninitCom() { CoUninitialize(); }

void InitCommonControlsOnce() { InitCommonControls(); }

void DetachInputMethod(WindowHandle window) { ImmAssociateContext(reinterpret_cast<HWND>(window), nullptr); }

bool RelaunchExecutable(const char* path) {
    STARTUPINFOA startup = {};
    GetStartupInfoA(&startup);
    startup.cb = sizeof startup;
    startup.wShowWindow = SW_SHOW;
    // The quotes keep a path with spaces one argument.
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
    // Peeking delivers messages sent by other threads; posted ones stay queued.
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace platform
