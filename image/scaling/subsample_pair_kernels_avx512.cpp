// The kind-41 pair kernels four and sixteen output pixels at a time: the
// AVX2 pair kernels' arithmetic on 64-byte registers, so the bytes are the
// same. Shuffles, packs and unpacks stay within each 128-bit lane, one
// output pixel's 16 source bytes a lane; the packed result is put back in
// order by one permute.
//
// 64-bit builds only, like the AVX2 kernels.
#include "image/scaling/subsample_job_rows.h"

#if defined(__x86_64__)

// GCC 12's AVX-512 intrinsics start some results from an undefined value
// and then warn that it may be used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>

#define VT_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

VT_AVX512 inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VT_AVX512 inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// The 16 source bytes of each of four output pixels, one per lane, from the
// byte offsets o of their halves.
template <bool kContiguous>
VT_AVX512 inline __m512i PixelQuads(const uint8_t* row, const int32_t (&o)[8]) {
    __m128i lane[4];
    for (int k = 0; k < 4; ++k)
        lane[k] = kContiguous ? Load16(row + o[2 * k])
                              : _mm_unpacklo_epi64(Load8(row + o[2 * k]), Load8(row + o[2 * k + 1]));
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(lane[0]), lane[1], 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(lane[2]), lane[3], 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

template <bool kContiguous, int kRows>
VT_AVX512 int32_t PairRows(uint16_t* const* out, const uint8_t* const* rows, const SubsamplePairPlan& plan,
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
    const __m512i bias8 = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i bias16 = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const size_t at = static_cast<size_t>(i);
        const __m512i mask = _mm512_loadu_si512(masks + at * 16);
        const __m512i weights = _mm512_loadu_si512(pairWeights + at * 16);
        int32_t o[8];
        for (size_t k = 0; k < 8; ++k) o[k] = offsets[at * 2 + k];
        for (int r = 0; r < kRows; ++r) {
            const __m512i bytes = _mm512_xor_si512(_mm512_shuffle_epi8(PixelQuads<kContiguous>(row[r], o), mask), bias8);
            const __m512i sum = _mm512_xor_si512(_mm512_maddubs_epi16(weights, bytes), bias16);
            _mm512_storeu_si512(to[r] + at * 8, _mm512_srli_epi16(sum, 8));
        }
    }
    return i;
}

template <bool kContiguous>
VT_AVX512 int32_t PairRowsOf(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                             const SubsamplePairPlan& plan, int32_t count) {
    switch (rowCount) {
    case 1: return PairRows<kContiguous, 1>(out, rows, plan, count);
    case 2: return PairRows<kContiguous, 2>(out, rows, plan, count);
    case 3: return PairRows<kContiguous, 3>(out, rows, plan, count);
    default: return PairRows<kContiguous, 4>(out, rows, plan, count);
    }
}

// (t keep + b take) >> 8 for 32 16-bit channels.
VT_AVX512 inline __m512i DownWords(const uint16_t* t, const uint16_t* b, __m512i keep, __m512i take) {
    const __m512i tv = _mm512_loadu_si512(t);
    const __m512i bv = _mm512_loadu_si512(b);
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(tv, keep), _mm512_mullo_epi16(bv, take)), 8);
}

}  // namespace

VT_AVX512 void SubsamplePairsAvx512(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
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
        SubsamplePairsAvx2(tails, rows + first, n, rest, count - done);
    }
}

VT_AVX512 void SubsamplePairBlendAvx512(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa,
                                        const uint16_t* b0, const uint16_t* b1, uint32_t wb, int32_t count) {
    const __m512i takeA = _mm512_set1_epi16(static_cast<int16_t>(wa));
    const __m512i keepA = _mm512_set1_epi16(static_cast<int16_t>(256 - wa));
    const __m512i takeB = _mm512_set1_epi16(static_cast<int16_t>(wb));
    const __m512i keepB = _mm512_set1_epi16(static_cast<int16_t>(256 - wb));
    // After the pack, lane k holds pixels k, 4 + k, 8 + k and 12 + k.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const size_t w = static_cast<size_t>(i) * 8;
        // s[q]: both halves of pixels 4q to 4q + 3, one a lane, A and B
        // averaged.
        __m512i s[4];
        for (size_t q = 0; q < 4; ++q) {
            const size_t at = w + q * 32;
            s[q] = _mm512_avg_epu16(DownWords(a0 + at, a1 + at, keepA, takeA),
                                    DownWords(b0 + at, b1 + at, keepB, takeB));
        }
        // Lefts beside rights: lane k [k, 4 + k] and [8 + k, 12 + k].
        const __m512i u0 = _mm512_avg_epu16(_mm512_unpacklo_epi64(s[0], s[1]), _mm512_unpackhi_epi64(s[0], s[1]));
        const __m512i u1 = _mm512_avg_epu16(_mm512_unpacklo_epi64(s[2], s[3]), _mm512_unpackhi_epi64(s[2], s[3]));
        const __m512i v = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(u0, u1));
        _mm512_storeu_si512(out + static_cast<size_t>(i) * 4, v);
    }
    if (i < count) {
        const size_t w = static_cast<size_t>(i) * 8;
        SubsamplePairBlendAvx2(out + static_cast<size_t>(i) * 4, a0 + w, a1 + w, wa, b0 + w, b1 + w, wb, count - i);
    }
}

bool HasAvx512SubsampleKernels() { return true; }

#else

bool HasAvx512SubsampleKernels() { return false; }
void SubsamplePairsAvx512(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                          const SubsamplePairPlan& plan, int32_t count) {
    SubsamplePairsAvx2(out, rows, rowCount, plan, count);
}
void SubsamplePairBlendAvx512(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa, const uint16_t* b0,
                              const uint16_t* b1, uint32_t wb, int32_t count) {
    SubsamplePairBlendAvx2(out, a0, a1, wa, b0, b1, wb, count);
}

#endif
