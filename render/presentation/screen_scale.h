// The size and place the main window's picture is presented at, and the
// buffer scaled pictures go through.
#pragma once

#include <cstdint>

#include "core/startup/screen_sizes.h"

// Where the presented picture starts in the main window's client area.
extern int32_t PresentationOffset[2];

// Sets PresentationSize for a logical picture of lw × lh in a target of
// tw × th by ScreenScaleMode (0 none, 1 fit, 2 cover, 3 stretch; fit while
// the window is maximised), and reallocates ScreenBuffer when the size
// changed. Returns 0; a buffer that cannot be made is reported (fatal).
int32_t ComputeScreenScale(int32_t lw, int32_t lh, int32_t tw, int32_t th);

// ScreenBuffer for a picture of size: 0, or -1 after the picture-too-large
// box with 100010 (a side above 8192) or after 104030 (no memory); the
// buffer is then empty.
int32_t ReallocateScreenBuffer(SizeI32 size);
