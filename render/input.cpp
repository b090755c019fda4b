#include "render/input.h"

// Input state arrives with the input subsystem; the frame order already calls
// these at their places.
void PollInput() {}
void UpdateFrameInput() {}
