// The SSE set in SSE2 vector code. Only the vector files are compiled for SSE2 (the
// 32-bit build's baseline has none), and its kernels are installed only on
// processors that report SSE2. Groups go 16 bytes at a time, then one 8-byte
// group; heads and tails are handed to the scalar SSE-set kernels, which give
// them their own (exact) roundings.
#include <cstdint>
#include <cstring>

#include "image/blend_kernels.h"
#include "image/kernel_common.h"
#include "image/kernels_sse_scalar.h"
#include "image/pixel_kernels.h"

#include "image/sse_lanes.h"

using namespace kernels;
using namespace sse;

namespace {

VT_SSE2 void FillBytesSse(uint8_t* dst, int32_t n, uint8_t value) {
    if (n <= 0) return;
    int32_t head = HeadBytes(dst, n);
    for (int32_t i = 0; i < head; ++i) dst[i] = value;
    // The rest is aligned; the C library's fill is the fastest way there.
    std::memset(dst + head, value, static_cast<size_t>(n - head));
}

VT_SSE2 void FillPixelsSse(uint8_t* dst, int32_t n, uint32_t pixel) {
    int32_t count = n > 0 ? n / 4 : 0;
    __m128i v = _mm_set1_epi32(static_cast<int32_t>(pixel));
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) Store16(dst + 4 * p, v);
    for (; p < count; ++p) std::memcpy(dst + 4 * p, &pixel, 4);
}

// base + floor((other - base) t / 256) as floor((base (256 - t) + other t) / 256),
// whose terms all fit 16 unsigned bits; t = 128 takes the rounded-up mean.
VT_SSE2 inline __m128i LerpLanes(__m128i base, __m128i other, __m128i wb, __m128i wo) {
    __m128i z = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(base, z), wb), _mm_mullo_epi16(_mm_unpacklo_epi8(other, z), wo));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(base, z), wb), _mm_mullo_epi16(_mm_unpackhi_epi8(other, z), wo));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// len is a whole number of groups.
VT_SSE2 void LerpGroups(uint8_t* out, const uint8_t* base, const uint8_t* other, int32_t t, int32_t len) {
    int32_t i = 0;
    if (t == 128) {
        for (; i + 16 <= len; i += 16) Store16(out + i, _mm_avg_epu8(Load16(base + i), Load16(other + i)));
        if (i < len) Store8(out + i, _mm_avg_epu8(Load8(base + i), Load8(other + i)));
        return;
    }
    __m128i wb = _mm_set1_epi16(static_cast<int16_t>(256 - t));
    __m128i wo = _mm_set1_epi16(static_cast<int16_t>(t));
    for (; i + 16 <= len; i += 16) Store16(out + i, LerpLanes(Load16(base + i), Load16(other + i), wb, wo));
    if (i < len) Store8(out + i, LerpLanes(Load8(base + i), Load8(other + i), wb, wo));
}

VT_SSE2 void LerpBytesSse(uint8_t* dst, const uint8_t* src, int32_t t, int32_t n) {
    if (n <= 0) return;
    t = ClampOp(t);
    int32_t head = HeadBytes(dst, n);
    if (head > 0) LerpBytesSseScalar(dst, src, t, head);
    int32_t groupEnd = head + ((n - head) & ~7);
    LerpGroups(dst + head, dst + head, src + head, t, groupEnd - head);
    if (groupEnd < n) LerpBytesSseScalar(dst + groupEnd, src + groupEnd, t, n - groupEnd);
}

VT_SSE2 void LerpTwoSourcesSse(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n) {
    if (n <= 0) return;
    t = ClampOp(t);
    int32_t groups = n & ~7;
    LerpGroups(dst, a, b, t, groups);
    if (groups < n) LerpTwoSourcesSseScalar(dst + groups, a + groups, b + groups, t, n - groups);
}

// Two pixels in 16-bit lanes: min(255, floor(d (256 - a) / 256) + floor(s (a + 1) / 256))
// on all four channels (the pack saturates).
template <bool kScaled>
VT_SSE2 inline __m128i BlendAlphaLanes(__m128i d16, __m128i s16, __m128i op16) {
    __m128i a = BroadcastAlpha16(s16);
    if (kScaled) a = _mm_srli_epi16(_mm_mullo_epi16(a, op16), 8);
    __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), a);
    __m128i take = _mm_add_epi16(a, _mm_set1_epi16(1));
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(d16, keep), 8), _mm_srli_epi16(_mm_mullo_epi16(s16, take), 8));
}

template <bool kScaled>
VT_SSE2 void BlendBySourceAlphaSseImpl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    int32_t pixels = n / 4;
    int32_t head = HeadPixels(dst, pixels);
    if (head > 0) {
        if (kScaled) BlendBySourceAlphaScaledSseScalar(dst, src, op, 4 * head);
        else BlendBySourceAlphaSseScalar(dst, src, 4 * head);
    }
    int32_t groupEnd = head + ((pixels - head) & ~1);
    __m128i z = _mm_setzero_si128();
    __m128i op16 = _mm_set1_epi16(static_cast<int16_t>(op));
    int32_t p = head;
    for (; p + 4 <= groupEnd; p += 4) {
        __m128i d = Load16(dst + 4 * p), s = Load16(src + 4 * p);
        __m128i lo = BlendAlphaLanes<kScaled>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), op16);
        __m128i hi = BlendAlphaLanes<kScaled>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), op16);
        Store16(dst + 4 * p, _mm_packus_epi16(lo, hi));
    }
    if (p < groupEnd) {
        __m128i d = Load8(dst + 4 * p), s = Load8(src + 4 * p);
        __m128i lo = BlendAlphaLanes<kScaled>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), op16);
        Store8(dst + 4 * p, _mm_packus_epi16(lo, z));
    }
    if (groupEnd < pixels) {
        if (kScaled) BlendBySourceAlphaScaledSseScalar(dst + 4 * groupEnd, src + 4 * groupEnd, op, 4);
        else BlendBySourceAlphaSseScalar(dst + 4 * groupEnd, src + 4 * groupEnd, 4);
    }
}

VT_SSE2 void BlendBySourceAlphaSse(uint8_t* dst, const uint8_t* src, int32_t n) {
    BlendBySourceAlphaSseImpl<false>(dst, src, 256, n);
}

VT_SSE2 void BlendBySourceAlphaScaledSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    BlendBySourceAlphaSseImpl<true>(dst, src, op, n);
}

// Eight bytes in 16-bit lanes with their per-channel weights w (1..256):
// d + floor(s w / 256) - floor(d w / 256).
VT_SSE2 inline __m128i MaskMixLanes(__m128i d16, __m128i s16, __m128i w16) {
    __m128i sw = _mm_srli_epi16(_mm_mullo_epi16(s16, w16), 8);
    __m128i dw = _mm_srli_epi16(_mm_mullo_epi16(d16, w16), 8);
    return _mm_add_epi16(_mm_sub_epi16(d16, dw), sw);
}

// Weights of eight mask bytes: min(255, max(0, m h + base)) + 1, in 32 bits.
VT_SSE2 inline __m128i MaskWeights(__m128i m16, __m128i h16, __m128i base32) {
    __m128i lo = _mm_mullo_epi16(m16, h16);
    __m128i hi = _mm_mulhi_epi16(m16, h16);
    __m128i p0 = _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), base32);
    __m128i p1 = _mm_add_epi32(_mm_unpackhi_epi16(lo, hi), base32);
    __m128i w = _mm_packs_epi32(p0, p1);
    w = _mm_min_epi16(_mm_max_epi16(w, _mm_setzero_si128()), _mm_set1_epi16(255));
    return _mm_add_epi16(w, _mm_set1_epi16(1));
}

// Two pixels: d - floor((d - s) w / 256), rounding toward the source, as
// floor((d (256 - w) + s w + 255) / 256), which stays within 16 unsigned bits.
VT_SSE2 inline __m128i HardMaskLanes(__m128i d16, __m128i s16, __m128i w16) {
    __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w16);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d16, keep), _mm_mullo_epi16(s16, w16));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(255)), 8);
}

VT_SSE2 void BlendByMaskHardSse(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t n) {
    int32_t pixels = n > 0 ? n / 4 : 0;
    __m128i z = _mm_setzero_si128();
    int32_t p = 0;
    for (; p + 4 <= pixels; p += 4) {
        __m128i wlo, whi;
        // Masks are mostly wholly clear or wholly set: skip the clear stretches.
        if (!TableMaskWeights(mask + 4 * p, &wlo, &whi)) continue;
        __m128i d = Load16(dst + 4 * p), s = Load16(src + 4 * p);
        __m128i lo = HardMaskLanes(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), wlo);
        __m128i hi = HardMaskLanes(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), whi);
        Store16(dst + 4 * p, _mm_packus_epi16(lo, hi));
    }
    if (p < pixels) BlendByMaskPlain(dst + 4 * p, src + 4 * p, mask + 4 * p, 0, 256, 4 * (pixels - p));
}

VT_SSE2 void BlendByMaskSse(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                            int32_t vagueness, int32_t n) {
    if (vagueness == 256) {
        BlendByMaskHardSse(dst, src, mask, n);
        return;
    }
    if (n <= 0) return;
    threshold = ClampInt16(threshold);
    vagueness = ClampInt16(vagueness);
    int32_t groups = n & ~7;
    int32_t half = vagueness >> 1;
    __m128i h16 = _mm_set1_epi16(static_cast<int16_t>(half));
    __m128i base32 = _mm_set1_epi32(threshold * (1 + half) - 128 * vagueness);
    __m128i z = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 16 <= groups; i += 16) {
        __m128i d = Load16(dst + i), s = Load16(src + i), m = Load16(mask + i);
        __m128i lo = MaskMixLanes(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), MaskWeights(_mm_unpacklo_epi8(m, z), h16, base32));
        __m128i hi = MaskMixLanes(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), MaskWeights(_mm_unpackhi_epi8(m, z), h16, base32));
        Store16(dst + i, _mm_packus_epi16(lo, hi));
    }
    if (i < groups) {
        __m128i d = Load8(dst + i), s = Load8(src + i), m = Load8(mask + i);
        __m128i lo = MaskMixLanes(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), MaskWeights(_mm_unpacklo_epi8(m, z), h16, base32));
        Store8(dst + i, _mm_packus_epi16(lo, z));
    }
    // The tail: every byte left of the count, through the table.
    BlendByMaskBytesSse(dst + groups, src + groups, mask + groups, n - groups);
}

// B, G, R: d + floor(min(s, 255 - d) w / 256) with w = min(A + 1, 255),
// scaled by op; the alpha lanes get weight 0.
template <bool kScaled>
VT_SSE2 inline __m128i AddAlphaLanes(__m128i d16, __m128i inc16, __m128i s16, __m128i op16) {
    __m128i w = _mm_min_epi16(_mm_add_epi16(BroadcastAlpha16(s16), _mm_set1_epi16(1)), _mm_set1_epi16(255));
    if (kScaled) w = _mm_srli_epi16(_mm_mullo_epi16(w, op16), 8);
    w = _mm_and_si128(w, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
    return _mm_add_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(inc16, w), 8));
}

template <bool kScaled>
VT_SSE2 void AddBySourceAlphaSseImpl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    int32_t pixels = n / 4;
    __m128i z = _mm_setzero_si128();
    __m128i ones = _mm_set1_epi8(-1);
    __m128i op16 = _mm_set1_epi16(static_cast<int16_t>(op));
    int32_t p = 0;
    for (; p + 4 <= pixels; p += 4) {
        __m128i d = Load16(dst + 4 * p), s = Load16(src + 4 * p);
        __m128i inc = _mm_min_epu8(s, _mm_xor_si128(d, ones));
        __m128i lo = AddAlphaLanes<kScaled>(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(inc, z), _mm_unpacklo_epi8(s, z), op16);
        __m128i hi = AddAlphaLanes<kScaled>(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(inc, z), _mm_unpackhi_epi8(s, z), op16);
        Store16(dst + 4 * p, _mm_packus_epi16(lo, hi));
    }
    if (p < pixels) {
        if (kScaled) AddBySourceAlphaScaledSseScalar(dst + 4 * p, src + 4 * p, op, 4 * (pixels - p));
        else AddBySourceAlphaSseScalar(dst + 4 * p, src + 4 * p, op, 4 * (pixels - p));
    }
}

VT_SSE2 void AddBySourceAlphaSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaSseImpl<false>(dst, src, op, n);
}

VT_SSE2 void AddBySourceAlphaScaledSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaSseImpl<true>(dst, src, op, n);
}

// floor(d (s + 1) / 256) for each byte of whole pixels.
VT_SSE2 inline __m128i MultiplyLanes(__m128i d16, __m128i s16) {
    return _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_add_epi16(s16, _mm_set1_epi16(1))), 8);
}

VT_SSE2 void MultiplyBytesSse(uint8_t* dst, const uint8_t* src, int32_t n) {
    if (n <= 0) return;
    int32_t i = Blocks(dst, src, n & ~3, [](__m128i d, __m128i s) { return MultiplyLanes(d, s); });
    // The rest keeps n mod 4, so the plain kernel splits it the same way.
    PlainPixelKernels().MultiplyBytes(dst + i, src + i, n - i);
}

// min(255, d + s - floor(d (s + 1) / 256)).
VT_SSE2 inline __m128i ScreenLanes(__m128i d16, __m128i s16) {
    return _mm_sub_epi16(_mm_add_epi16(d16, s16), MultiplyLanes(d16, s16));
}

VT_SSE2 void ScreenBytesSse(uint8_t* dst, const uint8_t* src, int32_t n) {
    if (n <= 0) return;
    __m128i z = _mm_setzero_si128();
    int32_t groups = n & ~7;
    int32_t i = Blocks(dst, src, groups, [](__m128i d, __m128i s) { return ScreenLanes(d, s); });
    if (i < groups) {
        __m128i lo = ScreenLanes(_mm_unpacklo_epi8(Load8(dst + i), z), _mm_unpacklo_epi8(Load8(src + i), z));
        Store8(dst + i, _mm_packus_epi16(lo, z));
        i += 8;
    }
    // Fewer than 8 bytes: all tail.
    PlainPixelKernels().ScreenBytes(dst + i, src + i, n - i);
}

// min(255, d + floor(s op / 256)) over the whole groups of 8 bytes (the
// pack holds the sum to 255).
VT_SSE2 void AddBytesScaledSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(op));
    int32_t i = Blocks(dst, src, n & ~7,
                       [w](__m128i d, __m128i s) { return _mm_add_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(s, w), 8)); });
    // The rest keeps n mod 8, so the plain kernel splits it into groups and
    // tail the same way.
    PlainPixelKernels().AddBytesScaled(dst + i, src + i, op, n - i);
}

VT_SSE2 void MaxBytesSse(uint8_t* dst, const uint8_t* src, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) Store16(dst + i, _mm_max_epu8(Load16(dst + i), Load16(src + i)));
    for (; i < n; ++i) dst[i] = dst[i] > src[i] ? dst[i] : src[i];
}

VT_SSE2 void MinBytesSse(uint8_t* dst, const uint8_t* src, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) Store16(dst + i, _mm_min_epu8(Load16(dst + i), Load16(src + i)));
    for (; i < n; ++i) dst[i] = dst[i] < src[i] ? dst[i] : src[i];
}

// Rounded-up mean of the two rows, then of the two neighbours.
VT_SSE2 void HalveRowsSse(uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t outputPixels) {
    const uint8_t* below = src + static_cast<intptr_t>(sourceWidth) * 4;
    int32_t i = 0;
    for (; i + 4 <= outputPixels; i += 4) {
        __m128i v0 = _mm_avg_epu8(Load16(src + 8 * i), Load16(below + 8 * i));
        __m128i v1 = _mm_avg_epu8(Load16(src + 8 * i + 16), Load16(below + 8 * i + 16));
        __m128 f0 = _mm_castsi128_ps(v0), f1 = _mm_castsi128_ps(v1);
        __m128i even = _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i odd = _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1)));
        Store16(dst + 4 * i, _mm_avg_epu8(even, odd));
    }
    if (i < outputPixels) HalveRowsSseScalar(dst + 4 * i, src + 8 * i, sourceWidth, outputPixels - i);
}

}  // namespace

const PixelKernelSet& SseVectorPixelKernels() {
    static const PixelKernelSet set = [] {
        PixelKernelSet s = PlainPixelKernels();
        s.FillBytes = FillBytesSse;
        s.FillPixels = FillPixelsSse;
        s.LerpBytes = LerpBytesSse;
        s.BlendBySourceAlpha = BlendBySourceAlphaSse;
        s.BlendBySourceAlphaScaled = BlendBySourceAlphaScaledSse;
        s.BlendByMask = BlendByMaskSse;
        s.LerpTwoSources = LerpTwoSourcesSse;
        s.AddBySourceAlpha = AddBySourceAlphaSse;
        s.AddBySourceAlphaScaled = AddBySourceAlphaScaledSse;
        s.MultiplyBytes = MultiplyBytesSse;
        s.ScreenBytes = ScreenBytesSse;
        s.AddBytesScaled = AddBytesScaledSse;
        s.MaxBytes = MaxBytesSse;
        s.MinBytes = MinBytesSse;
        s.HalveRows = HalveRowsSse;
        FillSseCompositeOverKernels(&s);
        return s;
    }();
    return set;
}
