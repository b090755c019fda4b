#include "render/input.h"

#include "script/task_runner.h"

// Input state arrives with the input subsystem; the frame order already calls
// these at their places.
void PollInput() {}
void UpdateFrameInput() {
    // Last of the frame's input: whether scripts pause for an inactive window.
    UpdateInactivePause();
}
