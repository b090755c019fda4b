// The SSE set's arithmetic in scalar code: the whole set on processors with
// SSE but no SSE2, and the heads and tails of the vector kernels.
#pragma once

#include <cstdint>

void LerpBytesSseScalar(uint8_t* dst, const uint8_t* src, int32_t t, int32_t n);
void BlendBySourceAlphaSseScalar(uint8_t* dst, const uint8_t* src, int32_t n);
void BlendBySourceAlphaScaledSseScalar(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void BlendByMaskSseScalar(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                          int32_t vagueness, int32_t n);
void LerpTwoSourcesSseScalar(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n);
void AddBySourceAlphaSseScalar(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void AddBySourceAlphaScaledSseScalar(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n);
void HalveRowsSseScalar(uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t outputPixels);

// The plain set's masked blend (the SSE set's at a hard edge).
void BlendByMaskPlain(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                      int32_t vagueness, int32_t n);
// The per-byte tail of the SSE masked blend: weight from the table at each
// byte's own mask byte, alpha included.
void BlendByMaskBytesSse(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t n);
