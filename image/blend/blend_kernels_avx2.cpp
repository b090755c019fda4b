// The blend-mode row kernels in AVX2 code, for processors that have it: the
// SSE2 kernels' arithmetic on 32 bytes at a time (blend_mode_lanes.h), so the
// pixels are exactly theirs. What is left of a row after its last whole 32
// bytes goes to the SSE2 entry, which splits it the same way the whole row
// would be split: every mode kernel works pixel by pixel.
//
// 64-bit builds only: the 32-bit Windows stack is not aligned for 32-byte
// values.
#include "image/blend_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "image/blend_modes.h"
#include "image/kernel_common.h"

namespace {

#define VT_AVX2 __attribute__((target("avx2")))

using VL = __m256i;
using VF = __m256;
#define VX(name) _mm256_##name
#define VT_LANES VT_AVX2
#define VT_LANES_BYTE_SHUFFLE
constexpr int32_t kLaneBytes = 32;

VT_AVX2 inline VL LoadV(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VT_AVX2 inline void StoreV(uint8_t* p, VL v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
VT_AVX2 inline VL ZeroV() { return _mm256_setzero_si256(); }
VT_AVX2 inline VF AsFloats(VL v) { return _mm256_castsi256_ps(v); }
VT_AVX2 inline VL AndV(VL a, VL b) { return _mm256_and_si256(a, b); }
VT_AVX2 inline VL OrV(VL a, VL b) { return _mm256_or_si256(a, b); }
VT_AVX2 inline VL CmpLtV(VL a, VL b) { return _mm256_cmpgt_epi16(b, a); }
VT_AVX2 inline VL Select(VL mask, VL a, VL b) { return _mm256_blendv_epi8(b, a, mask); }
VT_AVX2 inline bool AnyNonZero(VL v) { return !_mm256_testz_si256(v, v); }

// Eight loads: a gather is slower than they are on some processors.
VT_AVX2 inline VL MaskTableWords(const uint8_t* mask) {
    const int32_t* t = MaskAlphaTable;
    return _mm256_setr_epi32(t[mask[0]], t[mask[4]], t[mask[8]], t[mask[12]], t[mask[16]], t[mask[20]], t[mask[24]],
                             t[mask[28]]);
}

// The SSE2 entries each AVX2 entry hands its row ends to.
BlendKernelRows EndRows;

#include "image/blend/blend_mode_lanes.h"

#undef VX
#undef VT_LANES
#undef VT_LANES_BYTE_SHUFFLE

}  // namespace

bool HasAvx2BlendKernels() { return true; }

void FillAvx2BlendKernels(BlendKernelRows* rows) { FillLaneFamilies(rows); }

#else

bool HasAvx2BlendKernels() { return false; }

void FillAvx2BlendKernels(BlendKernelRows*) {}

#endif
