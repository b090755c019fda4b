// The row kernels behind all bulk pixel work: 26 slots filled once at
// start-up with the plain set or the SSE set. The two sets do not always
// round alike, so the chosen level shows in pixel values; each kernel's
// header comment below says where.
//
// Pointers are rows of 32-bit BGRA pixels (or plain bytes for the byte
// kernels). n is a signed byte count: n of 0 or below does nothing; pixel
// kernels handle floor(n / 4) pixels and leave any odd bytes alone (except
// MultiplyBytes, which blends them bytewise, and the SSE set's BlendByMask at
// a soft edge, whose byte-by-byte tail takes every byte of the count). op, t and the opacities run
// 0..256 (256 = full); values outside are taken as the nearest end. Every
// kernel writes dst only.
// Source and destination rows must not overlap.
//
// Groups are 8-byte units (two pixels) counted from dst; the tail is the last
// n mod 8 bytes. "Aligned" kernels first handle a head: the bytes (or whole
// pixels) before the first 8-aligned dst address, one at a time, and count
// their groups from there.
#pragma once

#include <cstdint>

using ZeroBytesKernel = void (*)(uint8_t* dst, int32_t n);
using FillBytesKernel = void (*)(uint8_t* dst, int32_t n, uint8_t value);
using FillPixelsKernel = void (*)(uint8_t* dst, int32_t n, uint32_t pixel);
using CopyKernel = void (*)(uint8_t* dst, const uint8_t* src, int32_t n);
using CopyOpKernel = void (*)(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
using MaskKernel = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                            int32_t vagueness, int32_t n);
using LerpTwoKernel = void (*)(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n);
using HalveRowsKernel = void (*)(uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t outputPixels);
using CompositeBothKernel = void (*)(uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t sourceOp,
                                     int32_t n);

// The table, in slot order. "plain / SSE" notes where the levels differ.
struct PixelKernelSet {
    ZeroBytesKernel ZeroBytes;                  //  0 bytes := 0
    FillBytesKernel FillBytes;                  //  1 bytes := value
    FillPixelsKernel FillPixels;                //  2 floor(n/4) pixels := pixel
    CopyKernel CopyBytes;                       //  3 memory copy
    CopyOpKernel LerpBytes;                     //  4 d + floor((s-d)t/256); groups at t=128: plain floor(d/2)+floor(s/2), SSE (d+s+1)/2 (SSE aligned)
    CopyKernel BlendBySourceAlpha;              //  5 by the source alpha A; levels differ in groups, heads, tails
    CopyOpKernel BlendBySourceAlphaScaled;      //  6 as 5 with a = floor(A op / 256)
    MaskKernel BlendByMask;                     //  7 by MaskAlphaTable[mask blue]; SSE with vagueness != 256 weighs per channel
    LerpTwoKernel LerpTwoSources;               //  8 dst := a + floor((b-a)t/256); t=128 as slot 4 (not aligned)
    CopyKernel AddBytesSaturate;                //  9 min(d+s, 255)
    CopyOpKernel AddBytesScaled;                // 10 groups min(255, d + floor(s op/256)); tail d + floor((min(d+s,255)-d) op/256)
    CopyOpKernel AddBySourceAlpha;              // 11 B,G,R d + floor(min(s,255-d) w/256), w = A+1 (SSE min(A+1,255)); op ignored
    CopyOpKernel AddBySourceAlphaScaled;        // 12 as 11 with the weight scaled by op
    CopyKernel SubtractBytesSaturate;           // 13 max(0, s-d)
    CopyKernel MultiplyBytes;                   // 14 pixels floor(d(s+1)/256); odd bytes floor(sd/255)
    CopyKernel ScreenBytes;                     // 15 groups min(255, d+s-floor(d(s+1)/256)); tail d+s-floor(sd/255)
    CopyOpKernel ScreenBytesScaled;             // 16 d + floor((S-d) op/256), S the screen of s and d
    CopyKernel MaxBytes;                        // 17 max(d, s)
    CopyKernel MinBytes;                        // 18 min(d, s)
    CopyKernel LinearBurnBytes;                 // 19 max(0, d+s-255)
    CopyKernel LinearLightBytes;                // 20 min(255, max(0, d+2s-256))
    HalveRowsKernel HalveRows;                  // 21 2x2 box: plain floor(sum/4), SSE rounded-up average of averages
    CopyKernel CompositeOver;                   // 22 alpha compositing onto a destination with alpha
    CopyOpKernel CompositeOverScaled;           // 23 the source at opacity op
    CopyOpKernel CompositeOverTargetScaled;     // 24 the destination's alpha first scaled by the target opacity
    CompositeBothKernel CompositeOverBothScaled;// 25 both scaled
};
static_assert(sizeof(PixelKernelSet) == 26 * sizeof(void (*)()));

// The engine's table. It holds the plain set until InitPixelKernelTable
// chooses, so memory fill and copy work from the first instruction.
extern PixelKernelSet PixelKernelTable;

// Detects the processor, chooses the level from it and the player's
// settings (SseKernelsAllowed, Sse2KernelsAllowed) and fills the table.
// Called once at start-up before any image work. Returns 0.
int32_t InitPixelKernelTable();

// Fills the table with the set of a level (1 plain, 2 and 3 the SSE set) and
// records the level; tests use it to pin the level.
void InstallPixelKernels(uint8_t level);

// The sets themselves. The SSE set runs vector code when the processor has
// SSE2, and otherwise a scalar version of the same arithmetic.
const PixelKernelSet& PlainPixelKernels();
const PixelKernelSet& SsePixelKernels();
const PixelKernelSet& SseVectorPixelKernels();   // needs SSE2
const PixelKernelSet& SseScalarPixelKernels();
// The SSE set with its opacity kernels (slots 4, 5, 6 and 8) in AVX2 code,
// giving the same pixels; the SSE2 set itself where the build has no AVX2
// code (HasAvx2PixelKernels false). Installed for the SSE levels when the
// processor has AVX2.
const PixelKernelSet& Avx2PixelKernels();
bool HasAvx2PixelKernels();
// Puts the vector CompositeOver family (slots 22 to 25), whose pixels are the
// plain set's, into a set. Needs SSE2.
void FillSseCompositeOverKernels(PixelKernelSet* set);
