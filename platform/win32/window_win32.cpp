#include <windows.h>

#include "platform/window_api.h"

namespace platform {

namespace {

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

WindowHandle FindTopLevelWindow(const char* className) {
    return reinterpret_cast<WindowHandle>(FindWindowA(className, nullptr));
}

bool IsWindowMinimised(WindowHandle window) { return IsIconic(AsHwnd(window)) != FALSE; }

void RestoreWindow(WindowHandle window) { ShowWindow(AsHwnd(window), SW_RESTORE); }

void BringWindowToFront(WindowHandle window) { SetForegroundWindow(AsHwnd(window)); }

WindowHandle CreateEngineWindow(uintptr_t instance, const char* className, const char* title,
                                int32_t clientWidth, int32_t clientHeight) {
    HINSTANCE module = reinterpret_cast<HINSTANCE>(instance);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = EngineWindowProc;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className;
    if (RegisterClassExA(&windowClass) == 0) return 0;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExA(0, className, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  module, nullptr);
    return reinterpret_cast<WindowHandle>(window);
}

void ShowEngineWindow(WindowHandle window, int showCommand) {
    ShowWindow(AsHwnd(window), showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
    UpdateWindow(AsHwnd(window));
}

void PostCloseMessage(WindowHandle window) { PostMessageA(AsHwnd(window), WM_CLOSE, 0, 0); }

bool PumpWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

}  // namespace platform
