// The CompositeOver family (slots 22 to 25) in SSE2 vector code, four pixels
// at a time. The divisions by the combined alpha are done in single floats:
// every dividend and divisor is a whole number below 2^24, and a quotient
// that is not whole lies at least 1/divisor (1/256 or more) from the next
// whole number, far more than a float quotient of at most 65,280 can be off,
// so truncating the float quotient gives the integer one. The pixels come
// out exactly as the plain kernels make them; the rest of a row that does
// not fill four pixels goes to the plain kernels.
#include <cstdint>

#include "image/kernel_common.h"
#include "image/pixel_kernels.h"
#include "image/sse_lanes.h"

using namespace kernels;
using namespace sse;

namespace {

VT_SSE2 inline __m128i Splat32(int32_t v) { return _mm_set1_epi32(v); }
VT_SSE2 inline __m128i AlphaOf32(__m128i px) { return _mm_srli_epi32(px, 24); }

// a b for 32-bit lanes holding values whose product is below 65536.
VT_SSE2 inline __m128i MulSmall(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }

// x / 255 for 0 <= x <= 255 * 255 in 32-bit lanes.
VT_SSE2 inline __m128i Div255x32(__m128i x) {
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, Splat32(1)), _mm_srli_epi32(x, 8)), 8);
}

VT_SSE2 inline __m128i Quotient(__m128i num, __m128i den) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(den)));
}

// The low 16 bits of each pixel's 32-bit lane, spread over that pixel's four
// 16-bit lanes: pixels 0 and 1 in lo, 2 and 3 in hi.
VT_SSE2 inline void SpreadPerPixel(__m128i v32, __m128i* lo, __m128i* hi) {
    __m128i w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v32, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    *lo = _mm_unpacklo_epi32(w, w);
    *hi = _mm_unpackhi_epi32(w, w);
}

// 32-bit products of signed 16-bit lanes.
VT_SSE2 inline void Products(__m128i a, __m128i b, __m128i* lo, __m128i* hi) {
    __m128i l = _mm_mullo_epi16(a, b), h = _mm_mulhi_epi16(a, b);
    *lo = _mm_unpacklo_epi16(l, h);
    *hi = _mm_unpackhi_epi16(l, h);
}

// The same with b read as unsigned 16 bits.
VT_SSE2 inline void ProductsUnsigned(__m128i a, __m128i b, __m128i* lo, __m128i* hi) {
    __m128i l = _mm_mullo_epi16(a, b);
    __m128i h = _mm_sub_epi16(_mm_mulhi_epu16(a, b), _mm_and_si128(_mm_srai_epi16(a, 15), b));
    *lo = _mm_unpacklo_epi16(l, h);
    *hi = _mm_unpackhi_epi16(l, h);
}

// Replaces the alpha byte of four pixels.
VT_SSE2 inline __m128i WithAlpha(__m128i px, __m128i alpha32) {
    return _mm_or_si128(_mm_and_si128(px, Splat32(0x00FFFFFF)), _mm_slli_epi32(alpha32, 24));
}

// 1 where a lane is 0, so that it can divide.
VT_SSE2 inline __m128i NonZero(__m128i v) { return _mm_sub_epi32(v, _mm_cmpeq_epi32(v, _mm_setzero_si128())); }

// Slots 22 and 24: the source weighs floor(256 A / D) against the combined
// alpha D of the (scaled) destination alpha and A.
template <bool kTargetScaled>
VT_SSE2 int32_t CompositeOverBlocks(uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t pixels) {
    const __m128i z = _mm_setzero_si128();
    const __m128i top = Splat32(targetOp);
    int32_t p = 0;
    for (; p + 4 <= pixels; p += 4) {
        __m128i d = Load16(dst + 4 * p), s = Load16(src + 4 * p);
        __m128i da = AlphaOf32(d), sa = AlphaOf32(s);
        if (kTargetScaled) da = _mm_srli_epi32(MulSmall(da, top), 8);
        __m128i combined = _mm_sub_epi32(_mm_add_epi32(da, sa), Div255x32(MulSmall(da, sa)));
        __m128i w = Quotient(_mm_slli_epi32(sa, 8), NonZero(combined));
        __m128i wlo, whi;
        SpreadPerPixel(w, &wlo, &whi);
        __m128i lo = Mix256(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), _mm_and_si128(wlo, ColourLanes()));
        __m128i hi = Mix256(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), _mm_and_si128(whi, ColourLanes()));
        Store16(dst + 4 * p, WithAlpha(_mm_packus_epi16(lo, hi), combined));
    }
    return p;
}

VT_SSE2 void CompositeOverSse(uint8_t* dst, const uint8_t* src, int32_t n) {
    int32_t pixels = n > 0 ? n / 4 : 0;
    int32_t p = CompositeOverBlocks<false>(dst, src, 256, pixels);
    if (p < pixels) PlainPixelKernels().CompositeOver(dst + 4 * p, src + 4 * p, 4 * (pixels - p));
}

VT_SSE2 void CompositeOverTargetScaledSse(uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t n) {
    targetOp = ClampOp(targetOp);
    int32_t pixels = n > 0 ? n / 4 : 0;
    int32_t p = CompositeOverBlocks<true>(dst, src, targetOp, pixels);
    if (p < pixels) PlainPixelKernels().CompositeOverTargetScaled(dst + 4 * p, src + 4 * p, targetOp, 4 * (pixels - p));
}

// d + floor((s - d) W / 65536) with W = q op (up to 255 x 65536): with W's
// halves Wh and Wl that is (s - d) Wh + floor((s - d) Wl / 65536).
VT_SSE2 inline __m128i ScaledOverLanes(__m128i d, __m128i s, __m128i wl, __m128i wh) {
    __m128i step = _mm_sub_epi16(s, d);
    __m128i l0, l1, h0, h1;
    ProductsUnsigned(step, wl, &l0, &l1);
    Products(step, wh, &h0, &h1);
    __m128i z = _mm_setzero_si128();
    __m128i d0 = _mm_unpacklo_epi16(d, z), d1 = _mm_unpackhi_epi16(d, z);
    __m128i v0 = _mm_add_epi32(_mm_add_epi32(d0, h0), _mm_srai_epi32(l0, 16));
    __m128i v1 = _mm_add_epi32(_mm_add_epi32(d1, h1), _mm_srai_epi32(l1, 16));
    return _mm_packs_epi32(v0, v1);  // held to 0..255 by the byte pack that follows
}

VT_SSE2 void CompositeOverScaledSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = ClampOp(op);
    int32_t pixels = n > 0 ? n / 4 : 0;
    const __m128i z = _mm_setzero_si128();
    const __m128i op32 = Splat32(op);
    int32_t p = 0;
    for (; p + 4 <= pixels; p += 4) {
        __m128i d = Load16(dst + 4 * p), s = Load16(src + 4 * p);
        __m128i da = AlphaOf32(d), sa = AlphaOf32(s);
        __m128i added = _mm_srli_epi32(MulSmall(_mm_sub_epi32(sa, Div255x32(MulSmall(da, sa))), op32), 8);
        __m128i combined = _mm_add_epi32(da, added);
        // No weight where nothing is combined (the source may still have alpha).
        __m128i q = _mm_andnot_si128(_mm_cmpeq_epi32(combined, z), Quotient(_mm_slli_epi32(sa, 8), NonZero(combined)));
        // q <= 65280 and op <= 256: W's low and high halves.
        __m128i wl32 = _mm_mullo_epi16(q, op32), wh32 = _mm_mulhi_epu16(q, op32);
        __m128i wl0, wl1, wh0, wh1;
        SpreadPerPixel(wl32, &wl0, &wl1);
        SpreadPerPixel(wh32, &wh0, &wh1);
        const __m128i colour = ColourLanes();
        __m128i lo = ScaledOverLanes(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), _mm_and_si128(wl0, colour),
                                     _mm_and_si128(wh0, colour));
        __m128i hi = ScaledOverLanes(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), _mm_and_si128(wl1, colour),
                                     _mm_and_si128(wh1, colour));
        Store16(dst + 4 * p, WithAlpha(_mm_packus_epi16(lo, hi), combined));
    }
    if (p < pixels) PlainPixelKernels().CompositeOverScaled(dst + 4 * p, src + 4 * p, op, 4 * (pixels - p));
}

// Two pixels of slot 25: d + trunc(floor((s - d) op / 256) A / (D + 1)).
VT_SSE2 inline __m128i BothScaledLanes(__m128i d, __m128i s, __m128i sop16, __m128i sa16, __m128i den16) {
    __m128i z = _mm_setzero_si128();
    __m128i a0, a1;
    Products(_mm_sub_epi16(s, d), sop16, &a0, &a1);
    __m128i step = _mm_packs_epi32(_mm_srai_epi32(a0, 8), _mm_srai_epi32(a1, 8));
    __m128i b0, b1;
    Products(step, sa16, &b0, &b1);
    __m128i q0 = Quotient(b0, _mm_unpacklo_epi16(den16, z));
    __m128i q1 = Quotient(b1, _mm_unpackhi_epi16(den16, z));
    return _mm_add_epi16(d, _mm_packs_epi32(q0, q1));
}

VT_SSE2 void CompositeOverBothScaledSse(uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t sourceOp,
                                        int32_t n) {
    targetOp = ClampOp(targetOp);
    sourceOp = ClampOp(sourceOp);
    int32_t pixels = n > 0 ? n / 4 : 0;
    const __m128i z = _mm_setzero_si128();
    const __m128i top = Splat32(targetOp), sop = Splat32(sourceOp);
    const __m128i sop16 = Splat(static_cast<int16_t>(sourceOp));
    int32_t p = 0;
    for (; p + 4 <= pixels; p += 4) {
        __m128i d = Load16(dst + 4 * p), s = Load16(src + 4 * p);
        __m128i sa = AlphaOf32(s);
        __m128i scaled = _mm_srli_epi32(MulSmall(AlphaOf32(d), top), 8);
        __m128i kept = _mm_srli_epi32(MulSmall(_mm_add_epi32(sa, Splat32(1)), scaled), 8);
        __m128i combined = _mm_add_epi32(scaled, _mm_srli_epi32(MulSmall(_mm_sub_epi32(sa, kept), sop), 8));
        __m128i sa0, sa1, den0, den1;
        SpreadPerPixel(sa, &sa0, &sa1);
        SpreadPerPixel(_mm_add_epi32(combined, Splat32(1)), &den0, &den1);
        __m128i lo = BothScaledLanes(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), sop16, sa0, den0);
        __m128i hi = BothScaledLanes(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), sop16, sa1, den1);
        Store16(dst + 4 * p, WithAlpha(_mm_packus_epi16(lo, hi), combined));
    }
    if (p < pixels)
        PlainPixelKernels().CompositeOverBothScaled(dst + 4 * p, src + 4 * p, targetOp, sourceOp, 4 * (pixels - p));
}

}  // namespace

void FillSseCompositeOverKernels(PixelKernelSet* set) {
    set->CompositeOver = CompositeOverSse;
    set->CompositeOverScaled = CompositeOverScaledSse;
    set->CompositeOverTargetScaled = CompositeOverTargetScaledSse;
    set->CompositeOverBothScaled = CompositeOverBothScaledSse;
}
