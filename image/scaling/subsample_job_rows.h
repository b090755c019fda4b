// The half-step bilinear scaling of job kind 41, row by row. Each output
// pixel averages four bilinear samples: two source positions half a pixel
// apart across (the column table's two halves per pixel) on two rows half a
// pixel apart down (A and B), as
//   avg(avg(A left, B left), avg(A right, B right)),  avg(p, q) = (p + q + 1) / 2
// per channel. A sample at (row, x) is
//   t = (p1 (256 - wx) + p2 wx) >> 8,  b = (p3 (256 - wx) + p4 wx) >> 8
//   (t (256 - wy) + b wy) >> 8
// and 0 when its row or column lies outside the source. The horizontal part
// depends only on the source row, so each source row is filtered across once
// per band and kept while later output rows still read it.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScaleJobParameters;

// Across: out[h] = the horizontal part of half h of a source row (p the
// row's first pixel), or 0 where weights[h] < 0 (a half outside the source,
// whose offset is 0). offsets are byte offsets into the row; weights hold
// the weight 0..255 in both 16-bit halves (w x 0x10001), as the vector
// kernels spread it over a pixel's four channels.
using SubsampleHalvesKernel = void (*)(uint32_t* out, const uint8_t* row, const int32_t* offsets,
                                       const int32_t* weights, int32_t count);
// Down and averaged: count output pixels from the filtered halves of the
// rows a0/a1 (weight wa) and b0/b1 (weight wb), 2 x count halves each.
using SubsampleBlendKernel = void (*)(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa,
                                      const uint32_t* b0, const uint32_t* b1, uint32_t wb, int32_t count);

struct SubsampleKernels {
    SubsampleHalvesKernel Halves;
    SubsampleBlendKernel Blend;
};

void SubsampleHalvesPlain(uint32_t* out, const uint8_t* row, const int32_t* offsets, const int32_t* weights,
                          int32_t count);
void SubsampleBlendPlain(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa, const uint32_t* b0,
                         const uint32_t* b1, uint32_t wb, int32_t count);
// Need SSE2; the same bytes as the plain kernels.
void SubsampleHalvesSse2(uint32_t* out, const uint8_t* row, const int32_t* offsets, const int32_t* weights,
                         int32_t count);
void SubsampleBlendSse2(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa, const uint32_t* b0,
                        const uint32_t* b1, uint32_t wb, int32_t count);

// Need AVX2 and a 64-bit build (HasAvx2SubsampleKernels); eight halves or
// pixels a step, the same bytes as the SSE2 kernels.
bool HasAvx2SubsampleKernels();
void SubsampleHalvesAvx2(uint32_t* out, const uint8_t* row, const int32_t* offsets, const int32_t* weights,
                         int32_t count);
void SubsampleBlendAvx2(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa, const uint32_t* b0,
                        const uint32_t* b1, uint32_t wb, int32_t count);

// The AVX2 kernels where the build and the processor have them, else the
// SSE2 ones where the processor has SSE2, else the plain ones.
const SubsampleKernels& ChooseSubsampleKernels();
// The SSE2 kernels (for comparisons; need SSE2).
const SubsampleKernels& Sse2SubsampleKernels();
// The plain kernels (for comparisons).
const SubsampleKernels& PlainSubsampleKernels();

// The rows [FirstRow, EndRow) of a kind-41 job. scratch holds
// samples uint32 values (or is nullptr: the routine takes its own; without
// memory it writes nothing).
void ScaleSubsampledRows(const ScaleJobParameters& p, uint32_t* scratch, size_t samples,
                         const SubsampleKernels& kernels);
