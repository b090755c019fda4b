// Image scalers shared by presentation and the image scaling command: nearest
// neighbour on the drawing workers (16.16 steps), and bilinear with 8-bit
// weights sharpened by WeightContrastTable, plain, on the workers, and a
// second plain instance for paints.
//
// Pixel blocks as in image/layer_image.h (with the spare row and bytes);
// destination rows are dw * 4 bytes apart, source rows sw * 4.
#pragma once

#include <cstdint>

// T[f] = trunc(1.25 * (f - 128) + 128) limited to 0..255; built on first use.
const uint8_t* WeightContrastTable();

// Source pixels (x0, y0)-(x1, y1), inclusive, into dw × dh.
void ScaleImageNearestThreaded(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               int32_t sw, int32_t sh, int32_t dw, int32_t dh);
// Source rectangle left, top, right, bottom in 1/100 pixel (a whole image of
// width w has right (w - 1) * 100) into DW / 100 × DH / 100.
void ScaleImageBilinear(uint8_t* dst, const uint8_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t sw, int32_t sh, int32_t dw100, int32_t dh100);
// The same on the workers; rows are weighted unsharpened.
void ScaleImageBilinearThreaded(uint8_t* dst, const uint8_t* src, int32_t left, int32_t top, int32_t right,
                                int32_t bottom, int32_t sw, int32_t sh, int32_t dw100, int32_t dh100);
// ScaleImageBilinear with tables of its own, so that a paint may scale while
// the frame thread's scaler tables are in use.
void ScaleImageBilinearPaintThread(uint8_t* dst, const uint8_t* src, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, int32_t sw, int32_t sh, int32_t dw100, int32_t dh100);
