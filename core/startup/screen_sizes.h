// The sizes of the main picture and of its presentation, and the buffer that
// scaled pictures go through.
#pragma once

#include <cstdint>
#include <vector>

struct SizeI32 {
    int32_t w = 0;
    int32_t h = 0;
};

extern SizeI32 SavedScreenSize;
extern SizeI32 LogicalScreenSize;
extern SizeI32 PresentationSize;
extern std::vector<uint8_t> ScreenBuffer;

inline constexpr int32_t kMaxPictureWidth = 8192;

// The logical size, or half the desktop when the logical size does not fit.
SizeI32 ChoosePresentationSize(SizeI32 logical, SizeI32 desktop);
// w × 4 × h + w × 4 + 4 bytes: one spare row and four spare bytes.
uint64_t ScreenBufferBytes(SizeI32 presentation);
