// Keyboard, mouse and joystick input for the frame.
#pragma once

// Main thread, every round of the main loop.
void PollInput();
// Start of every frame: the input counters.
void UpdateFrameInput();
