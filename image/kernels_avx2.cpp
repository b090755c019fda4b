// The SSE set's opacity and alpha-weighted add kernels in AVX2 code, for
// processors that have it: the same arithmetic as the SSE2 kernels on 32
// bytes at a time, so the pixels are exactly the SSE set's. Heads, the last groups and tails are
// handed to the SSE2 kernels, which start from an aligned address and so
// split the rest the way they would have split the whole row.
//
// 64-bit builds only: the 32-bit Windows stack is not aligned for 32-byte
// values.
#include "image/pixel_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "image/kernel_common.h"

using namespace kernels;

#define VT_AVX2 __attribute__((target("avx2")))

namespace {

VT_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VT_AVX2 inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// floor((base (256 - t) + other t) / 256) per byte, as the SSE2 kernels.
VT_AVX2 inline __m256i LerpLanes(__m256i base, __m256i other, __m256i wb, __m256i wo) {
    __m256i z = _mm256_setzero_si256();
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(base, z), wb),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(other, z), wo));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(base, z), wb),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(other, z), wo));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

// Whole 32-byte blocks of groups over len bytes; returns the bytes done.
VT_AVX2 int32_t LerpBlocks(uint8_t* out, const uint8_t* base, const uint8_t* other, int32_t t, int32_t len) {
    int32_t i = 0;
    if (t == 128) {
        for (; i + 32 <= len; i += 32) Store32(out + i, _mm256_avg_epu8(Load32(base + i), Load32(other + i)));
        return i;
    }
    const __m256i wb = _mm256_set1_epi16(static_cast<int16_t>(256 - t));
    const __m256i wo = _mm256_set1_epi16(static_cast<int16_t>(t));
    for (; i + 32 <= len; i += 32) Store32(out + i, LerpLanes(Load32(base + i), Load32(other + i), wb, wo));
    return i;
}

VT_AVX2 void LerpBytesAvx2(uint8_t* dst, const uint8_t* src, int32_t t, int32_t n) {
    if (n <= 0) return;
    t = ClampOp(t);
    const PixelKernelSet& sse = SseVectorPixelKernels();
    int32_t head = HeadBytes(dst, n);
    if (head > 0) sse.LerpBytes(dst, src, t, head);
    int32_t groupEnd = head + ((n - head) & ~7);
    int32_t i = head + LerpBlocks(dst + head, dst + head, src + head, t, groupEnd - head);
    if (i < n) sse.LerpBytes(dst + i, src + i, t, n - i);
}

VT_AVX2 void LerpTwoSourcesAvx2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n) {
    if (n <= 0) return;
    t = ClampOp(t);
    int32_t i = LerpBlocks(dst, a, b, t, n & ~7);
    if (i < n) SseVectorPixelKernels().LerpTwoSources(dst + i, a + i, b + i, t, n - i);
}

// min(255, floor(d (256 - a) / 256) + floor(s (a + 1) / 256)) on all four
// channels, a the source alpha (scaled by op).
template <bool kScaled>
VT_AVX2 inline __m256i BlendAlphaLanes(__m256i d16, __m256i s16, __m256i op16) {
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
    if (kScaled) a = _mm256_srli_epi16(_mm256_mullo_epi16(a, op16), 8);
    __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), a);
    __m256i take = _mm256_add_epi16(a, _mm256_set1_epi16(1));
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(d16, keep), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(s16, take), 8));
}

template <bool kScaled>
VT_AVX2 void BlendBySourceAlphaAvx2Impl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    const PixelKernelSet& sse = SseVectorPixelKernels();
    auto rest = [&](int32_t p, int32_t pixels) {
        if (kScaled) sse.BlendBySourceAlphaScaled(dst + 4 * p, src + 4 * p, op, 4 * pixels);
        else sse.BlendBySourceAlpha(dst + 4 * p, src + 4 * p, 4 * pixels);
    };
    int32_t pixels = n / 4;
    int32_t head = HeadPixels(dst, pixels);
    if (head > 0) rest(0, head);
    int32_t groupEnd = head + ((pixels - head) & ~1);
    const __m256i z = _mm256_setzero_si256();
    const __m256i op16 = _mm256_set1_epi16(static_cast<int16_t>(op));
    int32_t p = head;
    for (; p + 8 <= groupEnd; p += 8) {
        __m256i d = Load32(dst + 4 * p), s = Load32(src + 4 * p);
        __m256i lo = BlendAlphaLanes<kScaled>(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z), op16);
        __m256i hi = BlendAlphaLanes<kScaled>(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z), op16);
        Store32(dst + 4 * p, _mm256_packus_epi16(lo, hi));
    }
    // The kernels only count whole pixels: the odd bytes of n stay as they are.
    if (p < pixels) rest(p, pixels - p);
}

VT_AVX2 void BlendBySourceAlphaAvx2(uint8_t* dst, const uint8_t* src, int32_t n) {
    BlendBySourceAlphaAvx2Impl<false>(dst, src, 256, n);
}

VT_AVX2 void BlendBySourceAlphaScaledAvx2(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    BlendBySourceAlphaAvx2Impl<true>(dst, src, op, n);
}

// B, G, R: d + floor(min(s, 255 - d) w / 256) with w = min(A + 1, 255),
// scaled by op; the alpha lanes get weight 0 (as the SSE2 kernels).
template <bool kScaled>
VT_AVX2 inline __m256i AddAlphaLanes(__m256i d16, __m256i inc16, __m256i s16, __m256i op16) {
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
    __m256i w = _mm256_min_epi16(_mm256_add_epi16(a, _mm256_set1_epi16(1)), _mm256_set1_epi16(255));
    if (kScaled) w = _mm256_srli_epi16(_mm256_mullo_epi16(w, op16), 8);
    w = _mm256_and_si256(w, _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll));
    return _mm256_add_epi16(d16, _mm256_srli_epi16(_mm256_mullo_epi16(inc16, w), 8));
}

// Pixel by pixel: the SSE2 kernel takes whatever is left after the last
// whole 32 bytes.
template <bool kScaled>
VT_AVX2 void AddBySourceAlphaAvx2Impl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    const int32_t pixels = n / 4;
    const __m256i z = _mm256_setzero_si256();
    const __m256i op16 = _mm256_set1_epi16(static_cast<int16_t>(op));
    int32_t p = 0;
    for (; p + 8 <= pixels; p += 8) {
        __m256i d = Load32(dst + 4 * p), s = Load32(src + 4 * p);
        __m256i inc = _mm256_min_epu8(s, _mm256_xor_si256(d, _mm256_set1_epi8(-1)));
        __m256i lo = AddAlphaLanes<kScaled>(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(inc, z),
                                            _mm256_unpacklo_epi8(s, z), op16);
        __m256i hi = AddAlphaLanes<kScaled>(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(inc, z),
                                            _mm256_unpackhi_epi8(s, z), op16);
        Store32(dst + 4 * p, _mm256_packus_epi16(lo, hi));
    }
    if (p < pixels) {
        const PixelKernelSet& sse = SseVectorPixelKernels();
        (kScaled ? sse.AddBySourceAlphaScaled : sse.AddBySourceAlpha)(dst + 4 * p, src + 4 * p, op, 4 * (pixels - p));
    }
}

VT_AVX2 void AddBySourceAlphaAvx2(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaAvx2Impl<false>(dst, src, op, n);
}

VT_AVX2 void AddBySourceAlphaScaledAvx2(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaAvx2Impl<true>(dst, src, op, n);
}

}  // namespace

bool HasAvx2PixelKernels() { return true; }

const PixelKernelSet& Avx2PixelKernels() {
    static const PixelKernelSet set = [] {
        PixelKernelSet s = SseVectorPixelKernels();
        s.LerpBytes = LerpBytesAvx2;
        s.BlendBySourceAlpha = BlendBySourceAlphaAvx2;
        s.BlendBySourceAlphaScaled = BlendBySourceAlphaScaledAvx2;
        s.LerpTwoSources = LerpTwoSourcesAvx2;
        s.AddBySourceAlpha = AddBySourceAlphaAvx2;
        s.AddBySourceAlphaScaled = AddBySourceAlphaScaledAvx2;
        return s;
    }();
    return set;
}

#else

bool HasAvx2PixelKernels() { return false; }

const PixelKernelSet& Avx2PixelKernels() { return SseVectorPixelKernels(); }

#endif
