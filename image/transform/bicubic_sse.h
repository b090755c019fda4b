// One bicubic output pixel in SSE2 code, for pixels whose sixteen taps all
// lie inside the picture: each weight is trunc(ky kx / 256) as the plain
// pixel forms it, the sums of 16-bit products stay far inside 32 bits, and
// the division by the weights' total in double precision gives the
// truncated quotient exactly, so the bytes are the plain pixel's own.
#pragma once

#include <cstddef>
#include <cstdint>

// first: the top left tap; rows stride bytes apart; the kernel values of the
// four rows and of the four columns.
void BicubicPixelSse2(uint8_t* out, const uint8_t* first, size_t stride, const int16_t* rowTaps,
                      const int16_t* columnTaps);
