// Text drawn by the system's own rasteriser: the installed fonts, and real
// Japanese glyphs written into a layer image. Glyph shapes differ between
// rasterisers, so only what must hold for any font is checked: ink inside
// the cell, edges around it, the gradient's direction and the advances.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "image/layer_image.h"
#include "image/text/font_slots.h"
#include "image/text/glyph_drawing.h"
#include "tests/image/text/text_layer.h"

namespace {

// The names and glyphs are spelled as escaped code page 932 bytes, two per Japanese character, so
// the literals do not depend on the encoding the compiler assumes for the source. The 0x20 between
// the halves of the face name is a plain one-byte space.
const char kMsGothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
const char kHiraganaA[] = "\x82\xA0";                                           // あ
const char kKanjiEternal[] = "\x89\x69";                                        // 永

// Colours are 0xRRGGBB with no alpha. The alpha byte of a layer pixel holds the glyph's coverage,
// so colour checks mask it off with 0xFFFFFF.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// One node serves the whole test. Each call of Layer frees the image before it, so pixels of an
// earlier drawing must be gathered with Inked, which returns a copy, before the next layer is
// made.
class SystemGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrorReportState();
        HaltFlag = 0;
        // The font list is global and a test may select another face, so it is dropped and built
        // anew to bring back the initial choice. If building fails, the fatal assertion in SetUp
        // keeps the test body from running.
        ReleaseFontList();
        ASSERT_EQ(InitFontList(), 0);
    }
    void TearDown() override {
        ReleaseFontList();
        FreeLayer();
    }
    void FreeLayer() { FreeTextLayer(&node_); }
    // The default fill of 0 is transparent, which lets Inked take a nonzero alpha as ink. A layer
    // with an opaque fill would count as inked throughout.
    ObjectNode* Layer(int32_t w, int32_t h, uint32_t fill = 0) { return MakeTextLayer(&node_, w, h, fill); }
    uint32_t At(int32_t x, int32_t y) const { return TextLayerPixel(node_, x, y); }
    // Pixels with any coverage, as (x, y).
    std::vector<std::pair<int32_t, int32_t>> Inked(int32_t w, int32_t h) const {
        // Coordinates come out row by row. The pixel read checks no bounds, so w and h must not
        // exceed the size given to Layer.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((At(x, y) >> 24) != 0) out.push_back({x, y});
        return out;
    }
    ObjectNode node_{};
};

TEST_F(SystemGlyphs, TheFontListHoldsAJapaneseFaceAndThePreferredFaceIsChosen) {
    ASSERT_GT(GetFontCount(), 0);
    bool ipa = false;
    for (int32_t i = 0; i < GetFontCount(); ++i) ipa |= std::strncmp(GetFontName(i), "IPA", 3) == 0;
    EXPECT_TRUE(ipa) << "the IPA fonts are installed for the tests";
    // The test prefix aliases the Windows face to the IPA font.
    EXPECT_STREQ(GetSlotFontName(), kMsGothic);
    // After InitFontList all slots share one entry, so checking the name of the current slot above
    // covers the others as well.
    for (const FontSlot& slot : FontSlots) EXPECT_EQ(slot.FontEntry, FontSlots[0].FontEntry);
    // In code page 932 the system names the Japanese script "日本語".
    bool japaneseScript = false;
    // The comparison binds tighter than the assignment, so name and script flag must match on the
    // same entry; a match of each on different entries does not count.
    for (int32_t i = 0; i < GetFontCount(); ++i)
        japaneseScript |= std::strcmp(GetFontName(i), kMsGothic) == 0 && GetFontScriptFlag(i) == 0;
    EXPECT_TRUE(japaneseScript);
}

TEST_F(SystemGlyphs, AFixedPitchFaceAdvancesByHalfOrWholeCells) {
    // Pitch class 0 is fixed and 1 is proportional. The exact widths below follow only from a
    // fixed pitch, so the test stops here for another face.
    ASSERT_EQ(GetSlotFontPitchClass(), 0) << "the Gothic face has fixed pitch";
    uint32_t w = 0, h = 0;
    // The cell is 24 wide and 22 high. The one-byte letter takes half the width, 12, the two-byte
    // kana the whole 24, and the height is the one asked for.
    MeasureGlyphExtent("A", 24, 22, 0, 1, &w, &h);
    EXPECT_EQ(w, 12u);
    EXPECT_EQ(h, 22u);
    MeasureGlyphExtent(kHiraganaA, 24, 22, 0, 1, &w, &h);
    EXPECT_EQ(w, 24u);
}

TEST_F(SystemGlyphs, AJapaneseGlyphInksItsCellAndAdvancesWithinIt) {
    // The cell covers columns 10 to 33 and rows 12 to 35 of a 64 x 64 layer, so there is room on
    // all four sides for misplaced ink to show up. Both glyphs are drawn on the one layer, the
    // second over the first.
    constexpr int32_t kSize = 24, kX = 10, kY = 12, kW = 64, kH = 64;
    ObjectNode* layer = Layer(kW, kH);
    for (const char* text : {kHiraganaA, kKanjiEternal}) {
        SCOPED_TRACE(text);
        const int32_t advance =
            DrawGlyphWithEdge(text, kRed, 0xFFFFFFFF, 0, 0, kSize, kSize, 0, 1, 0, kX, kY, 0, layer);
        EXPECT_EQ(HaltFlag, 0) << ErrorText;
        EXPECT_GT(advance, kSize / 2);
        EXPECT_LE(advance, kSize);
        const auto inked = Inked(kW, kH);
        ASSERT_GT(inked.size(), 40u) << "a Japanese glyph has ink";
        int full = 0;
        for (auto [x, y] : inked) {
            EXPECT_TRUE(x >= kX && x < kX + kSize && y >= kY && y < kY + kSize) << x << "," << y;
            // The comparison yields 0 or 1, so this counts the pixels of full coverage.
            full += (At(x, y) >> 24) == 255;
        }
        EXPECT_GT(full, 10) << "some cell pixels are wholly inked";
        // The corner need not have ink, so its alpha is left out of the comparison. The layer
        // began as 0, hence red here can only come from the drawing writing colour to pixels
        // without coverage too.
        EXPECT_EQ(At(kX, kY) & 0xFFFFFF, kRed) << "the cell is written whole, in the text colour";
    }
}

TEST_F(SystemGlyphs, BoldGlyphsHaveMoreInkAndPlainCellsAreOpaque) {
    constexpr int32_t kSize = 32, kW = 48, kH = 48;
    // Adds up coverage instead of counting pixels, so a stroke that only darkens its soft border
    // also weighs more. A new layer for each call keeps the two drawings from adding up.
    const auto ink = [&](uint32_t bold) {
        ObjectNode* layer = Layer(kW, kH);
        DrawGlyphWithEdge(kKanjiEternal, kRed, 0xFFFFFFFF, 0, 0, kSize, kSize, bold, 1, 0, 8, 8, 0, layer);
        uint32_t total = 0;
        for (auto [x, y] : Inked(kW, kH)) total += At(x, y) >> 24;
        return total;
    };
    const uint32_t regular = ink(0);
    const uint32_t bold = ink(1);
    // Bold must win by more than a tenth: a regular sum of 1000 needs a bold one above 1100.
    // Rasteriser noise alone should not pass.
    EXPECT_GT(bold, regular + regular / 10);

    // Unsmoothed: the whole cell turns opaque, black where there is no ink.
    ObjectNode* layer = Layer(kW, kH);
    DrawGlyphWithEdge(kKanjiEternal, kRed, 0xFFFFFFFF, 0, 0, kSize, kSize, 0, 0, 0, 8, 8, 0, layer);
    int red = 0, black = 0;
    for (int32_t y = 8; y < 8 + kSize; ++y) {
        for (int32_t x = 8; x < 8 + kSize; ++x) {
            ASSERT_EQ(At(x, y) >> 24, 255u) << x << "," << y;
            red += (At(x, y) & 0xFFFFFF) == kRed;
            black += (At(x, y) & 0xFFFFFF) == 0;
        }
    }
    // Each of the 32 * 32 = 1024 pixels must be pure text colour or pure black. One blended pixel
    // would leave the sum short, so this also shows that no smoothing took place.
    EXPECT_EQ(red + black, kSize * kSize);
    EXPECT_GT(red, 30);
    EXPECT_GT(black, red);
    // The cell starts at column 8. Its left neighbour keeps the layer's 0, so the opaque
    // background ends at the cell.
    EXPECT_EQ(At(7, 8), 0u);
}

// Draws the same glyph at the same place without an edge and with one of 2 pixels, then compares
// the two sets of inked pixels. The cell ends at column 43, so the edge still fits well inside the
// 64 columns and is not cut off.
TEST_F(SystemGlyphs, AnEdgeSurroundsTheGlyph) {
    constexpr int32_t kSize = 24, kW = 64, kH = 64;
    ObjectNode* layer = Layer(kW, kH);
    DrawGlyphWithEdge(kKanjiEternal, kRed, 0xFFFFFFFF, 0, 0, kSize, kSize, 0, 1, 0, 20, 20, 1, layer);
    const auto plain = Inked(kW, kH);
    layer = Layer(kW, kH);
    DrawGlyphWithEdge(kKanjiEternal, kRed, 0xFFFFFFFF, 0, 0, kSize, kSize, 0, 1, 2, 20, 20, 1, layer);
    const auto edged = Inked(kW, kH);
    EXPECT_GT(edged.size(), plain.size() + 20);
    // The coordinates come from the first drawing while At reads the second, whose layer has
    // replaced the first.
    for (auto [x, y] : plain) EXPECT_NE(At(x, y) >> 24, 0u) << "the edge covers the glyph's own ink";
    // The extremes start at the opposite ends, so the first pixel sets both.
    int32_t minX = kW, maxX = 0;
    for (auto [x, y] : edged) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    int32_t plainMinX = kW, plainMaxX = 0;
    for (auto [x, y] : plain) {
        plainMinX = std::min(plainMinX, x);
        plainMaxX = std::max(plainMaxX, x);
    }
    // An edge of 2 moves each side out by exactly 2: ink from column 22 to 41 becomes 20 to 43.
    EXPECT_EQ(minX, plainMinX - 2);
    EXPECT_EQ(maxX, plainMaxX + 2);
}

TEST_F(SystemGlyphs, AGradientRunsFromTopToBottomAndTurnsWithTheGlyph) {
    constexpr int32_t kSize = 32, kW = 48, kH = 48;
    // Both orientations are held to the same formula by layer row, so the gradient has to stay
    // upright on the layer even when the glyph is turned.
    for (uint8_t orientation : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(orientation));
        ObjectNode* layer = Layer(kW, kH);
        DrawGlyphWithEdge(kKanjiEternal, kRed, kBlue, 1, orientation, kSize, kSize, 0, 1, 0, 8, 8, 0, layer);
        // Every inked pixel's colour follows its row: red above, blue below.
        for (auto [x, y] : Inked(kW, kH)) {
            const int32_t red = static_cast<int32_t>((At(x, y) >> 16) & 0xFF);
            const int32_t blue = static_cast<int32_t>(At(x, y) & 0xFF);
            // The colour moves over kSize - 1 = 31 steps. Row 8 is 255 red and 0 blue, row 23 has
            // 255 * 15 / 31 = 123 blue and 132 red, and row 39 is all blue. The tolerance of 1
            // absorbs different rounding.
            EXPECT_NEAR(red, 255 - 255 * (y - 8) / (kSize - 1), 1) << x << "," << y;
            EXPECT_NEAR(blue, 255 * (y - 8) / (kSize - 1), 1) << x << "," << y;
        }
    }
}

TEST_F(SystemGlyphs, AdvancesStayWithinTheCellForNarrowAndWideCharacters) {
    constexpr int32_t kSize = 20;
    uint32_t w = 0, h = 0;
    // The space has no ink, yet it must advance by at least 1; otherwise text would not move on
    // past it.
    for (const char* text : {"i", "W", " ", kHiraganaA}) {
        for (uint8_t smooth : {0, 1}) {
            SCOPED_TRACE(std::string(text) + (smooth ? " smoothed" : " plain"));
            MeasureGlyphExtent(text, kSize, kSize, 0, smooth, &w, &h);
            EXPECT_GE(w, 1u);
            EXPECT_LE(w, static_cast<uint32_t>(kSize));
            EXPECT_LE(h, static_cast<uint32_t>(kSize));
        }
    }
    // A proportional face (IPA P Gothic or Mincho, under whichever name the
    // system gives it): a narrow letter advances less than a wide one.
    int32_t proportional = -1;
    // Stops at the first match and leaves -1 when there is none. The pitch classes share their
    // index with the font names.
    for (int32_t i = 0; i < GetFontCount() && proportional < 0; ++i)
        if (std::strncmp(GetFontName(i), "IPA", 3) == 0 && FontList.PitchClasses[i] == 1) proportional = i;
    ASSERT_GE(proportional, 0);
    // The measurements below use the selected face, so a failed selection would silently measure
    // the fixed-pitch one, where both letters are equally wide.
    ASSERT_EQ(SelectFontByIndex(proportional), 1);
    uint32_t narrow = 0, wide = 0;
    MeasureGlyphExtent("i", kSize, kSize, 0, 1, &narrow, &h);
    MeasureGlyphExtent("W", kSize, kSize, 0, 1, &wide, &h);
    EXPECT_LT(narrow, wide);
    MeasureGlyphExtent("i", kSize, kSize, 0, 0, &narrow, &h);
    MeasureGlyphExtent("W", kSize, kSize, 0, 0, &wide, &h);
    EXPECT_LT(narrow, wide) << "plain glyphs advance by their own ink too";
    EXPECT_GE(wide, static_cast<uint32_t>(kSize) / 2);
}

}  // namespace
