// The kind-41 kernels four samples at a time. Every product of a channel and
// a weight fits 16 bits (at most 255 x 256) and so does each sum of two, so
// 16-bit lanes give the plain kernels' values exactly; (p + q + 1) / 2 is
// the byte average instruction.
#include "image/scaling/subsample_job_rows.h"

#include "image/sse_lanes.h"

namespace {

// The horizontal part of two halves: the 8 bytes at a and at b hold each
// half's pixel and its right neighbour.
VT_SSE2 inline __m128i AcrossPair(const uint8_t* a, const uint8_t* b, __m128i keep, __m128i take) {
    const __m128i z = _mm_setzero_si128();
    const __m128i both = _mm_unpacklo_epi32(sse::Load8(a), sse::Load8(b));  // left a, left b, right a, right b
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(both, z), keep),
                                      _mm_mullo_epi16(_mm_unpackhi_epi8(both, z), take));
    return _mm_srli_epi16(sum, 8);
}

// (t (256 - w) + b w) >> 8 for 16 bytes.
VT_SSE2 inline __m128i DownBytes(const uint32_t* t, const uint32_t* b, __m128i keep, __m128i take) {
    const __m128i z = _mm_setzero_si128();
    const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(tv, z), keep),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(bv, z), take));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(tv, z), keep),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(bv, z), take));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

}  // namespace

VT_SSE2 void SubsampleHalvesSse2(uint32_t* out, const uint8_t* row, const int32_t* offsets, const int32_t* weights,
                                 int32_t count) {
    int32_t h = 0;
    const __m128i none = _mm_set1_epi32(-1);
    for (; h + 4 <= count; h += 4) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + h));
        const __m128i valid = _mm_cmpgt_epi32(w, none);
        const __m128i take01 = _mm_unpacklo_epi32(w, w), take23 = _mm_unpackhi_epi32(w, w);
        const __m128i keep01 = _mm_sub_epi16(sse::Splat(256), take01);
        const __m128i keep23 = _mm_sub_epi16(sse::Splat(256), take23);
        // A half outside reads the row's first pixel and is masked to 0.
        const uint8_t* a = row + offsets[h];
        const uint8_t* b = row + offsets[h + 1];
        const uint8_t* c = row + offsets[h + 2];
        const uint8_t* d = row + offsets[h + 3];
        const __m128i v = _mm_packus_epi16(AcrossPair(a, b, keep01, take01), AcrossPair(c, d, keep23, take23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + h), _mm_and_si128(v, valid));
    }
    if (h < count) SubsampleHalvesPlain(out + h, row, offsets + h, weights + h, count - h);
}

VT_SSE2 void SubsampleBlendSse2(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa, const uint32_t* b0,
                                const uint32_t* b1, uint32_t wb, int32_t count) {
    const __m128i takeA = sse::Splat(static_cast<int16_t>(wa)), keepA = sse::Splat(static_cast<int16_t>(256 - wa));
    const __m128i takeB = sse::Splat(static_cast<int16_t>(wb)), keepB = sse::Splat(static_cast<int16_t>(256 - wb));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const size_t h = static_cast<size_t>(i) * 2;
        // Halves left 0, right 0, left 1, right 1; then pixels 2 and 3.
        const __m128i s0 = _mm_avg_epu8(DownBytes(a0 + h, a1 + h, keepA, takeA), DownBytes(b0 + h, b1 + h, keepB, takeB));
        const __m128i s1 =
            _mm_avg_epu8(DownBytes(a0 + h + 4, a1 + h + 4, keepA, takeA), DownBytes(b0 + h + 4, b1 + h + 4, keepB, takeB));
        const __m128 f0 = _mm_castsi128_ps(s0), f1 = _mm_castsi128_ps(s1);
        const __m128i left = _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i right = _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1)));
        sse::Store16(out + h * 2, _mm_avg_epu8(left, right));
    }
    if (i < count) {
        const size_t h = static_cast<size_t>(i) * 2;
        SubsampleBlendPlain(out + h * 2, a0 + h, a1 + h, wa, b0 + h, b1 + h, wb, count - i);
    }
}
