// Row kernels of the image effects in AVX2 code, eight pixels a step, for
// processors that have it: the same arithmetic as the four-pixel SSE2 steps,
// so the pixels are the same. Each returns how many pixels of the row it
// did (a multiple of 8); the caller finishes the rest.
#pragma once

#include <cstdint>

// True when the build has the AVX2 rows and the processor runs them.
bool UseAvx2EffectRows();

int32_t ThresholdRowAvx2(const uint32_t* from, uint32_t* to, int32_t n, int32_t limit);
int32_t SepiaRowAvx2(const uint32_t* from, uint32_t* to, int32_t n);
