// Display modes, full screen and the full-screen menu strip.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

// The colour depth the full-screen display-mode search asks for: the
// desktop's, set at start-up.
extern int32_t FullScreenDepth;
// Full screen is on.
extern uint8_t FullScreenActive;
// The main window is maximised (the second byte of the full-screen state).
extern uint8_t MaximisedState;

// The full-screen menu strip is shown; it wakes a hidden cursor.
extern uint8_t MenuStripVisible;
// The popup window that carries the menu bar in full screen, and its height
// (the system's menu-bar height at start-up).
extern platform::WindowHandle MenuStripWindow;
extern int32_t MenuBarHeight;
void UpdateFullScreenMenuStrip();
// The window that carries the menu bar in full screen; created at start-up.
void CreateMenuStripWindow();
// The main window leaves full screen (the caller clears the state): 0.
int32_t LeaveFullScreen();

// The menu bar of a window from the menu definition at menuName ("" removes
// it): 0, or -1 after the missing definition's report (fatal). A bar of more
// than 127 menus is not attached.
int32_t BuildWindowMenu(const char* menuName, platform::WindowHandle window);
// Full screen on (1) or off (any other value): 0 when that is the state
// already, else 1 after switching.
int32_t SetFullScreenState(uint8_t on);
