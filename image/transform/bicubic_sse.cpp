/*
 * Weights a 4 by 4 block of four-byte pixels and writes one pixel of four bytes. Each turn of the
 * loop handles one source row and adds to two running values: sums, with one 32-bit lane per
 * channel, and totals, the weights actually used. Only after the fourth row are the sums divided
 * by the total and clamped to bytes.
 */
#include "image/transform/bicubic_sse.h"

#include <cstring>

#include "image/sse_lanes.h"

VT_SSE2 void BicubicPixelSse2(uint8_t* out, const uint8_t* first, size_t stride, const int16_t* rowTaps,
                              const int16_t* columnTaps) {
    const __m128i z = _mm_setzero_si128();
    // kx0, 0, kx1, 0, ...: a multiply-add with ky, 0 gives each product.
    const __m128i kx = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columnTaps)), z);
    __m128i sums = z, totals = z;
    for (int m = 0; m < 4; ++m) {
        const __m128i ky = _mm_set1_epi32(static_cast<uint16_t>(rowTaps[m]));
        // Adding 255 to negative products before the shift makes it truncate toward zero: -300
        // becomes -45 and then -1, where a bare shift would give -2.
        const __m128i product = _mm_madd_epi16(kx, ky);
        // Division by 256 truncated toward zero.
        const __m128i weights =
            _mm_srai_epi32(_mm_add_epi32(product, _mm_and_si128(_mm_srai_epi32(product, 31), _mm_set1_epi32(255))), 8);
        totals = _mm_add_epi32(totals, weights);
        const __m128i packed = _mm_packs_epi32(weights, weights);
        // w01 repeats weights 0 and 1 in every lane and w23 weights 2 and 3, matching the tap
        // pairs below.
        const __m128i w01 = _mm_shuffle_epi32(packed, 0x00), w23 = _mm_shuffle_epi32(packed, 0x55);
        const __m128i row = sse::Load16(first + static_cast<size_t>(m) * stride);
        const __m128i low = _mm_unpacklo_epi8(row, z), high = _mm_unpackhi_epi8(row, z);
        // Channel by channel: tap 0 beside tap 1, tap 2 beside tap 3.
        const __m128i pair01 = _mm_unpacklo_epi16(low, _mm_srli_si128(low, 8));
        const __m128i pair23 = _mm_unpacklo_epi16(high, _mm_srli_si128(high, 8));
        sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_madd_epi16(pair01, w01), _mm_madd_epi16(pair23, w23)));
    }
    totals = _mm_add_epi32(totals, _mm_shuffle_epi32(totals, 0x4E));
    totals = _mm_add_epi32(totals, _mm_shuffle_epi32(totals, 0xB1));
    int32_t total = _mm_cvtsi128_si32(totals);
    if (total == 0) total = 1;
    const __m128d divisor = _mm_set1_pd(static_cast<double>(total));
    const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(sums), divisor));
    const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(sums, sums)), divisor));
    const __m128i v = _mm_unpacklo_epi64(low, high);
    // Both packs saturate, so a channel that negative weights push below 0 or above 255 is clamped
    // instead of wrapping.
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), z));
    std::memcpy(out, &bytes, 4);
}
