// Entries of the image edit command into routines of other modules.
#include "image/edit/edit_operations_other.h"

#include "image/transform/blurs.h"
#include "image/transform/combine.h"
#include "image/transform/rotate.h"
#include "image/transform/scale.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"

// Picks the kernel by code through BlurForEffect and returns its status unchanged. Both the
// rectangle's corners and its Width and Height are handed on, so the two must agree.
int32_t RunBlurKernel(int32_t code, uint8_t* result, const uint8_t* source, const EffectRect& rect, int32_t p1,
                      uint8_t hasAlpha) {
    const BlurFunction blur = BlurForEffect(code);
    if (blur == nullptr) {
        // Not a blur: the block installed is never left unwritten.
        CopyCgRect(result, source, rect);
        // The copied rectangle counts as success, so the caller goes on to use result as it would
        // after a blur.
        return 0;
    }
    return blur(result, source, rect.X1, rect.Y1, rect.X2, rect.Y2, rect.Width, rect.Height, p1, hasAlpha);
}

// RunScale lets only methods 10, 21, 31, 41 and 51 through, so narrowing to a byte loses nothing.
// Sizes arrive in 1/100 pixel: a width of 200 pixels is 20000.
int32_t RunScaleOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t newWidth, int32_t newHeight, uint8_t intoTarget, int32_t method) {
    return ScaleCg(source, target, x1, y1, x2, y2, newWidth, newHeight, intoTarget, static_cast<uint8_t>(method));
}

// The method is the parameter's value plus 10, and RunRotate filters it before this call.
int32_t RunRotateOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t angle, uint8_t intoTarget, int32_t method) {
    return RotateCg(source, target, x1, y1, x2, y2, angle, intoTarget, static_cast<uint8_t>(method));
}

// RunRotate comes here before it tests the method, so whatever value id 30 has, the rotation runs.
int32_t RunRotateSmoothOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2,
                                 int32_t y2, int32_t angle, uint8_t intoTarget, int32_t) {
    return RotateCgSmooth(source, target, x1, y1, x2, y2, angle, intoTarget);
}

// The place is not clamped: the command keeps given coordinates for ids 34-39, so an x1 of -20
// arrives as -20.
int32_t RunPasteAlphaOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t, int32_t,
                               int32_t) {
    return PasteCgAlpha(source, target, x1, y1);
}

int32_t RunPasteBothOpacityOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t,
                                     int32_t, int32_t) {
    return PasteCgBothOpacity(source, target, x1, y1);
}

// The ratio keeps its 32 bits, where the mask operations get p1 cut to a byte.
int32_t RunBlendTwoOperation(ObjectNode* source, ObjectNode* second, ObjectNode* destination, int32_t x1, int32_t y1,
                             int32_t, int32_t, int32_t ratio, int32_t) {
    return BlendTwoCgs(source, second, destination, x1, y1, ratio);
}

int32_t RunMaskDifferentOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t, int32_t,
                                  uint8_t, int32_t) {
    return MaskDifferentPixels(source, target, x1, y1);
}

int32_t RunMaskEqualOperation(ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t, int32_t,
                              uint8_t, int32_t) {
    return MaskEqualPixels(source, target, x1, y1);
}

// The command has checked p1 against 0..15, but p2 is only narrowed: 300 arrives as threshold 44.
int32_t RunTrimOperation(ObjectNode* source, ObjectNode* target, int32_t count, uint8_t sideMask, uint8_t threshold) {
    return TrimCgToAlpha(source, target, count, sideMask, threshold);
}

// The margins come in pairs, left and right before top and bottom, not in the x1, y1, x2, y2 order
// of the other entries. Given values arrive unclamped, negative ones included.
int32_t RunResizeCanvasOperation(ObjectNode* source, ObjectNode* target, int32_t count, int32_t left, int32_t right,
                                 int32_t top, int32_t bottom) {
    return ResizeCgCanvas(source, target, count, left, right, top, bottom);
}

// No redraw is requested here; RunOperation sets GpuRedrawRequest after the call.
int32_t RunPasteSpriteOperation(ObjectNode* source, ObjectNode* target) {
    return PasteSpriteToTexture(source, target);
}

int32_t RunCaptureOperation(ObjectNode* source, ObjectNode* target) {
    return CaptureLayerToCg(source, target);
}
