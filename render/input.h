// Keyboard, mouse and joystick input for the frame: sampled on the main
// thread before every frame (PollInput), turned into the key counters once
// per frame (UpdateFrameInput). The key tables themselves are in
// render/input/key_state.h.
#pragma once

#include <cstdint>

#include "render/input/key_state.h"

// What the window procedure records for the input step between frames.
extern uint8_t MouseMoveFlag;    // 0x80 after WM_MOUSEMOVE
extern int16_t MouseWheelDelta;  // high word of the last WM_MOUSEWHEEL
// Set by the window procedure on a button press (index 1 left, 2 right, 4
// middle) and kept until a frame has seen the press: a click whose press
// and release both arrive between two samples still counts for one frame.
extern uint8_t ButtonPressLatch[8];
// The window procedure's record of a button press: the down byte and the latch.
void RecordButtonPress(uint32_t button);
// The same for the keyboard, by virtual-key code: a key tapped between two
// samples still counts for one frame. Set by the window procedure on a key's
// first WM_KEYDOWN or WM_SYSKEYDOWN (its repeats leave it, so a held key's
// release is seen in the frame it happens).
extern uint8_t KeyPressLatch[256];
void RecordKeyPress(uintptr_t virtualKey, intptr_t lparam);

extern int32_t ActiveWindowIndex;    // first active window 0..3, -1 none
extern uint8_t KeyboardInputOption;  // keyboard keys and key 0 are updated
extern uint8_t MouseInputOption;     // mouse keys 1..7 are updated
extern uint8_t JoystickInputOption;  // joysticks are polled

// The cursor's idle hiding: hide after CursorIdleTime ms without waking
// activity over the main window.
extern uint8_t CursorAutoHide;
extern uint32_t CursorIdleTime;
// The engine's idea of the cursor's visibility, and a change to apply once
// per frame (1 show, 2 hide).
extern uint8_t CursorShown;
extern uint8_t CursorRequest;

// Main thread, every round of the main loop.
void PollInput();
// Start of every frame: the input counters, the cursor, the drag request.
void UpdateFrameInput();

// Asks for the mouse cursor to be shown (a box is about to open): acts only
// while the engine holds it hidden.
void RequestCursorVisible();
// ShowCursor for a pending request, then none is pending.
void ApplyCursorRequest();

// Back to the state of a fresh process (tests).
void ResetInputState();
