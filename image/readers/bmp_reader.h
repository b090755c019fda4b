// Windows bitmap files: 1-, 4- and 8-bit palette pictures, 24-bit and 32-bit
// pictures, stored bottom-up without compression.
#pragma once

#include <cstdint>

#include "image/readers/reader_support.h"

inline constexpr uint32_t kErrorBmpNotBitmap = 100070;      // no "BM", or shorter than its headers
inline constexpr uint32_t kErrorBmpDataOffset = 100080;     // pixel data before offset 11, or past the end
inline constexpr uint32_t kErrorBmpCompressed = 100090;     // 4- or 8-bit with compression
inline constexpr uint32_t kErrorBmpTopDown = 100092;        // negative height

int32_t ReadBmp(ResourceFile* file, LayerImage* image, const char* path);
