/*
 * Runs the two resampling passes on packed taps: a multiply-add sums weighted pixel pairs in
 * 32-bit lanes, then a division by the index's total turns the sums into bytes. Both passes look
 * at an index's Copy marker first and sum only where it is -1. The horizontal pass builds one
 * pixel at a time; the vertical one takes four neighbouring pixels together and leaves the rest of
 * the row to the single-pixel code. Output is written while source is still being read, so the two
 * must be separate blocks.
 */
#include <cstring>

#include "image/sse_lanes.h"
#include "image/transform/lanczos_vector.h"

namespace {

// Four bytes are copied, so the pointer needs no alignment and the last pixel of a picture is read
// without touching what follows.
VT_SSE2 inline __m128i LoadPixel(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// a x w0 + b x w1 per channel of two pixels, in 32-bit lanes.
VT_SSE2 inline __m128i PairProduct(__m128i a, __m128i b, __m128i weights) {
    // Interleaving gives a0 b0 a1 b1 and so on, widened to 16 bits, so each madd lane holds one
    // channel: values 10 and 20 with weights 3 and -1 give 10.
    const __m128i pairs = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), _mm_setzero_si128());
    return _mm_madd_epi16(pairs, weights);
}

// The four channel sums of a pixel divided by total, truncated, and stored
// as the resampler stores them: colours limited to 0..255, alpha above 252
// made 255 and below 0 made 0.
VT_SSE2 inline void Finish(uint8_t* out, __m128i sums, __m128d total) {
    const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(sums), total));
    const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(sums, sums)), total));
    // Each conversion leaves two integers in its low half; joining them restores the channel
    // order, with alpha in the top lane.
    __m128i v = _mm_unpacklo_epi64(low, high);
    const __m128i alphaUp = _mm_and_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(252)), _mm_set_epi32(255, 0, 0, 0));
    // OR with 255 is enough for larger values too: 253 becomes 255, and 300 becomes 511, which the
    // packing below limits to 255.
    v = _mm_or_si128(v, alphaUp);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128()));
    std::memcpy(out, &bytes, 4);
}

// One destination pixel from pixels at base + index * step.
template <bool Wide>
VT_SSE2 inline void OnePixel(const PackedTaps& taps, int32_t i, uint8_t* out, const uint8_t* base, size_t step) {
    __m128i sums = _mm_setzero_si128(), high = _mm_setzero_si128();
    for (int32_t p = taps.Begin[static_cast<size_t>(i)]; p < taps.Begin[static_cast<size_t>(i) + 1]; ++p) {
        const __m128i a = LoadPixel(base + static_cast<size_t>(taps.First[static_cast<size_t>(p)]) * step);
        const __m128i b = LoadPixel(base + static_cast<size_t>(taps.Second[static_cast<size_t>(p)]) * step);
        sums = _mm_add_epi32(sums, PairProduct(a, b, _mm_set1_epi32(taps.Weights[static_cast<size_t>(p)])));
        if constexpr (Wide) high = _mm_add_epi32(high, PairProduct(a, b, _mm_set1_epi32(taps.High[static_cast<size_t>(p)])));
    }
    // Shift and add wrap modulo 2^32, so the result is exact even if the shifted part alone leaves
    // the 32-bit range.
    if constexpr (Wide) sums = _mm_add_epi32(sums, _mm_slli_epi32(high, 8));
    Finish(out, sums, _mm_set1_pd(taps.Total[static_cast<size_t>(i)]));
}

// Wide must match the table's own flag, because High is empty for a narrow table; as a template
// parameter it costs the pair loop no test.
template <bool Wide>
VT_SSE2 void Across(const PackedTaps& taps, uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t count,
                    int32_t lines) {
    for (int32_t k = 0; k < lines; ++k) {
        const uint8_t* line = src + static_cast<size_t>(k) * static_cast<size_t>(sourceWidth) * 4;
        uint8_t* outLine = dst + static_cast<size_t>(k) * static_cast<size_t>(count) * 4;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* out = outLine + static_cast<size_t>(i) * 4;
            const int32_t copy = taps.Copy[static_cast<size_t>(i)];
            if (copy == -2) {
                std::memset(out, 0, 4);
            } else if (copy >= 0) {
                std::memcpy(out, line + static_cast<size_t>(copy) * 4, 4);
            } else {
                OnePixel<Wide>(taps, i, out, line, 4);
            }
        }
    }
}

// (a, b) x weights per channel of four pixels each, added to s0..s3.
VT_SSE2 inline void AddPairProducts(__m128i a, __m128i b, __m128i w, __m128i& s0, __m128i& s1, __m128i& s2,
                                    __m128i& s3) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lowA = _mm_unpacklo_epi8(a, z), lowB = _mm_unpacklo_epi8(b, z);
    const __m128i highA = _mm_unpackhi_epi8(a, z), highB = _mm_unpackhi_epi8(b, z);
    // Low and high halves of the widened words separate the pixels: s0 takes pixel 0 and s3 pixel
    // 3, four channels each.
    s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(lowA, lowB), w));
    s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(lowA, lowB), w));
    s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(highA, highB), w));
    s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(highA, highB), w));
}

// Here a tap index selects a whole source row, so the same pairs and total serve every pixel of
// output row i.
template <bool Wide>
VT_SSE2 void Down(const PackedTaps& taps, uint8_t* dst, const uint8_t* src, int32_t width, int32_t count) {
    const size_t bytes = static_cast<size_t>(width) * 4;
    const __m128i z = _mm_setzero_si128();
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* out = dst + static_cast<size_t>(i) * bytes;
        const int32_t copy = taps.Copy[static_cast<size_t>(i)];
        if (copy == -2) {
            std::memset(out, 0, bytes);
            continue;
        }
        if (copy >= 0) {
            std::memcpy(out, src + static_cast<size_t>(copy) * bytes, bytes);
            continue;
        }
        const int32_t p0 = taps.Begin[static_cast<size_t>(i)], p1 = taps.Begin[static_cast<size_t>(i) + 1];
        const __m128d total = _mm_set1_pd(taps.Total[static_cast<size_t>(i)]);
        size_t k = 0;
        // Four pixels at a time, every tap row's sums kept in registers.
        for (; k + 16 <= bytes; k += 16) {
            __m128i s0 = z, s1 = z, s2 = z, s3 = z, h0 = z, h1 = z, h2 = z, h3 = z;
            for (int32_t p = p0; p < p1; ++p) {
                const __m128i a = sse::Load16(src + static_cast<size_t>(taps.First[static_cast<size_t>(p)]) * bytes + k);
                const __m128i b = sse::Load16(src + static_cast<size_t>(taps.Second[static_cast<size_t>(p)]) * bytes + k);
                AddPairProducts(a, b, _mm_set1_epi32(taps.Weights[static_cast<size_t>(p)]), s0, s1, s2, s3);
                if constexpr (Wide)
                    AddPairProducts(a, b, _mm_set1_epi32(taps.High[static_cast<size_t>(p)]), h0, h1, h2, h3);
            }
            if constexpr (Wide) {
                s0 = _mm_add_epi32(s0, _mm_slli_epi32(h0, 8));
                s1 = _mm_add_epi32(s1, _mm_slli_epi32(h1, 8));
                s2 = _mm_add_epi32(s2, _mm_slli_epi32(h2, 8));
                s3 = _mm_add_epi32(s3, _mm_slli_epi32(h3, 8));
            }
            Finish(out + k, s0, total);
            Finish(out + k + 4, s1, total);
            Finish(out + k + 8, s2, total);
            Finish(out + k + 12, s3, total);
        }
        // The 0 to 3 pixels left over: a width of 10 is 40 bytes, so the loop above does bytes 0
        // to 31 and this one pixels 8 and 9. Stepping by the row size makes OnePixel read down a
        // column.
        for (; k < bytes; k += 4) OnePixel<Wide>(taps, i, out + k, src + k, bytes);
    }
}

}  // namespace

// count must not exceed the count the taps were packed for, as Begin is read at i + 1, and
// sourceWidth must match the packed source count, which bounds the mirrored indexes.
VT_SSE2 void ResampleAcrossSse2(const PackedTaps& taps, uint8_t* dst, const uint8_t* src, int32_t sourceWidth,
                                int32_t count, int32_t lines) {
    if (taps.Wide) {
        Across<true>(taps, dst, src, sourceWidth, count, lines);
    } else {
        Across<false>(taps, dst, src, sourceWidth, count, lines);
    }
}

VT_SSE2 void ResampleDownSse2(const PackedTaps& taps, uint8_t* dst, const uint8_t* src, int32_t width, int32_t count) {
    if (taps.Wide) {
        Down<true>(taps, dst, src, width, count);
    } else {
        Down<false>(taps, dst, src, width, count);
    }
}
