// The overlap of a placed rectangle with a clip rectangle: which part of a
// source lands where inside the clip.
#pragma once

#include <cstdint>

struct ClipBlitRect {
    int64_t PlacedX;            // where the source stands in the destination's coordinates
    int64_t PlacedY;
    int32_t SourceWidth;
    int32_t SourceHeight;
    int64_t ClipX;              // top-left of the clip rectangle
    int64_t ClipY;
    int32_t ClipWidth;
    int32_t ClipHeight;
    uint8_t VerticalCase;       // 0..3: 2 the source starts before the clip, 1 the clip ends before the source
    uint8_t HorizontalCase;
    uint32_t SourceOffsetX;     // first source pixel inside the clip
    uint32_t SourceOffsetY;
    uint32_t DestinationX;      // where that pixel lands (the later start), low 32 bits
    uint32_t DestinationY;
    int32_t Width;              // size of the overlap; 0 or less when there is none
    int32_t Height;
};

// Fills the case, offset, destination and size fields from the placed and
// clip fields.
void ClipBlit(ClipBlitRect* rect);
