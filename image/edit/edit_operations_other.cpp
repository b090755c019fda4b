// Entries of the image edit command into routines of other modules. Until
// a routine is built its entry does nothing and succeeds: the layers stay
// as they are.
#include "image/edit/edit_operations_other.h"

// Until the blurs exist the result is the rectangle unblurred, so the block
// installed is never left unwritten.
int32_t RunBlurKernel(int32_t /*code*/, uint8_t* result, const uint8_t* source, const EffectRect& rect,
                      int32_t /*p1*/, uint8_t /*hasAlpha*/) {
    CopyCgRect(result, source, rect);  // WeightedBlur .. SoftShadowBox by code
    return 0;
}

int32_t RunScaleOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t,
                          int32_t) {
    return 0;  // ScaleCg
}

int32_t RunRotateOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t) {
    return 0;  // RotateCg
}

int32_t RunRotateSmoothOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t,
                                 int32_t) {
    return 0;  // RotateCgSmooth
}

int32_t RunPasteAlphaOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;  // PasteCgAlpha
}

int32_t RunPasteBothOpacityOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;  // PasteCgBothOpacity
}

int32_t RunBlendTwoOperation(ObjectNode*, ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t) {
    return 0;  // BlendTwoCgs
}

int32_t RunMaskDifferentOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t) {
    return 0;  // MaskDifferentPixels
}

int32_t RunMaskEqualOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t) {
    return 0;  // MaskEqualPixels
}

int32_t RunTrimOperation(ObjectNode*, ObjectNode*, int32_t, uint8_t, uint8_t) {
    return 0;  // TrimCgToAlpha
}

int32_t RunResizeCanvasOperation(ObjectNode*, ObjectNode*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;  // ResizeCgCanvas
}

int32_t RunPasteSpriteOperation(ObjectNode*, ObjectNode*) {
    return 0;  // PasteSpriteToTexture (the Direct3D texture tiles)
}

int32_t RunCaptureOperation(ObjectNode*, ObjectNode*) {
    return 0;  // CaptureLayerToCg (the Direct3D frame read back)
}
