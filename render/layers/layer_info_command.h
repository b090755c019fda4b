// Script command 4: one question about a layer, answered into a variable
// element; and the pixel of a layer under a window point.
#pragma once

#include <cstdint>

struct ObjectNode;

// 0, or -1 when the arguments or the name are refused, or the image-point
// colour is asked without both coordinates (101295, fatal).
int32_t RunLayerInfoCommand();

// The layer's pixel under (x, y) in window coordinates (the positions of the
// layer and its ancestors below the root added): mode 1 0xRRGGBB, mode 2 the
// alpha, any other 0xAARRGGBB as a signed 32-bit value. -1 for none, a point
// outside the layer, or a layer without pixels.
int32_t ReadLayerPixelAt(const ObjectNode* node, int32_t x, int32_t y, int32_t mode);
