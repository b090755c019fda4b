/*
 * Intersects a placed source with a clip rectangle by solving each axis on its own with the same
 * arithmetic and writing both answers back into the rectangle, whose placed and clip fields stay
 * as they were.
 */
#include "render/compositor/clip_blit.h"

namespace {

struct AxisResult {
    uint8_t Case;
    uint32_t Offset;
    uint32_t Destination;
    int32_t Size;
};

AxisResult ClipAxis(int64_t a, int32_t sourceSize, int64_t b, int32_t clipSize) {
    const int64_t sourceEnd = a + sourceSize;
    const int64_t clipEnd = b + clipSize;
    // Bit 1 says the source starts before the clip, bit 0 that it runs past the clip's end. With a
    // = -10, sourceSize = 50, b = 0 and clipSize = 30 the ends are 40 and 30, so the case is 3:
    // size 30, offset 10, destination 0.
    const uint8_t c = static_cast<uint8_t>((a < b ? 2 : 0) | (clipEnd < sourceEnd ? 1 : 0));
    int64_t size = 0;
    int64_t start = a;
    switch (c) {
    case 0: size = sourceSize; break;
    case 1: size = clipEnd - a; break;
    case 2: size = sourceEnd - b; start = b; break;
    default: size = clipSize; start = b; break;
    }
    // Far-apart rectangles give a very negative size: any value below 1
    // means no overlap.
    if (size < INT32_MIN) size = INT32_MIN;
    if (size > INT32_MAX) size = INT32_MAX;
    return AxisResult{c, static_cast<uint32_t>(start - a), static_cast<uint32_t>(start),
                      static_cast<int32_t>(size)};
}

}  // namespace

void ClipBlit(ClipBlitRect* rect) {
    const AxisResult h = ClipAxis(rect->PlacedX, rect->SourceWidth, rect->ClipX, rect->ClipWidth);
    const AxisResult v = ClipAxis(rect->PlacedY, rect->SourceHeight, rect->ClipY, rect->ClipHeight);
    rect->HorizontalCase = h.Case;
    rect->VerticalCase = v.Case;
    rect->SourceOffsetX = h.Offset;
    rect->SourceOffsetY = v.Offset;
    rect->DestinationX = h.Destination;
    rect->DestinationY = v.Destination;
    rect->Width = h.Size;
    rect->Height = v.Size;
}
