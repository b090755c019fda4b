// Display modes, full screen and the full-screen menu strip.
#pragma once

#include <cstdint>

// The colour depth the full-screen display-mode search asks for: the
// desktop's, set at start-up.
extern int32_t FullScreenDepth;
// Full screen is on.
extern uint8_t FullScreenActive;

void UpdateFullScreenMenuStrip();
// The window that carries the menu bar in full screen; created at start-up.
void CreateMenuStripWindow();
// Back to the desktop's display mode; 0 when that succeeded.
int32_t LeaveFullScreen();
