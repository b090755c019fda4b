// The operations of the image edit command whose routines live outside the
// effects: blurs and soft shadows, combining, trimming and canvas changes,
// scaling and rotation, and the Direct3D texture paste and capture. The
// command and ApplyCgEffect call these entries with the arguments as the
// routines take them; each entry hands them to its routine.
//
// Every entry returns 0 for success; non-zero makes the command return -1.
// A target is none when the command has no further layer (count 0).
#pragma once

#include <cstdint>

#include "image/edit/cg_effect_kernels.h"

struct ObjectNode;

// Effect codes 2-7 (WeightedBlur, BoxBlurHorizontal, BoxBlurVertical,
// BoxBlur2D, SoftShadowWeighted, SoftShadowBox): the rectangle of source
// into the rectangle-sized result. hasAlpha is the source image's byte.
int32_t RunBlurKernel(int32_t code, uint8_t* result, const uint8_t* source, const EffectRect& rect, int32_t p1,
                      uint8_t hasAlpha);

// Ids 24-28: ScaleCg. The rectangle in 1/100 pixel, the new size in 1/100
// pixel, the count of further layers as the into-target byte, the method
// (10, 21, 31, 41, 51; the command passes no other).
int32_t RunScaleOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t newWidth, int32_t newHeight, uint8_t intoTarget, int32_t method);
// Id 29: RotateCg (method 11 or 12); id 30: RotateCgSmooth (method unused).
// The angle is p1 in degrees.
int32_t RunRotateOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t angle, uint8_t intoTarget, int32_t method);
int32_t RunRotateSmoothOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, int32_t angle, uint8_t intoTarget, int32_t method);

// Id 34: PasteCgAlpha; id 35: PasteCgBothOpacity. (x1, y1) places the source.
int32_t RunPasteAlphaOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t count);
int32_t RunPasteBothOpacityOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2,
                                     int32_t y2, int32_t count);
// Id 36: BlendTwoCgs, the source and second mixed by ratio (p1) into
// destination. The command makes sure both further layers exist.
int32_t RunBlendTwoOperation(ObjectNode* source, ObjectNode* second, ObjectNode* destination, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2, int32_t ratio, int32_t count);
// Id 38: MaskDifferentPixels; id 39: MaskEqualPixels. value is p1's low byte.
int32_t RunMaskDifferentOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2, uint8_t value, int32_t count);
int32_t RunMaskEqualOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              uint8_t value, int32_t count);
// Id 40: TrimCgToAlpha with p1's low byte as side mask, p2's as threshold.
int32_t RunTrimOperation(ObjectNode* source, ObjectNode* target, int32_t count, uint8_t sideMask, uint8_t threshold);
// Id 41: ResizeCgCanvas; the rectangle's x1, x2, y1, y2 as the left, right,
// top and bottom margins.
int32_t RunResizeCanvasOperation(ObjectNode* source, ObjectNode* target, int32_t count, int32_t left, int32_t right,
                                 int32_t top, int32_t bottom);

// Id 69: PasteSpriteToTexture; id 70: CaptureLayerToCg. Their results are
// not looked at. The command makes sure the target exists.
int32_t RunPasteSpriteOperation(ObjectNode* source, ObjectNode* target);
int32_t RunCaptureOperation(ObjectNode* source, ObjectNode* target);
