// Window services the start-up and the main loop need.
#pragma once

#include <cstdint>

namespace platform {

using WindowHandle = uintptr_t;  // 0 = none

inline constexpr int kShowCommandShow = 5;  // SW_SHOW

WindowHandle FindTopLevelWindow(const char* className);
bool IsWindowMinimised(WindowHandle window);
void RestoreWindow(WindowHandle window);
void BringWindowToFront(WindowHandle window);

// A top-level window of the given class, served by the engine's window
// procedure. Created hidden; ShowEngineWindow shows it.
WindowHandle CreateEngineWindow(uintptr_t instance, const char* className, const char* title,
                                int32_t clientWidth, int32_t clientHeight);
void ShowEngineWindow(WindowHandle window, int showCommand);
void PostCloseMessage(WindowHandle window);
void DestroyEngineWindow(WindowHandle window);
// Paints the client area black: a blank window in a drawing frame.
void PaintClientBlack(WindowHandle window, int32_t width, int32_t height);
// Invalidates the whole client area without erasing; the paint message copies.
void InvalidateClient(WindowHandle window);

// Drains the waiting messages. Returns false once the quit message has come.
bool PumpWaitingMessages();
// A message is waiting (it stays in the queue).
bool MessageWaiting();
// Takes the next message and dispatches it; false for the quit message.
bool DispatchNextMessage();

struct DesktopSize {
    int32_t w;
    int32_t h;
};
DesktopSize QueryDesktopSize();

}  // namespace platform
