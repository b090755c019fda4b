// The blend-mode row kernels in SSE2 vector code. Each mode's value is
// worked out in 16-bit lanes from its definition, and the opacity, alpha and
// mask weighting is done four pixels at a time. The values are exactly those of the scalar kernels: the modes do not
// depend on the kernel level. Whatever is left of a row after its last whole
// 16 bytes goes to the scalar kernel of the entry.
#include <cstdint>

#include "image/blend_kernels.h"
#include "image/blend_modes.h"
#include "image/kernel_common.h"

#include "image/sse_lanes.h"

namespace {

using VL = __m128i;
using VF = __m128;
#define VX(name) _mm_##name
#define VT_LANES VT_SSE2
constexpr int32_t kLaneBytes = 16;

VT_SSE2 inline VL LoadV(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VT_SSE2 inline void StoreV(uint8_t* p, VL v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
VT_SSE2 inline VL ZeroV() { return _mm_setzero_si128(); }
VT_SSE2 inline VF AsFloats(VL v) { return _mm_castsi128_ps(v); }
VT_SSE2 inline VL AndV(VL a, VL b) { return _mm_and_si128(a, b); }
VT_SSE2 inline VL OrV(VL a, VL b) { return _mm_or_si128(a, b); }
VT_SSE2 inline VL CmpLtV(VL a, VL b) { return _mm_cmplt_epi16(a, b); }
VT_SSE2 inline VL Select(VL mask, VL a, VL b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
VT_SSE2 inline bool AnyNonZero(VL v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF; }

VT_SSE2 inline VL MaskTableWords(const uint8_t* mask) {
    return _mm_set_epi32(MaskAlphaTable[mask[12]], MaskAlphaTable[mask[8]], MaskAlphaTable[mask[4]],
                         MaskAlphaTable[mask[0]]);
}

// The scalar entries each vector entry hands its row ends to.
BlendKernelRows EndRows;

#include "image/blend/blend_mode_lanes.h"

#undef VX
#undef VT_LANES

}  // namespace

void FillSseBlendKernels(BlendKernelRows* rows) { FillLaneFamilies(rows); }
