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
void UpdateFullScreenMenuStrip();
// The window that carries the menu bar in full screen; created at start-up.
void CreateMenuStripWindow();
// Back to the desktop's display mode; 0 when that succeeded.
int32_t LeaveFullScreen();

// The menu bar of a window from the menu definition at menuName ("" removes
// it). 0, or non-zero after a report. Menu bars come with full screen and the
// menu commands; until then no window carries one.
int32_t BuildWindowMenu(const char* menuName, platform::WindowHandle window);
// Full screen on (1) or off (0): non-zero when the state switched. Full
// screen is not built yet, so the state never switches.
int32_t SetFullScreenState(uint8_t on);
