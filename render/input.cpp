#include "render/input.h"

#include "script/task_runner.h"

uint8_t MouseMoveFlag = 0;
int16_t MouseWheelDelta = 0;
uint8_t KeyDownBytes[256] = {};

// Input state arrives with the input subsystem; the frame order already calls
// these at their places.
void PollInput() {}
void UpdateFrameInput() {
    // Last of the frame's input: whether scripts pause for an inactive window.
    UpdateInactivePause();
}

uint8_t CursorVisibleRequest = 0;
void RequestCursorVisible() { CursorVisibleRequest = 1; }
