// Blurs and soft shadows of a rectangle of a picture: box averages (running
// sums, a constant cost per pixel at every radius) and weighted averages
// over a bell of powers of two, along rows, columns or both.
//
// Every member reads the source picture (W x H, rows W * 4 bytes apart) and
// writes the inclusive rectangle (x1, y1)-(x2, y2) into result, packed: image
// position (x, y) lands at result pixel (x - x1, y - y1), rows
// (x2 - x1 + 1) * 4 bytes apart. The window of a position reaches r pixels
// either way but never past the rectangle, so windows at its edges hold
// fewer pixels. r is p1, or 1 when p1 is 0 or less.
//
// hasAlpha is the source's has-alpha byte: a picture with alpha averages its
// alpha with the colour; one without averages the colour and keeps each
// pixel's own alpha. Every byte of the result is written.
//
// Each returns 0, or -1 when the work picture of a two-pass member cannot be
// allocated (104030, fatal). A missing buffer or a rectangle that is empty
// or not inside the picture writes nothing and returns 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using BlurFunction = int32_t (*)(uint8_t* result, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, int32_t width, int32_t height, int64_t p1, uint8_t hasAlpha);

// Rows, then columns: weighted with alpha, a plain colour average without.
int32_t WeightedBlur(uint8_t* result, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t width, int32_t height, int64_t p1, uint8_t hasAlpha);
// Rows only.
int32_t BoxBlurHorizontal(uint8_t* result, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t width, int32_t height, int64_t p1, uint8_t hasAlpha);
// Columns only.
int32_t BoxBlurVertical(uint8_t* result, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t width, int32_t height, int64_t p1, uint8_t hasAlpha);
// Rows, then columns.
int32_t BoxBlur2D(uint8_t* result, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t width, int32_t height, int64_t p1, uint8_t hasAlpha);
// A black shadow from the weighted alpha, whatever hasAlpha says.
int32_t SoftShadowWeighted(uint8_t* result, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t width, int32_t height, int64_t p1, uint8_t hasAlpha);
// A black shadow from the box-averaged alpha; a picture without alpha gets
// a colour box blur instead.
int32_t SoftShadowBox(uint8_t* result, const uint8_t* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t width, int32_t height, int64_t p1, uint8_t hasAlpha);

// The blur of an effect code 2..7, or none for another code.
BlurFunction BlurForEffect(int32_t code);

// The radius a p1 gives: p1, or 1 when p1 is 0 or less.
int64_t BlurRadius(int64_t p1);

// The first count weights of the bell for radius r: 512 over the middle
// band r - 2r/8 .. r + 2r/8, halving outward, 0 from the tenth halving.
std::vector<int32_t> BlurWeights(int64_t r, int32_t count);
