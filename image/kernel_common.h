// Small helpers shared by the kernel sets (not part of the table's interface).
#pragma once

#include <cstdint>

namespace kernels {

inline int32_t ClampOp(int32_t op) { return op < 0 ? 0 : (op > 256 ? 256 : op); }
inline int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// Threshold and vagueness are 16-bit fields of the image record.
inline int32_t ClampInt16(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// Mask weights: a weight above 256 would push a byte past the source.
inline int32_t ClampWeight(int32_t w) { return w > 256 ? 256 : w; }

// Bytes before the first 8-aligned address at or after dst, at most n.
inline int32_t HeadBytes(const uint8_t* dst, int32_t n) {
    int32_t head = static_cast<int32_t>((0u - reinterpret_cast<uintptr_t>(dst)) & 7u);
    return head < n ? head : n;
}
// Whole pixels before the first 8-aligned address at or after dst, at most count.
inline int32_t HeadPixels(const uint8_t* dst, int32_t count) {
    int32_t head = static_cast<int32_t>(((0u - reinterpret_cast<uintptr_t>(dst)) & 7u) >> 2);
    return head < count ? head : count;
}

// x / 255 for 0 <= x <= 255 * 255, without a division (so loops vectorise).
inline int32_t Div255(int32_t x) { return (x + 1 + (x >> 8)) >> 8; }

}  // namespace kernels
