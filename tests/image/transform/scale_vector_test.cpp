// The bicubic vector pixel against the plain pixel, and the Lanczos-2
// resampler's vector passes against its 64-bit passes, which
// are the routine as it was: reductions whose weights fit 16 bits (to a
// half and less, odd factors, one pixel, lines shorter than the kernel's
// reach), enlargements and slight reductions whose weights take the split
// multiply-adds, and shapes that fall back, on random pictures whose alpha
// crosses the near-opaque limit.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image/layer_image.h"
#include "image/processor_level.h"
#include "image/transform/lanczos.h"
#include "image/transform/lanczos_vector.h"
#include "image/transform/scale.h"

namespace {

std::vector<uint8_t> Picture(int32_t w, int32_t h, uint32_t seed, bool smooth) {
    std::vector<uint8_t> block(PixelBlockBytes(w, h));
    std::mt19937 random(seed);
    for (size_t i = 0; i < block.size(); ++i) {
        // Smooth pictures keep sums near the limits; noise drives them past.
        block[i] = smooth ? static_cast<uint8_t>(240 + (i / 4 + i / (4 * static_cast<size_t>(w))) % 16)
                          : static_cast<uint8_t>(random());
    }
    return block;
}

TEST(LanczosVectorTest, VectorPassesGiveTheSixtyFourBitPassesBytes) {
    if (!ProcessorHasSse2()) GTEST_SKIP() << "no SSE2";
    struct Case {
        int32_t w, h, W, H;
    };
    std::vector<Case> cases = {{192, 108, 64, 36}, {100, 60, 50, 30}, {97, 61, 13, 7},  {40, 40, 1, 1},
                               {40, 3, 9, 1},     {5, 5, 2, 2},      {3, 90, 1, 11},   {120, 80, 120, 20},
                               {60, 40, 90, 20},  {30, 30, 25, 25},  {7, 300, 2, 31},  {2, 2, 1, 1}};
    std::mt19937 random(8);
    for (int k = 0; k < 40; ++k) {
        const auto w = static_cast<int32_t>(2 + random() % 150), h = static_cast<int32_t>(2 + random() % 100);
        cases.push_back({w, h, static_cast<int32_t>(1 + random() % (w / 2 + 1)), static_cast<int32_t>(1 + random() % (h / 2 + 1))});
    }
    // Weights past 16 bits: enlargements (to more than four times, where
    // indexes between source pixels copy the nearest), slight reductions,
    // the same size, and one pass of each kind.
    const Case wide[] = {{64, 36, 96, 54},  {100, 60, 99, 59}, {13, 7, 97, 61}, {30, 20, 240, 160}, {1, 1, 5, 3},
                         {2, 2, 7, 3},      {50, 50, 50, 50},  {90, 10, 30, 40}, {10, 90, 40, 30},  {3, 1, 17, 1}};
    cases.insert(cases.end(), std::begin(wide), std::end(wide));
    for (int k = 0; k < 40; ++k) {
        const auto w = static_cast<int32_t>(1 + random() % 80), h = static_cast<int32_t>(1 + random() % 60);
        cases.push_back({w, h, static_cast<int32_t>(w / 2 + 1 + random() % (3 * w)),
                         static_cast<int32_t>(h / 2 + 1 + random() % (3 * h))});
    }
    uint32_t seed = 1;
    for (const Case& c : cases)
        for (bool smooth : {false, true}) {
            const std::vector<uint8_t> source = Picture(c.w, c.h, seed++, smooth);
            std::vector<uint8_t> expected(PixelBlockBytes(c.W, c.H), 0xEE), actual(expected.size(), 0xEE);
            ASSERT_EQ(ResampleLanczos64(expected.data(), source.data(), c.w, c.h, c.W, c.H), 0);
            ASSERT_EQ(ResampleLanczos(actual.data(), source.data(), c.w, c.h, c.W, c.H), 0);
            ASSERT_EQ(actual, expected) << c.w << "x" << c.h << " to " << c.W << "x" << c.H
                                        << (smooth ? ", smooth" : ", noise");
        }
}

// The vector passes take a table only where every sum stays in 32 bits;
// weights past 16 bits are split.
TEST(LanczosVectorTest, TablesPackWhereEverySumStaysInThirtyTwoBits) {
    struct Case {
        int32_t from, to;
        bool packs, wide;
    };
    for (const Case& c : {Case{300, 100, true, false}, Case{100, 50, true, false}, Case{100, 99, true, true},
                          Case{100, 400, true, true}, Case{2, 8000, false, false}}) {
        ResampleTable table;
        PrepareResample(&table, true, c.from, 1, c.to, 1);
        BuildResampleWeights(&table, true, c.to, 1);
        PackedTaps packed;
        ASSERT_EQ(PackResampleTaps(table, c.from, c.to, &packed), c.packs) << c.from << " to " << c.to;
        if (c.packs) {
            EXPECT_EQ(packed.Wide, c.wide) << c.from << " to " << c.to;
        }
    }
}

// Bicubic pixels whose taps all lie inside take the vector pixel; those at
// the edges (reading the previous row, or outside) the plain one.
TEST(BicubicVectorTest, VectorPixelsGiveThePlainPixelsBytes) {
    struct Case {
        int32_t w, h, x1, y1, x2, y2, W, H;
    };
    std::vector<Case> cases = {{192, 108, 0, 0, 191, 107, 64, 36}, {64, 36, 0, 0, 63, 35, 96, 54},
                               {30, 20, 5, 3, 24, 17, 31, 9},     {30, 20, -4, -2, 35, 25, 17, 40},
                               {4, 4, 0, 0, 3, 3, 9, 9},          {30, 20, 20, 15, 3, 2, 12, 12}};
    std::mt19937 random(3);
    for (int k = 0; k < 60; ++k) {
        const auto w = static_cast<int32_t>(1 + random() % 60), h = static_cast<int32_t>(1 + random() % 40);
        cases.push_back({w, h, static_cast<int32_t>(random() % (w + 4)) - 2, static_cast<int32_t>(random() % (h + 4)) - 2,
                         static_cast<int32_t>(random() % (w + 4)) - 2, static_cast<int32_t>(random() % (h + 4)) - 2,
                         static_cast<int32_t>(1 + random() % 90), static_cast<int32_t>(1 + random() % 60)});
    }
    uint32_t seed = 50;
    for (const Case& c : cases)
        for (bool smooth : {false, true}) {
            const std::vector<uint8_t> source = Picture(c.w, c.h, seed++, smooth);
            std::vector<uint8_t> expected(static_cast<size_t>(c.W) * c.H * 4, 0xEE), actual(expected.size(), 0xEE);
            ScaleBicubicPlain(expected.data(), source.data(), c.x1, c.y1, c.x2, c.y2, c.w, c.h, c.W, c.H);
            ScaleBicubic(actual.data(), source.data(), c.x1, c.y1, c.x2, c.y2, c.w, c.h, c.W, c.H);
            ASSERT_EQ(actual, expected) << c.w << "x" << c.h << " (" << c.x1 << "," << c.y1 << ")-(" << c.x2 << ","
                                        << c.y2 << ") to " << c.W << "x" << c.H;
        }
}

}  // namespace
