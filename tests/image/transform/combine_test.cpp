// Pastes, mixes, comparison masks, trims and canvas changes on layers of
// the engine's own layer set.
#include "image/transform/combine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "image/pixel_kernels.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/transform/transform_scene.h"

namespace {

using CombineTest = TransformLayers;

// The target's picture with the source's rows (sx.., sy..) composited over
// (tx.., ty..), w x h, through the row kernel itself.
template <typename Row>
std::vector<uint32_t> Expected(const LayerImage* target, const LayerImage* source, int32_t sx, int32_t sy, int32_t tx,
                               int32_t ty, int32_t w, int32_t h, Row row) {
    // Works on a copy of the target as it is now, so it must be called before the operation under
    // test. The caller does the clipping: source and target positions and the size must already
    // lie inside both pictures.
    std::vector<uint32_t> picture = PictureOf(target);
    const std::vector<uint32_t> from = PictureOf(source);
    // The kernels take their length in bytes, hence w * 4. Going through the same kernel leaves
    // only position, clipping and the choice of kernel to be tested here.
    for (int32_t k = 0; k < h; ++k)
        row(reinterpret_cast<uint8_t*>(&picture[static_cast<size_t>(ty + k) * target->Width + tx]),
            reinterpret_cast<const uint8_t*>(&from[static_cast<size_t>(sy + k) * source->Width + sx]), w * 4);
    return picture;
}

// At (-50, 90) the source's columns 50 to 99 land on columns 0 to 49 of the target, and its rows 0
// to 9 on rows 90 to 99. That leaves an overlap of 50 x 10.
TEST_F(CombineTest, PasteAtANegativePositionCompositesTheOverlapOnly) {
    ObjectNode* source = Add("s", 100, 100, 7);
    ObjectNode* target = Add("t", 200, 100, 9, 0);
    for (int16_t opacity : {256, 100}) {
        ImageOf(source)->Opacity = opacity;
        // The second round composites over the result of the first, so the expectation is worked
        // out anew each time.
        const auto expected = Expected(ImageOf(target), ImageOf(source), 50, 0, 0, 90, 50, 10,
                                       [opacity](uint8_t* d, const uint8_t* s, int32_t n) {
                                           // Full opacity, 256, uses the unscaled kernel; the
                                           // other value goes through the scaled one.
                                           if (opacity == 256) PixelKernelTable.CompositeOver(d, s, n);
                                           else PixelKernelTable.CompositeOverScaled(d, s, opacity, n);
                                       });
        // Cleared in each round, or the first paste's flag would let the second one pass
        // unchecked.
        ImageOf(target)->HasAlpha = 0;
        EXPECT_EQ(PasteCgAlpha(source, target, -50, 90), 0);
        EXPECT_EQ(PictureOf(ImageOf(target)), expected);
        EXPECT_EQ(ImageOf(target)->HasAlpha, 1);
    }
}

TEST_F(CombineTest, OpacityZeroSkipsOnlyThePlainPaste) {
    ObjectNode* source = Add("s", 10, 10, 7);
    ObjectNode* target = Add("t", 10, 10, 9, 0);
    ImageOf(source)->Opacity = 0;
    const auto before = PictureOf(ImageOf(target));
    // With opacity 0 the plain paste returns before it touches anything, so even the target's
    // has-alpha byte stays 0.
    EXPECT_EQ(PasteCgAlpha(source, target, 0, 0), 0);
    EXPECT_EQ(PictureOf(ImageOf(target)), before);
    EXPECT_EQ(ImageOf(target)->HasAlpha, 0);
    // Outside the target nothing is drawn, but the target gets alpha.
    EXPECT_EQ(PasteCgBothOpacity(source, target, 500, 0), 0);
    EXPECT_EQ(PictureOf(ImageOf(target)), before);
    EXPECT_EQ(ImageOf(target)->HasAlpha, 1);
    ImageOf(target)->Opacity = 200;
    // At (3, 2) a 10 x 10 source has 7 columns and 8 rows left inside the target. The kernel gets
    // the target's opacity, 200, before the source's 0, and the paste must run it although the
    // source is fully transparent.
    const auto expected = Expected(ImageOf(target), ImageOf(source), 0, 0, 3, 2, 7, 8, [](uint8_t* d, const uint8_t* s, int32_t n) {
        PixelKernelTable.CompositeOverBothScaled(d, s, 200, 0, n);
    });
    EXPECT_EQ(PasteCgBothOpacity(source, target, 3, 2), 0);
    EXPECT_EQ(PictureOf(ImageOf(target)), expected);
}

TEST_F(CombineTest, BlendTwoMixesByRatioOverTheOverlap) {
    ObjectNode* a = Add("a", 4, 2, 0);
    ObjectNode* b = Add("b", 4, 2, 0);
    ObjectNode* d = Add("d", 6, 3, 0, 0);
    // Each byte of the second picture lies 0x80 above the first, so one calculation holds for all
    // four channels.
    Fill(a, 0x10203040);
    Fill(b, 0x90A0B0C0);
    Fill(d, 0x01010101);
    // Both sources are 4 x 2, but at (3, 1) the 6 x 3 target only has room for columns 3 to 5 and
    // rows 1 to 2.
    EXPECT_EQ(BlendTwoCgs(a, b, d, 3, 1, 128), 0);
    // a + (b - a) * 129 >> 8 = a + 0x80 * 129 >> 8 = a + 64 per byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(PixelOf(ImageOf(d), x, y), (x >= 3 && y >= 1) ? 0x50607080u : 0x01010101u) << x << "," << y;
    EXPECT_EQ(ImageOf(d)->HasAlpha, 1);
    // The ratio is held to 0 to 255 and then raised by one. So 1000 acts as 256 / 256, which gives
    // exactly the second picture.
    EXPECT_EQ(BlendTwoCgs(a, b, d, 0, 0, 1000), 0);
    EXPECT_EQ(PixelOf(ImageOf(d), 0, 0), 0x90A0B0C0u);
    EXPECT_EQ(BlendTwoCgs(a, b, d, 0, 0, -7), 0);
    EXPECT_EQ(PixelOf(ImageOf(d), 0, 0), 0x10203040u);  // t = 1: (b - a) / 256 rounds away
}

// A second picture smaller than the source mixes only where it has pixels.
TEST_F(CombineTest, BlendTwoClipsToASmallerSecondPicture) {
    ObjectNode* a = Add("a", 8, 8, 0);
    ObjectNode* b = Add("b", 2, 3, 0);
    ObjectNode* d = Add("d", 8, 8, 0);
    Fill(a, 0x00000000);
    Fill(b, 0xFFFFFFFF);
    Fill(d, 0x11111111);
    // Ratio 255 takes the second picture whole, so mixed pixels are plainly white. Its 2 x 3 size
    // at (1, 1) limits them to columns 1 to 2 and rows 1 to 3; the rest keeps the target's own
    // value instead of the first picture's.
    EXPECT_EQ(BlendTwoCgs(a, b, d, 1, 1, 255), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool mixed = x >= 1 && x < 3 && y >= 1 && y < 4;
            EXPECT_EQ(PixelOf(ImageOf(d), x, y), mixed ? 0xFFFFFFFFu : 0x11111111u) << x << "," << y;
        }
}

TEST_F(CombineTest, ComparisonMasksOfAPictureWithItself) {
    ObjectNode* a = Add("a", 16, 9, 5, 0);
    const auto picture = PictureOf(ImageOf(a));
    // The order matters: the equal mask leaves the picture as it was, and the different mask then
    // wipes it, since each pixel equals itself.
    EXPECT_EQ(MaskEqualPixels(a, a, 0, 0), 0);
    EXPECT_EQ(PictureOf(ImageOf(a)), picture);
    EXPECT_EQ(ImageOf(a)->HasAlpha, 1);
    EXPECT_EQ(MaskDifferentPixels(a, a, 0, 0), 0);
    EXPECT_EQ(PictureOf(ImageOf(a)), std::vector<uint32_t>(picture.size(), 0));
}

TEST_F(CombineTest, ComparisonMasksKeepOrReplaceByPixel) {
    ObjectNode* s = Add("s", 2, 1, 0);
    ObjectNode* t = Add("t", 3, 1, 0);
    Set(s, 0, 0, 0xAA);
    Set(s, 1, 0, 0xBB);
    const uint32_t row[] = {0x77, 0xAA, 0xCC};
    for (int x = 0; x < 3; ++x) Set(t, x, 0, row[x]);
    // The source starts at column 1, so column 0 is outside the comparison and keeps 0x77. Equal
    // pixels become 0, and where they differ the source's pixel is taken.
    EXPECT_EQ(MaskDifferentPixels(s, t, 1, 0), 0);  // 0xAA vs 0xAA, 0xBB vs 0xCC
    EXPECT_EQ(PictureOf(ImageOf(t)), (std::vector<uint32_t>{0x77, 0, 0xBB}));
    // The first mask changed the target, so its row is written again. The equal mask then works
    // the other way round: matches stay and differing pixels become 0.
    for (int x = 0; x < 3; ++x) Set(t, x, 0, row[x]);
    EXPECT_EQ(MaskEqualPixels(s, t, 1, 0), 0);
    EXPECT_EQ(PictureOf(ImageOf(t)), (std::vector<uint32_t>{0x77, 0xAA, 0}));
}

TEST_F(CombineTest, TrimToTheVisibleBox) {
    struct Case {
        int64_t mask, threshold;
        int32_t w, h, left, top;
    };
    // Mask bits choose the sides to trim: 1 is right, 2 left, 4 bottom and 8 top, so 9 is top and
    // right. A pixel counts as visible when its alpha lies above the threshold, which is read as a
    // signed byte.
    const Case cases[] = {
        {15, 0, 10, 10, 10, 30},   // all sides
        {2, 0, 90, 100, 10, 0},    // left only
        {9, 0, 20, 70, 0, 30},     // top and right: right edge at 19
        {15, 200, 100, 100, 0, 0}, // 200 is -56: every pixel counts
        {15, 0x100, 10, 10, 10, 30}, // only the low byte counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Trimming without a target replaces the layer's own picture, so each case gets a new
        // layer under its own name.
        const std::string name = "s" + std::to_string(&c - cases);
        ObjectNode* s = Add(name.c_str(), 100, 100, 0);
        // The background has colour but alpha 0, so the box must follow alpha alone. The visible
        // square spans columns 10 to 19 and rows 30 to 39, and its colours hold the position, so a
        // shifted copy would be noticed.
        Fill(s, 0x00808080);
        for (int y = 30; y < 40; ++y)
            for (int x = 10; x < 20; ++x) Set(s, x, y, 0x01000000u | static_cast<uint32_t>(x + y * 256));
        const auto before = PictureOf(ImageOf(s));
        EXPECT_EQ(TrimCgToAlpha(s, nullptr, 0, c.mask, c.threshold), 0);
        LayerImage* image = ImageOf(s);
        const int32_t w = c.w;
        // The size must be right before the loop below, which reads pixels by the expected width
        // and height.
        ASSERT_EQ(image->Width, w);
        ASSERT_EQ(image->Height, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(PixelOf(image, x, y), before[static_cast<size_t>(y + c.top) * 100 + x + c.left]);
    }
}

TEST_F(CombineTest, TrimIntoATargetReusesAnOwnBlockOfTheSize) {
    // The two visible pixels span columns 2 to 4 and rows 3 to 5. That is 3 x 3, the size the
    // target already has, so its block can stay.
    ObjectNode* s = Add("s", 8, 8, 0);
    Set(s, 2, 3, 0xFF123456);
    Set(s, 4, 5, 0xFF654321);
    ObjectNode* t = Add("t", 3, 3, 0, 0);
    uint8_t* block = ImageOf(t)->OwnPixels;
    EXPECT_EQ(TrimCgToAlpha(s, t, 1, 15, 0), 0);
    EXPECT_EQ(ImageOf(t)->OwnPixels, block);
    // The visible pixels end up in opposite corners of the box, and the transparent ones between
    // are copied as they are.
    EXPECT_EQ(PictureOf(ImageOf(t)), (std::vector<uint32_t>{0xFF123456, 0, 0, 0, 0, 0, 0, 0, 0xFF654321}));
    EXPECT_EQ(ImageOf(t)->HasAlpha, 1);
    // Another size gets a new block.
    EXPECT_EQ(TrimCgToAlpha(s, t, 1, 1, 0), 0);
    EXPECT_EQ(ImageOf(t)->Width, 5);
    EXPECT_EQ(ImageOf(t)->Height, 8);
}

// Nothing visible: no box to trim to, and the picture stays as it was.
TEST_F(CombineTest, TrimOfAnEmptyBoxChangesNothing) {
    ObjectNode* s = Add("s", 6, 4, 0);
    // White with alpha 0 is still invisible, so no pixel qualifies for the box.
    Fill(s, 0x00FFFFFF);
    const uint8_t* block = ImageOf(s)->OwnPixels;
    EXPECT_EQ(TrimCgToAlpha(s, nullptr, 0, 15, 0), 0);
    EXPECT_EQ(ImageOf(s)->OwnPixels, block);
    EXPECT_EQ(ImageOf(s)->Width, 6);
    EXPECT_EQ(ImageOf(s)->Height, 4);
    // An empty box is a normal result and must not bring up a message.
    EXPECT_EQ(RecordedBoxes().size(), 0u);
}

TEST_F(CombineTest, CanvasChangeGrowsAndCrops) {
    ObjectNode* s = Add("s", 100, 100, 3, 0);
    const auto before = PictureOf(ImageOf(s));
    // The margins come in the order left, right, top, bottom; positive ones add pixels and
    // negative ones cut. The 100 x 100 picture becomes 110 x 80, with new columns on the left and
    // the first 20 rows gone.
    EXPECT_EQ(ResizeCgCanvas(s, nullptr, 0, 10, 0, -20, 0), 0);
    LayerImage* image = ImageOf(s);
    ASSERT_EQ(image->Width, 110);
    ASSERT_EQ(image->Height, 80);
    EXPECT_EQ(image->HasAlpha, 1);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 10; ++x) ASSERT_EQ(PixelOf(image, x, y), kCanvasFill);
        // Old pixels move 10 columns right and 20 rows up, so (10, 0) now shows what was at (0,
        // 20).
        for (int x = 10; x < 110; ++x) ASSERT_EQ(PixelOf(image, x, y), before[static_cast<size_t>(y + 20) * 100 + x - 10]);
    }
    // Cropping only keeps the source's has-alpha byte; into a target.
    ObjectNode* t = Add("t", 1, 1, 0, 1);
    // From 110 x 80 this takes 100 columns on the left, 5 on the right and 79 rows at the bottom.
    // What remains is 5 x 1, starting at the source's column 100.
    EXPECT_EQ(ResizeCgCanvas(s, t, 1, -100, -5, 0, -79), 0);
    ASSERT_EQ(ImageOf(t)->Width, 5);
    ASSERT_EQ(ImageOf(t)->Height, 1);
    EXPECT_EQ(ImageOf(t)->HasAlpha, 1);
    EXPECT_EQ(PixelOf(ImageOf(t), 0, 0), PixelOf(image, 100, 0));
    // The target's flag is still 1 from the call before, so reading 0 afterwards shows that a crop
    // copies the source's byte.
    ImageOf(s)->HasAlpha = 0;
    EXPECT_EQ(ResizeCgCanvas(s, t, 1, 0, 0, 0, -1), 0);
    EXPECT_EQ(ImageOf(t)->HasAlpha, 0);
    EXPECT_EQ(RecordedBoxes().size(), 0u);
}

TEST_F(CombineTest, CanvasSizesBelowOneOrTooLargeAreRefused) {
    ObjectNode* s = Add("s", 100, 100, 3);
    const uint8_t* block = ImageOf(s)->OwnPixels;
    // 100 - 50 - 50 leaves a width of 0. The call reports it in a box and returns -1 without
    // replacing the pixel block.
    EXPECT_EQ(ResizeCgCanvas(s, nullptr, 0, -50, -50, 0, 0), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_EQ(RecordedBoxes()[0].text, kBadCanvasSizeText);
    EXPECT_EQ(ImageOf(s)->OwnPixels, block);
    // Margins whose 32-bit sum would wrap to a small size.
    ResetRecordedBoxes();
    // In 32 bits the two margins add up to -2, and 100 - 2 = 98 would look like a valid width. The
    // sum therefore has to be formed in a wider type before it is checked.
    EXPECT_EQ(ResizeCgCanvas(s, nullptr, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_NE(RecordedBoxes()[0].text.find("X="), std::string::npos);
    // A refused size also sets the halt flag, besides the message and the return value.
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(ImageOf(s)->Width, 100);
}

// Records without pixel blocks: nothing happens and nothing fails.
TEST_F(CombineTest, RecordsWithoutBlocksAreEmpty) {
    ObjectNode* bare = Add("bare", 0, 0, 0);
    ObjectNode* full = Add("full", 4, 4, 3);
    // One snapshot serves all the calls below, since none of them may alter the full layer,
    // whether it is source or target.
    const auto picture = PictureOf(ImageOf(full));
    EXPECT_EQ(PasteCgAlpha(bare, full, 0, 0), 0);
    EXPECT_EQ(PasteCgAlpha(full, bare, 0, 0), 0);
    EXPECT_EQ(PasteCgBothOpacity(bare, full, 0, 0), 0);
    EXPECT_EQ(BlendTwoCgs(full, bare, full, 0, 0, 10), 0);
    EXPECT_EQ(BlendTwoCgs(bare, full, full, 0, 0, 10), 0);
    EXPECT_EQ(MaskEqualPixels(bare, full, 0, 0), 0);
    EXPECT_EQ(MaskDifferentPixels(full, bare, 0, 0), 0);
    EXPECT_EQ(TrimCgToAlpha(bare, full, 1, 15, 0), 0);
    EXPECT_EQ(ResizeCgCanvas(bare, full, 1, 1, 1, 1, 1), 0);
    EXPECT_EQ(PictureOf(ImageOf(full)), picture);
    // A null source node counts as empty too, and so does a null target when the call asks for
    // one.
    EXPECT_EQ(PasteCgAlpha(nullptr, full, 0, 0), 0);
    EXPECT_EQ(TrimCgToAlpha(full, nullptr, 1, 15, 0), 0);
    EXPECT_EQ(RecordedBoxes().size(), 0u);
}

}  // namespace
