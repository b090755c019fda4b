// The bilinear job row four pixels at a time: both products of a channel fit
// 16 bits (at most 255 x 256), and floor(t w / 65536) is the high half of
// their unsigned product, so the lanes give the plain row's values exactly.
#include "image/scaling/bilinear_job_rows.h"

#include <climits>

#include "image/sse_lanes.h"
#include "image/worker_job.h"

namespace {

// t = left (256 - wx) + right wx for two pixels: the 8 bytes at a and at b
// hold each pixel with its right neighbour.
VT_SSE2 inline __m128i HorizontalPair(const uint8_t* a, const uint8_t* b, __m128i keep, __m128i take) {
    const __m128i z = _mm_setzero_si128();
    __m128i both = _mm_unpacklo_epi32(sse::Load8(a), sse::Load8(b));   // left a, left b, right a, right b
    return _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(both, z), keep),
                         _mm_mullo_epi16(_mm_unpackhi_epi8(both, z), take));
}

}  // namespace

VT_SSE2 void ScaleBilinearJobRowSse2(const ScaleJobParameters& p, const BilinearJobRow& r) {
    int32_t j = r.FirstColumn;
    const int32_t end = r.EndColumn;
    if (r.SourceRow >= 0 && r.SourceRow < p.SourceHeight && j < end) {
        const int64_t sw = p.SourceWidth;
        const int64_t firstSourceColumn = p.Left / 100;
        // A column's pixel lies inside when lowest <= offset / 4 < limit.
        const int64_t lowest = -firstSourceColumn, limit = sw - firstSourceColumn;
        const __m128i below = _mm_set1_epi32(static_cast<int32_t>(lowest - 1));
        const __m128i beyond =
            _mm_set1_epi32(static_cast<int32_t>(limit > INT32_MAX ? INT32_MAX : (limit < INT32_MIN ? INT32_MIN : limit)));
        // Byte offset of the source row's pixel at offset 0 (the column
        // offsets count from Left / 100); whole sums are never negative.
        const int64_t rowOffset = (r.SourceRow * sw + firstSourceColumn) * 4;
        const size_t stride = static_cast<size_t>(sw) * 4;
        const uint32_t wy = r.WeightY & 255;
        const __m128i keepY = sse::Splat(static_cast<int16_t>(256 - wy)), takeY = sse::Splat(static_cast<int16_t>(wy));
        const __m128i byte = _mm_set1_epi32(255);
        for (; j + 4 <= end; j += 4) {
            const __m128i offsets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.ColumnTable + j));
            const __m128i pixels = _mm_srai_epi32(offsets, 2);
            const __m128i whole = _mm_cmpeq_epi32(_mm_and_si128(offsets, _mm_set1_epi32(3)), _mm_setzero_si128());
            const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(pixels, below), _mm_cmpgt_epi32(beyond, pixels));
            if (_mm_movemask_epi8(_mm_and_si128(whole, inside)) != 0xFFFF) {
                // A column outside: these four the plain way.
                ScaleBilinearJobRowPlain(p, BilinearJobRow{r.Row, r.SourceRow, wy, j, j + 4});
                continue;
            }
            __m128i w = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.ColumnWeights + j)), byte);
            w = _mm_packs_epi32(w, w);
            w = _mm_unpacklo_epi16(w, w);
            const __m128i take01 = _mm_unpacklo_epi32(w, w), take23 = _mm_unpackhi_epi32(w, w);
            const __m128i keep01 = _mm_sub_epi16(sse::Splat(256), take01), keep23 = _mm_sub_epi16(sse::Splat(256), take23);
            const uint8_t* a = p.Source + (rowOffset + p.ColumnTable[j]);
            const uint8_t* b = p.Source + (rowOffset + p.ColumnTable[j + 1]);
            const uint8_t* c = p.Source + (rowOffset + p.ColumnTable[j + 2]);
            const uint8_t* d = p.Source + (rowOffset + p.ColumnTable[j + 3]);
            const __m128i t01 = HorizontalPair(a, b, keep01, take01), b01 = HorizontalPair(a + stride, b + stride, keep01, take01);
            const __m128i t23 = HorizontalPair(c, d, keep23, take23), b23 = HorizontalPair(c + stride, d + stride, keep23, take23);
            const __m128i v01 = _mm_add_epi16(_mm_mulhi_epu16(t01, keepY), _mm_mulhi_epu16(b01, takeY));
            const __m128i v23 = _mm_add_epi16(_mm_mulhi_epu16(t23, keepY), _mm_mulhi_epu16(b23, takeY));
            sse::Store16(r.Row + static_cast<size_t>(j) * 4, _mm_packus_epi16(v01, v23));
        }
    }
    if (j < end) ScaleBilinearJobRowPlain(p, BilinearJobRow{r.Row, r.SourceRow, r.WeightY, j, end});
}
