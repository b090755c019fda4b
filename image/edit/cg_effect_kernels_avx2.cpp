// 64-bit builds only: the 32-bit Windows stack is not aligned for 32-byte
// values.
#include "image/edit/cg_effect_kernels_avx2.h"

#include "image/processor_level.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Turns AVX2 on per function, so the rest of the file needs no such processor. Functions marked
// this way may run only after UseAvx2EffectRows has returned true.
#define VT_AVX2 __attribute__((target("avx2")))

namespace {

// Unaligned access, since a rectangle's row may start at any pixel.
VT_AVX2 inline __m256i Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VT_AVX2 inline void Store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// wb B + wg G + wr R per pixel, as 32-bit lanes.
VT_AVX2 inline __m256i WeightedSums(__m256i v, __m256i blueRedWeights, __m256i greenWeight) {
    const __m256i blueRed = _mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xFF));
    // The multiply-add weighs the two 16-bit halves and adds them into one 32-bit lane, wide
    // enough for the sepia sum of up to 261120.
    return _mm256_add_epi32(_mm256_madd_epi16(blueRed, blueRedWeights), _mm256_mullo_epi32(green, greenWeight));
}

}  // namespace

bool UseAvx2EffectRows() {
    // The processor is asked once, on the first call.
    static const bool use = ProcessorHasAvx2();
    return use;
}

VT_AVX2 int32_t ThresholdRowAvx2(const uint32_t* from, uint32_t* to, int32_t n, int32_t limit) {
    const __m256i ones = _mm256_set1_epi32(0x00010001);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i below = _mm256_set1_epi32(limit);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i white = _mm256_set1_epi32(0x00FFFFFF);
    int32_t x = 0;
    // Only whole groups of eight: for n = 20 it returns 16 and leaves four pixels to the caller.
    for (; x + 8 <= n; x += 8) {
        const __m256i v = Load(from + x);
        // Limit greater than sum, so a sum equal to the limit turns white.
        const __m256i dark = _mm256_cmpgt_epi32(below, WeightedSums(v, ones, one));
        Store(to + x, _mm256_or_si256(_mm256_and_si256(v, alpha), _mm256_andnot_si256(dark, white)));
    }
    return x;
}

// (L - ceil(K / 1024)) >> 10 for blue, green and red, as in the four-pixel
// step.
VT_AVX2 int32_t SepiaRowAvx2(const uint32_t* from, uint32_t* to, int32_t n) {
    // The red weight sits in the upper half and blue in the lower, matching the masked pixel.
    const __m256i blueRed = _mm256_set1_epi32(306 << 16 | 117);
    const __m256i green = _mm256_set1_epi32(601);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i v = Load(from + x);
        const __m256i l = WeightedSums(v, blueRed, green);
        // The shift must keep the sign: a black pixel gives -45 here, which the maximum below
        // turns into 0. Its red comes out as 17.
        const __m256i b = _mm256_srai_epi32(_mm256_sub_epi32(l, _mm256_set1_epi32(45261)), 10);
        const __m256i g = _mm256_srai_epi32(_mm256_sub_epi32(l, _mm256_set1_epi32(281)), 10);
        const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(l, _mm256_set1_epi32(18309)), 10);
        // Blue and green can only fall below 0, red only pass 255.
        const __m256i b8 = _mm256_max_epi32(b, zero);
        const __m256i g8 = _mm256_max_epi32(g, zero);
        // White gives 272 here; without the limit the ninth bit would spill into the alpha byte.
        const __m256i r8 = _mm256_min_epi32(r, _mm256_set1_epi32(255));
        const __m256i bgr = _mm256_or_si256(_mm256_or_si256(b8, _mm256_slli_epi32(g8, 8)), _mm256_slli_epi32(r8, 16));
        Store(to + x, _mm256_or_si256(bgr, _mm256_and_si256(v, alpha)));
    }
    return x;
}

#else

bool UseAvx2EffectRows() { return false; }
// Zero pixels done leaves the whole row to the caller.
int32_t ThresholdRowAvx2(const uint32_t*, uint32_t*, int32_t, int32_t) { return 0; }
int32_t SepiaRowAvx2(const uint32_t*, uint32_t*, int32_t) { return 0; }

#endif
