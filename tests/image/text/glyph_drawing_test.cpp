// Glyph measurement and drawing over synthetic glyph pictures: the advance
// by pitch class, the preparation key, the coverage and blend arithmetic,
// the edge copies, the gradient, the turned cells and the clamped sizes.
#include "image/text/glyph_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/object_tree.h"
#include "image/layer_image.h"
#include "image/text/font_slots.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_fonts.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/text/text_layer.h"

namespace {

// The tests let a fake font ink chosen pixels of a one-bit glyph picture, then measure that glyph
// or draw it onto a small layer and compare single pixels. With smoothing the font is made four
// times as large, so a 4 x 4 block of the picture becomes one cell pixel; without it one picture
// pixel does. Draw sets the ink, Layer makes the target, DrawA draws, and At reads the result from
// the same node. Prepared fonts and pictures stay in the slots between calls, so the fixture
// rebuilds the font list for each test.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

class GlyphDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineState();
        ResetErrorReportState();
        ResetErrorFake();
        ResetRecordedBoxes();
        ResetFakeFonts();
        // The pitches 2, 1 and 3 give the classes 1, 0 and 255, one font for each way of
        // advancing. Entry 0, the proportional one, is in use unless a test changes the slot.
        FakeFonts().fonts = {{"Gothic", "Japanese", 2}, {"Fixed", "Western", 1}, {"Odd", "Western", 3}};
        ReleaseFontList();
        InitFontList();
    }
    void TearDown() override {
        ReleaseFontList();
        FreeLayer();
    }
    void FreeLayer() { FreeTextLayer(&node_); }
    // A test may call this repeatedly; At then reads the newest layer, since both go through
    // node_.
    ObjectNode* Layer(int32_t w, int32_t h, uint32_t fill = 0) { return MakeTextLayer(&node_, w, h, fill); }
    uint32_t At(int32_t x, int32_t y) const { return TextLayerPixel(node_, x, y); }
    // The glyph every character draws, in picture pixels.
    static void Draw(std::function<void(const FakeGlyphPicture&)> ink) {
        // The ink function is captured by copy because the fake calls it long after Draw has
        // returned. The font description and the text are ignored, so every character gets the
        // same picture.
        FakeFonts().draw = [ink](const FakeGlyphPicture& p, const platform::FontDescription&, const std::string&) {
            ink(p);
        };
    }
    // Draws "A" with the slot's defaults but for the given settings.
    int32_t DrawA(ObjectNode* layer, int32_t x, int32_t y, uint8_t blend, int32_t edge = 0, uint32_t size = 20,
                  uint32_t height = 20, uint8_t smooth = 1, uint8_t orientation = 0, uint8_t direction = 0,
                  uint32_t colour = kRed, uint32_t gradient = 0xFFFFFFFF) {
        // The order differs from DrawA's own: colours and direction come first, then orientation
        // and sizes. The constant 0 before smooth is the bold setting.
        return DrawGlyphWithEdge("A", colour, gradient, direction, orientation, size, height, 0, smooth, edge, x, y,
                                 blend, layer);
    }
    // Zeroed because TearDown hands it to FreeTextLayer even after tests that made no layer.
    ObjectNode node_{};
};

// A proportional glyph advances by its last inked column plus 4. Smoothed at size 20 the font is
// 80 high and the box 40 wide, so column 39 gives 39 / 4 + 4 = 13; plain, the box is 10 wide and 9
// + 4 gives 13 as well. A fixed pitch ignores the ink and uses half the size or, for two bytes,
// all of it.
TEST_F(GlyphDrawing, AdvanceByPitchClass) {
    struct Case {
        const char* name;
        uint32_t entry;
        const char* text;
        uint8_t smooth;
        uint32_t width;
        uint32_t height;
    };
    // The default glyph is a box as high as the font and half as wide (a
    // two-byte character: three quarters), drawn from the top-left corner.
    const Case cases[] = {
        {"proportional, smoothed: ink / 4 + 4", 0, "A", 1, (40 - 1) / 4 + 4, 20},
        {"proportional space: no ink", 0, " ", 1, 4, 4},
        {"proportional, plain: ink + 4", 0, "A", 0, 9 + 4, 20},
        {"proportional, double byte", 0, "\x82\xA0", 1, (60 - 1) / 4 + 4, 20},
        {"fixed pitch, single byte: half", 1, "A", 1, 10, 20},
        {"fixed pitch, double byte: whole", 1, "\x82\xA0", 1, 20, 20},
        {"pitch class 255", 2, "A", 1, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontSlots[0].FontEntry = c.entry;
        // Starting at 99, which no case expects, shows up a call that leaves either value
        // unwritten.
        uint32_t w = 99, h = 99;
        EXPECT_EQ(MeasureGlyphExtent(c.text, 20, 20, 0, c.smooth, &w, &h), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    // A glyph wider than its cell advances by the cell.
    FontSlots[0].FontEntry = 0;
    // The ink spans the whole 128-pixel picture, which would give 127 / 4 + 4 = 35; the cell's 20
    // is the limit.
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 0, 0, p.side, 8); });
    uint32_t w = 0, h = 0;
    MeasureGlyphExtent("W", 20, 20, 0, 1, &w, &h);
    EXPECT_EQ(w, 20u);
}

// A slot keeps its font, picture and context while the request stays the same. Changing bold or
// smoothing makes a new font and releases the old one, so the count of fonts made rises while the
// count of live ones stays at one per slot.
TEST_F(GlyphDrawing, ThePreparedObjectsAreKeptUntilTheirKeyChanges) {
    uint32_t w, h;
    // Five equal requests must make one font and one canvas between them.
    for (int i = 0; i < 5; ++i) MeasureGlyphExtent("A", 24, 24, 0, 1, &w, &h);
    EXPECT_EQ(FakeFonts().fontsMade, 1);
    EXPECT_EQ(FakeFonts().canvasesMade, 1);
    ASSERT_EQ(FakeFonts().fontsRequested.size(), 1u);
    const platform::FontDescription& made = FakeFonts().fontsRequested[0];
    EXPECT_EQ(made.Height, 96) << "four times the size when smoothed";
    EXPECT_EQ(made.Weight, 400);
    EXPECT_EQ(made.Width, 0);
    EXPECT_EQ(made.CharSet, 1);
    EXPECT_STREQ(made.FaceName, "Gothic");

    MeasureGlyphExtent("A", 24, 24, 1, 1, &w, &h);  // bold
    EXPECT_EQ(FakeFonts().fontsRequested.back().Weight, 700);
    MeasureGlyphExtent("A", 24, 24, 1, 0, &w, &h);  // plain: the font height is the size
    EXPECT_EQ(FakeFonts().fontsRequested.back().Height, 24);
    EXPECT_EQ(FakeFonts().fontsMade, 3);
    // Only the latest objects live.
    EXPECT_EQ(FakeFonts().liveFonts.size(), 1u);
    EXPECT_EQ(FakeFonts().bitmaps.size(), 1u);
    EXPECT_EQ(FakeFonts().contexts.size(), 1u);
    // One bit per pixel gives 160 * 160 / 8 = 3200 bytes. The side follows the character size, so
    // it is the same although the last request was not smoothed.
    EXPECT_EQ(FontSlots[0].BitmapSize, 160u * 160 / 8) << "side 64 + 32 * 3 for size 24";

    // Each slot keeps its own.
    SetFontSlot(5);
    // The settings are those slot 0 has just used, yet slot 5 has nothing prepared and makes the
    // fourth font.
    MeasureGlyphExtent("A", 24, 24, 1, 0, &w, &h);
    EXPECT_EQ(FakeFonts().fontsMade, 4);
    SetFontSlot(0);
    // Slot 0's objects outlived the switch to slot 5, so nothing is made.
    MeasureGlyphExtent("A", 24, 24, 1, 0, &w, &h);
    EXPECT_EQ(FakeFonts().fontsMade, 4);

    // One call frees the objects of both used slots, whichever is current.
    ReleaseFontSlots();
    EXPECT_TRUE(FakeFonts().liveFonts.empty());
    EXPECT_TRUE(FakeFonts().bitmaps.empty());
    EXPECT_TRUE(FakeFonts().contexts.empty());
}

// A failed picture or font raises a fatal report, and the measurement returns 0 with both extents
// 0, so a caller never advances by stale values.
TEST_F(GlyphDrawing, FailedPreparationsReportAndMeasureNothing) {
    struct Case {
        const char* name;
        bool canvasFails;
        bool fontFails;
        ErrorCode code;
    };
    // The text is registered so that the report for 102040 has a known wording to compare with.
    const ErrorTextEntry texts[] = {{102040, "font #102040"}};
    SetProjectErrorTexts(texts, 1);
    for (const Case& c : {Case{"picture", true, false, 100010}, Case{"font", false, true, 102040}}) {
        SCOPED_TRACE(c.name);
        ResetErrorReportState();
        // Without this the first case's halt would satisfy the second case's check.
        HaltFlag = 0;
        FakeFonts().canvasFails = c.canvasFails;
        FakeFonts().fontFails = c.fontFails;
        uint32_t w = 9, h = 9;
        EXPECT_EQ(MeasureGlyphExtent("A", 20, 20, 0, 1, &w, &h), 0);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(HaltFlag, 1) << "fatal";
        EXPECT_EQ(std::string(ErrorText), GetErrorText(c.code));
        // Nothing half-made is taken for prepared: the next call tries again.
        FakeFonts().canvasFails = false;
        FakeFonts().fontFails = false;
        // The arguments ask for what the failed measurement needed: font height 4 * 20 = 80 and
        // the picture side 128 for size 20. The answer 1 shows that the retry was prepared.
        EXPECT_EQ(PrepareMeasureFont(20, 20, 0, 80, 128), 1);
        // The retry left a finished font and picture in the slot. They have to go, or the next
        // case would find its request already prepared and never reach the failure it sets.
        ReleaseFontSlots();
        InitFontSlots();
    }
    // The registration ends before the local array it was given goes out of scope.
    ClearProjectErrorTexts();
}

// The inked pixels of each block, 0 to 16, select the alpha in CoverageAlphaTable: 16 gives 255, 8
// gives 144 and 1 gives 18. The colour stays pure red throughout, since with blend 0 the coverage
// goes into alpha alone.
TEST_F(GlyphDrawing, SmoothedCoverageBecomesAlpha) {
    // Cell pixel (0, 0): its 4 x 4 block fully inked; (1, 0): 8 of 16;
    // (2, 0): 15 of 16; (0, 1): one pixel.
    Draw([](const FakeGlyphPicture& p) {
        InkBox(p, 0, 0, 4, 4);
        InkBox(p, 4, 0, 8, 2);
        // 4 * 3 pixels here and 3 in the row below make 15, which the table already rounds to full
        // alpha.
        InkBox(p, 8, 0, 12, 3);
        InkBox(p, 8, 3, 11, 4);
        InkPixel(p, 0, 4);
    });
    ObjectNode* layer = Layer(40, 40, 0x11223344);
    DrawA(layer, 5, 6, 0);
    EXPECT_EQ(At(5, 6), 0xFF000000u | kRed);
    EXPECT_EQ(At(6, 6), (144u << 24) | kRed);
    EXPECT_EQ(At(7, 6), (255u << 24) | kRed) << "15 of 16";
    EXPECT_EQ(At(5, 7), (18u << 24) | kRed);
    EXPECT_EQ(At(8, 6), kRed) << "no ink: transparent, the cell is written whole";
    EXPECT_EQ(At(24, 25), kRed) << "the cell's last pixel";
    EXPECT_EQ(At(25, 25), 0x11223344u) << "outside the cell";
    EXPECT_EQ(At(4, 6), 0x11223344u);
    EXPECT_EQ(static_cast<LayerImage*>(layer->Payload)->HasAlpha, 1);

    // An odd cell width: its last column is the low half of a sum.
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 80, 0, 84, 4); });
    // Picture column 80 is 4 * 20, the start of the last column in a cell 21 wide.
    layer = Layer(40, 40, 0x11223344);
    DrawA(layer, 0, 0, 0, 0, 21, 20);
    EXPECT_EQ(At(20, 0), 0xFF000000u | kRed);
    EXPECT_EQ(At(19, 0), kRed);
    EXPECT_EQ(At(21, 0), 0x11223344u);
}

// Without smoothing a pixel is either ink or not. With blend 0 the rest of the cell turns opaque
// black, unlike the smoothed cell's transparent text colour; with blend 1 the rest keeps what was
// there.
TEST_F(GlyphDrawing, PlainGlyphsLeaveAnOpaqueBlackCellOrOnlyTheirInk) {
    Draw([](const FakeGlyphPicture& p) { InkPixel(p, 2, 1); });
    // The fill's alpha 0x40 is neither empty nor full, so an untouched pixel cannot be mistaken
    // for a written one.
    ObjectNode* layer = Layer(30, 30, 0x40123456);
    DrawA(layer, 0, 0, 0, 0, 20, 20, 0);
    EXPECT_EQ(At(2, 1), 0xFF000000u | kRed);
    EXPECT_EQ(At(3, 1), 0xFF000000u);
    EXPECT_EQ(At(19, 19), 0xFF000000u);
    EXPECT_EQ(At(20, 19), 0x40123456u);

    layer = Layer(30, 30, 0x40123456);
    DrawA(layer, 0, 0, 1, 0, 20, 20, 0);
    EXPECT_EQ(At(2, 1), 0xFF000000u | kRed);
    EXPECT_EQ(At(3, 1), 0x40123456u);
}

// The weight a runs from 1 for no ink to 256 for full ink, so even a pixel without ink goes
// through the blend. Over opaque green the step is 1/256 and truncates to nothing; over alpha 0
// the divisor is 1, and the pixel takes the whole colour while staying transparent.
TEST_F(GlyphDrawing, BlendingAccumulatesAlphaAndColour) {
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 0, 0, 4, 4); });
    struct Case {
        const char* name;
        int32_t x;  // 0: over the ink, 1: beside it
        uint32_t under;
        uint32_t expected;
    };
    const Case cases[] = {
        {"full ink over opaque", 0, 0xFF00FF00, 0xFF000000u | kRed},
        {"full ink over transparent", 0, 0x0000FF00, 0xFF000000u | kRed},
        {"no ink keeps an opaque pixel", 1, 0xFF00FF00, 0xFF00FF00},
        {"no ink gives a transparent pixel the colour", 1, 0x0000FF00, kRed},
        // a = 1 over alpha 128: alpha stays, colour moves by 1/129.
        {"no ink over half alpha", 1, 0x80008000, 0x80000000u | (0 + (255 - 0) * 1 / 129) << 16 | (128 - 128 / 129) << 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectNode* layer = Layer(30, 30, c.under);
        DrawA(layer, 0, 0, 1);
        EXPECT_EQ(At(c.x, 0), c.expected);
    }
}

// The weight a never exceeds newAlpha + 1, because the difference is alpha - ((a * alpha) >> 8),
// which is not negative. So the divisor is at least 1 and a mixed channel stays between its two
// inputs. For example, alpha 128 with a = 1 stays 128, and a channel moves by 1/129 of its
// distance.
TEST_F(GlyphDrawing, TheBlendMatchesItsFormulaForEveryAlphaAndCoverage) {
    const int32_t channels[] = {0, 1, 2, 100, 127, 128, 129, 200, 254, 255};
    for (int32_t alpha = 0; alpha < 256; ++alpha) {
        for (int32_t a = 1; a <= 256; ++a) {
            const int32_t newAlpha = (alpha + a - ((a * alpha) >> 8) - 1) % 256;
            for (int32_t v : channels) {
                for (int32_t t : channels) {
                    // Red and blue go from v to t while green goes from t to v, so one call checks
                    // a rising and a falling channel. Falling differences are negative, and their
                    // division truncates towards zero.
                    const uint32_t pixel = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(v) << 16 |
                                           static_cast<uint32_t>(t) << 8 | static_cast<uint32_t>(v);
                    const uint32_t colour = static_cast<uint32_t>(t) << 16 | static_cast<uint32_t>(v) << 8 |
                                            static_cast<uint32_t>(t);
                    const auto mix = [&](int32_t under, int32_t over) {
                        return static_cast<uint32_t>(under + (over - under) * a / (newAlpha + 1));
                    };
                    const uint32_t expected = static_cast<uint32_t>(newAlpha) << 24 | mix(v, t) << 16 |
                                              mix(t, v) << 8 | mix(v, t);
                    // An assertion, not an expectation, so that a broken formula stops at its
                    // first mismatch instead of printing up to 6,553,600 of them.
                    ASSERT_EQ(BlendGlyphCoverage(pixel, colour, a), expected) << alpha << " " << a << " " << v << " " << t;
                }
            }
        }
    }
}

// An edge of 3 or -2 draws five copies, four shifted by that amount along the axes and one in
// place. An edge of 12 draws three, shifted by 2 to the right, down and both, with none in place.
TEST_F(GlyphDrawing, EdgeCopiesAndTheirOrigins) {
    // One inked cell pixel at the cell's corner shows where each copy went.
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 0, 0, 4, 4); });
    struct Case {
        int32_t edge;
        std::vector<std::pair<int32_t, int32_t>> inked;  // offsets from (X, Y)
    };
    const Case cases[] = {
        {0, {{0, 0}}},
        {3, {{3, 0}, {0, -3}, {0, 0}, {0, 3}, {-3, 0}}},
        {-2, {{-2, 0}, {0, 2}, {0, 0}, {0, -2}, {2, 0}}},
        {12, {{2, 0}, {0, 2}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        // The copies are blended: their cells overlap, and with blend 0 each cell would be written
        // whole and wipe out the ink of the copies before it.
        ObjectNode* layer = Layer(60, 60, 0);
        EXPECT_EQ(DrawA(layer, 20, 20, 1, c.edge), 3 / 4 + 4) << "the advance of the one block";
        int inkedCount = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 60; ++x)
                if ((At(x, y) >> 24) == 255) {
                    ++inkedCount;
                    bool expected = false;
                    for (auto [dx, dy] : c.inked) expected |= (x == 20 + dx && y == 20 + dy);
                    EXPECT_TRUE(expected) << x << "," << y;
                }
        // The loop proves that no ink lies in a wrong place; the count proves that no copy is
        // missing.
        EXPECT_EQ(inkedCount, static_cast<int>(c.inked.size()));
    }
}

// A cell is drawn whole or not at all, never clipped. The advance is still returned, so the
// position of the following text does not depend on what fitted.
TEST_F(GlyphDrawing, ACellThatDoesNotFitIsNotDrawnButAdvances) {
    ObjectNode* layer = Layer(40, 40, 0x12345678);
    // 20 wide at x = 21 reaches x = 40, one past the edge.
    EXPECT_EQ(DrawA(layer, 21, 0, 0), (40 - 1) / 4 + 4);
    EXPECT_EQ(DrawA(layer, 0, -1, 0), (40 - 1) / 4 + 4);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(At(x, y), 0x12345678u) << x << "," << y;
    // The cell covers 20 to 39 both ways and ends exactly at the edge. The box inks only its left
    // half, so the last pixel is written with alpha 0 and reads as the bare colour.
    DrawA(layer, 20, 20, 0);
    EXPECT_EQ(At(39, 39), kRed) << "a cell touching the edges is drawn";
}

// Orientations 1 and 3 swap the width and height that have to fit. Testing the upright size
// instead would let a cell 30 wide write beyond a row of 12 pixels.
TEST_F(GlyphDrawing, TurnedCellsAreTestedAsTurned) {
    // A cell 8 wide and 30 high: turned on its side it covers 30 x 8.
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 0, 0, p.side, p.side); });
    for (uint8_t orientation : {1, 3}) {
        SCOPED_TRACE(static_cast<int>(orientation));
        // Upright the cell would fit this 12 x 32 image; turned it does not.
        ObjectNode* layer = Layer(12, 32, 0);
        DrawA(layer, 0, 0, 0, 0, 8, 30, 1, orientation);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 12; ++x) ASSERT_EQ(At(x, y), 0u) << x << "," << y;
        // Turned, 30 x 8 at (2, 4) fits 32 x 12.
        layer = Layer(32, 12, 0);
        // 2 + 30 and 4 + 8 meet the 32 x 12 edges exactly, so the last pixel is (31, 11); the
        // checks at (1, 4) and (2, 3) look just outside the near edges.
        DrawA(layer, 2, 4, 0, 0, 8, 30, 1, orientation);
        EXPECT_EQ(At(2, 4) >> 24, 255u);
        EXPECT_EQ(At(31, 11) >> 24, 255u);
        EXPECT_EQ(At(1, 4), 0u);
        EXPECT_EQ(At(2, 3), 0u);
    }
    // Upright, the same cell is 8 x 30 and does not fit 32 x 12.
    ObjectNode* layer = Layer(32, 12, 0);
    DrawA(layer, 0, 0, 0, 0, 8, 30, 1, 0);
    EXPECT_EQ(At(0, 0), 0u);
}

// Directions 1 to 4 run straight between opposite sides; 5 to 8 run from corner to corner and put
// the mean colour in the other two.
TEST_F(GlyphDrawing, GradientCornersByDirection) {
    const GradientCorners plain = ComputeGradientCorners(0, 0, kRed, kBlue);
    // Half of 255 is 127 without its fraction: the blue rises by it from 0 to 127, and the red
    // falls by it from 255 to 128.
    const int32_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255}, mid[3] = {128, 0, 127};
    using Corner = const int32_t*;
    struct Case {
        uint8_t direction;
        Corner tl, tr, bl, br;
    };
    const Case cases[] = {
        {0, red, red, red, red},    {1, red, red, blue, blue},  {2, blue, blue, red, red},
        {3, red, blue, red, blue},  {4, blue, red, blue, red},  {5, red, mid, mid, blue},
        {6, mid, red, blue, mid},   {7, blue, mid, mid, red},   {8, mid, blue, red, mid},
        {9, red, red, red, red},  // above 8 counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        const GradientCorners g = ComputeGradientCorners(c.direction, 0, kRed, kBlue);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(g.TopLeft[k], c.tl[k]);
            EXPECT_EQ(g.TopRight[k], c.tr[k]);
            EXPECT_EQ(g.BottomLeft[k], c.bl[k]);
            EXPECT_EQ(g.BottomRight[k], c.br[k]);
        }
    }
    // Without a second colour the text colour is used throughout.
    const GradientCorners none = ComputeGradientCorners(1, 0, kRed, 0xFFFFFFFF);
    EXPECT_EQ(none.BottomRight[0], 255);
    EXPECT_EQ(plain.BottomRight[2], 0);
}

// The direction is meant in the layer, not in the glyph, so turning the glyph must not turn its
// colours. The cell is square and fully inked, so it covers the 20 x 20 layer in all four
// orientations and only the colour can vary.
TEST_F(GlyphDrawing, GradientsRunTheSameWayInTheImageWhateverTheOrientation) {
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 0, 0, p.side, p.side); });
    struct Case {
        uint8_t direction;
        bool topToBottom;  // else left to right
    };
    for (const Case& c : {Case{1, true}, Case{3, false}}) {
        for (uint8_t orientation = 0; orientation <= 3; ++orientation) {
            SCOPED_TRACE(std::to_string(c.direction) + "/" + std::to_string(orientation));
            ObjectNode* layer = Layer(20, 20, 0);
            DrawA(layer, 0, 0, 0, 0, 20, 20, 1, orientation, c.direction, kRed, kBlue);
            const uint32_t first = At(0, 0) & 0xFFFFFF;
            const uint32_t last = c.topToBottom ? At(0, 19) & 0xFFFFFF : At(19, 0) & 0xFFFFFF;
            const uint32_t across = c.topToBottom ? At(19, 0) & 0xFFFFFF : At(0, 19) & 0xFFFFFF;
            EXPECT_EQ(first, kRed);
            EXPECT_EQ(last, kBlue);
            EXPECT_EQ(across, kRed) << "no change across the gradient";
            // Halfway the red has fallen by about half (the turned cells
            // round from the other end).
            const uint32_t middle = c.topToBottom ? At(7, 10) : At(10, 7);
            // Ten of nineteen steps take 255 * 10 / 19 = 134 off the red and leave 121, give or
            // take the rounding.
            EXPECT_NEAR(static_cast<int>((middle >> 16) & 0xFF), 255 - 255 * 10 / 19, 1);
        }
    }
}

// Sizes above 256 come down to 256, and nothing is raised, so 0 stays 0 and the drawing has to
// cope with it. 0xFFFFFFFF, which is -1 read as unsigned, also becomes 256.
TEST_F(GlyphDrawing, OutOfRangeSizesAreClampedAndValidOnesKept) {
    struct Case {
        uint32_t size, height;
        uint32_t clampedSize, clampedHeight;
    };
    const Case cases[] = {
        {20, 20, 20, 20}, {2, 2, 2, 2},     {256, 256, 256, 256}, {256, 3, 256, 3},
        {0, 0, 0, 0},     {1, 1, 1, 1},     {300, 20, 256, 20},   {256, 1, 256, 1},
        {0xFFFFFFFF, 5, 256, 5},
    };
    for (const Case& c : cases) {
        const GlyphCell cell = ClampGlyphCell(c.size, c.height);
        EXPECT_EQ(cell.CharSize, c.clampedSize) << c.size << "x" << c.height;
        EXPECT_EQ(cell.CharHeight, c.clampedHeight) << c.size << "x" << c.height;
    }
    // Drawing with them divides by nothing and reads nothing out of bounds.
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 0, 0, p.side, p.side); });
    // At 300 x 300 even the largest cell fits; on a smaller layer it would be skipped and its
    // drawing never tried.
    ObjectNode* layer = Layer(300, 300, 0);
    for (const Case& c : cases)
        for (uint8_t smooth : {0, 1}) DrawA(layer, 0, 0, 1, 0, c.size, c.height, smooth, 0, 9, kRed, kBlue);
    // Direction 9 counts as 0, so the second colour is not used and the corner is plain red.
    EXPECT_EQ(At(0, 0), 0xFF000000u | kRed);
}

// Picture rows run from 0 to 1087. Of the four rows read for cell row 19, 1085 and 1086 are blank,
// 1087 is inked and 1088 does not exist. Such a row has to count as empty, since reading it would
// go beyond the bitmap's memory.
TEST_F(GlyphDrawing, RowsPastThePictureHaveNoInk) {
    // Size 256, height 20: ratio 7, and cell row 19 reads picture rows
    // 400 * 19 / 7 = 1085 to 1088, the last of them past the 1088-row
    // picture. Ink on the picture's last row: four pixels of coverage.
    Draw([](const FakeGlyphPicture& p) { InkBox(p, 0, p.side - 1, p.side, p.side); });
    ObjectNode* layer = Layer(300, 300, 0);
    DrawA(layer, 0, 0, 0, 0, 256, 20, 1);
    // Four inked pixels of sixteen give 4 * 18 = 72.
    EXPECT_EQ(At(0, 19) >> 24, 72u);
    // Cell row 18 starts at picture row 400 * 18 / 7 = 1028, well above the inked row.
    EXPECT_EQ(At(0, 18) >> 24, 0u);
}

}  // namespace
