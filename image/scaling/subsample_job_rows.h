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

// The pair kernels keep a filtered row as 16-bit channels, both halves of
// an output pixel side by side (eight words a pixel: the left half's four
// channels, then the right half's), so that the down step needs no widening,
// and they filter up to four source rows in one pass over the plan. A plan,
// made once per chunk of columns, gives each output pixel 16 source bytes
// (8 at Offsets[2i] then 8 at Offsets[2i + 1]; Contiguous when every second
// offset is the first plus 8, so one load of 16 bytes serves) and, for each
// word j of its eight, two indices among those 16 (Masks[16i + 2j] and
// [16i + 2j + 1]; an index with the top bit set stands for a 0 byte) and two
// weights (Weights likewise) that add up to 256: the word is
// (first byte x first weight + second byte x second weight) >> 8. A half
// inside the source takes its pixel and the right neighbour, weighted
// 256 - wx and wx (its pixel twice, 128 and 128, when wx is 0, so that every
// weight fits a byte); a half outside takes two 0 bytes.
struct SubsamplePairPlan {
    const int32_t* Offsets;
    const uint8_t* Masks;
    const uint8_t* Weights;
    bool Contiguous;
};
using SubsamplePairsKernel = void (*)(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                                      const SubsamplePairPlan& plan, int32_t count);
// Down and averaged from four rows of filtered pairs (eight words a pixel).
using SubsamplePairBlendKernel = void (*)(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa,
                                          const uint16_t* b0, const uint16_t* b1, uint32_t wb, int32_t count);

struct SubsampleKernels {
    SubsampleHalvesKernel Halves;
    SubsampleBlendKernel Blend;
    // Where set, rows are filtered as pairs with these in place of the two
    // above.
    SubsamplePairsKernel Pairs = nullptr;
    SubsamplePairBlendKernel PairBlend = nullptr;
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

void SubsamplePairsPlain(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                         const SubsamplePairPlan& plan, int32_t count);
void SubsamplePairBlendPlain(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa, const uint16_t* b0,
                             const uint16_t* b1, uint32_t wb, int32_t count);
// Need AVX2 and a 64-bit build; two and eight pixels a step, the same bytes
// as the plain pair kernels.
void SubsamplePairsAvx2(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                        const SubsamplePairPlan& plan, int32_t count);
void SubsamplePairBlendAvx2(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa, const uint16_t* b0,
                            const uint16_t* b1, uint32_t wb, int32_t count);

// The AVX2 kernels where the build and the processor have them, else the
// SSE2 ones where the processor has SSE2, else the plain ones.
const SubsampleKernels& ChooseSubsampleKernels();
// The SSE2 kernels (for comparisons; need SSE2).
const SubsampleKernels& Sse2SubsampleKernels();
// The plain kernels (for comparisons).
const SubsampleKernels& PlainSubsampleKernels();
// The plain pair kernels (for comparisons).
const SubsampleKernels& PlainPairSubsampleKernels();

// The rows [FirstRow, EndRow) of a kind-41 job. scratch holds
// samples uint32 values (or is nullptr: the routine takes its own; without
// memory it writes nothing).
void ScaleSubsampledRows(const ScaleJobParameters& p, uint32_t* scratch, size_t samples,
                         const SubsampleKernels& kernels);
