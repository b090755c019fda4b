// The row kernels that draw a layer onto the picture below it: one per blend
// mode, opacity class (partial 0..255 or full 256) and row kind:
//   R0  layer alpha ignored, no mask   (dst, src, op, n)
//   R1  layer alpha used, no mask      (dst, src, op, n)
//   R2  layer alpha ignored, mask      (dst, src, mask, threshold, vagueness, n)
//   R3  layer alpha used, mask         (as R2; one kernel serves every opacity)
// Entry 2m + 0 of a row is mode m at partial opacity, 2m + 1 at full opacity;
// the entries of mode 19 and the full entries of R3 stay empty. n is the byte
// count of the row (4 per pixel). Masked kernels take their weights, the
// opacity folded in, from MaskAlphaTable.
#pragma once

#include <cstdint>

#include "image/pixel_kernels.h"

inline constexpr int32_t kBlendKernelEntries = 40;

struct BlendKernelRows {
    CopyOpKernel R0[kBlendKernelEntries];
    CopyOpKernel R1[kBlendKernelEntries];
    MaskKernel R2[kBlendKernelEntries];
    MaskKernel R3[kBlendKernelEntries];
};

extern BlendKernelRows BlendKernelTable;

// 256 weights indexed by the blue byte of a mask pixel (by the mask byte of
// the same channel in the SSE set's per-byte tails). The compositor builds it
// before it posts a masked blend and leaves it alone until every worker has
// finished. A weight of 1 or less leaves the pixel as it is; weights above
// 256 count as 256.
extern int32_t MaskAlphaTable[256];

// Builds the lookup tables of blend_modes.h and fills the 133 kernel entries.
// Called once at start-up before any drawing; a second call changes nothing.
void BuildBlendTables();

// The code of the mode kernels. Every kind gives the same pixels; the vector
// kinds only go faster.
enum class BlendKernelCode : uint8_t { kScalar, kSse2, kAvx2 };

// The fastest kind the processor runs: AVX2 where the build has it and the
// processor and system support it, else SSE2 where present, else scalar.
BlendKernelCode BestBlendKernelCode();

// Fills the lookup tables if need be and the kernel entries again with the
// given kind of mode kernels; BuildBlendTables takes the best kind. Tests and
// benchmarks pin each. vectorCode true is the best kind, false the scalar one.
void InstallBlendKernelEntries(BlendKernelCode code);
void InstallBlendKernelEntries(bool vectorCode);
// Replaces each mode's family entries (not those that hand a row to a pixel
// kernel) with vector code; the entries found are kept for the row ends.
// SSE2 needs SSE2; AVX2 needs the SSE2 entries in place and an AVX2
// processor, and does nothing in a build without it (HasAvx2BlendKernels).
void FillSseBlendKernels(BlendKernelRows* rows);
void FillAvx2BlendKernels(BlendKernelRows* rows);
bool HasAvx2BlendKernels();

// Opacity as the kernels and the entry choice take it: 0..256.
inline int32_t ClampBlendOpacity(int32_t op) { return op < 0 ? 0 : (op > 256 ? 256 : op); }

// The entry a job uses: mode m (a mode above 18 counts as Normal) and the
// opacity class of op (clamped to 0..256 first). R3 always takes 2m.
int32_t BlendKernelEntry(uint8_t mode, int32_t op);
CopyOpKernel SelectOpacityBlendKernel(bool layerAlpha, uint8_t mode, int32_t op);   // R1 : R0
MaskKernel SelectMaskBlendKernel(bool layerAlpha, uint8_t mode, int32_t op);        // R3 : R2
