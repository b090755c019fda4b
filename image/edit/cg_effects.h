// The numbered image effects of the image edit command: one entry that
// makes the result block, runs the effect's kernel and installs the result
// in the edited layer (cropping it to the rectangle, or changing it in
// place) or in a target layer.
#pragma once

#include <cstdint>

struct ObjectNode;
struct LayerImage;

enum EffectCode : int32_t {
    kEffectBrightness = 1,
    kEffectWeightedBlur = 2,
    kEffectBoxBlurHorizontal = 3,
    kEffectBoxBlurVertical = 4,
    kEffectBoxBlur2D = 5,
    kEffectSoftShadowWeighted = 6,
    kEffectSoftShadowBox = 7,
    kEffectCopyWithAttributes = 8,
    kEffectCopy = 9,
    kEffectShuffle = 10,
    kEffectMirror = 11,
    kEffectTone = 12,
    kEffectThreshold = 19,
    kEffectMosaic = 20,
    kEffectWaveRows = 21,
    kEffectWaveColumns = 22,
    kEffectWaveBoth = 23,
    kEffectFill = 24,
    kEffectAlphaRamp = 27,
    kEffectNegative = 28,
    kEffectSaturation = 30,
    kEffectFlipVertical = 38,
    kEffectSepia = 39,
    kEffectSwirl = 40,
};

// Fill modes of kEffectFill.
inline constexpr uint8_t kFillRgb = 1;
inline constexpr uint8_t kFillAlpha = 2;
inline constexpr uint8_t kFillArgb = 3;

// Applies the effect to the rectangle x1, y1, x2, y2 (inclusive, inside the
// source image) of the source layer's image. count 0: the source itself
// changes; otherwise the result becomes target's image and the source stays.
// A source without pixels, an empty or inverted rectangle and a code that
// is no effect change nothing. 0, or -1 when the result block cannot be
// made (reported, fatal).
int32_t ApplyCgEffect(int32_t code, ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, int32_t p1, int32_t p2, int32_t count, uint8_t fillMode);

// The target's record takes the source's display attributes (not tone,
// saturation or texture kind); the target's GIF frames go.
void CopyCgAttributes(ObjectNode* source, ObjectNode* target);
