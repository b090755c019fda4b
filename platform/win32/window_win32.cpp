#include <windows.h>

#include "core/engine_state.h"
#include "platform/window_api.h"
#include "render/window_procedure.h"

namespace platform {

namespace {

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// Counts nested calls too (a modal box inside a handler dispatches again), so
// the engine thread never takes a frame while any handler is still running.
struct WindowProcScope {
    WindowProcScope() { WindowProcBusy.fetch_add(1); }
    ~WindowProcScope() { WindowProcBusy.fetch_sub(1); }
};

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowProcScope busy;
    const WindowHandle handle = reinterpret_cast<WindowHandle>(window);
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE && !OnSystemClose(handle)) return 0;
        break;
    case WM_CLOSE:
        OnClose(handle);
        return 0;
    case WM_DESTROY:
        if (OnDestroy(handle)) PostQuitMessage(0);
        break;
    default:
        break;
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

void DestroyEngineWindow(WindowHandle window) { DestroyWindow(AsHwnd(window)); }

void PaintClientBlack(WindowHandle window, int32_t width, int32_t height) {
    // One zero pixel stretched over the client: no buffer of the window's size.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint32_t black = 0;
    HDC dc = GetDC(AsHwnd(window));
    if (dc == nullptr) return;
    StretchDIBits(dc, 0, 0, width, height, 0, 0, 1, 1, &black, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(AsHwnd(window), dc);
}

void InvalidateClient(WindowHandle window) { InvalidateRect(AsHwnd(window), nullptr, FALSE); }

bool MessageWaiting() {
    MSG message;
    return PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

bool DispatchNextMessage() {
    MSG message;
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

DesktopSize QueryDesktopSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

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
