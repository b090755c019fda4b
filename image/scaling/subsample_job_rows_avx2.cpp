// The kind-41 kernels eight halves or eight output pixels at a time: the
// SSE2 kernels' 16-bit arithmetic on 32-byte registers, so the bytes are the
// same. The in-lane unpacks and packs of AVX2 keep each 128-bit lane apart;
// the halves are loaded so that the packed result comes out in order.
//
// 64-bit builds only: the 32-bit Windows stack is not aligned for 32-byte
// values.
#include "image/scaling/subsample_job_rows.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

#define VT_AVX2 __attribute__((target("avx2")))

namespace {

VT_AVX2 inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Lane 0 [left a, left b, right a, right b], lane 1 the same for c and d.
VT_AVX2 inline __m256i PairLanes(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d) {
    const __m128i low = _mm_unpacklo_epi32(Load8(a), Load8(b));
    const __m128i high = _mm_unpacklo_epi32(Load8(c), Load8(d));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// (left (256 - w) + right w) >> 8 per channel of the four halves of
// PairLanes, in 16-bit lanes.
VT_AVX2 inline __m256i Across(__m256i pairs, __m256i keep, __m256i take) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(pairs, z), keep),
                                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(pairs, z), take));
    return _mm256_srli_epi16(sum, 8);
}

// (t (256 - w) + b w) >> 8 for 32 bytes.
VT_AVX2 inline __m256i DownBytes(const uint32_t* t, const uint32_t* b, __m256i keep, __m256i take) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(tv, z), keep),
                                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(bv, z), take));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(tv, z), keep),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(bv, z), take));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

// (t keep + b take) >> 8 for sixteen 16-bit channels.
VT_AVX2 inline __m256i DownWords(const uint16_t* t, const uint16_t* b, __m256i keep, __m256i take) {
    const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(tv, keep), _mm256_mullo_epi16(bv, take)), 8);
}

// Each output pixel's 16 source bytes for a pair of output pixels, one per
// 128-bit lane, from the byte offsets o of the two pixels' halves.
template <bool kContiguous>
VT_AVX2 inline __m256i PixelPairs(const uint8_t* row, const int32_t (&o)[4]) {
    if constexpr (kContiguous) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + o[0]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + o[2]));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    } else {
        const __m128i low = _mm_unpacklo_epi64(Load8(row + o[0]), Load8(row + o[1]));
        const __m128i high = _mm_unpacklo_epi64(Load8(row + o[2]), Load8(row + o[3]));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
}

// Rows of filtered pairs, two output pixels a step; the plan's masks and
// weights are read once for all the rows. The gathered bytes less 128 are
// signed, so that one multiply-add of unsigned weights and signed bytes
// gives first x w1 + second x w2 - 128 x 256 in each word, exactly (from
// -32768 to 32512).
template <bool kContiguous, int kRows>
VT_AVX2 int32_t PairRows(uint16_t* const* out, const uint8_t* const* rows, const SubsamplePairPlan& plan,
                         int32_t count) {
    const int32_t* offsets = plan.Offsets;
    const uint8_t* masks = plan.Masks;
    const uint8_t* pairWeights = plan.Weights;
    const uint8_t* row[kRows];
    uint16_t* to[kRows];
    for (int r = 0; r < kRows; ++r) {
        row[r] = rows[r];
        to[r] = out[r];
    }
    const __m256i bias8 = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i bias16 = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const size_t at = static_cast<size_t>(i);
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + at * 16));
        const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairWeights + at * 16));
        // Read once here: the stores below may alias anything.
        const int32_t o[4] = {offsets[at * 2], offsets[at * 2 + 1], offsets[at * 2 + 2], offsets[at * 2 + 3]};
        for (int r = 0; r < kRows; ++r) {
            const __m256i bytes = _mm256_xor_si256(_mm256_shuffle_epi8(PixelPairs<kContiguous>(row[r], o), mask), bias8);
            const __m256i sum = _mm256_xor_si256(_mm256_maddubs_epi16(weights, bytes), bias16);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[r] + at * 8), _mm256_srli_epi16(sum, 8));
        }
    }
    return i;
}

template <bool kContiguous>
VT_AVX2 int32_t PairRowsOf(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                           const SubsamplePairPlan& plan, int32_t count) {
    switch (rowCount) {
    case 1: return PairRows<kContiguous, 1>(out, rows, plan, count);
    case 2: return PairRows<kContiguous, 2>(out, rows, plan, count);
    case 3: return PairRows<kContiguous, 3>(out, rows, plan, count);
    default: return PairRows<kContiguous, 4>(out, rows, plan, count);
    }
}

}  // namespace

bool HasAvx2SubsampleKernels() { return true; }

VT_AVX2 void SubsamplePairsAvx2(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                                const SubsamplePairPlan& plan, int32_t count) {
    for (int32_t first = 0; first < rowCount; first += 4) {
        const int32_t n = std::min(rowCount - first, 4);
        const int32_t done = plan.Contiguous ? PairRowsOf<true>(out + first, rows + first, n, plan, count)
                                             : PairRowsOf<false>(out + first, rows + first, n, plan, count);
        if (done == count) continue;
        const auto at = static_cast<size_t>(done);
        const SubsamplePairPlan rest{plan.Offsets + at * 2, plan.Masks + at * 16, plan.Weights + at * 16,
                                     plan.Contiguous};
        uint16_t* tails[4];
        for (int32_t r = 0; r < n; ++r) tails[r] = out[first + r] + at * 8;
        SubsamplePairsPlain(tails, rows + first, n, rest, count - done);
    }
}

VT_AVX2 void SubsamplePairBlendAvx2(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa,
                                    const uint16_t* b0, const uint16_t* b1, uint32_t wb, int32_t count) {
    const __m256i takeA = _mm256_set1_epi16(static_cast<int16_t>(wa));
    const __m256i keepA = _mm256_set1_epi16(static_cast<int16_t>(256 - wa));
    const __m256i takeB = _mm256_set1_epi16(static_cast<int16_t>(wb));
    const __m256i keepB = _mm256_set1_epi16(static_cast<int16_t>(256 - wb));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const size_t w = static_cast<size_t>(i) * 8;
        // s[q]: both halves of pixels 2q and 2q + 1, A and B averaged.
        __m256i s[4];
        for (size_t q = 0; q < 4; ++q) {
            const size_t at = w + q * 16;
            s[q] = _mm256_avg_epu16(DownWords(a0 + at, a1 + at, keepA, takeA),
                                    DownWords(b0 + at, b1 + at, keepB, takeB));
        }
        // Lefts beside rights: pixels [0, 2 | 1, 3] and [4, 6 | 5, 7].
        const __m256i u0 = _mm256_avg_epu16(_mm256_unpacklo_epi64(s[0], s[1]), _mm256_unpackhi_epi64(s[0], s[1]));
        const __m256i u1 = _mm256_avg_epu16(_mm256_unpacklo_epi64(s[2], s[3]), _mm256_unpackhi_epi64(s[2], s[3]));
        // Packed [0, 2, 4, 6 | 1, 3, 5, 7]: put the pixels in order.
        const __m256i v = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(u0, u1), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(i) * 4), v);
    }
    if (i < count) {
        const size_t w = static_cast<size_t>(i) * 8;
        SubsamplePairBlendPlain(out + static_cast<size_t>(i) * 4, a0 + w, a1 + w, wa, b0 + w, b1 + w, wb, count - i);
    }
}

VT_AVX2 void SubsampleHalvesAvx2(uint32_t* out, const uint8_t* row, const int32_t* offsets, const int32_t* weights,
                                 int32_t count) {
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i full = _mm256_set1_epi16(256);
    int32_t h = 0;
    for (; h + 8 <= count; h += 8) {
        const __m256i w32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + h));
        const __m256i valid = _mm256_cmpgt_epi32(w32, none);
        // Weights of halves 0-3 in lane 0 and 4-7 in lane 1, each four times
        // (twice in each 32-bit value): take01 = [0 x4, 1 x4 | 4 x4, 5 x4],
        // take23 = [2, 3 | 6, 7].
        const __m256i take01 = _mm256_unpacklo_epi32(w32, w32), take23 = _mm256_unpackhi_epi32(w32, w32);
        const __m256i keep01 = _mm256_sub_epi16(full, take01), keep23 = _mm256_sub_epi16(full, take23);
        const int32_t* o = offsets + h;
        const __m256i p01 = PairLanes(row + o[0], row + o[1], row + o[4], row + o[5]);
        const __m256i p23 = PairLanes(row + o[2], row + o[3], row + o[6], row + o[7]);
        // Lane 0 [0, 1, 2, 3], lane 1 [4, 5, 6, 7]: the halves in order.
        const __m256i v = _mm256_packus_epi16(Across(p01, keep01, take01), Across(p23, keep23, take23));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + h), _mm256_and_si256(v, valid));
    }
    if (h < count) SubsampleHalvesSse2(out + h, row, offsets + h, weights + h, count - h);
}

VT_AVX2 void SubsampleBlendAvx2(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa, const uint32_t* b0,
                                const uint32_t* b1, uint32_t wb, int32_t count) {
    const __m256i takeA = _mm256_set1_epi16(static_cast<int16_t>(wa));
    const __m256i keepA = _mm256_set1_epi16(static_cast<int16_t>(256 - wa));
    const __m256i takeB = _mm256_set1_epi16(static_cast<int16_t>(wb));
    const __m256i keepB = _mm256_set1_epi16(static_cast<int16_t>(256 - wb));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const size_t h = static_cast<size_t>(i) * 2;
        // Halves [left 0, right 0, left 1, right 1 | pixels 2, 3]; then 4 to 7.
        const __m256i s0 =
            _mm256_avg_epu8(DownBytes(a0 + h, a1 + h, keepA, takeA), DownBytes(b0 + h, b1 + h, keepB, takeB));
        const __m256i s1 = _mm256_avg_epu8(DownBytes(a0 + h + 8, a1 + h + 8, keepA, takeA),
                                           DownBytes(b0 + h + 8, b1 + h + 8, keepB, takeB));
        const __m256 f0 = _mm256_castsi256_ps(s0), f1 = _mm256_castsi256_ps(s1);
        const __m256i left = _mm256_castps_si256(_mm256_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256i right = _mm256_castps_si256(_mm256_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1)));
        // Lane 0 [0, 1, 4, 5], lane 1 [2, 3, 6, 7]: put the pairs in order.
        const __m256i v = _mm256_permute4x64_epi64(_mm256_avg_epu8(left, right), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + h * 2), v);
    }
    if (i < count) {
        const size_t h = static_cast<size_t>(i) * 2;
        SubsampleBlendSse2(out + h * 2, a0 + h, a1 + h, wa, b0 + h, b1 + h, wb, count - i);
    }
}

#else

bool HasAvx2SubsampleKernels() { return false; }
void SubsampleHalvesAvx2(uint32_t* out, const uint8_t* row, const int32_t* offsets, const int32_t* weights,
                         int32_t count) {
    SubsampleHalvesSse2(out, row, offsets, weights, count);
}
void SubsampleBlendAvx2(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa, const uint32_t* b0,
                        const uint32_t* b1, uint32_t wb, int32_t count) {
    SubsampleBlendSse2(out, a0, a1, wa, b0, b1, wb, count);
}
void SubsamplePairsAvx2(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                        const SubsamplePairPlan& plan, int32_t count) {
    SubsamplePairsPlain(out, rows, rowCount, plan, count);
}
void SubsamplePairBlendAvx2(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa, const uint16_t* b0,
                            const uint16_t* b1, uint32_t wb, int32_t count) {
    SubsamplePairBlendPlain(out, a0, a1, wa, b0, b1, wb, count);
}

#endif
