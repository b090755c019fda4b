// The rectangle of the image edit command: x1, y1, x2, y2 in pixels of the
// edited image (inclusive), and in 1/100 pixel for scaling.
#pragma once

#include <cstdint>

// What the parameters gave, in the order x1, y1, x2, y2.
struct EditRectangleArgs {
    bool Given[4];
    int64_t Pixels[4];
    bool HundredthsGiven[4];
    int64_t Hundredths[4];
};

struct EditRectangle {
    // As the combining, canvas and scaling routines take them: defaults 0,
    // 0, W - 1, H - 1; a given value used as 32 bits and held inside the
    // image, unless the operation keeps given values as they are.
    int32_t Pixels[4];
    // What the effects and the text work on: always inside the image (an
    // image of no pixels gives an inverted rectangle).
    int32_t Effect[4];
    // In 1/100 pixel: Pixels * 100, or the given value held to 0..W * 100 -
    // 100 (0..H * 100 - 100) under the same rule.
    int32_t Hundredths[4];
};

EditRectangle ComputeEditRectangle(int32_t width, int32_t height, const EditRectangleArgs& args, bool keepGiven);
