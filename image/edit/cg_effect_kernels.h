// The per-pixel kernels of the image effects. Every kernel reads the source
// block (stride Width * 4) over an inclusive rectangle that lies inside the
// image, and writes either a rectangle-sized result (stride RectWidth * 4,
// result pixel (x - X1, y - Y1)) or, for the kernels that can work in place,
// a full-size copy of the source or the source itself. Pixels are BGRA
// bytes; the alpha byte is copied unchanged unless a kernel says otherwise.
#pragma once

#include <cstdint>

struct LayerImage;

struct EffectRect {
    int32_t X1;
    int32_t Y1;
    int32_t X2;
    int32_t Y2;
    int32_t Width;       // W: the source block's width and height
    int32_t Height;
    int32_t RectWidth;   // w' = X2 - X1 + 1
    int32_t RectHeight;  // h' = Y2 - Y1 + 1
};

// The rectangle (x1, y1) .. (x2, y2) on a width x height block.
EffectRect MakeEffectRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height);

// Rectangle-sized results.
// Colours + p1 - 128, limited to 0..255 (128 changes nothing).
void AdjustBrightness(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1);
// Each row of the rectangle copied whole.
void CopyCgRect(uint8_t* result, const uint8_t* source, const EffectRect& r);
// The whole image mirrored left to right, then cut to the rectangle.
void MirrorHorizontal(uint8_t* result, const uint8_t* source, const EffectRect& r);
// Colours become 255 - c.
void NegateColours(uint8_t* result, const uint8_t* source, const EffectRect& r);
// The rectangle's own rows turned upside down (all four bytes).
void FlipVertical(uint8_t* result, const uint8_t* source, const EffectRect& r);
// Brown-toned luminance.
void SepiaTone(uint8_t* result, const uint8_t* source, const EffectRect& r);
// Tiles of p1 (0 or less: 1) pixels on a grid through the image's centre
// take their average colour; alpha stays per pixel.
void MosaicCg(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1);
// p1 / 2 passes of random 2 x 2 colour permutations over a copy of the
// source (the rectangle is the whole image).
void ShufflePixels2x2(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1);
// Rows shifted by sin((y + p2) degrees) * p1 (mode 1), columns by
// cos((x + p2) degrees) * p1 (mode 2), or both (mode 3), inside the rectangle.
void WaveDistort(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1, int32_t p2, int32_t mode);
// The rectangle turned around its centre by p1 / 10 degrees there, less
// toward the outside.
void SwirlCg(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1);

// Full-size results: with a result block the whole source is copied into
// it first and the change made there; without one the source changes.
// B + G + R below 3 * p1 makes the colour black, else white.
void ThresholdCg(uint8_t* result, uint8_t* source, const EffectRect& r, int32_t p1);
// Mode 1 opaque RGB, 2 alpha only, 3 the whole ARGB word. Modes 2 and 3
// set the image's has-alpha byte.
void FillCgRect(uint8_t* result, uint8_t* source, const EffectRect& r, LayerImage* image, uint32_t p1, uint8_t mode);
// Alpha fades between columns p1 and p2 on the rectangle's rows, across
// the whole width; sets the image's has-alpha byte.
void ApplyAlphaRamp(uint8_t* result, uint8_t* source, const EffectRect& r, LayerImage* image, int32_t p1, int32_t p2);

// The swirl's distance map lives between calls; tests and shut-down free it.
void ReleaseSwirlMap();
