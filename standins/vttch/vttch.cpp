// The touch and gesture helper. The engine calls only VTTCH_DecodeGesture, and
// only for WM_GESTURE: it decodes nothing (result 0), so the window procedure
// leaves the message to the system, which also frees the gesture handle.
// Touch registration goes to user32 when the system has it (Windows 7 on).
#include <windows.h>

#include <cstdint>

namespace {

using RegisterTouchWindowFn = BOOL(WINAPI*)(HWND, ULONG);
using UnregisterTouchWindowFn = BOOL(WINAPI*)(HWND);

FARPROC User32Entry(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
}

}  // namespace

extern "C" {

int32_t VTTCH_DLLVersion() { return 100; }

int32_t VTTCH_DecodeGesture(uintptr_t, intptr_t) { return 0; }

int32_t VTTCH_RegisterTouchWindow(uintptr_t window, uint32_t flags) {
    auto registerTouch = reinterpret_cast<RegisterTouchWindowFn>(
        reinterpret_cast<void (*)()>(User32Entry("RegisterTouchWindow")));
    if (registerTouch == nullptr) return 0;
    return registerTouch(reinterpret_cast<HWND>(window), flags) != FALSE ? 1 : 0;
}

int32_t VTTCH_UnregisterTouchWindow(uintptr_t window) {
    auto unregisterTouch = reinterpret_cast<UnregisterTouchWindowFn>(
        reinterpret_cast<void (*)()>(User32Entry("UnregisterTouchWindow")));
    if (unregisterTouch == nullptr) return 0;
    return unregisterTouch(reinterpret_cast<HWND>(window)) != FALSE ? 1 : 0;
}

// No touch input is kept: nothing to report.
int32_t VTTCH_TouchInfo(void*) { return 0; }

}  // extern "C"
