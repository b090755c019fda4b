/*
 * Checks the functions that scale a picture into a larger or shifted output, by nearest pixel and
 * bilinearly, on one thread or split over workers. Each takes a source rectangle whose last column
 * and row are included, then the source size and the output size. The nearest scaler counts these
 * in whole pixels, while the bilinear ones count the rectangle and the output size in hundredths.
 * The threaded functions need a SplitWorkerPool alive around the call, so it is created first in
 * those tests.
 */
#include "render/presentation/screen_scalers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/startup/platform_probes.h"
#include "image/layer_image.h"
#include "image/worker_pool.h"
#include "tests/image/split_worker_pool.h"

namespace {

// A pixel block of w × h with its spare row and bytes.
struct Block {
    // The 0xEE filling makes a pixel that a scaler forgot to write differ from both a cleared 0
    // and the expected colours.
    Block(int32_t w, int32_t h) : width(w), height(h), bytes(PixelBlockBytes(w, h), 0xEE) {}
    // Goes through memcpy because the bytes are not an array of uint32_t. There is no range check:
    // an x beyond the width reads from the next row.
    uint32_t At(int32_t x, int32_t y) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
        return v;
    }
    void Set(int32_t x, int32_t y, uint32_t v) {
        std::memcpy(bytes.data() + (static_cast<size_t>(y) * width + x) * 4, &v, 4);
    }
    int32_t width, height;
    std::vector<uint8_t> bytes;
};

// Gives neighbouring pixels different colours in all three channels, for example 0xFF25050D at (1,
// 0) from 37, 5 and 13. Alpha is always 0xFF, so no source pixel can be mistaken for a cleared
// one.
Block Pattern(int32_t w, int32_t h) {
    Block b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Set(x, y, 0xFF000000u | static_cast<uint32_t>((x * 37 + y * 11) & 255) << 16 |
                            static_cast<uint32_t>((x * 5 + y * 71) & 255) << 8 | static_cast<uint32_t>((x ^ y) * 13 & 255));
    return b;
}

using BilinearScaler = void (*)(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t, int32_t);

TEST(ScreenScalers, WeightContrastTableSharpensAroundTheMiddle) {
    const uint8_t* t = WeightContrastTable();
    // The values follow 128 + (f - 128) * 5 / 4, rounded down and held within 0 to 255: 100 gives
    // 128 - 35 = 93 and 200 gives 128 + 90 = 218. The pairs 26, 27 and 229, 230 sit on both sides
    // of the limits.
    const std::pair<int, int> cases[] = {{0, 0}, {26, 0}, {27, 1}, {100, 93}, {128, 128}, {200, 218}, {229, 254},
                                         {230, 255}, {255, 255}};
    for (auto [f, expected] : cases) EXPECT_EQ(t[f], expected) << f;
}

TEST(ScreenScalers, NearestDoublingRepeatsEachColumnAndRow) {
    SplitWorkerPool workers(4);
    ASSERT_TRUE(workers.started());
    const Block source = Pattern(4, 2);
    Block out(8, 4);
    // The rectangle ends at column 3 and row 1, the last ones of a 4 by 2 picture. Output column 5
    // then reads source column 5 / 2 = 2.
    ScaleImageNearestThreaded(out.bytes.data(), source.bytes.data(), 0, 0, 3, 1, 4, 2, 8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(out.At(x, y), source.At(x / 2, y / 2)) << x << "," << y;
}

TEST(ScreenScalers, NearestClearsWhatLiesOutsideTheSource) {
    SplitWorkerPool workers(2);
    ASSERT_TRUE(workers.started());
    const Block source = Pattern(4, 4);
    // From -1 to 4 is six pixels, as many as the output has, so nothing is enlarged and the
    // picture only moves by one.
    Block out(6, 6);
    // The rectangle runs one pixel beyond the picture on every side.
    ScaleImageNearestThreaded(out.bytes.data(), source.bytes.data(), -1, -1, 4, 4, 4, 4, 6, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const int32_t sx = x - 1;
            const int32_t sy = y - 1;
            const bool inside = sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
            EXPECT_EQ(out.At(x, y), inside ? source.At(sx, sy) : 0u) << x << "," << y;
        }
}

TEST(ScreenScalers, BilinearBlackAndWhiteToThreeGivesGreyBetween) {
    SplitWorkerPool workers(1);
    ASSERT_TRUE(workers.started());
    const BilinearScaler scalers[] = {ScaleImageBilinear, ScaleImageBilinearPaintThread, ScaleImageBilinearThreaded};
    for (BilinearScaler scale : scalers) {
        Block source(2, 1);
        source.Set(0, 0, 0xFF000000u);
        source.Set(1, 0, 0xFFFFFFFFu);
        Block out(3, 1);
        // The right edge 100 is source column 1 and 300 is an output of three pixels, so the
        // outputs land on 0, 0.5 and 1. The middle weight is 128 of 256, which the contrast table
        // leaves unchanged, and 255 * 128 / 256 is cut to 127, or 0x7F.
        scale(out.bytes.data(), source.bytes.data(), 0, 0, 100, 0, 2, 1, 300, 100);
        EXPECT_EQ(out.At(0, 0), 0xFF000000u);
        EXPECT_EQ(out.At(1, 0), 0xFF7F7F7Fu);
        EXPECT_EQ(out.At(2, 0), 0xFFFFFFFFu);
    }
}

TEST(ScreenScalers, BilinearAtOneToOneCopiesThePicture) {
    SplitWorkerPool workers(4);
    ASSERT_TRUE(workers.started());
    const Block source = Pattern(37, 23);
    const BilinearScaler scalers[] = {ScaleImageBilinear, ScaleImageBilinearPaintThread, ScaleImageBilinearThreaded};
    for (BilinearScaler scale : scalers) {
        Block out(37, 23);
        // The last column is (37 - 1) * 100 = 3600 and the last row (23 - 1) * 100 = 2200, so each
        // output pixel falls exactly on a source pixel and nothing is blended.
        scale(out.bytes.data(), source.bytes.data(), 0, 0, 3600, 2200, 37, 23, 3700, 2300);
        // Compares the picture only; the spare bytes behind it are not part of the result.
        EXPECT_EQ(std::memcmp(out.bytes.data(), source.bytes.data(), size_t{37} * 23 * 4), 0);
    }
}

TEST(ScreenScalers, ThreadedBilinearMatchesThePlainOneWhereRowsAreNotBlended) {
    // Only columns are scaled, so the unsharpened row weights of the workers
    // (all 0 here) cannot make a difference; the split must not either.
    const Block source = Pattern(64, 9);
    Block plain(100, 9);
    ScaleImageBilinear(plain.bytes.data(), source.bytes.data(), 0, 0, 6300, 800, 64, 9, 10000, 900);
    for (int8_t n : {1, 3, 4}) {
        // Created inside the loop, so the pool of one round is gone before the next one starts
        // with another number of workers. Nine rows share out evenly over 3 but not over 4.
        SplitWorkerPool workers(n);
        Block threaded(100, 9);
        ScaleImageBilinearThreaded(threaded.bytes.data(), source.bytes.data(), 0, 0, 6300, 800, 64, 9, 10000, 900);
        EXPECT_EQ(std::memcmp(threaded.bytes.data(), plain.bytes.data(), size_t{100} * 9 * 4), 0) << int(n);
    }
}

TEST(ScreenScalers, PlainBilinearTreatsRowsAsItTreatsColumns) {
    // Scaling a picture's height must give the transpose of scaling the
    // transposed picture's width: rows and columns share one mapping and the
    // same sharpened weights.
    const Block source = Pattern(9, 64);
    Block transposed(64, 9);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 9; ++x) transposed.Set(y, x, source.At(x, y));
    Block tall(9, 150);
    ScaleImageBilinear(tall.bytes.data(), source.bytes.data(), 0, 0, 800, 6300, 9, 64, 900, 15000);
    Block wide(150, 9);
    ScaleImageBilinear(wide.bytes.data(), transposed.bytes.data(), 0, 0, 6300, 800, 64, 9, 15000, 900);
    // Stops at the first difference; one wrong weight could otherwise report up to 150 * 9 = 1350
    // pixels.
    for (int32_t y = 0; y < 150; ++y)
        for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(tall.At(x, y), wide.At(y, x)) << x << "," << y;
}

TEST(ScreenScalers, BilinearClearsColumnsAndRowsBeforeTheSource) {
    SplitWorkerPool workers(2);
    ASSERT_TRUE(workers.started());
    const Block source = Pattern(4, 4);
    const BilinearScaler scalers[] = {ScaleImageBilinear, ScaleImageBilinearThreaded};
    for (BilinearScaler scale : scalers) {
        Block out(4, 4);
        // From (-1, -1) to (2, 2): the first row and column map before it.
        scale(out.bytes.data(), source.bytes.data(), -100, -100, 200, 200, 4, 4, 400, 400);
        // Goes along the top row and the left column together. The cleared pixels are 0 in alpha
        // as well, unlike any pixel of the pattern.
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(out.At(i, 0), 0u) << i;
            EXPECT_EQ(out.At(0, i), 0u) << i;
        }
        // -100 is one whole pixel before the picture, so output 1 reads source 0 and output 3
        // reads source 2, without blending.
        EXPECT_EQ(out.At(1, 1), source.At(0, 0));
        EXPECT_EQ(out.At(3, 3), source.At(2, 2));
    }
}

}  // namespace
