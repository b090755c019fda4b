// The image effects on small pictures with pixels worked out by hand: the
// colour kernels, the fills and the ramp with their has-alpha rules, the
// grid of the mosaic, the shuffle, waves, swirl and flips, and where the
// result goes (cropped source, changed in place, or a target).
#include "image/edit/cg_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "image/edit/cg_effect_kernels.h"
#include "image/layer_image.h"
#include "image/transform/transform_blocks.h"
#include "render/direct3d/emote_players.h"
#include "tests/render/layer_scene.h"

namespace {

// Drives ApplyCgEffect on layers whose pixels encode their own position or hold one value, then
// reads the layer image back and compares exact numbers. The fixture owns one LayerScene; Picture
// writes pixels straight into a layer's OwnPixels, Uniform builds on it, and Whole passes the full
// inclusive rectangle with no target. Tests that loop over cases call Fresh so that a path such as
// W0/a can be added again. Node and image pointers taken before Fresh must not be used after it.
// The kernel test needs no scene and calls the kernels directly on plain vectors.
class CgEffects : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A new layer set (the old trees go first).
    void Fresh() {
        // Assigning the new scene alone would construct it while the old one was still alive, so
        // the old one is destroyed explicitly first.
        scene_.reset();
        scene_ = std::make_unique<LayerScene>(64, 64);
    }
    // The swirl's distance map outlives a single effect call and is not part of the scene, so it
    // is released separately. Fresh leaves it alone, which lets one test run swirls of different
    // sizes against the same kept map.
    void TearDown() override {
        scene_.reset();
        ReleaseSwirlMap();
    }

    // A layer of width x height whose pixel (x, y) is pixel(x, y).
    ObjectNode* Picture(const char* path, int32_t width, int32_t height,
                        const std::function<uint32_t(int, int)>& pixel) {
        ObjectNode* node = scene_->AddLayer(path, 0, 1, width, height, 0, 0, 0, 1);
        LayerImage* image = ImageOf(node);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t v = pixel(x, y);
                // Rows are packed without padding at 4 bytes a pixel, so pixel (x, y) starts at
                // byte (y * width + x) * 4. For width 5, pixel (1, 2) starts at byte 44. On a
                // little-endian machine the bytes lie in the order blue, green, red, alpha.
                std::memcpy(image->OwnPixels + (static_cast<size_t>(y) * width + x) * 4, &v, 4);
            }
        return node;
    }
    ObjectNode* Uniform(const char* path, int32_t width, int32_t height, uint32_t value) {
        return Picture(path, width, height, [value](int, int) { return value; });
    }
    // The effect on the whole picture of node, in place or cropped.
    static int32_t Whole(int32_t code, ObjectNode* node, int32_t p1, int32_t p2 = 0, uint8_t fill = 0) {
        const LayerImage* image = ImageOf(node);
        // The rectangle's right and bottom edges are inclusive, hence the - 1. The null target
        // goes with the count of 0 passed after p2. Mosaic, shuffle and swirl then replace the
        // node's own picture.
        return ApplyCgEffect(code, node, nullptr, 0, 0, image->Width - 1, image->Height - 1, p1, p2, 0, fill);
    }

    std::unique_ptr<LayerScene> scene_;
};

TEST_F(CgEffects, ColourKernelsOnOnePixel) {
    struct Case {
        int32_t code;
        int32_t p1;
        uint32_t before;
        uint32_t after;
    };
    // Brightness adds p1 - 128 to a colour channel and limits it to 0..255: with p1 0, 0x10 and
    // 0x7F fall to 0 and 0xF0 becomes 240 - 128 = 0x70. Threshold 256 blackens even white, since 3
    // * 256 = 768 exceeds the largest sum of 765, while threshold 0 whitens even black. Sepia
    // lifts black to red 17 (0x11). Alpha comes through unchanged in all of them.
    const Case cases[] = {
        {kEffectBrightness, 128, 0x80107FF0u, 0x80107FF0u},
        {kEffectBrightness, 0, 0x80107FF0u, 0x80000070u},
        {kEffectBrightness, 256, 0x80107FF0u, 0x8090FFFFu},
        {kEffectBrightness, 100, 0x01020304u, 0x01000000u},
        {kEffectThreshold, 0, 0x00000000u, 0x00FFFFFFu},
        {kEffectThreshold, 256, 0x7FFFFFFFu, 0x7F000000u},
        // B + G + R = 300 against 3 * 100 and 3 * 101.
        {kEffectThreshold, 100, 0xFF646464u, 0xFFFFFFFFu},
        {kEffectThreshold, 101, 0xFF646464u, 0xFF000000u},
        {kEffectNegative, 0, 0x40102030u, 0x40EFDFCFu},
        {kEffectSepia, 0, 0xFFFFFFFFu, 0xFFFFFED2u},
        {kEffectSepia, 0, 0x20000000u, 0x20110000u},
        {kEffectTone, 0x808080, 0xFF123456u, 0xFF123456u},
        {kEffectSaturation, 128, 0xFF123456u, 0xFF123456u},
        {kEffectSaturation, 0, 0xFF000000u | 30u << 16 | 60u << 8 | 90u, 0xFF3C3C3Cu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " p1 " << c.p1 << " on " << std::hex << c.before);
        ObjectNode* node = Uniform("W0/a", 3, 2, c.before);
        ASSERT_EQ(Whole(c.code, node, c.p1), 0);
        // A failed ASSERT leaves the whole test, so the trace set above is what names the table
        // row that broke.
        for (uint32_t p : PictureOf(ImageOf(node))) ASSERT_EQ(p, c.after) << std::hex << p;
        Fresh();
    }
}

// The kernels run four pixels at a time where they can and finish one by
// one: every width and start column against the per-pixel formulas.
TEST(CgEffectKernels, FourPixelStepsAgreeWithTheFormulasAtEveryWidth) {
    // Takes 64 bits signed so that a formula may go below 0 or above 255 before it is limited;
    // unsigned arithmetic would wrap 16 - 128 to a huge value and give 255 instead of 0.
    const auto clampByte = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); };
    const auto bgr = [](uint32_t b, uint32_t g, uint32_t r) { return r << 16 | g << 8 | b; };
    // Channel 0 is blue, 1 green and 2 red. The signed result keeps later subtractions from
    // wrapping.
    const auto ch = [](uint32_t p, int k) { return static_cast<int64_t>(p >> (8 * k) & 0xFF); };
    uint32_t seed = 99;
    const int32_t width = 24;
    const int32_t height = 3;
    std::vector<uint32_t> source(width * height);
    for (uint32_t& p : source) {
        // A fixed seed makes a failure repeatable, and the unsigned multiplication wraps by
        // definition. The low bits of such a generator repeat after short periods, so the next
        // line mixes higher bits into them.
        seed = seed * 1103515245u + 12345u;
        p = seed ^ (seed >> 13);
    }
    source[5] = 0xFFFFFFFFu;  // white and black among them
    source[6] = 0x00000000u;
    const auto* bytes = reinterpret_cast<const uint8_t*>(source.data());
    // Starts 0 to 3 cover the possible column remainders modulo 4, and the widths from 1 up to the
    // right edge give runs with 0, 1, 2 or 3 pixels left over after the steps of four.
    for (int32_t x1 = 0; x1 < 4; ++x1)
        for (int32_t n = 1; x1 + n <= width; ++n) {
            // Rows 1 and 2 of the three are chosen, so a kernel that ignored the rectangle's top
            // would read row 0 and disagree with the formula.
            const EffectRect r = MakeEffectRect(x1, 1, x1 + n - 1, 2, width, height);
            // The result is packed to the rectangle: its rows are n pixels apart, while the source
            // rows stay 24 apart.
            std::vector<uint32_t> out(static_cast<size_t>(n) * 2);
            auto* to = reinterpret_cast<uint8_t*>(out.data());
            // The ASSERT inside returns from this lambda only, not from the test, so after a
            // mismatch the remaining kernels and widths still run and report their own first wrong
            // pixel.
            const auto check = [&](const char* what, const std::function<uint32_t(uint32_t)>& formula) {
                for (int32_t y = 0; y < 2; ++y)
                    for (int32_t x = 0; x < n; ++x) {
                        // The y + 1 turns a result row into its source row, because the rectangle
                        // starts at row 1.
                        const uint32_t p = source[static_cast<size_t>(y + 1) * width + x1 + x];
                        ASSERT_EQ(out[static_cast<size_t>(y) * n + x], formula(p))
                            << what << " x1 " << x1 << " n " << n << " pixel " << std::hex << p;
                    }
            };
            for (int32_t p1 : {0, 1, 77, 128, 200, 256}) {
                AdjustBrightness(to, bytes, r, p1);
                check("brightness", [&](uint32_t p) {
                    return (p & 0xFF000000u) | bgr(clampByte(ch(p, 0) + p1 - 128), clampByte(ch(p, 1) + p1 - 128),
                                                   clampByte(ch(p, 2) + p1 - 128));
                });
            }
            SepiaTone(to, bytes, r);
            check("sepia", [&](uint32_t p) {
                // The weights 117, 601 and 306 add up to 1024, so l is the grey value times 1024 *
                // 1024 = 1048576. The offsets then tint it: for white, blue is (267386880 -
                // 46347025) / 1048576 = 210, green 254, and red 272 limited to 255. For black,
                // blue comes to -44 and is limited to 0.
                const int64_t l = (117 * ch(p, 0) + 601 * ch(p, 1) + 306 * ch(p, 2)) * 1024;
                return (p & 0xFF000000u) | bgr(clampByte((l - 46347025) / 1048576), clampByte((l - 287585) / 1048576),
                                               clampByte((l + 18748416) / 1048576));
            });
            NegateColours(to, bytes, r);
            check("negative", [&](uint32_t p) { return (p & 0xFF000000u) | bgr(255 - ch(p, 0), 255 - ch(p, 1), 255 - ch(p, 2)); });
            // The last two values lie outside 0..256 and must not overflow or wrap: -5 makes the
            // limit -15, which no sum is below, so all turns white; 1000 makes it 3000, so all
            // turns black.
            for (int32_t p1 : {0, 1, 100, 255, 256, -5, 1000}) {
                // Threshold writes into the picture it is given, so each p1 starts from a new
                // copy; otherwise it would judge the black and white of the run before.
                std::vector<uint32_t> copy(source);
                ThresholdCg(nullptr, reinterpret_cast<uint8_t*>(copy.data()), r, p1);
                // Gathers the rectangle out of the full-width copy into the packed layout that
                // check reads.
                for (int32_t y = 0; y < 2; ++y)
                    for (int32_t x = 0; x < n; ++x) out[static_cast<size_t>(y) * n + x] = copy[(y + 1) * width + x1 + x];
                check("threshold", [&](uint32_t p) {
                    return (p & 0xFF000000u) | (ch(p, 0) + ch(p, 1) + ch(p, 2) < 3 * int64_t{p1} ? 0u : 0xFFFFFFu);
                });
                EXPECT_EQ(copy[0], source[0]) << "row 0 is outside the rectangle";
            }
        }
}

TEST_F(CgEffects, WithoutTargetMostEffectsCropButThresholdFillAndRampChangeInPlace) {
    // Blue holds the column and green the row, so a pixel in the result tells which source pixel
    // it came from, for coordinates up to 255.
    const auto place = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); };
    ObjectNode* cropped = Picture("W0/c", 5, 4, place);
    // Columns 1..3 and rows 2..3 are inclusive, so the result is 3 x 2. Its pixel (0, 0) is source
    // (1, 2): blue 1 turns into 0xFE, green 2 into 0xFD and red 0 into 0xFF.
    ASSERT_EQ(ApplyCgEffect(kEffectNegative, cropped, nullptr, 1, 2, 3, 3, 0, 0, 0, 0), 0);
    const LayerImage* c = ImageOf(cropped);
    EXPECT_EQ(c->Width, 3);
    EXPECT_EQ(c->Height, 2);
    EXPECT_EQ(c->AllocatedWidth, 3);
    EXPECT_EQ(PixelOf(c, 0, 0), 0xFFFFFDFEu);
    EXPECT_EQ(PixelOf(c, 2, 1), 0xFFFFFCFCu);

    for (int32_t code : {kEffectThreshold, kEffectFill, kEffectAlphaRamp}) {
        SCOPED_TRACE(code);
        ObjectNode* kept = Picture("W0/k", 5, 4, place);
        // The size alone could not show whether the picture was replaced by another of equal size,
        // so the address of its block is kept for comparison.
        const uint8_t* block = ImageOf(kept)->OwnPixels;
        ASSERT_EQ(ApplyCgEffect(code, kept, nullptr, 1, 2, 3, 3, 0, 0, 0, 1), 0);
        EXPECT_EQ(ImageOf(kept)->Width, 5);
        EXPECT_EQ(ImageOf(kept)->Height, 4);
        EXPECT_EQ(ImageOf(kept)->OwnPixels, block) << "changed where it stands";
        // The pixel is picked in row 0, above the rectangle, because the alpha ramp works on full
        // rows: a pixel beside the rectangle in rows 2..3 may well change.
        EXPECT_EQ(PixelOf(ImageOf(kept), 0, 0), place(0, 0)) << "outside the rectangle's rows";
        Fresh();
    }
}

TEST_F(CgEffects, WithATargetTheSourceStaysAndTheTargetTakesTheResult) {
    const auto place = [](int x, int y) { return 0x80000000u | static_cast<uint32_t>(y << 8 | x); };
    ObjectNode* source = Picture("W0/s", 4, 3, place);
    ObjectNode* target = Uniform("W0/t", 1, 1, 0xFF000000u);
    // The two bytes start out different, so the later check can tell a taken value from one that
    // was left alone.
    ImageOf(source)->HasAlpha = 1;
    ImageOf(target)->HasAlpha = 0;
    // With p1 256 the colours turn black whatever they were, and alpha 0x80 stays, which gives
    // 0x80000000 inside the rectangle. Column 3 lies just right of it and must equal the source.
    ASSERT_EQ(ApplyCgEffect(kEffectThreshold, source, target, 1, 1, 2, 1, 256, 0, 1, 0), 0);
    EXPECT_EQ(PixelOf(ImageOf(source), 1, 1), place(1, 1)) << "the source is not changed";
    const LayerImage* t = ImageOf(target);
    EXPECT_EQ(t->Width, 4) << "a full copy with the change inside the rectangle";
    EXPECT_EQ(t->Height, 3);
    EXPECT_EQ(PixelOf(t, 1, 1), 0x80000000u);
    EXPECT_EQ(PixelOf(t, 3, 1), place(3, 1));
    EXPECT_EQ(t->HasAlpha, 1) << "the target takes the source's byte";

    // Copy crops, unlike threshold: columns 1..2 and rows 0..2 make a 2 x 3 target, so its pixel
    // (1, 2) is source (2, 2). The target shrinks from the 4 x 3 it had after the previous call.
    ASSERT_EQ(ApplyCgEffect(kEffectCopy, source, target, 1, 0, 2, 2, 0, 0, 1, 0), 0);
    EXPECT_EQ(ImageOf(target)->Width, 2);
    EXPECT_EQ(PixelOf(ImageOf(target), 1, 2), place(2, 2));
}

TEST_F(CgEffects, NothingHappensWithoutPixelsOrWithAnInvertedRectangle) {
    ObjectNode* node = Uniform("W0/a", 4, 4, 0xFF102030u);
    // A right edge left of the left edge returns 0, not an error. The next call does the same with
    // the rows.
    EXPECT_EQ(ApplyCgEffect(kEffectNegative, node, nullptr, 3, 0, 1, 3, 0, 0, 0, 0), 0);
    EXPECT_EQ(ApplyCgEffect(kEffectNegative, node, nullptr, 0, 3, 3, 1, 0, 0, 0, 0), 0);
    // Column 4 is one past the last of a picture 4 wide. Threshold 0 would have turned the pixels
    // white, so the unchanged colour below proves that nothing ran.
    EXPECT_EQ(ApplyCgEffect(kEffectThreshold, node, nullptr, 0, 0, 4, 3, 0, 0, 0, 0), 0);
    EXPECT_EQ(ApplyCgEffect(99, node, nullptr, 0, 0, 3, 3, 0, 0, 0, 0), 0);
    EXPECT_EQ(ImageOf(node)->Width, 4);
    for (uint32_t p : PictureOf(ImageOf(node))) EXPECT_EQ(p, 0xFF102030u);

    ObjectNode* empty = scene_->AddLayer("W0/e", 0, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(ApplyCgEffect(kEffectNegative, empty, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), 0);
}

TEST_F(CgEffects, FillModesAndHasAlpha) {
    struct Case {
        uint8_t mode;
        uint32_t p1;
        // False ends the rectangle at row 1 of 3, so row 2 must keep its old pixel.
        bool whole;
        uint32_t inside;
        uint8_t hasAlpha;
    };
    // The has-alpha byte is cleared only when the alpha or ARGB mode writes alpha 0xFF over the
    // whole picture; a partial fill or a lower alpha leaves it at 1. The RGB mode ignores the top
    // byte of p1 and writes alpha 0xFF, and the alpha mode uses the low byte, so 0x180 gives 0x80.
    const Case cases[] = {
        {kFillRgb, 0x11223344u, true, 0xFF223344u, 1},  // mode 1 leaves the byte
        {kFillAlpha, 0xFFu, true, 0xFF102030u, 0},
        {kFillAlpha, 0xFFu, false, 0xFF102030u, 1},
        {kFillAlpha, 0x180u, true, 0x80102030u, 1},
        {kFillArgb, 0xFF445566u, true, 0xFF445566u, 0},
        {kFillArgb, 0xFF445566u, false, 0xFF445566u, 1},
        {kFillArgb, 0x7F445566u, true, 0x7F445566u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode} << " p1 " << std::hex << c.p1);
        ObjectNode* node = Uniform("W0/a", 3, 3, 0x40102030u);
        // The byte must start at 1, or the rows that expect 0 would pass without the fill clearing
        // it.
        ImageOf(node)->HasAlpha = 1;
        ASSERT_EQ(ApplyCgEffect(kEffectFill, node, nullptr, 0, 0, 2, c.whole ? 2 : 1, static_cast<int32_t>(c.p1), 0,
                                0, c.mode),
                  0);
        EXPECT_EQ(PixelOf(ImageOf(node), 1, 1), c.inside);
        EXPECT_EQ(ImageOf(node)->HasAlpha, c.hasAlpha);
        if (!c.whole) EXPECT_EQ(PixelOf(ImageOf(node), 1, 2), 0x40102030u);
        Fresh();
    }
}

TEST_F(CgEffects, AlphaRampFadesOutOrIn) {
    struct Case {
        int32_t p1;
        int32_t p2;
        std::vector<std::pair<int, uint8_t>> alphas;  // column, alpha
    };
    // Alpha is 255 up to column p1 and 0 from p2 on, and the other way round when p1 is the
    // larger. At column 150 the exact value is 127.5: rising it is cut to 127, falling it is 255 -
    // 127 = 128. Likewise column 199 falls to 255 - 252 = 3. Equal ends make a hard step after
    // that column, with no division by a zero width.
    const Case cases[] = {
        {100, 200, {{0, 255}, {99, 255}, {100, 255}, {150, 128}, {199, 3}, {200, 0}, {201, 0}, {299, 0}}},
        {200, 100, {{0, 0}, {99, 0}, {100, 0}, {150, 127}, {200, 255}, {201, 255}, {299, 255}}},
        {150, 150, {{0, 255}, {150, 255}, {151, 0}, {299, 0}}},
        // Columns are limited to the picture.
        {-50, 5000, {{0, 255}, {299, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p1 << ".." << c.p2);
        ObjectNode* node = Uniform("W0/a", 300, 3, 0xFF808080u);
        // Starting from 0 shows that the ramp itself raises the byte.
        ImageOf(node)->HasAlpha = 0;
        // Rows 1..1 only; the rectangle's columns do not matter.
        ASSERT_EQ(ApplyCgEffect(kEffectAlphaRamp, node, nullptr, 10, 1, 20, 1, c.p1, c.p2, 0, 0), 0);
        EXPECT_EQ(ImageOf(node)->HasAlpha, 1);
        for (const auto& [x, alpha] : c.alphas) EXPECT_EQ(PixelOf(ImageOf(node), x, 1) >> 24, alpha) << x;
        EXPECT_EQ(PixelOf(ImageOf(node), 299, 0) >> 24, 255u) << "other rows keep their alpha";
        Fresh();
    }
}

TEST_F(CgEffects, MosaicTilesAreCutByAGridThroughTheCentre) {
    ObjectNode* node =
        Picture("W0/a", 25, 25, [](int x, int y) { return 0x80000000u | static_cast<uint32_t>(y) << 8 | x; });
    // Byte 4 * 3 + 3 is the alpha of pixel (3, 0). Its neighbour (4, 0) lies in the same tile,
    // columns 2-11, so the two alphas compared at the end would be equal if the tile averaged
    // alpha too.
    ImageOf(node)->OwnPixels[4 * 3 + 3] = 0x11;  // alpha stays per pixel
    ASSERT_EQ(Whole(kEffectMosaic, node, 10), 0);
    const LayerImage* image = ImageOf(node);
    // Tiles 0-1, 2-11, 12-21, 22-24: averages 0, 6, 16, 23 (truncated).
    const uint8_t expected[25] = {0, 0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 23, 23, 23};
    for (int i = 0; i < 25; ++i) {
        // Column numbers sit in blue and row numbers in green, so reading one channel along its
        // axis shows the tile edges of that axis alone.
        EXPECT_EQ(PixelOf(image, i, 7) & 0xFF, expected[i]) << "column " << i;
        EXPECT_EQ(PixelOf(image, 7, i) >> 8 & 0xFF, expected[i]) << "row " << i;
    }
    EXPECT_EQ(PixelOf(image, 3, 0) >> 24, 0x11u);
    EXPECT_EQ(PixelOf(image, 4, 0) >> 24, 0x80u);

    ObjectNode* small = Picture("W0/b", 3, 2, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(10 * x + y); });
    ASSERT_EQ(Whole(kEffectMosaic, small, 0), 0);  // block size 1: unchanged
    // 10 * 2 + 1 is 21, or 0x15: the pixel still has its own value.
    EXPECT_EQ(PixelOf(ImageOf(small), 2, 1), 0xFF000015u);
}

TEST_F(CgEffects, ShuffleMovesColoursOnlyWithinBlocks) {
    // The grey values y * 16 + x + 1 differ for all 36 pixels, so a colour lost or doubled by the
    // shuffle changes the sorted list.
    const auto colour = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 16 + x + 1) * 0x010101u; };
    ObjectNode* one = Picture("W0/a", 6, 6, colour);
    ASSERT_EQ(Whole(kEffectShuffle, one, 1), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(PixelOf(ImageOf(one), x, y), colour(x, y)) << "p1 = 1: no pass";

    // One pixel gets alpha 0x12 and the others 0, so an alpha that travelled with its colour would
    // turn up in another place.
    ObjectNode* node = Picture("W0/b", 6, 6, [&](int x, int y) { return (x == 0 && y == 0 ? 0x12000000u : 0) | (colour(x, y) & 0xFFFFFF); });
    ASSERT_EQ(Whole(kEffectShuffle, node, 8), 0);
    std::vector<uint32_t> before, after;
    bool moved = false;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint32_t p = PixelOf(ImageOf(node), x, y);
            EXPECT_EQ(p >> 24, x == 0 && y == 0 ? 0x12u : 0u) << "alpha stays with its place";
            after.push_back(p & 0xFFFFFF);
            before.push_back(colour(x, y) & 0xFFFFFF);
            // The sorted comparison would also pass if nothing had been shuffled, so at least one
            // moved colour is demanded separately.
            moved = moved || (p & 0xFFFFFF) != (colour(x, y) & 0xFFFFFF);
        }
    // Where a colour lands is left open; sorting both lists compares which colours there are and
    // how many of each.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "the same colours, shuffled";
    EXPECT_TRUE(moved);
}

TEST_F(CgEffects, FlipsAndMirror) {
    const auto place = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); };
    ObjectNode* flip = Picture("W0/f", 3, 5, place);
    // A rectangle below row 0 turns its own rows.
    ASSERT_EQ(ApplyCgEffect(kEffectFlipVertical, flip, nullptr, 0, 2, 2, 4, 0, 0, 0, 0), 0);
    EXPECT_EQ(ImageOf(flip)->Height, 3);
    EXPECT_EQ(PixelOf(ImageOf(flip), 1, 0), place(1, 4));
    EXPECT_EQ(PixelOf(ImageOf(flip), 1, 1), place(1, 3));
    EXPECT_EQ(PixelOf(ImageOf(flip), 1, 2), place(1, 2));

    // The whole picture mirrored, then cut: columns 0..1 show 4 and 3.
    ObjectNode* mirror = Picture("W0/m", 5, 2, place);
    // The order is the opposite of the vertical flip: mirroring only the rectangle would show
    // columns 1 and 0 here, not 4 and 3.
    ASSERT_EQ(ApplyCgEffect(kEffectMirror, mirror, nullptr, 0, 1, 1, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(PixelOf(ImageOf(mirror), 0, 0), place(4, 1));
    EXPECT_EQ(PixelOf(ImageOf(mirror), 1, 0), place(3, 1));
}

TEST_F(CgEffects, SwirlAndWaveOfNothingAreCopies) {
    const auto place = [](int x, int y) { return 0x7F000000u | static_cast<uint32_t>(y << 8 | x); };
    // Two sizes one after the other: the distance map follows the size.
    for (int32_t side : {7, 4, 9}) {
        SCOPED_TRACE(side);
        ObjectNode* swirl = Picture("W0/s", side + 2, side + 1, place);
        ASSERT_EQ(ApplyCgEffect(kEffectSwirl, swirl, nullptr, 1, 1, side, side, 0, 0, 0, 0), 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) ASSERT_EQ(PixelOf(ImageOf(swirl), x, y), place(x + 1, y + 1));
        Fresh();
    }
    for (int32_t code : {kEffectWaveRows, kEffectWaveColumns, kEffectWaveBoth}) {
        ObjectNode* wave = Picture("W0/w", 6, 5, place);
        // The amplitude is 0, so the phase of 37 must have no effect and the crop comes out
        // unshifted.
        ASSERT_EQ(ApplyCgEffect(code, wave, nullptr, 1, 1, 4, 3, 0, 37, 0, 0), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(PixelOf(ImageOf(wave), x, y), place(x + 1, y + 1)) << code;
        Fresh();
    }
}

TEST_F(CgEffects, SwirlTurnsTheCentreAndLeavesTheOutsideAlmost) {
    const auto place = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); };
    ObjectNode* node = Picture("W0/s", 21, 21, place);
    // 180 degrees at the centre.
    ASSERT_EQ(Whole(kEffectSwirl, node, 1800), 0);
    EXPECT_EQ(PixelOf(ImageOf(node), 10, 10), place(10, 10));
    EXPECT_EQ(PixelOf(ImageOf(node), 11, 10), place(9, 10)) << "next to the centre: turned half round";
    // The corner, 14 pixels out of 16 rings, turns by 22.5 degrees:
    // Cos 236, Sin 97, so x = (-2360 + 970) >> 8 + 10 = 4 and y =
    // (-970 - 2360) >> 8 + 10 = -4, limited to 0.
    EXPECT_EQ(PixelOf(ImageOf(node), 0, 0), place(4, 0));
}

TEST_F(CgEffects, WaveTakesTheClampedColumn) {
    // Row 0 with phase 210: sin = -0.5, amplitude 20: a shift of about 10
    // to the left, which the rectangle's left edge (column 5) stops.
    const auto place = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); };
    ObjectNode* node = Picture("W0/w", 20, 2, place);
    ASSERT_EQ(ApplyCgEffect(kEffectWaveRows, node, nullptr, 5, 0, 15, 1, 20, 210, 0, 0), 0);
    // Result column 3 is picture column 8; shifted by -10 it would be -2, so the edge column 5 is
    // taken.
    EXPECT_EQ(PixelOf(ImageOf(node), 3, 0), place(5, 0));
    // Any amplitude at all stays inside the rectangle.
    ObjectNode* wild = Picture("W0/x", 20, 2, place);
    // The extreme amplitude and phase must neither overflow nor lead outside; blue carries the
    // source column, so it has to stay within 5..15.
    ASSERT_EQ(ApplyCgEffect(kEffectWaveBoth, wild, nullptr, 5, 0, 15, 1, INT32_MAX, INT32_MIN, 0, 0), 0);
    for (uint32_t p : PictureOf(ImageOf(wild))) {
        EXPECT_GE(p & 0xFF, 5u);
        EXPECT_LE(p & 0xFF, 15u);
    }
}

TEST_F(CgEffects, CopyWithAttributesMovesTheEmotePlayer) {
    ObjectNode* source = Uniform("W0/s", 2, 2, 0xFF010203u);
    ObjectNode* target = Uniform("W0/t", 1, 1, 0);
    LayerImage* s = ImageOf(source);
    LayerImage* t = ImageOf(target);
    s->Opacity = 77;
    s->X = -3;
    s->BlendMode = 4;
    s->Tone = 0x102030;
    s->HasAlpha = 1;
    std::strcpy(s->MaskPath, "m");
    // Only the address of this variable matters, as a recognisable player pointer; its type and
    // value play no part.
    int player = 0;
    s->TextureKind = 2;
    s->EmotePlayer = &player;
    // The slot points back at the image that shows the player, so moving the player has to
    // redirect this link along with the image's own fields.
    EmotePlayerSlots[5].Image = s;
    ASSERT_EQ(ApplyCgEffect(kEffectCopyWithAttributes, source, target, 0, 0, 1, 1, 0, 0, 1, 0), 0);
    EXPECT_EQ(t->Opacity, 77);
    EXPECT_EQ(t->X, -3);
    EXPECT_EQ(t->BlendMode, 4);
    EXPECT_STREQ(t->MaskPath, "m");
    EXPECT_EQ(t->Tone, kNeutralTone) << "tone is not copied";
    EXPECT_EQ(t->HasAlpha, 1);
    EXPECT_EQ(t->TextureKind, 2);
    EXPECT_EQ(t->EmotePlayer, &player);
    EXPECT_EQ(EmotePlayerSlots[5].Image, t);
    // The player has a single owner: after the move the source is an image of kind 1 without a
    // player, not a second user of the same pointer.
    EXPECT_EQ(s->TextureKind, 1);
    EXPECT_EQ(s->EmotePlayer, nullptr);
    // The slots are global and player is a local that ends before TearDown runs. Clearing the slot
    // and the target's fields keeps the scene's destruction and later tests from meeting a
    // dangling pointer.
    EmotePlayerSlots[5] = EmotePlayerSlot{};
    t->TextureKind = 0;
    t->EmotePlayer = nullptr;
}

// A two-pass blur whose work picture cannot be made has reported 104030:
// the command fails, and neither the source (cropped or not) nor the target
// takes the unwritten result.
TEST_F(CgEffects, ATwoPassBlurWithoutItsWorkPictureChangesNoLayer) {
    // Swaps the global allocator hook for one that returns null. The destructor puts AllocZeroed
    // back even when an ASSERT leaves the test early, so later tests can allocate again.
    struct ExhaustedHeap {
        ExhaustedHeap() { WorkPictureHeap = [](size_t) -> uint8_t* { return nullptr; }; }
        ~ExhaustedHeap() { WorkPictureHeap = AllocZeroed; }
    } exhausted;
    const auto pixel = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 40 + y * 3); };
    for (int32_t code : {kEffectWeightedBlur, kEffectBoxBlur2D, kEffectSoftShadowWeighted, kEffectSoftShadowBox}) {
        // Count 0 takes the path that would crop the source, count 1 the one that would write to
        // the target.
        for (int32_t count : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", count " << count);
            Fresh();
            // Clears the report of the previous pass, so the message checked below has to come
            // from this one.
            ResetErrorReportState();
            ObjectNode* source = Picture("W0/s", 6, 5, pixel);
            ObjectNode* target = Uniform("W0/t", 3, 2, 0xFF123456u);
            const LayerImage* s = ImageOf(source);
            const LayerImage* t = ImageOf(target);
            // Both the addresses and copies of the pixels are kept: the address reveals a replaced
            // picture, the copy a half-written one.
            const uint8_t* sourceBlock = s->OwnPixels;
            const uint8_t* targetBlock = t->OwnPixels;
            const std::vector<uint32_t> sourcePicture = PictureOf(s);
            const std::vector<uint32_t> targetPicture = PictureOf(t);
            EXPECT_EQ(ApplyCgEffect(code, source, count != 0 ? target : nullptr, 1, 1, 4, 3, 2, 0, count, 0), -1);
            EXPECT_STREQ(MessageText, GetErrorText(kErrorFileOutOfMemory));
            EXPECT_EQ(HaltFlag, 1);
            EXPECT_EQ(s->OwnPixels, sourceBlock);
            EXPECT_EQ(s->Width, 6);
            EXPECT_EQ(PictureOf(s), sourcePicture);
            EXPECT_EQ(t->OwnPixels, targetBlock);
            EXPECT_EQ(t->Width, 3);
            EXPECT_EQ(PictureOf(t), targetPicture);
            // Put back by hand, so that the 1 expected in the next pass is set by that pass, and
            // none is left for later tests.
            HaltFlag = 0;
        }
    }
    ResetErrorReportState();
}

}  // namespace
