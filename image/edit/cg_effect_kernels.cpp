// The colour kernels and the straight copies of the image effects. The
// per-pixel loops work on whole 32-bit pixels with branch-free arithmetic
// so that the compiler can run them several pixels at a time.
#include "image/edit/cg_effect_kernels.h"

#include <algorithm>
#include <cstring>

#include "image/layer_image.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

inline size_t Offset(int32_t x, int32_t y, int32_t width) {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}

inline const uint32_t* SourceRow(const uint8_t* source, const EffectRect& r, int32_t y) {
    return reinterpret_cast<const uint32_t*>(source + Offset(r.X1, y, r.Width));
}
inline uint32_t* ResultRow(uint8_t* result, const EffectRect& r, int32_t y) {
    return reinterpret_cast<uint32_t*>(result + Offset(0, y - r.Y1, r.RectWidth));
}

// Runs op over every pixel of the rectangle into the rectangle-sized result.
template <typename Op>
void MapRect(uint8_t* result, const uint8_t* source, const EffectRect& r, Op op) {
    const int32_t n = r.RectWidth;
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        const uint32_t* from = SourceRow(source, r, y);
        uint32_t* to = ResultRow(result, r, y);
        for (int32_t x = 0; x < n; ++x) to[x] = op(from[x]);
    }
}

// The in-place kernels: without a result block op changes the
// rectangle of the source; with one the result becomes a full copy of the
// source with op applied inside the rectangle, in one pass over the pixels.
template <typename Op>
void ChangeRect(uint8_t* result, uint8_t* source, const EffectRect& r, Op op) {
    const int32_t n = r.RectWidth;
    if (result == nullptr) {
        for (int32_t y = r.Y1; y <= r.Y2; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(source + Offset(r.X1, y, r.Width));
            for (int32_t x = 0; x < n; ++x) row[x] = op(row[x]);
        }
        return;
    }
    const size_t rowBytes = static_cast<size_t>(r.Width) * 4;
    const size_t leftBytes = static_cast<size_t>(r.X1) * 4;
    const size_t rightStart = static_cast<size_t>(r.X2 + 1) * 4;
    std::memcpy(result, source, static_cast<size_t>(r.Y1) * rowBytes);
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        const size_t at = static_cast<size_t>(y) * rowBytes;
        std::memcpy(result + at, source + at, leftBytes);
        const auto* from = reinterpret_cast<const uint32_t*>(source + at + leftBytes);
        auto* to = reinterpret_cast<uint32_t*>(result + at + leftBytes);
        for (int32_t x = 0; x < n; ++x) to[x] = op(from[x]);
        std::memcpy(result + at + rightStart, source + at + rightStart, rowBytes - rightStart);
    }
    const size_t below = static_cast<size_t>(r.Y2 + 1) * rowBytes;
    std::memcpy(result + below, source + below, static_cast<size_t>(r.Height - r.Y2 - 1) * rowBytes);
}

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

}  // namespace

EffectRect MakeEffectRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height) {
    return EffectRect{x1, y1, x2, y2, width, height, x2 - x1 + 1, y2 - y1 + 1};
}

void AdjustBrightness(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1) {
    const int32_t d = p1 - 128;
    MapRect(result, source, r, [d](uint32_t p) {
        const int32_t b = std::clamp(static_cast<int32_t>(Channel(p, 0)) + d, 0, 255);
        const int32_t g = std::clamp(static_cast<int32_t>(Channel(p, 8)) + d, 0, 255);
        const int32_t red = std::clamp(static_cast<int32_t>(Channel(p, 16)) + d, 0, 255);
        return (p & kAlphaMask) | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(g) << 8 |
               static_cast<uint32_t>(b);
    });
}

void CopyCgRect(uint8_t* result, const uint8_t* source, const EffectRect& r) {
    const size_t bytes = static_cast<size_t>(r.RectWidth) * 4;
    for (int32_t y = r.Y1; y <= r.Y2; ++y) std::memcpy(ResultRow(result, r, y), SourceRow(source, r, y), bytes);
}

void MirrorHorizontal(uint8_t* result, const uint8_t* source, const EffectRect& r) {
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(source + Offset(0, y, r.Width));
        uint32_t* to = ResultRow(result, r, y);
        for (int32_t x = r.X1; x <= r.X2; ++x) to[x - r.X1] = row[r.Width - 1 - x];
    }
}

void NegateColours(uint8_t* result, const uint8_t* source, const EffectRect& r) {
    MapRect(result, source, r, [](uint32_t p) { return p ^ 0x00FFFFFFu; });
}

// Source row y1 + y2 - y: the rectangle's own rows, whatever row it starts at.
void FlipVertical(uint8_t* result, const uint8_t* source, const EffectRect& r) {
    const size_t bytes = static_cast<size_t>(r.RectWidth) * 4;
    for (int32_t y = r.Y1; y <= r.Y2; ++y)
        std::memcpy(ResultRow(result, r, y), SourceRow(source, r, r.Y1 + r.Y2 - y), bytes);
}

// L = 117 B + 601 G + 306 R is at most 1024 * 255, so L * 1024 stays inside
// 32 bits. Blue and green are the only channels that can go below 0, red the
// only one that can pass 255; a negative quotient truncated toward zero is
// 0, which the limit gives as well.
void SepiaTone(uint8_t* result, const uint8_t* source, const EffectRect& r) {
    MapRect(result, source, r, [](uint32_t p) {
        const int32_t l = (117 * static_cast<int32_t>(Channel(p, 0)) + 601 * static_cast<int32_t>(Channel(p, 8)) +
                           306 * static_cast<int32_t>(Channel(p, 16))) *
                          1024;
        const int32_t b = std::max(l - 46347025, 0) >> 20;
        const int32_t g = std::max(l - 287585, 0) >> 20;
        const int32_t red = std::min((l + 18748416) >> 20, 255);
        return (p & kAlphaMask) | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(g) << 8 |
               static_cast<uint32_t>(b);
    });
}

void ThresholdCg(uint8_t* result, uint8_t* source, const EffectRect& r, int32_t p1) {
    const int32_t limit = 3 * p1;
    ChangeRect(result, source, r, [limit](uint32_t p) {
        const int32_t sum = static_cast<int32_t>(Channel(p, 0) + Channel(p, 8) + Channel(p, 16));
        return (p & kAlphaMask) | (sum < limit ? 0u : 0x00FFFFFFu);
    });
}

void FillCgRect(uint8_t* result, uint8_t* source, const EffectRect& r, LayerImage* image, uint32_t p1, uint8_t mode) {
    const bool whole = r.RectWidth == r.Width && r.RectHeight == r.Height;
    switch (mode) {
    case 1: {
        const uint32_t colour = kAlphaMask | (p1 & 0x00FFFFFFu);
        ChangeRect(result, source, r, [colour](uint32_t) { return colour; });
        break;
    }
    case 2: {
        const uint32_t alpha = (p1 & 0xFFu) << 24;
        ChangeRect(result, source, r, [alpha](uint32_t p) { return (p & 0x00FFFFFFu) | alpha; });
        image->HasAlpha = (alpha == kAlphaMask && whole) ? 0 : 1;
        break;
    }
    case 3:
        ChangeRect(result, source, r, [p1](uint32_t) { return p1; });
        image->HasAlpha = ((p1 & kAlphaMask) == kAlphaMask && whole) ? 0 : 1;
        break;
    default:
        // No such fill: a result block still gets its copy of the source.
        ChangeRect(result, source, r, [](uint32_t p) { return p; });
        break;
    }
}

void ApplyAlphaRamp(uint8_t* result, uint8_t* source, const EffectRect& r, LayerImage* image, int32_t p1, int32_t p2) {
    // The ramp spans the whole width: the rectangle's columns play no part.
    uint8_t* block = source;
    if (result != nullptr) {
        std::memcpy(result, source, static_cast<size_t>(r.Width) * static_cast<size_t>(r.Height) * 4);
        block = result;
    }
    image->HasAlpha = 1;
    int64_t a = std::clamp(p1, 0, r.Width - 1);
    int64_t b = std::clamp(p2, 0, r.Width - 1);
    const bool fadeIn = a > b;
    if (fadeIn) std::swap(a, b);
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        uint8_t* row = block + Offset(0, y, r.Width);
        for (int64_t x = 0; x < r.Width; ++x) {
            uint8_t& alpha = row[x * 4 + 3];
            if (x < a) {
                if (fadeIn) alpha = 0;
            } else if (x > b) {
                if (!fadeIn) alpha = 0;
            } else if (a < b) {
                const int64_t ramp = (x * 255 - a * 255) / (b - a);
                alpha = static_cast<uint8_t>(alpha * (fadeIn ? ramp : 255 - ramp) / 255);
            }
        }
    }
}
