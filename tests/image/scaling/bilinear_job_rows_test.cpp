// The bilinear job row in SSE2 code against the plain row: every weight pair,
// columns at every position of a group of four, columns outside the source
// and offsets that are not whole pixels among the inside ones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/layer_image.h"
#include "image/processor_level.h"
#include "image/scaling/bilinear_job_rows.h"
#include "image/worker_job.h"

namespace {

struct RowCase {
    const char* What;
    int32_t Left;             // 1/100 pixel
    std::vector<int32_t> Offsets;
};

// A picture of sw x sh with its spare row and bytes, all random.
std::vector<uint8_t> Picture(int32_t sw, int32_t sh, uint32_t seed) {
    std::vector<uint8_t> block(PixelBlockBytes(sw, sh));
    std::mt19937 random(seed);
    for (uint8_t& b : block) b = static_cast<uint8_t>(random());
    return block;
}

void ExpectSameRows(const ScaleJobParameters& p, int64_t sourceRow, uint32_t wy, int32_t j0, int32_t j1,
                    const char* what) {
    const size_t bytes = static_cast<size_t>(j1 + 1) * 4;
    std::vector<uint8_t> plain(bytes, 0xEE), vector(bytes, 0xEE);
    ScaleBilinearJobRowPlain(p, BilinearJobRow{plain.data(), sourceRow, wy, j0, j1});
    ScaleBilinearJobRowSse2(p, BilinearJobRow{vector.data(), sourceRow, wy, j0, j1});
    ASSERT_EQ(plain, vector) << what << ", source row " << sourceRow << ", wy " << wy << ", columns " << j0 << ".."
                             << j1;
}

TEST(BilinearJobRows, Sse2RowGivesThePlainRowsPixels) {
    if (!ProcessorHasSse2()) GTEST_SKIP() << "no SSE2";
    const int32_t sw = 40, sh = 6;
    const std::vector<uint8_t> source = Picture(sw, sh, 5);
    std::mt19937 random(11);
    const int32_t n = 37;
    std::vector<int32_t> inside(n), weights(n);
    for (int32_t j = 0; j < n; ++j) {
        inside[j] = static_cast<int32_t>(random() % sw) * 4;
        weights[j] = static_cast<int32_t>(random());   // only the low byte counts
    }
    std::vector<int32_t> edges = inside;
    edges[3] = -4;                 // before the source
    edges[9] = sw * 4;             // past its last column
    edges[14] = 6;                 // not a whole pixel
    edges[21] = (sw - 1) * 4;      // the last column itself, read with the spare bytes
    edges[30] = 0x7FFFFFFC;        // far beyond
    const RowCase cases[] = {
        {"every column inside", 0, inside},
        {"columns outside, partial pixels", 0, edges},
        {"left inside the source", 700, edges},
        {"left before the source", -500, inside},
    };
    for (const RowCase& c : cases) {
        ScaleJobParameters p{};
        p.Left = c.Left;
        p.SourceWidth = sw;
        p.SourceHeight = sh;
        p.Source = source.data();
        p.ColumnTable = c.Offsets.data();
        p.ColumnWeights = weights.data();
        for (int64_t sourceRow : {int64_t{-1}, int64_t{0}, int64_t{3}, int64_t{sh - 1}, int64_t{sh}}) {
            for (uint32_t wy : {0u, 1u, 128u, 255u, 300u})
                for (int32_t j0 : {0, 1, 2, 3})
                    for (int32_t j1 : {n, n - 1, n - 2, n - 3, j0, j0 + 3}) ExpectSameRows(p, sourceRow, wy, j0, j1, c.What);
        }
    }
}

TEST(BilinearJobRows, EveryWeightPairOnExtremePixels) {
    if (!ProcessorHasSse2()) GTEST_SKIP() << "no SSE2";
    // Columns of 0 and 255 beside each other in both rows, and mixed ones.
    const int32_t sw = 4, sh = 2;
    std::vector<uint8_t> source(PixelBlockBytes(sw, sh), 0);
    const uint8_t values[] = {255, 0, 255, 255, 0, 255, 1, 254};
    for (size_t i = 0; i < source.size(); ++i) source[i] = values[i % 8];
    std::vector<int32_t> offsets(256), weights(256);
    for (int32_t j = 0; j < 256; ++j) {
        offsets[j] = (j % sw) * 4;
        weights[j] = j;
    }
    ScaleJobParameters p{};
    p.SourceWidth = sw;
    p.SourceHeight = sh;
    p.Source = source.data();
    p.ColumnTable = offsets.data();
    p.ColumnWeights = weights.data();
    for (uint32_t wy = 0; wy < 256; ++wy) ExpectSameRows(p, 0, wy, 0, 256, "weights");
}

TEST(BilinearJobRows, TheJobTakesTheVectorRowWhereTheProcessorHasSse2) {
    EXPECT_EQ(ChooseBilinearJobRowKernel() == ScaleBilinearJobRowSse2, ProcessorHasSse2());
}

}  // namespace
