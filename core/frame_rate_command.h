// Script command 28: the frame rate and whether late frames may skip drawing.
#pragma once

#include <cstdint>

// Parameter 0, when given, is the frame rate (SetFrameRate); parameter 1,
// when given, becomes FrameSkipEnabled. 0, or -1 when the arguments are bad
// (the decoder has reported them).
int32_t RunFrameRateCommand();
// What the command does with arguments already decoded.
void ApplyFrameRateArguments();
