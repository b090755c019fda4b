// A slow, plain reference of every pixel kernel and blend kernel, written
// byte by byte from the arithmetic each kernel is meant to have, with the
// level as a parameter. The engine's kernels must match it exactly.
#pragma once

#include <cstdint>

namespace ref {

enum Level { kPlain, kSse };

// Division rounding toward minus infinity, and toward zero.
int64_t FloorDiv(int64_t a, int64_t b);
int64_t TruncDiv(int64_t a, int64_t b);

// Where a byte (or pixel) of a row falls: head (aligned kernels only), inside
// a group of 8 bytes (two pixels), or in the tail.
enum Role { kHead, kGroup, kTail };
Role ByteRole(const uint8_t* dst, int32_t i, int32_t n, bool aligned);
Role PixelRole(const uint8_t* dst, int32_t p, int32_t pixels, bool aligned);

// The 26 slots, level first, then the kernel's own arguments. Each reads the
// engine's MaskAlphaTable where the kernel does.
void ZeroBytes(Level, uint8_t* dst, int32_t n);
void FillBytes(Level, uint8_t* dst, int32_t n, uint8_t value);
void FillPixels(Level, uint8_t* dst, int32_t n, uint32_t pixel);
void CopyBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void LerpBytes(Level, uint8_t* dst, const uint8_t* src, int32_t t, int32_t n);
void BlendBySourceAlpha(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void BlendBySourceAlphaScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void BlendByMask(Level, uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold, int32_t vagueness,
                 int32_t n);
void LerpTwoSources(Level, uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n);
void AddBytesSaturate(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void AddBytesScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void AddBySourceAlpha(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void AddBySourceAlphaScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void SubtractBytesSaturate(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void MultiplyBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void ScreenBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void ScreenBytesScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void MaxBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void MinBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void LinearBurnBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void LinearLightBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void HalveRows(Level, uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t outputPixels);
void CompositeOver(Level, uint8_t* dst, const uint8_t* src, int32_t n);
void CompositeOverScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void CompositeOverTargetScaled(Level, uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t n);
void CompositeOverBothScaled(Level, uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t sourceOp, int32_t n);

// Blend modes: the value of mode m for source byte s over destination byte d.
int32_t ModeValue(int32_t mode, int32_t s, int32_t d);

// The blend kernel of a row (0..3), mode and opacity class (full or not).
// Rows 0 and 1 take op; rows 2 and 3 take the mask and its settings.
void BlendRow(Level, int32_t row, int32_t mode, bool full, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
              int32_t op, int32_t threshold, int32_t vagueness, int32_t n);

}  // namespace ref
