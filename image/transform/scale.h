// Scaling a rectangle of a layer's picture to a new size, by one of five
// methods, into the layer itself or into a target layer.
#pragma once

#include <cstdint>

struct ObjectNode;

// ScaleMethod: what the image edit command forms from its bases 10..50.
inline constexpr uint8_t kScaleNearest = 10;
inline constexpr uint8_t kScaleBilinear = 21;
inline constexpr uint8_t kScaleBicubic = 31;
inline constexpr uint8_t kScaleBilinearWorkers = 41;
inline constexpr uint8_t kScaleLanczos = 51;

// Corners (x1, y1)-(x2, y2), inclusive, and the new size, all in 1/100
// pixel. The result goes into the target when intoTarget is not 0, else
// into the source. A target reuses its block when the new size is its
// allocated size, or, when it keeps a larger block, a smaller size in both
// directions; never the source's block, and never a missing one. Otherwise
// a fresh zeroed block is installed. A method not listed installs the
// zeroed block. Returns 0, or -1 after a report (too large: the size box
// and 100010; no memory: 104030; both fatal).
int32_t ScaleCg(ObjectNode* source, ObjectNode* target, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                int64_t newWidth, int64_t newHeight, uint8_t intoTarget, uint8_t method);

// The cubic convolution kernel (a = -1) at k / 256 pixels, k = 0..512, in
// 1/256 units.
const int32_t* BicubicKernel();

// Bicubic: source pixels (x1, y1)-(x2, y2) of a w x h picture into W x H.
// Output rows and columns whose sample lies outside the picture become 0.
void ScaleBicubic(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                  int32_t h, int32_t W, int32_t H);

// The same without vector code: every pixel the 64-bit way.
void ScaleBicubicPlain(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                       int32_t h, int32_t W, int32_t H);

// Bilinear at half-pixel steps, averaged, on the drawing workers (job kind
// 41): corners and output size in 1/100 pixel; the first output pixel maps
// to the first corner and the last to the second.
void ScaleCgThreaded(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                     int32_t h, int32_t W100, int32_t H100);
