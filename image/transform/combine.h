// Combining layer pictures: pastes with opacity, the mix of two pictures,
// comparison masks, trimming to the visible content and canvas changes.
//
// The routines take layer nodes and work on the records they show. A source
// placed with its top-left corner at (x, y) on a target overlaps it where
// both have pixels; the overlap alone is touched, and an empty overlap does
// nothing. Sources are read from their current pixels; pictures written in
// place are written in their own pixels, so a toned layer's adjusted copy
// is rebuilt from the change. A record without a pixel block counts as
// empty: the routine changes nothing and returns 0.
//
// All return 0, or -1 when a trim or a canvas change fails (reported).
#pragma once

#include <cstdint>

struct ObjectNode;

// "リサイズ後のサイズが不正です。" (Shift-JIS), shown with an empty caption.
extern const char kBadCanvasSizeText[];

// What a canvas change fills its new margins with: grey with alpha 0.
inline constexpr uint32_t kCanvasFill = 0x00808080;

// The source composited over the target at its own opacity; opacity 0 does
// nothing. The target gets alpha.
int32_t PasteCgAlpha(ObjectNode* source, ObjectNode* target, int64_t x, int64_t y);
// The same with the target's opacity applied to its alpha too. The target
// gets alpha even when nothing is drawn.
int32_t PasteCgBothOpacity(ObjectNode* source, ObjectNode* target, int64_t x, int64_t y);
// The destination, over the source's overlap at (x, y), becomes
// a + (b - a) * t >> 8 per byte with a the source, b the second picture at
// the same source coordinates and t = min(ratio, 255) + 1 (a ratio below 0
// counts as 0). Only source pixels that the second picture also has take
// part.
int32_t BlendTwoCgs(ObjectNode* source, ObjectNode* second, ObjectNode* destination, int64_t x, int64_t y,
                    int64_t ratio);
// Over the overlap, each target pixel is compared with the source pixel as
// a whole: a differing one becomes the source's, an equal one 0.
int32_t MaskDifferentPixels(ObjectNode* source, ObjectNode* target, int64_t x, int64_t y);
// Over the overlap, an equal target pixel stays and a differing one becomes 0.
int32_t MaskEqualPixels(ObjectNode* source, ObjectNode* target, int64_t x, int64_t y);

// Crops the source's picture to the box of pixels whose alpha is above
// threshold (the low byte of p2, signed), on the sides of sideMask (8 top,
// 4 bottom, 2 left, 1 right), into the target when count is not 0, else
// into the source itself. A target already of the new size with a block of
// its own is overwritten in place. An empty box with a side to trim changes
// nothing.
int32_t TrimCgToAlpha(ObjectNode* source, ObjectNode* target, int64_t count, int64_t sideMask, int64_t p2);
// Adds (positive) or removes (negative) margins around the source's picture,
// into the target when count is not 0, else into the source itself. New
// margins hold kCanvasFill. A result side below 1 shows kBadCanvasSizeText
// and fails.
int32_t ResizeCgCanvas(ObjectNode* source, ObjectNode* target, int64_t count, int64_t left, int64_t right,
                       int64_t top, int64_t bottom);

// Copies the source picture, its top-left pixel placed at (x, y), into the
// destination picture where they overlap; rows are width * 4 bytes apart.
void CopyRectClipped(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                     const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int64_t x, int64_t y);
