// The row-wise half-step bilinear of job kind 41 (plain, SSE2 and AVX2,
// filtering halves or pairs; any scratch size, any band of rows and
// columns, 1 to 4 workers) against the sample-by-sample routine it replaced,
// kept here as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/layer_image.h"
#include "image/processor_level.h"
#include "image/scaling/bilinear_job_rows.h"
#include "image/scaling/subsample_job_rows.h"
#include "image/transform/scale.h"
#include "image/worker_job.h"
#include "tests/image/split_worker_pool.h"

namespace {

// ---------------------------------------------------------------- reference

uint32_t ReferenceSample(const ScaleJobParameters& p, int64_t sourceRow, uint32_t wy, int64_t x) {
    // Left is in 1/100 pixel and loses its odd hundredths; x is in 1/256 pixel. With Left 150 and
    // x 300 the column is 1 + 1 = 2 and the weight 300 & 255 = 44. The shift rounds a negative x
    // down, which keeps the weight within 0 to 255.
    const int64_t column = p.Left / 100 + (x >> 8);
    // Just the upper left of the four pixels is tested. Outside, the sample is 0 in all four
    // channels.
    if (!InsideScaleSource(sourceRow, column, p.SourceWidth, p.SourceHeight)) return 0;
    const int64_t sw = p.SourceWidth;
    const uint8_t* p1 = p.Source + (sourceRow * sw + column) * 4;
    // In the last row p3 points to the row after the picture, and in the last column p1[c + 4] is
    // the first pixel of the next row. Both are read even at weight 0, so the source must be a
    // full PixelBlockBytes block.
    const uint8_t* p3 = p1 + sw * 4;
    const uint32_t wx = static_cast<uint32_t>(x & 255);
    uint32_t sample = 0;
    for (int c = 0; c < 4; ++c) {
        // Each blend is rounded down before the next, and a kernel must do the same to match. With
        // both weights 128, a top pair of 1 and 0 gives 0 and a bottom pair of 2 and 1 gives 1, so
        // the sample is 0, though the exact mean is 1.
        const uint32_t top = (p1[c] * (256 - wx) + p1[c + 4] * wx) >> 8;
        const uint32_t bottom = (p3[c] * (256 - wx) + p3[c + 4] * wx) >> 8;
        sample |= ((top * (256 - wy) + bottom * wy) >> 8) << (8 * c);
    }
    return sample;
}

// Averages each byte on its own with halves rounded up, so 3 and 4 give 4. Since it rounds,
// nesting it depends on how the samples are paired.
uint32_t ReferenceAverage(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c) result |= ((((a >> (8 * c)) & 255) + ((b >> (8 * c)) & 255) + 1) / 2) << (8 * c);
    return result;
}

void ReferenceRows(const ScaleJobParameters& p) {
    const int32_t W = p.DestinationWidth / 100;
    const int32_t H = p.DestinationHeight / 100;
    std::vector<uint32_t> rowA(static_cast<size_t>(W) * 2), rowB(static_cast<size_t>(W) * 2);
    const int32_t j0 = std::min(std::max(p.FirstColumn, 0), std::min(p.EndColumn, W));
    // EndColumn must be 0 or more, since it has no lower limit here: at -1 the clearing of the
    // right side would begin before the row.
    const int32_t j1 = std::min(p.EndColumn, W);
    // Taking off one row makes the last destination row fall on Bottom. From 0 to 3500 into 5400,
    // row 53 gives 3500 * 256 * 53 / 5300 = 8960, which is source row 35 with weight 0. A single
    // row would make the divisor 0, so 100 stands in.
    int64_t dy = static_cast<int64_t>(p.DestinationHeight) - 100;
    if (dy == 0) dy = 100;
    const int64_t span = static_cast<int64_t>(p.Bottom) - p.Top;
    const int64_t sw = p.SourceWidth;
    const int64_t lastRowStart = sw * 4 * (static_cast<int64_t>(p.SourceHeight) - 1);
    for (int32_t r = std::max(p.FirstRow, 0); r < std::min(p.EndRow, H); ++r) {
        uint8_t* row = p.Destination + static_cast<size_t>(r) * static_cast<size_t>(W) * 4;
        if (j0 > 0) std::memset(row, 0, static_cast<size_t>(j0) * 4);
        if (j1 < W) std::memset(row + static_cast<size_t>(j1) * 4, 0, static_cast<size_t>(W - j1) * 4);
        if (j0 >= j1) continue;
        const int64_t ya = span * 256 * r / dy;
        // The second sample row lies half a destination row below the first. In the same example
        // row 0 gives 3500 * 128 / 5300 = 84, so source row 0 with weight 84.
        const int64_t yb = span * (256 * static_cast<int64_t>(r) + 128) / dy;
        const int64_t rowA0 = p.Top / 100 + (ya >> 8);
        const auto weightA = static_cast<uint32_t>(ya & 255);
        int64_t rowB0 = p.Top / 100 + (yb >> 8);
        auto weightB = static_cast<uint32_t>(yb & 255);
        // The limit is tested on a byte offset that includes Left, so it depends on the column as
        // well. In a 31 x 31 source the last row starts at 3720: with Left 0, row 30 is kept, but
        // with Left 100 the offset is 3724 and row A is used twice. A negative Left does the same
        // to row 0.
        const int64_t offsetB = rowB0 * sw * 4 + (p.Left / 100) * 4;
        if (offsetB < 0 || offsetB > lastRowStart) {
            rowB0 = rowA0;
            weightB = weightA;
        }
        for (int32_t h = 0; h < (j1 - j0) * 2; ++h) {
            // The table has two entries per destination column and is indexed from the picture's
            // left edge, whereas rowA and rowB start at the band's first column.
            const int64_t x = p.ColumnTable[2 * j0 + h];
            rowA[h] = ReferenceSample(p, rowA0, weightA, x);
            rowB[h] = ReferenceSample(p, rowB0, weightB, x);
        }
        for (int32_t i = 0; i < j1 - j0; ++i) {
            // Each half column is averaged downwards first, then the two halves across. With 0 and
            // 2 in rowA and 1 and 1 in rowB this gives 1 and 2, then 2; going across first would
            // give 1.
            const uint32_t v = ReferenceAverage(ReferenceAverage(rowA[2 * i], rowB[2 * i]),
                                                ReferenceAverage(rowA[2 * i + 1], rowB[2 * i + 1]));
            std::memcpy(row + static_cast<size_t>(j0 + i) * 4, &v, 4);
        }
    }
}

// The job the scaler posts for the rectangle, with its half-column table
// and the valid band of rows and columns.
struct HalfStepJob {
    ScaleJobParameters p{};
    // Owns the table that p.ColumnTable points into. Moving the job keeps that pointer good, but a
    // copy's pointer would still lead to the first job's table, so the job must not be copied and
    // then outlive it.
    std::vector<int32_t> halves;
    // A band of rows, end not included, unlike the j0 and j1 of ReferenceRows, which are columns.
    int32_t j0 = 0, j1 = 0;
};

void ValidBand(const std::vector<int64_t>& table, int64_t first, int64_t size, int32_t* begin, int32_t* end) {
    const auto count = static_cast<int32_t>(table.size());
    *begin = 0;
    *end = count;
    // begin ends up just past the last entry before the source, and the next loop sets end at the
    // first entry beyond it. Positions -1, 4, 9, 10, 11 in a source of 10 give the band 1 to 3.
    for (int32_t j = 0; j < count; ++j)
        if ((table[static_cast<size_t>(j)] >> 8) + first < 0) *begin = j + 1;
    for (int32_t j = 0; j < count; ++j)
        if ((table[static_cast<size_t>(j)] >> 8) + first >= size) {
            *end = j;
            break;
        }
    // A table that runs backwards across the whole source meets the far side first: 11, 4, -1
    // gives end 0 and begin 3. The band is then made empty at begin, so such a picture comes out
    // cleared.
    if (*end < *begin) *end = *begin;
}

HalfStepJob PlanHalfStep(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                         int32_t h, int32_t W100, int32_t H100) {
    HalfStepJob job;
    const int32_t W = W100 / 100, H = H100 / 100;
    const int64_t dw = W100 - 100 != 0 ? W100 - 100 : 100;
    const int64_t dh = H100 - 100 != 0 ? H100 - 100 : 100;
    const int64_t spanX = static_cast<int64_t>(x2) - x1;
    const int64_t spanY = static_cast<int64_t>(y2) - y1;
    std::vector<int64_t> rows(static_cast<size_t>(H)), columns(static_cast<size_t>(W));
    for (int32_t j = 0; j < H; ++j) rows[static_cast<size_t>(j)] = spanY * 256 * j / dh;
    for (int32_t i = 0; i < W; ++i) columns[static_cast<size_t>(i)] = spanX * 256 * i / dw;
    int32_t i0, i1;
    // The bands look at the first sample of each row and column. The half step after it may still
    // fall outside the source, and ReferenceSample then gives 0 for it.
    ValidBand(rows, y1 / 100, h, &job.j0, &job.j1);
    ValidBand(columns, x1 / 100, w, &i0, &i1);
    job.halves.resize(static_cast<size_t>(W) * 2);
    for (int32_t i = 0; i < W; ++i) {
        // The product needs 64 bits although the result fits 32: a span of 299900 at column 5199
        // is about 399 thousand million before the division and 767744 after it.
        job.halves[static_cast<size_t>(2 * i)] = static_cast<int32_t>(spanX * 256 * i / dw);
        // Half a destination column further on. With a span of 6300 into 9600, column 1 has the
        // entries 169 and 254.
        job.halves[static_cast<size_t>(2 * i + 1)] = static_cast<int32_t>(spanX * (256 * static_cast<int64_t>(i) + 128) / dw);
    }
    ScaleJobParameters& p = job.p;
    p.FirstRow = job.j0;
    p.EndRow = job.j1;
    p.FirstColumn = i0;
    p.EndColumn = i1;
    // The corners and the destination size stay in 1/100 pixel, while the band and the source size
    // are whole pixels.
    p.Left = x1;
    p.Top = y1;
    p.Right = x2;
    p.Bottom = y2;
    p.SourceWidth = w;
    p.SourceHeight = h;
    p.DestinationWidth = W100;
    p.DestinationHeight = H100;
    p.Destination = dst;
    p.Source = src;
    p.ColumnTable = job.halves.data();
    return job;
}

// The whole scaler as it was: rows outside the band zeroed, the rest by the
// reference rows.
void ReferenceScale(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                    int32_t h, int32_t W100, int32_t H100) {
    const int32_t W = W100 / 100, H = H100 / 100;
    if (W < 1 || H < 1) return;
    HalfStepJob job = PlanHalfStep(dst, src, x1, y1, x2, y2, w, h, W100, H100);
    // These two fills and the band drawn by ReferenceRows cover the picture without a gap, so no
    // byte of dst keeps its old value. ValidBand keeps j0 <= j1 <= H, hence neither length is
    // negative.
    std::memset(dst, 0, static_cast<size_t>(job.j0) * W * 4);
    std::memset(dst + static_cast<size_t>(job.j1) * W * 4, 0, static_cast<size_t>(H - job.j1) * W * 4);
    ReferenceRows(job.p);
}

// ---------------------------------------------------------------- cases

struct Case {
    // sw and sh are whole pixels, the rest 1/100 pixel. The second corner is the last pixel
    // itself, not one past it: a source 64 wide is taken whole by 0 to 6300.
    int32_t sw, sh, x1, y1, x2, y2, W100, H100;
};

std::string Describe(const Case& c) {
    return std::to_string(c.sw) + "x" + std::to_string(c.sh) + " (" + std::to_string(c.x1) + "," +
           std::to_string(c.y1) + ")-(" + std::to_string(c.x2) + "," + std::to_string(c.y2) + ") to " +
           std::to_string(c.W100) + "x" + std::to_string(c.H100);
}

// Hand-picked shapes (whole pictures enlarged and reduced, reversed and
// partly outside rectangles, one-pixel results) and random ones.
std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {64, 36, 0, 0, 6300, 3500, 9600, 5400},     // 1.5x, as the benchmark
        {96, 54, 0, 0, 9500, 5300, 3200, 1800},     // a third
        {17, 9, 0, 0, 1600, 800, 1700, 900},        // the same size
        {17, 9, 1600, 800, 0, 0, 3300, 2100},       // reversed corners
        {20, 12, -700, -450, 2600, 1500, 4100, 2900}, // partly outside
        {20, 12, 150, 220, 1850, 1090, 100, 100},   // to one pixel
        {1, 1, 0, 0, 0, 0, 700, 500},               // one source pixel
        {33, 7, 0, 0, 3200, 600, 3399, 1450},       // sizes not whole pixels
        {41, 31, 0, 0, 4000, 3000, 2100, 1600},     // a half exactly: every row weight 0
        {31, 31, 0, 0, 3000, 3000, 2100, 2100},     // two thirds: row weights 0 in turn
        {31, 31, 100, 0, 3100, 3000, 2100, 2100},   // the same, the last row read whole
        // Reductions, whose pixels read their four source pixels across at
        // once up to a quarter and half by half beyond.
        {50, 30, 0, 0, 4900, 2900, 2500, 1500},     // by 2
        {61, 33, 0, 0, 6000, 3200, 2100, 1100},     // by 3, odd sizes
        {67, 41, 0, 0, 6600, 4000, 1700, 1100},     // by 4
        {71, 43, 0, 0, 7000, 4200, 1100, 700},      // by 7
        {83, 29, 0, 0, 8200, 2800, 3200, 1100},     // by 2.6
        {51, 51, 0, 0, 5000, 5000, 2100, 2100},     // by 2.5: row weights 0 and 128 in turn
        {45, 30, 4400, 2900, 0, 0, 1500, 1000},     // by 3, reversed
        {45, 30, -600, 0, 4900, 2900, 1500, 1000},  // by 3, the rectangle wider than the source
        {37, 23, 0, 0, 3600, 2200, 100, 700},       // to one column
        {37, 23, 0, 0, 3600, 2200, 900, 100},       // to one row
        {2, 9, 0, 0, 100, 800, 100, 300},           // two columns: no four to read at once
        {3, 9, 0, 0, 200, 800, 100, 300},           // three: four read from the first
    };
    // The fixed seed gives both tests that call Cases the same list, so a shape that fails in one
    // can be looked up in the other.
    std::mt19937 random(2024);
    auto pick = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1)); };
    for (int k = 0; k < 160; ++k) {
        Case c{};
        c.sw = pick(1, 45);
        c.sh = pick(1, 30);
        // The corners are drawn independently, so reversed rectangles and ones lying partly or
        // wholly outside the source come up by themselves. Sizes start at 100, which keeps the
        // result at one pixel or more.
        c.x1 = pick(-800, c.sw * 100 + 300);
        c.y1 = pick(-800, c.sh * 100 + 300);
        c.x2 = pick(-800, c.sw * 100 + 300);
        c.y2 = pick(-800, c.sh * 100 + 300);
        c.W100 = pick(100, 9000);
        c.H100 = pick(100, 6000);
        cases.push_back(c);
    }
    return cases;
}

// The bytes past the picture are random as well. The reference blends them in at the last row and
// column, so a kernel that treats them as zero is found out.
std::vector<uint8_t> Picture(int32_t sw, int32_t sh, uint32_t seed) {
    std::vector<uint8_t> block(PixelBlockBytes(sw, sh));
    std::mt19937 random(seed);
    for (uint8_t& b : block) b = static_cast<uint8_t>(random());
    return block;
}

TEST(SubsampleJobRows, EveryKernelScratchAndBandGivesTheReferencePixels) {
    struct Kernels {
        const char* What;
        const SubsampleKernels* Set;
    };
    std::vector<Kernels> sets = {{"plain", &PlainSubsampleKernels()}, {"plain pairs", &PlainPairSubsampleKernels()}};
    // Vector kernels are added only where the processor can run them; elsewhere the test still
    // covers the two plain sets.
    if (ProcessorHasSse2()) sets.push_back({"SSE2", &Sse2SubsampleKernels()});
    static const SubsampleKernels wide{SubsampleHalvesAvx2, SubsampleBlendAvx2};
    // The same two half kernels as in wide, with the pair kernels added, so the results are
    // compared with and without the pair path.
    static const SubsampleKernels widePairs{SubsampleHalvesAvx2, SubsampleBlendAvx2, SubsamplePairsAvx2,
                                           SubsamplePairBlendAvx2};
    if (HasAvx2SubsampleKernels() && ProcessorHasAvx2()) {
        sets.push_back({"AVX2", &wide});
        sets.push_back({"AVX2 pairs", &widePairs});
    }
    // Full scratch, chunks of 4 and 5 columns, and none (the routine's own).
    const size_t scratchSizes[] = {kSubsampleScratchSamples, 56, 80, 0};
    // Allocated once and not cleared between runs, so each run finds the samples of the one before
    // and must not depend on what scratch holds.
    std::vector<uint32_t> scratch(kSubsampleScratchSamples);
    uint32_t seed = 1;
    for (const Case& c : Cases()) {
        const std::vector<uint8_t> source = Picture(c.sw, c.sh, seed++);
        const size_t bytes = static_cast<size_t>(c.W100 / 100) * (c.H100 / 100) * 4;
        std::vector<uint8_t> expected(bytes, 0xEE), actual(bytes);
        HalfStepJob job = PlanHalfStep(expected.data(), source.data(), c.x1, c.y1, c.x2, c.y2, c.sw, c.sh, c.W100, c.H100);
        // Bands: the posted one, every row with a column band cut short, and
        // bands reaching past both ends.
        const int32_t H = c.H100 / 100, W = c.W100 / 100;
        // The middle band drops one column at each side; its end is held at 0 because
        // ReferenceRows does not accept a negative one. The last band has to be clamped by the
        // kernels exactly as the reference does it.
        const int32_t bands[][4] = {{job.j0, job.j1, job.p.FirstColumn, job.p.EndColumn},
                                    {0, H, job.p.FirstColumn + 1, std::max(job.p.EndColumn - 1, 0)},
                                    {-3, H + 3, -2, W + 5}};
        for (const auto& band : bands) {
            // A copy of the parameters alone: its ColumnTable still points into job.halves, so job
            // has to live as long as the bands are run.
            ScaleJobParameters p = job.p;
            p.FirstRow = band[0];
            p.EndRow = band[1];
            p.FirstColumn = band[2];
            p.EndColumn = band[3];
            std::fill(expected.begin(), expected.end(), 0xEE);
            p.Destination = expected.data();
            // Drawn once per band and then compared with every kernel set at every scratch size.
            ReferenceRows(p);
            for (const Kernels& k : sets)
                for (size_t samples : scratchSizes) {
                    // Refilled for each run, since otherwise the right pixels of the previous
                    // kernel would hide rows that this one fails to write.
                    std::fill(actual.begin(), actual.end(), 0xEE);
                    p.Destination = actual.data();
                    ScaleSubsampledRows(p, samples == 0 ? nullptr : scratch.data(), samples, *k.Set);
                    ASSERT_EQ(actual, expected) << Describe(c) << ", " << k.What << ", scratch " << samples
                                                << ", rows " << band[0] << ".." << band[1] << ", columns "
                                                << band[2] << ".." << band[3];
                }
        }
    }
}

TEST(SubsampleJobRows, ScalerOnOneToFourWorkersGivesTheReferencePixels) {
    // The seed runs on through the worker counts, so the same shapes meet different pixels in each
    // round.
    uint32_t seed = 99;
    const std::vector<Case> cases = Cases();
    for (int8_t workers = 1; workers <= 4; ++workers) {
        SplitWorkerPool pool(workers);
        ASSERT_TRUE(pool.started());
        for (const Case& c : cases) {
            const std::vector<uint8_t> source = Picture(c.sw, c.sh, seed++);
            const size_t bytes = static_cast<size_t>(c.W100 / 100) * (c.H100 / 100) * 4;
            std::vector<uint8_t> expected(bytes, 0xEE), actual(bytes, 0xEE);
            // Covers the whole picture, rows outside the band included, because the scaler must
            // clear those itself, unlike the row routine of the first test.
            ReferenceScale(expected.data(), source.data(), c.x1, c.y1, c.x2, c.y2, c.sw, c.sh, c.W100, c.H100);
            ScaleCgThreaded(actual.data(), source.data(), c.x1, c.y1, c.x2, c.y2, c.sw, c.sh, c.W100, c.H100);
            ASSERT_EQ(actual, expected) << Describe(c) << ", " << int{workers} << " workers";
        }
    }
}

// Wide pictures take more than one chunk of the workers' scratch per row.
TEST(SubsampleJobRows, RowsWiderThanTheScratchGiveTheReferencePixels) {
    SplitWorkerPool pool(2);
    ASSERT_TRUE(pool.started());
    // 5200 destination columns need 2 * 5200 = 10400 half-column samples for each of the two
    // sample rows, and the seams between chunks must not show in the result.
    const Case c{3000, 5, 0, 0, 299900, 400, 520000, 900};
    const std::vector<uint8_t> source = Picture(c.sw, c.sh, 7);
    const size_t bytes = static_cast<size_t>(c.W100 / 100) * (c.H100 / 100) * 4;
    std::vector<uint8_t> expected(bytes, 0xEE), actual(bytes, 0xEE);
    ReferenceScale(expected.data(), source.data(), c.x1, c.y1, c.x2, c.y2, c.sw, c.sh, c.W100, c.H100);
    ScaleCgThreaded(actual.data(), source.data(), c.x1, c.y1, c.x2, c.y2, c.sw, c.sh, c.W100, c.H100);
    EXPECT_EQ(actual, expected);
}

}  // namespace
