// ScaleCg with its five methods and its block reuse, the bicubic and
// Lanczos kernels, and the worker split of method 41.
#include "image/transform/scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/engine_state.h"
#include "image/layer_image.h"
#include "image/readers/reader_support.h"
#include "image/transform/lanczos.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/split_worker_pool.h"
#include "tests/image/transform/transform_scene.h"

namespace {

using ScaleTest = TransformLayers;

constexpr uint8_t kMethods[] = {kScaleNearest, kScaleBilinear, kScaleBicubic, kScaleBilinearWorkers, kScaleLanczos};

TEST(BicubicKernelTest, CheckValues) {
    const int32_t* K = BicubicKernel();
    EXPECT_EQ(K[0], 256);
    EXPECT_EQ(K[128], 160);
    EXPECT_EQ(K[256], 0);
    EXPECT_EQ(K[384], -32);
    EXPECT_EQ(K[512], 0);
}

TEST(LanczosTest, ParametersOfAnEnlargementAndOfOnePixel) {
    ResampleTable table;
    PrepareResample(&table, true, 100, 100, 200, 200);
    EXPECT_DOUBLE_EQ(table.Scale, 199.0 / 99.0);
    EXPECT_NEAR(table.Support, 0.995, 0.001);
    EXPECT_EQ(table.Taps, 2);
    EXPECT_DOUBLE_EQ(Sinc(0.0), 1.0);
    EXPECT_NEAR(Sinc(0.5), 2.0 / 3.1415927410125732, 1e-12);
    EXPECT_EQ(Lanczos2Kernel(2.0), 0.0);
    EXPECT_EQ(Lanczos2Kernel(-2.5), 0.0);
    // One source pixel: the plain ratio.
    PrepareResample(&table, false, 100, 1, 200, 7);
    EXPECT_DOUBLE_EQ(table.Scale, 7.0);
    // One output pixel from a hundred: a finite reach.
    PrepareResample(&table, true, 100, 100, 1, 1);
    EXPECT_DOUBLE_EQ(table.Scale, 0.01);
    EXPECT_EQ(table.Taps, 401);
}

// Each pass divides by 1 + the weights' sum, so a flat 255 comes out as
// 254 and is stored as 255, and so does a flat 254.
TEST(LanczosTest, AlphaNearOpaqueComesOutOpaque) {
    for (uint8_t alpha : {254, 255}) {
        std::vector<uint8_t> src(PixelBlockBytes(6, 5), 0);
        for (size_t i = 0; i < 30; ++i) {
            const uint32_t v = static_cast<uint32_t>(alpha) << 24 | 0x00C86432;
            std::memcpy(src.data() + i * 4, &v, 4);
        }
        std::vector<uint8_t> dst(PixelBlockBytes(13, 9), 0xCD);
        ASSERT_EQ(ResampleLanczos(dst.data(), src.data(), 6, 5, 13, 9), 0);
        for (size_t i = 0; i < 13 * 9; ++i) {
            ASSERT_EQ(dst[i * 4 + 3], 255) << i;
            // Colours of a flat picture lose at most the rounding of the
            // two passes.
            EXPECT_NEAR(dst[i * 4 + 2], 0xC8, 2);
            EXPECT_NEAR(dst[i * 4], 0x32, 2);
        }
    }
}

// Pictures smaller than the kernel's reach, single pixels either way, and
// enlargements beyond four times, whose in-between pixels have no weight:
// mirrored taps stay inside and every pixel is defined.
TEST(LanczosTest, TinyPicturesAndOnePixel) {
    for (auto [w, h, W, H] : {std::array{1, 1, 9, 9}, std::array{2, 1, 17, 3}, std::array{50, 40, 1, 1},
                              std::array{3, 3, 1, 5}, std::array{10, 4, 97, 41}}) {
        std::vector<uint8_t> src(PixelBlockBytes(w, h), 0);
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) std::memset(src.data() + i * 4, 0x80, 3), src[i * 4 + 3] = 255;
        std::vector<uint8_t> dst(PixelBlockBytes(W, H), 0);
        ASSERT_EQ(ResampleLanczos(dst.data(), src.data(), w, h, W, H), 0);
        for (size_t i = 0; i < static_cast<size_t>(W) * H; ++i) {
            EXPECT_NEAR(dst[i * 4], 0x80, 2) << w << "x" << h << " -> " << W << "x" << H;
            EXPECT_EQ(dst[i * 4 + 3], 255);
        }
    }
}

TEST(BicubicTest, FlatStaysFlatAndTheLeftTapReadsThePreviousRow) {
    std::vector<uint8_t> src(PixelBlockBytes(7, 5), 0);
    for (size_t i = 0; i < 35; ++i) {
        const uint32_t v = 0xC8906030;
        std::memcpy(src.data() + i * 4, &v, 4);
    }
    std::vector<uint8_t> dst(PixelBlockBytes(11, 3), 0);
    ScaleBicubic(dst.data(), src.data(), 0, 0, 6, 4, 7, 5, 11, 3);
    for (size_t i = 0; i < 33; ++i) {
        uint32_t v;
        std::memcpy(&v, dst.data() + i * 4, 4);
        ASSERT_EQ(v, 0xC8906030u) << i;
    }

    // 4 x 2 to 8 x 2: output column 1 samples half-way between columns 0 and
    // 1 with weights -32, 160, 160, -32 on columns -1..2.
    std::vector<uint8_t> row(PixelBlockBytes(4, 2), 0);
    const uint8_t blues[] = {0, 0, 0, 0, 100, 100, 100, 100};
    for (int i = 0; i < 8; ++i) row[static_cast<size_t>(i) * 4] = blues[i];
    std::vector<uint8_t> out(PixelBlockBytes(8, 2), 0);
    ScaleBicubic(out.data(), row.data(), 0, 0, 3, 1, 4, 2, 8, 2);
    // Row 1: column -1 is row 0's last pixel (0): (0 + 16000 + 16000 - 3200) / 256.
    EXPECT_EQ(out[(8 + 1) * 4], 112);
    // Row 0: the tap before the block is left out.
    EXPECT_EQ(out[1 * 4], 0);
}

TEST_F(ScaleTest, NearestByHand) {
    ObjectNode* s = Add("s", 2, 2, 0);
    const uint32_t px[] = {0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < 4; ++i) Set(s, i % 2, i / 2, px[i]);
    ASSERT_EQ(ScaleCg(s, nullptr, 0, 0, 100, 100, 400, 400, 0, kScaleNearest), 0);
    LayerImage* image = ImageOf(s);
    ASSERT_EQ(image->Width, 4);
    ASSERT_EQ(image->Height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(image, x, y), px[(y / 2) * 2 + x / 2]);
}

TEST_F(ScaleTest, TargetBlocksAreReusedOnlyWhenSafe) {
    ObjectNode* s = Add("s", 20, 10, 5);
    // Exactly the new size: the target's own block is written.
    ObjectNode* same = Add("same", 40, 20, 0, 0);
    uint8_t* block = ImageOf(same)->OwnPixels;
    ASSERT_EQ(ScaleCg(s, same, 0, 0, 1900, 900, 4000, 2000, 1, kScaleNearest), 0);
    EXPECT_EQ(ImageOf(same)->OwnPixels, block);
    EXPECT_EQ(ImageOf(same)->HasAlpha, 1);
    EXPECT_EQ(PixelOf(ImageOf(same), 39, 19), PixelOf(ImageOf(s), 19, 9));
    // A target that keeps a larger block takes any smaller size and then
    // reports it.
    ObjectNode* big = Add("big", 64, 64, 0);
    ImageOf(big)->KeepLargerBlock = 1;
    block = ImageOf(big)->OwnPixels;
    ASSERT_EQ(ScaleCg(s, big, 0, 0, 1900, 900, 1000, 500, 1, kScaleBicubic), 0);
    EXPECT_EQ(ImageOf(big)->OwnPixels, block);
    EXPECT_EQ(ImageOf(big)->Width, 10);
    EXPECT_EQ(ImageOf(big)->Height, 5);
    EXPECT_EQ(ImageOf(big)->AllocatedWidth, 10);
    EXPECT_EQ(ImageOf(big)->AllocatedHeight, 5);
    // Not larger in both directions: a new block.
    ASSERT_EQ(ScaleCg(s, big, 0, 0, 1900, 900, 1000, 600, 1, kScaleBicubic), 0);
    EXPECT_NE(ImageOf(big)->OwnPixels, block);
    // A target without a block of the same allocated size gets one.
    ObjectNode* bare = Add("bare", 0, 0, 0);
    ImageOf(bare)->AllocatedWidth = ImageOf(bare)->AllocatedHeight = 1;
    ASSERT_EQ(ScaleCg(s, bare, 0, 0, 1900, 900, 100, 100, 1, kScaleBilinearWorkers), 0);
    ASSERT_NE(ImageOf(bare)->OwnPixels, nullptr);
    EXPECT_EQ(ImageOf(bare)->Width, 1);
}

// Into the target with the target being the source: the source's block is
// never written while it is read.
TEST_F(ScaleTest, TargetEqualToSourceGetsANewBlock) {
    for (uint8_t method : kMethods) {
        SCOPED_TRACE(static_cast<int>(method));
        ObjectNode* s = Add("s" + std::to_string(method), 16, 12, 9);
        ObjectNode* copy = Add("c" + std::to_string(method), 16, 12, 9);
        ObjectNode* other = Add("o" + std::to_string(method), 1, 1, 0);
        uint8_t* block = ImageOf(s)->OwnPixels;
        ASSERT_EQ(ScaleCg(copy, other, 300, 200, 1500, 1100, 1600, 1200, 1, method), 0);
        ASSERT_EQ(ScaleCg(s, s, 300, 200, 1500, 1100, 1600, 1200, 1, method), 0);
        EXPECT_NE(ImageOf(s)->OwnPixels, block);
        EXPECT_EQ(PictureOf(ImageOf(s)), PictureOf(ImageOf(other)));
    }
}

// To one pixel, with reversed corners, beyond the picture: defined results,
// no reads outside.
TEST_F(ScaleTest, DegenerateRequests) {
    for (uint8_t method : kMethods) {
        SCOPED_TRACE(static_cast<int>(method));
        ObjectNode* s = Add("s" + std::to_string(method), 30, 20, 4);
        ObjectNode* t = Add("t" + std::to_string(method), 1, 1, 0);
        ASSERT_EQ(ScaleCg(s, t, 0, 0, 2900, 1900, 100, 100, 1, method), 0);
        EXPECT_EQ(ImageOf(t)->Width, 1);
        ASSERT_EQ(ScaleCg(s, t, 2900, 1900, 0, 0, 5000, 3000, 1, method), 0);
        EXPECT_EQ(ImageOf(t)->Width, 50);
        ASSERT_EQ(ScaleCg(s, t, -5000, -5000, 90000, 90000, 700, 300, 1, method), 0);
        ASSERT_EQ(ScaleCg(s, t, 0, 0, 2900, 1900, 150, 8192 * 100, 1, method), 0);
        EXPECT_EQ(ImageOf(t)->Height, 8192);
    }
    // An unknown method installs a zeroed block.
    ObjectNode* s = Add("u", 4, 4, 3);
    ASSERT_EQ(ScaleCg(s, nullptr, 0, 0, 300, 300, 300, 200, 0, 99), 0);
    EXPECT_EQ(PictureOf(ImageOf(s)), std::vector<uint32_t>(6, 0));
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(ScaleTest, TooLargeOrEmptyIsRefused) {
    ObjectNode* s = Add("s", 30, 20, 4);
    uint8_t* block = ImageOf(s)->OwnPixels;
    EXPECT_EQ(ScaleCg(s, nullptr, 0, 0, 2900, 1900, 819300, 100, 0, kScaleNearest), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_NE(RecordedBoxes()[0].text.find("X=8193, Y=1"), std::string::npos);
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(ImageOf(s)->OwnPixels, block);
    EXPECT_EQ(ImageOf(s)->Width, 30);
}

TEST_F(ScaleTest, RecordsWithoutBlocks) {
    ObjectNode* bare = Add("bare", 0, 0, 0);
    ObjectNode* s = Add("s", 4, 4, 1);
    for (uint8_t method : kMethods) {
        EXPECT_EQ(ScaleCg(bare, s, 0, 0, 300, 300, 800, 800, 1, method), 0);
        EXPECT_EQ(ScaleCg(s, nullptr, 0, 0, 300, 300, 800, 800, 1, method), 0);
    }
    EXPECT_EQ(ImageOf(s)->Width, 4);
}

// Method 41 splits rows over the workers; the pixels never depend on it.
TEST_F(ScaleTest, WorkersGiveTheSamePixels) {
    ObjectNode* s = Add("s", 97, 61, 12);
    std::vector<std::vector<uint32_t>> results;
    for (int8_t workers = 1; workers <= 4; ++workers) {
        SplitWorkerPool pool(workers);
        ASSERT_TRUE(pool.started());
        ObjectNode* t = Add("t" + std::to_string(workers), 1, 1, 0);
        ASSERT_EQ(ScaleCg(s, t, 150, 220, 9450, 5990, 14300, 9900, 1, kScaleBilinearWorkers), 0);
        results.push_back(PictureOf(ImageOf(t)));
        ObjectNode* n = Add("n" + std::to_string(workers), 1, 1, 0);
        ASSERT_EQ(ScaleCg(s, n, 150, 220, 9450, 5990, 14300, 9900, 1, kScaleNearest), 0);
        results.push_back(PictureOf(ImageOf(n)));
    }
    for (size_t k = 2; k < results.size(); ++k) EXPECT_EQ(results[k], results[k % 2]) << k;
}

// A picture's pixels come out of every method the same whether its block is
// fresh, was reallocated from a larger white picture (a file read into a
// layer that held one) or kept from one by a shrink into a target: the
// spare row below the last row, which some methods weigh, holds nothing of
// the old picture. The same for the block the result is written into.
TEST_F(ScaleTest, WhatABlockHeldBeforeNeverChangesAResult) {
    SplitWorkerPool pool(1);
    ASSERT_TRUE(pool.started());
    ObjectNode* fresh = Add("fresh", 10, 8, 21);
    const std::vector<uint32_t> picture = PictureOf(ImageOf(fresh));

    ObjectNode* reread = Add("reread", 40, 30, 0);
    Fill(reread, 0xFFFFFFFF);
    LayerImage* rereadImage = ImageOf(reread);
    ASSERT_NE(StartReadPicture(rereadImage, 10, 8, "pic.bmp"), nullptr);
    std::memcpy(rereadImage->OwnPixels, picture.data(), picture.size() * 4);
    FinishImageRead(rereadImage, false);

    ObjectNode* kept = Add("kept", 40, 30, 0);
    Fill(kept, 0xFFFFFFFF);
    ImageOf(kept)->KeepLargerBlock = 1;
    uint8_t* keptBlock = ImageOf(kept)->OwnPixels;
    ASSERT_EQ(ScaleCg(fresh, kept, 0, 0, 900, 700, 1000, 800, 1, kScaleNearest), 0);
    ASSERT_EQ(ImageOf(kept)->OwnPixels, keptBlock);

    for (ObjectNode* source : {reread, kept}) ASSERT_EQ(PictureOf(ImageOf(source)), picture);
    for (uint8_t method : kMethods) {
        SCOPED_TRACE(static_cast<int>(method));
        const std::string m = std::to_string(method);
        ObjectNode* expected = Add("e" + m, 1, 1, 0);
        ASSERT_EQ(ScaleCg(fresh, expected, 0, 0, 900, 700, 1100, 900, 1, method), 0);
        for (ObjectNode* source : {reread, kept}) {
            ObjectNode* t = Add("t" + m + (source == kept ? "k" : "r"), 1, 1, 0);
            ASSERT_EQ(ScaleCg(source, t, 0, 0, 900, 700, 1100, 900, 1, method), 0);
            EXPECT_EQ(PictureOf(ImageOf(t)), PictureOf(ImageOf(expected))) << (source == kept ? "kept" : "reread");
        }
        // Into a target that keeps a larger white block.
        ObjectNode* into = Add("i" + m, 40, 30, 0);
        Fill(into, 0xFFFFFFFF);
        ImageOf(into)->KeepLargerBlock = 1;
        ASSERT_EQ(ScaleCg(fresh, into, 0, 0, 900, 700, 1100, 900, 1, method), 0);
        EXPECT_EQ(PictureOf(ImageOf(into)), PictureOf(ImageOf(expected)));
    }
}

TEST_F(ScaleTest, BilinearWorkersKeepAFlatPictureFlat) {
    ObjectNode* s = Add("s", 10, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) Set(s, x, y, 0xC0806040);
    ASSERT_EQ(ScaleCg(s, nullptr, 0, 0, 900, 900, 2000, 2000, 0, kScaleBilinearWorkers), 0);
    LayerImage* image = ImageOf(s);
    ASSERT_EQ(image->Width, 20);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 19; ++x) ASSERT_EQ(PixelOf(image, x, y), 0xC0806040u) << x << "," << y;
}

}  // namespace
