// The colour kernels and the straight copies of the image effects. Each
// per-pixel kernel is a small function object that works on one pixel
// (0xAARRGGBB) and, where SSE2 is there (every x86-64 and the engine's
// i686 build), on four pixels at once with saturating byte arithmetic; the
// rows run four pixels at a time and finish one by one.
#include "image/edit/cg_effect_kernels.h"

#include <algorithm>
#include <cstring>

#include "image/layer_image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VT_EFFECTS_SSE2 1
#else
#define VT_EFFECTS_SSE2 0
#endif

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

// n pixels from from to to (which may be the same row). op is taken by
// value: a copy no pointer can reach lets the compiler keep its constants
// in registers while the row is stored.
template <typename Op>
void MapRow(const uint32_t* from, uint32_t* to, int32_t n, const Op op) {
    int32_t x = 0;
#if VT_EFFECTS_SSE2
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), op(v));
    }
#endif
    for (; x < n; ++x) to[x] = op(from[x]);
}

// Runs op over every pixel of the rectangle into the rectangle-sized result.
template <typename Op>
void MapRect(uint8_t* result, const uint8_t* source, const EffectRect& r, const Op op) {
    for (int32_t y = r.Y1; y <= r.Y2; ++y) MapRow(SourceRow(source, r, y), ResultRow(result, r, y), r.RectWidth, op);
}

// The in-place kernels: without a result block op changes the
// rectangle of the source; with one the result becomes a full copy of the
// source with op applied inside the rectangle, in one pass over the pixels.
template <typename Op>
void ChangeRect(uint8_t* result, uint8_t* source, const EffectRect& r, const Op op) {
    const int32_t n = r.RectWidth;
    if (result == nullptr) {
        for (int32_t y = r.Y1; y <= r.Y2; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(source + Offset(r.X1, y, r.Width));
            MapRow(row, row, n, op);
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
        MapRow(reinterpret_cast<const uint32_t*>(source + at + leftBytes),
               reinterpret_cast<uint32_t*>(result + at + leftBytes), n, op);
        std::memcpy(result + at + rightStart, source + at + rightStart, rowBytes - rightStart);
    }
    const size_t below = static_cast<size_t>(r.Y2 + 1) * rowBytes;
    std::memcpy(result + below, source + below, static_cast<size_t>(r.Height - r.Y2 - 1) * rowBytes);
}

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

inline uint32_t Bgr(int32_t b, int32_t g, int32_t red) {
    return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

#if VT_EFFECTS_SSE2
const __m128i kAlphaLanes = _mm_set1_epi32(static_cast<int>(kAlphaMask));

// The sums wb B + wg G + wr R of four pixels as 32-bit lanes: blue and red
// sit in the two 16-bit halves of each lane once green is masked out, so
// one multiply-add weighs both, and green comes shifted down on its own.
inline __m128i WeightedSums(__m128i v, int16_t wb, int16_t wg, int16_t wr) {
    const __m128i blueRed = _mm_and_si128(v, _mm_set1_epi32(0x00FF00FF));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xFF));
    const __m128i sums = _mm_madd_epi16(blueRed, _mm_set1_epi32(static_cast<int>(uint32_t{uint16_t(wr)} << 16 | uint16_t(wb))));
    if (wg == 1) return _mm_add_epi32(sums, green);
    return _mm_add_epi32(sums, _mm_madd_epi16(green, _mm_set1_epi32(wg)));
}

// Four pixels from blue, green and red lanes, each limited to 0..255, with
// the alpha bytes of alpha.
inline __m128i JoinChannels(__m128i b, __m128i g, __m128i red, __m128i alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(b, g), _mm_packs_epi32(red, zero));
    const __m128i bg = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
    const __m128i r0 = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), zero);
    return _mm_or_si128(_mm_unpacklo_epi16(bg, r0), _mm_and_si128(alpha, kAlphaLanes));
}
#endif

struct Brightness {
    int32_t d;  // -255..255: a larger step gives the same limits
    uint32_t operator()(uint32_t p) const {
        return (p & kAlphaMask) | Bgr(std::clamp(static_cast<int32_t>(Channel(p, 0)) + d, 0, 255),
                                      std::clamp(static_cast<int32_t>(Channel(p, 8)) + d, 0, 255),
                                      std::clamp(static_cast<int32_t>(Channel(p, 16)) + d, 0, 255));
    }
#if VT_EFFECTS_SSE2
    __m128i operator()(__m128i v) const {
        const auto up = static_cast<uint32_t>(std::max(d, 0)) * 0x010101u;
        const auto down = static_cast<uint32_t>(std::max(-d, 0)) * 0x010101u;
        return _mm_subs_epu8(_mm_adds_epu8(v, _mm_set1_epi32(static_cast<int>(up))),
                             _mm_set1_epi32(static_cast<int>(down)));
    }
#endif
};

struct Negate {
    uint32_t operator()(uint32_t p) const { return p ^ 0x00FFFFFFu; }
#if VT_EFFECTS_SSE2
    __m128i operator()(__m128i v) const { return _mm_xor_si128(v, _mm_set1_epi32(0x00FFFFFF)); }
#endif
};

// L = 117 B + 601 G + 306 R is at most 1024 * 255, so L * 1024 stays inside
// 32 bits. Blue and green are the only channels that can go below 0, red the
// only one that can pass 255; a negative quotient truncated toward zero is
// 0, which the limit gives as well. The four-pixel form uses
// (L * 1024 - K) >> 20 = (L - ceil(K / 1024)) >> 10, which holds for every
// whole L because K / 1024 is 45260.77, 280.84 and -18309 exactly.
struct Sepia {
    uint32_t operator()(uint32_t p) const {
        const int32_t l = (117 * static_cast<int32_t>(Channel(p, 0)) + 601 * static_cast<int32_t>(Channel(p, 8)) +
                           306 * static_cast<int32_t>(Channel(p, 16))) *
                          1024;
        return (p & kAlphaMask) |
               Bgr(std::max(l - 46347025, 0) >> 20, std::max(l - 287585, 0) >> 20, std::min((l + 18748416) >> 20, 255));
    }
#if VT_EFFECTS_SSE2
    __m128i operator()(__m128i v) const {
        const __m128i l = WeightedSums(v, 117, 601, 306);
        return JoinChannels(_mm_srai_epi32(_mm_sub_epi32(l, _mm_set1_epi32(45261)), 10),
                            _mm_srai_epi32(_mm_sub_epi32(l, _mm_set1_epi32(281)), 10),
                            _mm_srai_epi32(_mm_add_epi32(l, _mm_set1_epi32(18309)), 10), v);
    }
#endif
};

// Below limit (3 * p1, held to 0..766, which decides alike) black, else white.
struct Threshold {
    int32_t limit;
    uint32_t operator()(uint32_t p) const {
        const auto sum = static_cast<int32_t>(Channel(p, 0) + Channel(p, 8) + Channel(p, 16));
        return (p & kAlphaMask) | (sum < limit ? 0u : 0x00FFFFFFu);
    }
#if VT_EFFECTS_SSE2
    __m128i operator()(__m128i v) const {
        const __m128i sums = WeightedSums(v, 1, 1, 1);
        const __m128i below = _mm_cmplt_epi32(sums, _mm_set1_epi32(limit));
        return _mm_or_si128(_mm_and_si128(v, kAlphaLanes), _mm_andnot_si128(below, _mm_set1_epi32(0x00FFFFFF)));
    }
#endif
};

// Every pixel becomes (p & keep) | set.
struct MaskAndSet {
    uint32_t keep;
    uint32_t set;
    uint32_t operator()(uint32_t p) const { return (p & keep) | set; }
#if VT_EFFECTS_SSE2
    __m128i operator()(__m128i v) const {
        return _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(keep))),
                            _mm_set1_epi32(static_cast<int>(set)));
    }
#endif
};

}  // namespace

EffectRect MakeEffectRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height) {
    return EffectRect{x1, y1, x2, y2, width, height, x2 - x1 + 1, y2 - y1 + 1};
}

void AdjustBrightness(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1) {
    MapRect(result, source, r, Brightness{static_cast<int32_t>(std::clamp<int64_t>(int64_t{p1} - 128, -255, 255))});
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

void NegateColours(uint8_t* result, const uint8_t* source, const EffectRect& r) { MapRect(result, source, r, Negate{}); }

// Source row y1 + y2 - y: the rectangle's own rows, whatever row it starts at.
void FlipVertical(uint8_t* result, const uint8_t* source, const EffectRect& r) {
    const size_t bytes = static_cast<size_t>(r.RectWidth) * 4;
    for (int32_t y = r.Y1; y <= r.Y2; ++y)
        std::memcpy(ResultRow(result, r, y), SourceRow(source, r, r.Y1 + r.Y2 - y), bytes);
}

void SepiaTone(uint8_t* result, const uint8_t* source, const EffectRect& r) { MapRect(result, source, r, Sepia{}); }

void ThresholdCg(uint8_t* result, uint8_t* source, const EffectRect& r, int32_t p1) {
    ChangeRect(result, source, r, Threshold{static_cast<int32_t>(std::clamp<int64_t>(int64_t{p1} * 3, 0, 766))});
}

void FillCgRect(uint8_t* result, uint8_t* source, const EffectRect& r, LayerImage* image, uint32_t p1, uint8_t mode) {
    const bool whole = r.RectWidth == r.Width && r.RectHeight == r.Height;
    switch (mode) {
    case 1:
        ChangeRect(result, source, r, MaskAndSet{0, kAlphaMask | (p1 & 0x00FFFFFFu)});
        break;
    case 2:
        ChangeRect(result, source, r, MaskAndSet{0x00FFFFFFu, (p1 & 0xFFu) << 24});
        image->HasAlpha = ((p1 & 0xFFu) == 0xFFu && whole) ? 0 : 1;
        break;
    case 3:
        ChangeRect(result, source, r, MaskAndSet{0, p1});
        image->HasAlpha = ((p1 & kAlphaMask) == kAlphaMask && whole) ? 0 : 1;
        break;
    default:
        // No such fill: a result block still gets its copy of the source.
        ChangeRect(result, source, r, MaskAndSet{0xFFFFFFFFu, 0});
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
