// The system's fonts for native tests: an enumeration list the test writes,
// and glyph pictures drawn by a function of the test's (by default a solid
// box as high as the font and half or three quarters as wide).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/font_api.h"

struct FakeFontFace {
    std::string face;
    std::string script;
    uint8_t pitchAndFamily = 2;  // variable pitch
};

struct FakeGlyphPicture {
    uint8_t* bits;   // rows of side / 8 bytes, top-down, ink = 0 bits
    int32_t side;
};

struct FakeFontSystem {
    std::vector<FakeFontFace> fonts;
    // Fonts that appear between the counting and the storing pass.
    std::vector<FakeFontFace> installedBetweenPasses;
    int enumerations = 0;

    bool canvasFails = false;
    bool fontFails = false;
    int canvasesMade = 0;
    int fontsMade = 0;
    std::vector<platform::FontDescription> fontsRequested;  // each creation, in order
    std::vector<std::string> drawnTexts;
    int contextsPrepared = 0;

    // Live objects by handle.
    std::map<uintptr_t, std::vector<uint8_t>> bitmaps;
    std::map<uintptr_t, platform::FontDescription> liveFonts;
    std::map<uintptr_t, int32_t> contexts;  // context -> side of the canvas it was made with

    std::function<void(const FakeGlyphPicture&, const platform::FontDescription&, const std::string&)> draw;
};

FakeFontSystem& FakeFonts();
void ResetFakeFonts();
// Clears the bit of pixel (x, y): ink.
void InkPixel(const FakeGlyphPicture& picture, int32_t x, int32_t y);
// Inks the rectangle [x0, x1) x [y0, y1), clipped to the picture.
void InkBox(const FakeGlyphPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
