// One character at a time into a layer image: the system renders it as a
// one-bit picture (four times larger when smoothed) in the current font
// slot, the ink gives its advance, and the cell is written or blended into
// the image with a two-colour gradient, turned in steps of 90 degrees.
#pragma once

#include <cstdint>

struct ObjectNode;

// The cell sizes the drawing can work with: CharSize at most 256, the last
// entry of the side table (a wider cell would read past the picture's
// rows). Sizes of 0 and 1, which the colour interpolation and the stretch
// would divide by, keep their cells; the divisions count such divisors as 1.
struct GlyphCell {
    uint32_t CharSize;
    uint32_t CharHeight;
};
GlyphCell ClampGlyphCell(uint32_t charSize, uint32_t charHeight);

// 0 when the current slot was already prepared for these values, 1 when it
// was prepared now, -1 after a reported failure (100010 picture or context,
// 102040 font; both fatal).
int32_t PrepareMeasureFont(uint32_t charSize, uint32_t charHeight, uint8_t bold, uint32_t fontHeight, uint32_t side);

// Draws one single- or double-byte Shift-JIS character into the current
// slot's picture and gives its cell width (the advance) and height. 0.
int32_t MeasureGlyphExtent(const char* character, uint32_t charSize, uint32_t charHeight, uint8_t bold,
                           uint8_t smooth, uint32_t* width, uint32_t* height);

// One character with its cell's top-left corner at (x, y) of the layer's
// image: one copy (edge 0), five (edge 1..10, or below 0) or three (edge
// 11 and above, offset by edge - 10). Returns the advance.
int32_t DrawGlyphWithEdge(const char* character, uint32_t colour, uint32_t gradientColour, uint8_t direction,
                          uint8_t orientation, uint32_t charSize, uint32_t charHeight, uint32_t bold, uint8_t smooth,
                          int32_t edge, int32_t x, int32_t y, uint8_t blendOnto, ObjectNode* layer);

// Writes the glyph the last measurement left in the current slot's picture:
// smoothed (4 x 4 bitmap pixels a cell pixel) or plain (one bit a pixel).
// A cell that does not lie wholly inside the image is not drawn. 0.
int32_t BlitGlyphToImage(uint32_t gradientColour, uint32_t colour, uint8_t direction, uint8_t orientation,
                         uint32_t charSize, uint32_t charHeight, uint32_t bold, int32_t x, int32_t y,
                         uint8_t blendOnto, ObjectNode* layer);
int32_t BlitGlyphToImagePlain(uint32_t gradientColour, uint32_t colour, uint8_t direction, uint8_t orientation,
                              uint32_t charSize, uint32_t charHeight, uint32_t bold, int32_t x, int32_t y,
                              uint8_t blendOnto, ObjectNode* layer);

// One cell pixel blended onto the image's pixel with coverage 1..256: the
// alpha accumulates, each colour channel moves toward the text colour by
// coverage / (new alpha + 1), truncated toward zero.
uint32_t BlendGlyphCoverage(uint32_t pixel, uint32_t colour, int32_t coverage);

// Corner colours of the glyph's own (unturned) cell, so that once turned
// each corner of the image area has the colour the direction gives it.
// Channels red, green, blue. A direction above 8 counts as 0.
struct GradientCorners {
    int32_t TopLeft[3];
    int32_t TopRight[3];
    int32_t BottomLeft[3];
    int32_t BottomRight[3];
};
GradientCorners ComputeGradientCorners(uint8_t direction, uint8_t orientation, uint32_t colour,
                                       uint32_t gradientColour);
