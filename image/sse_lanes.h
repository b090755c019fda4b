// Small SSE2 helpers shared by the vector kernel files (and only by them:
// including this compiles the includer's code for SSE2).
#pragma once

#include <cstdint>

#if defined(__GNUC__) && !defined(__clang__) && defined(__i386__)
#pragma GCC target("sse2")
#endif
#include <emmintrin.h>

#include "image/blend_kernels.h"

#if defined(__clang__) && defined(__i386__)
#define VT_SSE2 __attribute__((target("sse2")))
#else
#define VT_SSE2
#endif

namespace sse {

VT_SSE2 inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VT_SSE2 inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
VT_SSE2 inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
VT_SSE2 inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
VT_SSE2 inline __m128i Splat(int16_t v) { return _mm_set1_epi16(v); }

// Each 16-bit lane of a pixel gets that pixel's alpha.
VT_SSE2 inline __m128i BroadcastAlpha16(__m128i px16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// d + floor((v - d) w / 256) for weights 0..256, as
// floor((d (256 - w) + v w) / 256), whose terms fit unsigned 16 bits.
VT_SSE2 inline __m128i Mix256(__m128i d, __m128i v, __m128i w) {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(Splat(256), w)), _mm_mullo_epi16(v, w));
    return _mm_srli_epi16(sum, 8);
}

// Whole 16-byte blocks of a row: body(d, s) works on one 8-lane half of the
// destination and source bytes and gives that half of the result; returns the
// bytes done.
template <class Body>
VT_SSE2 inline int32_t Blocks(uint8_t* dst, const uint8_t* src, int32_t n, Body body) {
    __m128i z = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i d = Load16(dst + i), s = Load16(src + i);
        __m128i lo = body(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z));
        __m128i hi = body(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z));
        Store16(dst + i, _mm_packus_epi16(lo, hi));
    }
    return i;
}

// The colour lanes of two pixels in 16-bit lanes (alpha lanes 0).
VT_SSE2 inline __m128i ColourLanes() { return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); }

// The weights of four pixels from MaskAlphaTable at their mask's blue bytes,
// as the masked kernels take them: a value of 1 or less leaves the pixel
// (weight 0), one above 256 counts as 256. Pixels 0 and 1 go to lo, 2 and 3
// to hi, each weight in its pixel's colour lanes. True when any is non-zero.
VT_SSE2 inline bool TableMaskWeights(const uint8_t* mask, __m128i* lo, __m128i* hi) {
    __m128i w = _mm_set_epi32(MaskAlphaTable[mask[12]], MaskAlphaTable[mask[8]], MaskAlphaTable[mask[4]],
                              MaskAlphaTable[mask[0]]);
    w = _mm_packs_epi32(w, w);
    w = _mm_and_si128(_mm_min_epi16(w, Splat(256)), _mm_cmpgt_epi16(w, Splat(1)));
    w = _mm_unpacklo_epi16(w, w);
    *lo = _mm_and_si128(_mm_unpacklo_epi32(w, w), ColourLanes());
    *hi = _mm_and_si128(_mm_unpackhi_epi32(w, w), ColourLanes());
    return _mm_movemask_epi8(_mm_cmpeq_epi16(w, _mm_setzero_si128())) != 0xFFFF;
}

}  // namespace sse
