// Keyboard, mouse and joystick input for the frame.
#pragma once

#include <cstdint>

// What the window procedure records for the input step between frames. The
// input step itself (key transitions, cursor logic) builds on these.
extern uint8_t MouseMoveFlag;     // 0x80 after WM_MOUSEMOVE
extern int16_t MouseWheelDelta;   // high word of the last WM_MOUSEWHEEL
// Down byte per virtual-key code; the window procedure sets the mouse
// buttons' (1 left, 2 right, 4 middle) to 0x80 on a press.
extern uint8_t KeyDownBytes[256];

// Main thread, every round of the main loop.
void PollInput();
// Start of every frame: the input counters.
void UpdateFrameInput();

// Asks for the mouse cursor to be shown (a box is about to open); the
// cursor logic of the input step honours it.
extern uint8_t CursorVisibleRequest;
void RequestCursorVisible();
