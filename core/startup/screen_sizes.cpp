/*
 * Holds the shared screen sizes and works out the presentation size and the bytes its buffer
 * needs.
 */
#include "core/startup/screen_sizes.h"

SizeI32 SavedScreenSize;
SizeI32 LogicalScreenSize;
SizeI32 PresentationSize;
std::vector<uint8_t> ScreenBuffer;

SizeI32 ChoosePresentationSize(SizeI32 logical, SizeI32 desktop) {
    if (logical.w > desktop.w || logical.h > desktop.h) return {desktop.w / 2, desktop.h / 2};
    return logical;
}

// Negative sides count as 0. For 640 by 480 the sum is 1228800 + 2560 + 4 = 1231364.
uint64_t ScreenBufferBytes(SizeI32 p) {
    const uint64_t w = static_cast<uint64_t>(p.w < 0 ? 0 : p.w);
    const uint64_t h = static_cast<uint64_t>(p.h < 0 ? 0 : p.h);
    return w * 4 * h + w * 4 + 4;
}
