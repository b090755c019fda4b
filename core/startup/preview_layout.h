// Where a screen saver's preview picture keeps its pixels, and whether the
// engine can draw it: a BMP file holding a 24-bit uncompressed picture.
// Header-only, so that the bundling tool refuses exactly the pictures the
// engine would refuse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/little_endian.h"

inline constexpr size_t kPreviewFileHeaderBytes = 14;
// The BITMAPINFOHEADER the preview is drawn with. Later header versions
// (V4 with 108 bytes, V5 with 124, as common editors write) begin with the
// same fields; their colour-space fields mean nothing to an uncompressed
// 24-bit picture and are not drawn with.
inline constexpr size_t kPreviewInfoHeaderBytes = 40;
inline constexpr int32_t kPreviewMaxSide = 8192;

struct PreviewLayout {
    int32_t width = 0;
    int32_t height = 0;  // as the header gives it: negative for top-down rows
    int32_t stride = 0;  // bytes a row, padded to whole words
    uint32_t rows = 0;
    uint64_t pixelOffset = 0;  // from the start of the file
    uint64_t pixelBytes = 0;
};

// True, with the layout, when the bitmap's headers are whole, it holds a
// 24-bit uncompressed picture with sides within kPreviewMaxSide, and its
// rows lie inside it at the offset its file header gives, behind its
// headers.
inline bool CheckPreviewBitmap(const uint8_t* bitmap, size_t size, PreviewLayout* layout) {
    if (size < kPreviewFileHeaderBytes + kPreviewInfoHeaderBytes) return false;
    const uint32_t pixelOffset = ReadLe32(bitmap + 10);
    const uint8_t* info = bitmap + kPreviewFileHeaderBytes;
    const uint32_t headerBytes = ReadLe32(info);
    if (headerBytes < kPreviewInfoHeaderBytes || headerBytes > size - kPreviewFileHeaderBytes) return false;
    const int32_t width = static_cast<int32_t>(ReadLe32(info + 4));
    const int32_t height = static_cast<int32_t>(ReadLe32(info + 8));
    if (ReadLe16(info + 14) != 24 || ReadLe32(info + 16) != 0 /* BI_RGB */) return false;
    if (width <= 0 || width > kPreviewMaxSide || height == 0 || height < -kPreviewMaxSide ||
        height > kPreviewMaxSide)
        return false;
    if (pixelOffset < kPreviewFileHeaderBytes + uint64_t{headerBytes}) return false;
    const int32_t stride = (width * 3 + 3) & ~3;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    const uint64_t pixelBytes = uint64_t{static_cast<uint32_t>(stride)} * rows;
    if (pixelOffset + pixelBytes > size) return false;
    *layout = {width, height, stride, rows, pixelOffset, pixelBytes};
    return true;
}
