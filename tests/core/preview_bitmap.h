// BMP files of the form a screen saver's preview takes, for the native and
// the whole-engine tests alike.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace preview_test {

// The file header, a 40-byte header with the given bits a pixel and
// compression, then pixelBytes bytes (default: rows padded to whole words for
// every row of the height); fill gives byte `at` of stored row `row`.
inline std::vector<uint8_t> PreviewBitmapFile(int32_t width, int32_t height,
                                              const std::function<uint8_t(uint64_t row, uint32_t at)>& fill,
                                              uint16_t bits = 24, uint32_t compression = 0,
                                              int64_t pixelBytes = -1) {
    const uint32_t stride = static_cast<uint32_t>((width * 3 + 3) & ~3);
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : int64_t{height});
    const size_t pixels = pixelBytes >= 0 ? static_cast<size_t>(pixelBytes) : size_t{stride} * rows;
    std::vector<uint8_t> bmp(54 + pixels, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<uint32_t>(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    const size_t step = stride != 0 ? stride : 1;
    for (size_t i = 0; i < pixels; ++i) bmp[54 + i] = fill(i / step, static_cast<uint32_t>(i % step));
    return bmp;
}

// The same picture with a longer header (108 or 124 bytes, as the V4 and V5
// headers of common editors) and `gap` bytes between the headers and the
// rows; the header's extra fields and the gap are filled with 0xEE, and the
// file header's size and pixel offset follow.
inline std::vector<uint8_t> WithLongerHeader(std::vector<uint8_t> bmp, uint32_t headerBytes, uint32_t gap = 0) {
    const uint32_t extra = headerBytes - 40 + gap;
    bmp.insert(bmp.begin() + 54, extra, 0xEE);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(2, static_cast<uint32_t>(bmp.size()));
    put(10, 54 + extra);
    put(14, headerBytes);
    return bmp;
}

}  // namespace preview_test
