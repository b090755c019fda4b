// Rotation: the exact quarter and half turns, arbitrary angles in the three
// kernels, and where the result goes.
#include "image/transform/rotate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/engine_state.h"
#include "image/layer_image.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/transform/transform_scene.h"

namespace {

using RotateTest = TransformLayers;

using Rotation = int32_t (*)(ObjectNode*, ObjectNode*, int64_t angle);
int32_t Filled(ObjectNode* s, ObjectNode* t, int64_t a) { return RotateCg(s, t, 0, 0, 0, 0, a, 1, kRotateNearestFilled); }
int32_t Nearest(ObjectNode* s, ObjectNode* t, int64_t a) { return RotateCg(s, t, 0, 0, 0, 0, a, 1, kRotateNearest); }
int32_t Smooth(ObjectNode* s, ObjectNode* t, int64_t a) { return RotateCgSmooth(s, t, 0, 0, 0, 0, a, 1); }
constexpr Rotation kRotations[] = {Filled, Nearest, Smooth};

// A quarter turn of 100 x 60 samples columns 20..79 of each row, at
// source (80 - y, x - 20), and clears the rest.
TEST_F(RotateTest, QuarterTurnOfAWidePicture) {
    ObjectNode* s = Add("s", 100, 60, 3);
    for (Rotation rotate : kRotations) {
        ObjectNode* t = Add("t" + std::to_string(priority_), 100, 60, 8);
        ASSERT_EQ(rotate(s, t, 90), 0);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                const uint32_t expected = (x >= 20 && x < 80) ? PixelOf(ImageOf(s), 80 - y, x - 20) : 0;
                ASSERT_EQ(PixelOf(ImageOf(t), x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(RotateTest, WholeTurnsCopyAndNegativeAnglesWrap) {
    ObjectNode* s = Add("s", 37, 23, 5);
    const auto source = PictureOf(ImageOf(s));
    for (Rotation rotate : kRotations)
        for (int64_t angle : {0, 360, -360, 720}) {
            ObjectNode* t = Add("t" + std::to_string(priority_), 1, 1, 0);
            ASSERT_EQ(rotate(s, t, angle), 0);
            EXPECT_EQ(PictureOf(ImageOf(t)), source) << angle;
        }
    ObjectNode* a = Add("a", 1, 1, 0);
    ObjectNode* b = Add("b", 1, 1, 0);
    ASSERT_EQ(Filled(s, a, -90), 0);
    ASSERT_EQ(Filled(s, b, 270), 0);
    EXPECT_EQ(PictureOf(ImageOf(a)), PictureOf(ImageOf(b)));
    ASSERT_EQ(Filled(s, a, -180), 0);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(PixelOf(ImageOf(a), x, y), source[static_cast<size_t>(22 - y) * 37 + 36 - x]);
    EXPECT_EQ(NormalizeAngle(-1), 359);
    EXPECT_EQ(NormalizeAngle(725), 5);
}

TEST_F(RotateTest, AlphaAfterATurnThatIsNotAHalfTurn) {
    ObjectNode* s = Add("s", 20, 20, 5, 0);
    ObjectNode* t = Add("t", 20, 20, 0, 0);
    ASSERT_EQ(Filled(s, t, 180), 0);
    EXPECT_EQ(ImageOf(t)->HasAlpha, 0);
    ASSERT_EQ(Smooth(s, t, 45), 0);
    EXPECT_EQ(ImageOf(t)->HasAlpha, 1);
    ASSERT_EQ(RotateCg(s, nullptr, 0, 0, 0, 0, 90, 0, kRotateNearest), 0);
    EXPECT_EQ(ImageOf(s)->HasAlpha, 1);
}

// 45 degrees of a flat picture: the middle keeps the colour in every
// kernel, the corners (outside the turned picture) become 0 in the filling
// kernels and keep the target's pixels in the plain nearest one.
TEST_F(RotateTest, ArbitraryAngleOfAFlatPicture) {
    ObjectNode* s = Add("s", 40, 40, 0);
    LayerImage* image = ImageOf(s);
    for (int i = 0; i < 1600; ++i) {
        const uint32_t v = 0xFF406080;
        std::memcpy(image->OwnPixels + i * 4, &v, 4);
    }
    for (Rotation rotate : kRotations) {
        ObjectNode* t = Add("t" + std::to_string(priority_), 40, 40, 0);
        const uint32_t marker = 0x12345678;
        for (int i = 0; i < 1600; ++i) std::memcpy(ImageOf(t)->OwnPixels + i * 4, &marker, 4);
        ASSERT_EQ(rotate(s, t, 45), 0);
        for (int y = 12; y < 28; ++y)
            for (int x = 12; x < 28; ++x) ASSERT_EQ(PixelOf(ImageOf(t), x, y), 0xFF406080u) << x << "," << y;
        EXPECT_EQ(PixelOf(ImageOf(t), 0, 0), rotate == Nearest ? marker : 0u);
        EXPECT_EQ(PixelOf(ImageOf(t), 39, 39), rotate == Nearest ? marker : 0u);
    }
}

// Bilinear between the samples one output step right and down, by hand;
// at 90 degrees the steps are whole pixels, so a quarter turn is exact.
TEST_F(RotateTest, BilinearByHand) {
    std::vector<uint8_t> src(PixelBlockBytes(4, 4), 0), dst(PixelBlockBytes(4, 4), 0xEE);
    for (int i = 0; i < 16; ++i) src[static_cast<size_t>(i) * 4] = static_cast<uint8_t>(i * 10);
    RotateBilinear(dst.data(), src.data(), 4, 4, 90);
    // Column 3 lies past min(w / 2 + h / 2, w - 1): cleared.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(dst[(static_cast<size_t>(y) * 4 + 3) * 4], 0);
    // (x, y) -> source (4 - y, x): row 0 lies past the right edge.
    EXPECT_EQ(dst[(1 * 4 + 0) * 4], src[(0 * 4 + 3) * 4]);
    EXPECT_EQ(dst[(3 * 4 + 2) * 4], src[(2 * 4 + 1) * 4]);
    // 30 degrees: Kc = 56756, Ks = 32768. Output (3, 2) sits at u = 187828,
    // v = 163840: samples (2, 2) 100, (3, 2) 110, (2, 3) 140, (3, 3) 150 with
    // fx = 221, fy = 128: 108 and 148, then 128.
    RotateBilinear(dst.data(), src.data(), 4, 4, 30);
    EXPECT_EQ(dst[(2 * 4 + 3) * 4], 128);
}

// A target with as many pixels in another shape, or the source itself, gets
// a new block; one of the same shape is written in place.
TEST_F(RotateTest, WhereTheResultGoes) {
    ObjectNode* s = Add("s", 100, 60, 3);
    ObjectNode* tall = Add("tall", 60, 100, 4);
    ObjectNode* same = Add("same", 100, 60, 4);
    uint8_t* tallBlock = ImageOf(tall)->OwnPixels;
    uint8_t* sameBlock = ImageOf(same)->OwnPixels;
    ASSERT_EQ(Filled(s, tall, 30), 0);
    ASSERT_EQ(Filled(s, same, 30), 0);
    EXPECT_NE(ImageOf(tall)->OwnPixels, tallBlock);
    EXPECT_EQ(ImageOf(tall)->Width, 100);
    EXPECT_EQ(ImageOf(tall)->Height, 60);
    EXPECT_EQ(ImageOf(same)->OwnPixels, sameBlock);
    EXPECT_EQ(PictureOf(ImageOf(tall)), PictureOf(ImageOf(same)));
    uint8_t* sourceBlock = ImageOf(s)->OwnPixels;
    ASSERT_EQ(Filled(s, s, 30), 0);
    EXPECT_NE(ImageOf(s)->OwnPixels, sourceBlock);
    EXPECT_EQ(PictureOf(ImageOf(s)), PictureOf(ImageOf(same)));
    // Without the into-target byte the source takes the result.
    ObjectNode* u = Add("u", 10, 10, 6);
    const auto before = PictureOf(ImageOf(u));
    ASSERT_EQ(RotateCgSmooth(u, nullptr, 0, 0, 0, 0, 180, 0), 0);
    EXPECT_EQ(PixelOf(ImageOf(u), 0, 0), before[99]);
}

TEST_F(RotateTest, RecordsWithoutBlocksAndUnknownMethods) {
    ObjectNode* bare = Add("bare", 0, 0, 0);
    ObjectNode* s = Add("s", 5, 5, 1);
    const auto picture = PictureOf(ImageOf(s));
    for (Rotation rotate : kRotations) {
        EXPECT_EQ(rotate(bare, s, 33), 0);
        EXPECT_EQ(rotate(s, nullptr, 33), 0);
    }
    EXPECT_EQ(PictureOf(ImageOf(s)), picture);
    ASSERT_EQ(RotateCg(s, nullptr, 0, 0, 0, 0, 33, 0, 13), 0);
    EXPECT_EQ(PictureOf(ImageOf(s)), std::vector<uint32_t>(25, 0));
    EXPECT_TRUE(RecordedBoxes().empty());
}

}  // namespace
