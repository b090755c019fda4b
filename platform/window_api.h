// Window services the start-up and the main loop need.
#pragma once

#include <cstdint>

namespace platform {

using WindowHandle = uintptr_t;  // 0 = none

WindowHandle FindTopLevelWindow(const char* className);
bool IsWindowMinimised(WindowHandle window);
void RestoreWindow(WindowHandle window);
void BringWindowToFront(WindowHandle window);

// A top-level window of the given class whose destruction posts the quit
// message. Created hidden; ShowEngineWindow shows it.
WindowHandle CreateEngineWindow(uintptr_t instance, const char* className, const char* title,
                                int32_t clientWidth, int32_t clientHeight);
void ShowEngineWindow(WindowHandle window, int showCommand);
void PostCloseMessage(WindowHandle window);

// Drains the waiting messages. Returns false once the quit message has come.
bool PumpWaitingMessages();

}  // namespace platform
