// Rotating a whole layer picture about its centre by whole degrees into a
// picture of the same size; 0, 90, 180 and 270 degrees take exact paths.
#pragma once

#include <cstdint>

struct ObjectNode;

// RotateMethod of RotateCg.
inline constexpr uint8_t kRotateNearestFilled = 11;  // uncovered pixels become 0
inline constexpr uint8_t kRotateNearest = 12;        // covered pixels only

// The rectangle is not used: the whole picture turns. Into the target when
// intoTarget is not 0 (written in place when the target has a block of its
// own of exactly the source's width and height, else given a new one), else
// into the source. Returns 0, or -1 after a report (the size box and
// 100010, or 104030; fatal).
int32_t RotateCg(ObjectNode* source, ObjectNode* target, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                 int64_t angle, uint8_t intoTarget, uint8_t method);
// The same, bilinear.
int32_t RotateCgSmooth(ObjectNode* source, ObjectNode* target, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                       int64_t angle, uint8_t intoTarget);

// Kernels: w x h into w x h, angle in degrees. Source positions follow
// u = cx + Kc (x - cx) - Ks (y - cy), v = cy + Ks (x - cx) + Kc (y - cy) in
// 16.16, Kc and Ks the rounded cosine and sine, (cx, cy) = (w / 2, h / 2).
// Nearest at (trunc(u), trunc(v)); pixels whose sample lies outside the
// source are left as they are.
void RotateNearest(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle);
// Nearest at (u >> 16, v >> 16); uncovered pixels become 0.
void RotateNearestFilled(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle);
// Bilinear between the samples at the position and one output step right
// and down; a pixel with any of them outside becomes 0.
void RotateBilinear(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle);

// The angle brought into 0..359.
int32_t NormalizeAngle(int64_t angle);
