// The header GDI reads a picture's rows with: the layout of BITMAPINFOHEADER,
// shared by the window presentation and the glyph canvases.
#pragma once

#include <cstdint>

namespace platform {

struct BitmapInfoHeader {
    uint32_t Size;
    int32_t Width;
    int32_t Height;  // negative: rows top-down
    uint16_t Planes;
    uint16_t BitCount;
    uint32_t Compression;
    uint32_t SizeImage;
    int32_t XPelsPerMeter;
    int32_t YPelsPerMeter;
    uint32_t ClrUsed;
    uint32_t ClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

}  // namespace platform
