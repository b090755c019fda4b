/*
 * Runs the pixel jobs of the worker pool on small pictures and compares the results with values
 * worked out independently in the tests. Jobs reach the code by three ways: RunWith starts a pool
 * and lets PostRowJob divide the rows, RunWorkerJob runs one record on the calling thread, and the
 * two-part decoding tests fill WorkerJobs and call PostWorkerJobs. Worker count, minimum size and
 * job records are global, so WorkerCount is set before the pool starts, and the fixture stops the
 * pool before it restores the settings. Repeating a job on different worker counts shows that the
 * division into bands leaves no trace in the pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/engine_state.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/platform_probes.h"
#include "image/blend_kernels.h"
#include "image/layer_image.h"
#include "image/pixel_kernels.h"
#include "image/worker_pool.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_threads.h"
#include "tests/fakes/fake_zlib_library.h"

#include <zlib.h>

namespace {

// A pixel block with its spare row and bytes, the picture random and the
// spare bytes zero.
std::vector<uint8_t> RandomBlock(int32_t w, int32_t h, uint32_t seed) {
    std::vector<uint8_t> block(PixelBlockBytes(w, h), 0);
    std::mt19937 random(seed);
    // Bytes past w * h * 4 stay zero. The interpolating tests rely on that, because a sample on
    // the last row or column also reads its lower or right neighbour.
    for (size_t i = 0; i < static_cast<size_t>(w) * h * 4; ++i) block[i] = static_cast<uint8_t>(random());
    return block;
}

// The index counts pixels, not bytes. memcpy reads the four bytes without any demand on their
// alignment.
uint32_t PixelAt(const uint8_t* block, size_t index) {
    uint32_t v;
    std::memcpy(&v, block + index * 4, 4);
    return v;
}

// Channel 0 is the lowest byte of the pixel value, which on a little-endian machine is the first
// of its four bytes in memory.
uint8_t Channel(uint32_t pixel, int c) { return static_cast<uint8_t>(pixel >> (8 * c)); }

// Keeps the global pool settings from leaking between tests. Setting WorkerMinPixels to 0 matters
// for the tests here: their pictures are small, and with a higher minimum the jobs could stay on
// the calling thread, so runs with several workers would prove nothing about bands.
class WorkerJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineState();
        ResetFakeThreads();
        savedWorkerCount_ = WorkerCount;
        savedMinPixels_ = WorkerMinPixels;
        WorkerMinPixels = 0;
    }
    void TearDown() override {
        // Needed even though RunWith stops its own pool: a failed assertion in a test that starts
        // the pool itself leaves before its own stop. Stopping a pool that has already stopped
        // does no harm.
        StopWorkerPool();
        WorkerCount = savedWorkerCount_;
        WorkerMinPixels = savedMinPixels_;
    }
    // Runs the job over its rows with n workers.
    void RunWith(int8_t n, const WorkerJob& job, int32_t firstRow, int32_t endRow, int64_t pixelsPerRow) {
        // The pool takes its size from WorkerCount when it starts, so the order matters. If the
        // start fails, the assertion leaves this helper but not the calling test, which goes on to
        // compare a destination that no job has written.
        WorkerCount = n;
        ASSERT_EQ(StartWorkerPool(), 0);
        PostRowJob(job, firstRow, endRow, pixelsPerRow);
        StopWorkerPool();
    }
    int8_t savedWorkerCount_ = 1;
    int64_t savedMinPixels_ = 0;
};

// ---------------------------------------------------------------- kind 11

TEST_F(WorkerJobTest, NearestCopiesThroughThePosterTablesAndClearsOtherColumns) {
    const int32_t sw = 7, sh = 5, dw = 6, dh = 4;
    std::vector<uint8_t> source = RandomBlock(sw, sh, 1);
    // Row 2 is listed twice and column 3 twice, so the copy must follow the tables and not a
    // formula. Destination pixel (2,1), for example, takes source row 2, column 3, which is pixel
    // 2 * 7 + 3 = 17.
    std::vector<int32_t> rows = {0, 2, 2, 4};
    std::vector<int32_t> columns = {0, 1, 3, 3, 5, 6};
    for (int8_t n = 1; n <= 4; ++n) {
        // The 0xEE filling tells a pixel the job cleared from one it left alone: the columns
        // outside the range must come out 0, not 0xEE.
        std::vector<uint8_t> destination(PixelBlockBytes(dw, dh), 0xEE);
        WorkerJob job{};
        job.Kind = kJobScaleNearest;
        // The first two values, the row range, stay 0 here because PostRowJob gives each band its
        // own rows. The next two limit the columns to 1..4, although the table entries for columns
        // 0 and 5 are valid too.
        job.Scale = ScaleJobParameters{0, 0, 1, 5, /*x0*/ 0, /*y0*/ 0, 0, 0, sw, sh, dw, dh,
                                       destination.data(), source.data(), rows.data(), columns.data(), nullptr};
        RunWith(n, job, 0, dh, dw);
        for (int32_t k = 0; k < dh; ++k) {
            for (int32_t j = 0; j < dw; ++j) {
                const uint32_t want = (j >= 1 && j < 5) ? PixelAt(source.data(), rows[k] * sw + columns[j]) : 0;
                EXPECT_EQ(PixelAt(destination.data(), k * dw + j), want) << n << ": " << j << "," << k;
            }
        }
    }
}

TEST_F(WorkerJobTest, NearestNeverReadsOutsideTheSource) {
    const int32_t sw = 3, sh = 2, dw = 4, dh = 3;
    std::vector<uint8_t> source = RandomBlock(sw, sh, 2);
    // Offsets past either edge and before the start.
    std::vector<int32_t> rows = {0, 5, -1};
    // Column 3 is one past the width of 3. In row 0 it would still fall inside the buffer, on the
    // first pixel of row 1, so the 0 expected below shows that columns are checked against the
    // width and not just against the block.
    std::vector<int32_t> columns = {0, 2, 3, -4};
    std::vector<uint8_t> destination(PixelBlockBytes(dw, dh), 0xEE);
    WorkerJob job{};
    job.Kind = kJobScaleNearest;
    job.Scale = ScaleJobParameters{0, dh, 0, dw, 0, 0, 0, 0, sw, sh, dw, dh, destination.data(), source.data(),
                                   rows.data(), columns.data(), nullptr};
    // Run directly, without a pool, so the record itself has to carry the full row range 0..dh.
    RunWorkerJob(&job);
    EXPECT_EQ(PixelAt(destination.data(), 0), PixelAt(source.data(), 0));
    EXPECT_EQ(PixelAt(destination.data(), 1), PixelAt(source.data(), 2));
    EXPECT_EQ(PixelAt(destination.data(), 2), 0u);
    EXPECT_EQ(PixelAt(destination.data(), 3), 0u);
    // Pixels 4 to 11 are destination rows 1 and 2, whose table entries 5 and -1 name no source
    // row. Even the valid columns must be 0 there.
    for (int32_t i = 4; i < 12; ++i) EXPECT_EQ(PixelAt(destination.data(), i), 0u) << i;
}

// ---------------------------------------------------------------- kind 21

struct BilinearCase {
    const char* what;
    int32_t sw, sh;
    int32_t left, top, right, bottom;  // 1/100 pixel
    // Destination size in 1/100 pixel as well, so 1300 means 13 pixels.
    int32_t dw100, dh100;
    // Destination columns to draw, j1 excluded. The others are expected to be 0.
    int32_t j0, j1;
};

// The job's row mapping and channel arithmetic, written out per pixel.
std::vector<uint8_t> BilinearOracle(const BilinearCase& c, const std::vector<uint8_t>& source,
                                    const std::vector<int32_t>& offsets, const std::vector<int32_t>& weights) {
    const int32_t dw = c.dw100 / 100, dh = c.dh100 / 100;
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4, 0);
    // The fractional part of the top edge in 1/256 pixel: a top of 130 leaves 30, giving 30 * 256
    // / 100 = 76.
    const int64_t fy = (c.top % 100) * 256 / 100;
    const int64_t range = c.bottom - c.top;
    // Dividing by one row less than the height makes the last destination row land on the bottom
    // edge. With a single row that would be a division by zero, so 100 stands in.
    const int64_t divisor = c.dh100 - 100 == 0 ? 100 : c.dh100 - 100;
    for (int32_t k = 0; k < dh; ++k) {
        // When reducing, the top's fraction is scaled along with the row; when enlarging, it is
        // added afterwards. For the second case at k = 1: 970 * (256 + 76) / 400 = 805, which is 3
        // rows and weight 37, so with the top's whole pixel the sample starts on source row 4.
        const int64_t y = c.dh100 < range ? range * (256 * k + fy) / divisor : range * 256 * k / divisor + fy;
        const int64_t row = c.top / 100 + (y >> 8);
        const uint32_t wy = static_cast<uint32_t>(y & 255);
        for (int32_t j = c.j0; j < c.j1; ++j) {
            // Byte position of the upper left neighbour. The entries of offsets are already in
            // bytes, so they are added after the multiplication by 4.
            const int64_t at = (row * c.sw + c.left / 100) * 4 + offsets[j];
            const uint32_t wx = static_cast<uint32_t>(weights[j]);
            for (int ch = 0; ch < 4; ++ch) {
                const uint32_t p1 = source[at + ch], p2 = source[at + 4 + ch];
                const uint32_t p3 = source[at + c.sw * 4 + ch], p4 = source[at + c.sw * 4 + 4 + ch];
                const uint32_t t = p1 * (256 - wx) + p2 * wx;
                const uint32_t b = p3 * (256 - wx) + p4 * wx;
                // Two weightings by 256 give the divisor 65536. The upper and lower shares are cut
                // off separately, so four neighbours of 255 with wy = 128 give 127 + 127 = 254 and
                // not 255. Merging the divisions would change pixels by one and break the exact
                // comparison.
                const uint32_t v = t * (256 - wy) / 65536 + b * wy / 65536;
                out[(static_cast<size_t>(k) * dw + j) * 4 + ch] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
        }
    }
    return out;
}

TEST_F(WorkerJobTest, BilinearFollowsItsRowMappingOnAnyNumberOfWorkers) {
    // The first case ends exactly on the last source row and column, so its far neighbours lie in
    // the spare bytes and carry weight 0. The second draws columns 1..5 of 7 and starts between
    // rows. The third reaches the divisor for a single row.
    const BilinearCase cases[] = {
        {"enlarge", 9, 7, 0, 0, 800, 600, 1300, 1100, 0, 13},
        {"reduce, fractional top", 16, 12, 50, 130, 1500, 1100, 700, 500, 1, 6},
        {"one destination row", 5, 5, 0, 0, 400, 400, 500, 100, 0, 5},
    };
    for (const BilinearCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t dw = c.dw100 / 100, dh = c.dh100 / 100;
        std::vector<uint8_t> source = RandomBlock(c.sw, c.sh, 3);
        std::vector<int32_t> offsets(dw), weights(dw);
        const int64_t span = c.right - c.left;
        for (int32_t j = 0; j < dw; ++j) {
            // Columns are mapped like rows, in 1/256 pixel. In the first case j = 2 gives 800 *
            // 256 * 2 / 1200 = 341, that is one pixel (4 bytes) and weight 85.
            const int64_t x = span * 256 * j / (dw * 100 - 100 == 0 ? 100 : dw * 100 - 100);
            offsets[j] = static_cast<int32_t>((x >> 8) * 4);
            weights[j] = static_cast<int32_t>(x & 255);
        }
        const std::vector<uint8_t> want = BilinearOracle(c, source, offsets, weights);
        for (int8_t n = 1; n <= 4; ++n) {
            std::vector<uint8_t> destination(PixelBlockBytes(dw, dh), 0xEE);
            WorkerJob job{};
            job.Kind = kJobScaleBilinear;
            job.Scale = ScaleJobParameters{0,        0,        c.j0,         c.j1,       c.left,
                                           c.top,    c.right,  c.bottom,     c.sw,       c.sh,
                                           c.dw100,  c.dh100,  destination.data(), source.data(), nullptr,
                                           offsets.data(), weights.data()};
            RunWith(n, job, 0, dh, dw);
            // The comparison covers the cleared columns as well, but stops before the spare bytes,
            // which stay outside the expected picture.
            EXPECT_EQ(std::memcmp(destination.data(), want.data(), want.size()), 0) << n << " workers";
        }
    }
}

TEST_F(WorkerJobTest, BilinearWeighsTheFourNeighbours) {
    // Left column 0, right column 255, in both rows: half way gives 127.
    std::vector<uint8_t> source(PixelBlockBytes(2, 2), 0);
    for (int row = 0; row < 2; ++row) std::memset(source.data() + (row * 2 + 1) * 4, 255, 4);
    std::vector<int32_t> offsets = {0}, weights = {128};
    std::vector<uint8_t> destination(PixelBlockBytes(1, 1), 0);
    WorkerJob job{};
    job.Kind = kJobScaleBilinear;
    job.Scale = ScaleJobParameters{0, 1, 0, 1, 0, 0, 100, 100, 2, 2, 100, 100, destination.data(), source.data(),
                                   nullptr, offsets.data(), weights.data()};
    RunWorkerJob(&job);
    // Each channel is 255 * 128 = 32640 after the horizontal step, and 32640 * 256 / 65536 is
    // 127.5, cut off to 127 = 0x7F.
    EXPECT_EQ(PixelAt(destination.data(), 0), 0x7F7F7F7Fu);
}

// ---------------------------------------------------------------- kind 41

uint32_t Sample(const std::vector<uint8_t>& s, int32_t sw, int64_t row, int64_t col, uint32_t wy, uint32_t wx) {
    uint32_t out = 0;
    const size_t at = static_cast<size_t>((row * sw + col) * 4);
    for (int ch = 0; ch < 4; ++ch) {
        // Unlike the oracle for kind 21, this cuts back to 8 bits after the horizontal step and
        // adds top and bottom before the second shift. Four neighbours of 255 therefore stay 255
        // for any weights. The two roundings are not interchangeable.
        const uint32_t top = (s[at + ch] * (256 - wx) + s[at + 4 + ch] * wx) >> 8;
        const uint32_t bottom = (s[at + sw * 4 + ch] * (256 - wx) + s[at + sw * 4 + 4 + ch] * wx) >> 8;
        out |= ((top * (256 - wy) + bottom * wy) >> 8) << (8 * ch);
    }
    return out;
}

uint32_t Average(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    // Halves round up, so 0 and 1 give 1. Because of this the order in which four samples are
    // paired can change the result, and the tests must pair them as the job does.
    for (int ch = 0; ch < 4; ++ch) out |= ((Channel(a, ch) + Channel(b, ch) + 1u) / 2) << (8 * ch);
    return out;
}

TEST_F(WorkerJobTest, SubsampledScalingAveragesFourSamplesPerPixel) {
    const int32_t sw = 11, sh = 9;
    const int32_t x1 = 0, y1 = 0, x2 = 1000, y2 = 700;  // the rows kept well inside
    const int32_t W = 6, H = 5;
    std::vector<uint8_t> source = RandomBlock(sw, sh, 4);
    std::vector<int32_t> halves(2 * W);
    // Two entries per column, the even one for its start and the odd one half a column further,
    // hence 128 and not 256. The divisor is the full width, not one pixel less as in the bilinear
    // table. Entry 2 is 1000 * 128 * 2 / 600 = 426: source column 1, weight 170.
    for (int32_t c = 0; c < 2 * W; ++c) halves[c] = (x2 - x1) * 128 * c / (W * 100);
    // Expected, written from the definition for the columns 1..4.
    std::vector<uint32_t> want(static_cast<size_t>(W) * H, 0);
    const int64_t dy = H * 100 - 100;
    for (int32_t r = 0; r < H; ++r) {
        // Rows, unlike the columns above, are divided by the height less one. Row 1 starts at 700
        // * 256 / 400 = 448 (row 1, weight 192), and its half-row sample at 700 * 384 / 400 = 672
        // (row 2, weight 160).
        const int64_t ya = int64_t{y2 - y1} * 256 * r / dy;
        const int64_t yb = int64_t{y2 - y1} * (256 * r + 128) / dy;
        for (int32_t i = 0; i < 4; ++i) {
            uint32_t a[2], b[2];
            for (int h = 0; h < 2; ++h) {
                const int32_t x = halves[2 * (1 + i) + h];
                a[h] = Sample(source, sw, ya >> 8, x >> 8, ya & 255, x & 255);
                b[h] = Sample(source, sw, yb >> 8, x >> 8, yb & 255, x & 255);
            }
            // The upper and lower samples of a half column are averaged first, then the left and
            // right results. With rounding up at both steps, another pairing could differ by one.
            want[r * W + 1 + i] = Average(Average(a[0], b[0]), Average(a[1], b[1]));
        }
    }
    for (int8_t n = 1; n <= 4; ++n) {
        std::vector<uint8_t> destination(PixelBlockBytes(W, H), 0xEE);
        WorkerJob job{};
        job.Kind = kJobScaleSubsampled;
        job.Scale = ScaleJobParameters{0,  0,  1,    5,    x1,         y1, x2, y2, sw, sh, W * 100, H * 100,
                                       destination.data(), source.data(), nullptr, halves.data(), nullptr};
        RunWith(n, job, 0, H, W);
        for (int32_t p = 0; p < W * H; ++p) EXPECT_EQ(PixelAt(destination.data(), p), want[p]) << n << ": " << p;
    }
}

TEST_F(WorkerJobTest, SubsampleBelowTheLastRowTakesTheWholeRowSample) {
    // Two source rows; output row 1's half-row sample would start on row 2.
    const int32_t sw = 4, sh = 2, W = 2, H = 2;
    std::vector<uint8_t> source = RandomBlock(sw, sh, 5);
    std::vector<int32_t> halves = {0, 64, 256, 300};
    std::vector<uint8_t> destination(PixelBlockBytes(W, H), 0xEE);
    WorkerJob job{};
    job.Kind = kJobScaleSubsampled;
    job.Scale = ScaleJobParameters{1, 2, 0, W, 0, 0, 300, 150, sw, sh, W * 100, H * 100, destination.data(),
                                   source.data(), nullptr, halves.data(), nullptr};
    RunWorkerJob(&job);
    // The half-row sample would be at 150 * 384 / 100 = 576, which is row 2 and outside the
    // source, so the sample at 384 is used twice. Averaging a value with itself leaves it
    // unchanged, which is why one average of the two half columns is enough below. Row 1 still
    // blends with the spare zero row under it.
    const int64_t ya = 150 * 256 / 100;  // row 1, weight 128
    for (int32_t i = 0; i < W; ++i) {
        const uint32_t a0 = Sample(source, sw, ya >> 8, halves[2 * i] >> 8, ya & 255, halves[2 * i] & 255);
        const uint32_t a1 = Sample(source, sw, ya >> 8, halves[2 * i + 1] >> 8, ya & 255, halves[2 * i + 1] & 255);
        EXPECT_EQ(PixelAt(destination.data(), W + i), Average(a0, a1)) << i;
    }
    // Row 0 was not in the band.
    EXPECT_EQ(PixelAt(destination.data(), 0), 0xEEEEEEEEu);
}

TEST_F(WorkerJobTest, SubsampledScalingOfAReversedMappingStaysInsideTheSource) {
    // x2 below x1 and y2 below y1 give negative offsets, which taken as
    // unsigned would read far outside the source. Taken as signed, samples
    // inside the source are read as usual and those outside come out 0.
    const int32_t sw = 5, sh = 5, W = 4, H = 4;
    std::vector<uint8_t> source = RandomBlock(sw, sh, 6);
    std::vector<int32_t> halves(2 * W);
    // Steps of -192. As 1/256 pixel, -192 splits into column -1 and weight 64, since the shift
    // rounds down and the mask keeps the weight positive.
    for (int32_t c = 0; c < 2 * W; ++c) halves[c] = -600 * 128 * c / (W * 100);
    std::vector<uint8_t> destination(PixelBlockBytes(W, H), 0xEE);
    WorkerJob job{};
    job.Kind = kJobScaleSubsampled;
    job.Scale = ScaleJobParameters{0, H, 0, W, 300, 400, -300, 0, sw, sh, W * 100, H * 100, destination.data(),
                                   source.data(), nullptr, halves.data(), nullptr};
    RunWorkerJob(&job);
    auto sample = [&](int64_t y, int64_t x) -> uint32_t {
        // The start corner, 300 and 400 in 1/100 pixel, is source column 3 and row 4; the negative
        // offsets count back from there.
        const int64_t row = 4 + (y >> 8), col = 3 + (x >> 8);
        if (row < 0 || row >= sh || col < 0 || col >= sw) return 0;
        return Sample(source, sw, row, col, y & 255, x & 255);
    };
    for (int32_t r = 0; r < H; ++r) {
        const int64_t ya = int64_t{-400} * 256 * r / 300;
        int64_t yb = int64_t{-400} * (256 * r + 128) / 300;
        const int64_t offsetB = (4 + (yb >> 8)) * sw * 4 + 3 * 4;
        // The test for the half-row sample uses the byte offset of its row at the start column,
        // before any column offset. For r = 3, yb is -1194, which leads to row -1 and offset -8,
        // so the whole-row sample is taken instead. For r = 0 the offset is 72, within the limit
        // of 80, and yb is kept.
        if (offsetB < 0 || offsetB > int64_t{sw} * 4 * (sh - 1)) yb = ya;
        for (int32_t i = 0; i < W; ++i) {
            const uint32_t left = Average(sample(ya, halves[2 * i]), sample(yb, halves[2 * i]));
            const uint32_t right = Average(sample(ya, halves[2 * i + 1]), sample(yb, halves[2 * i + 1]));
            EXPECT_EQ(PixelAt(destination.data(), r * W + i), Average(left, right)) << r << "," << i;
        }
    }
}

// ---------------------------------------------------------------- kinds 101 to 104

struct Layer {
    LayerImage image{};
    std::vector<uint8_t> block;
    Layer(int32_t w, int32_t h, uint32_t seed) : block(RandomBlock(w, h, seed)) {
        image.Width = w;
        image.Height = h;
        image.Opacity = 256;
        image.MaskThreshold = 256;
        // Both pointers lead into this object's own block. A copied Layer would still point at the
        // original's pixels, and a change that reallocates the block leaves them dangling, so the
        // pointers must be set again after such a change.
        image.OwnPixels = block.data();
        image.CurrentPixels = block.data();
    }
};

TEST_F(WorkerJobTest, FullScreenBlendIsTheSameOnOneToFourWorkers) {
    BuildBlendTables();
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = i + 1;
    // The 77 rows drawn do not divide evenly among two, three or four workers, so the bands differ
    // in height.
    const int32_t W = 301, H = 97;
    struct Case {
        uint32_t kind;
        uint8_t mode;
        int16_t opacity;
    };
    const Case cases[] = {{kJobBlend, 0, 256},        {kJobBlend, 5, 100},          {kJobBlendAlpha, 0, 256},
                          {kJobBlendAlpha, 15, 200},  {kJobBlendMasked, 0, 256},    {kJobBlendMasked, 3, 17},
                          {kJobBlendAlphaMasked, 18, 256}, {kJobBlendAlphaMasked, 9, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " mode " << int{c.mode} << " op " << c.opacity);
        // Source and mask are narrower than the target, so using the wrong picture's width to step
        // between rows would show up.
        Layer source(W - 20, H - 10, 11);
        Layer mask(W - 20, H - 10, 12);
        source.image.BlendMode = c.mode;
        source.image.Opacity = c.opacity;
        std::vector<uint8_t> first;
        for (int8_t n = 1; n <= 4; ++n) {
            // Blending changes the target in place, so each worker count needs a fresh one from
            // the same seed.
            Layer target(W, H, 10);
            WorkerJob job{};
            job.Kind = c.kind;
            // After the row range come the width, the source column and row (5, 3), and the target
            // column and row (7, 4). The rectangle lies fully inside both pictures, so no row is
            // skipped.
            job.Blend = BlendJobParameters{0, 0, W - 30, 5, 3, 7, 4, &target.image, &source.image, &mask.image,
                                           mask.block.data()};
            RunWith(n, job, 0, H - 20, W - 30);
            if (n == 1) {
                first = target.block;
                // Row by row with the kernel itself, on this thread.
                Layer expected(W, H, 10);
                // The kernel is chosen by mode and opacity together. The masked kernels below take
                // no opacity argument: for kJobBlendMasked it acts through this choice alone,
                // while for kJobBlendAlphaMasked the entry is asked for with 0, so the expected
                // pixels do not depend on it.
                const int32_t entry = BlendKernelEntry(c.mode, c.opacity);
                for (int32_t y = 0; y < H - 20; ++y) {
                    uint8_t* dst = expected.block.data() + ((4 + y) * W + 7) * 4;
                    const uint8_t* src = source.block.data() + ((3 + y) * (W - 20) + 5) * 4;
                    const uint8_t* m = mask.block.data() + ((3 + y) * (W - 20) + 5) * 4;
                    const int32_t bytes = (W - 30) * 4;
                    if (c.kind == kJobBlend) BlendKernelTable.R0[entry](dst, src, c.opacity, bytes);
                    if (c.kind == kJobBlendAlpha) BlendKernelTable.R1[entry](dst, src, c.opacity, bytes);
                    if (c.kind == kJobBlendMasked) BlendKernelTable.R2[entry](dst, src, m, 256, 0, bytes);
                    if (c.kind == kJobBlendAlphaMasked)
                        BlendKernelTable.R3[BlendKernelEntry(c.mode, 0)](dst, src, m, 256, 0, bytes);
                }
                // Whole blocks are compared, so a write outside the rectangle fails too. The
                // larger worker counts are then measured against this checked result.
                EXPECT_EQ(first, expected.block);
            } else {
                EXPECT_EQ(target.block, first) << int{n} << " workers";
            }
        }
    }
}

TEST_F(WorkerJobTest, BlendSkipsRowsOutsideEitherPicture) {
    BuildBlendTables();
    Layer target(10, 6, 20);
    Layer source(4, 4, 21);
    const std::vector<uint8_t> before = target.block;
    struct Case {
        const char* what;
        BlendJobParameters p;
    };
    // The target is 10 x 6 and the source 4 x 4. In the first case target rows 4 and 5 exist but 6
    // and 7 do not; in the second, 7 + 4 columns exceed 10, so every row is refused; in the third,
    // source rows 2 and 3 exist but 4 and 5 do not.
    const Case cases[] = {
        {"rows below the target", {0, 4, 4, 0, 0, 0, 4, &target.image, &source.image, nullptr, nullptr}},
        {"past the target's right edge", {0, 4, 4, 0, 0, 7, 0, &target.image, &source.image, nullptr, nullptr}},
        {"past the source's last row", {2, 6, 4, 0, 0, 0, 0, &target.image, &source.image, nullptr, nullptr}},
        {"source column before the start", {0, 4, 4, -1, 0, 0, 0, &target.image, &source.image, nullptr, nullptr}},
        {"masked without a mask", {0, 4, 4, 0, 0, 0, 0, &target.image, &source.image, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target.block = before;
        // Set again after the block is assigned, so that the record points at the pixels now in
        // use.
        target.image.CurrentPixels = target.block.data();
        WorkerJob job{};
        job.Kind = std::strcmp(c.what, "masked without a mask") == 0 ? kJobBlendMasked : kJobBlend;
        job.Blend = c.p;
        RunWorkerJob(&job);
        // Only rows fully inside both pictures may change.
        if (std::strcmp(c.what, "rows below the target") == 0) {
            // The first four target rows lie above the drawing position and must be unchanged.
            EXPECT_EQ(std::memcmp(target.block.data(), before.data(), 4 * 10 * 4), 0);
        } else if (std::strcmp(c.what, "past the source's last row") == 0) {
            // Source rows 2 and 3 may be drawn to the same target rows; target rows 4 and 5 would
            // need source rows that do not exist.
            EXPECT_EQ(std::memcmp(target.block.data() + 4 * 10 * 4, before.data() + 4 * 10 * 4, 2 * 10 * 4), 0);
        } else {
            EXPECT_EQ(target.block, before);
        }
    }
    // A record without pixels draws nothing.
    LayerImage bare{};
    bare.Width = 4;
    bare.Height = 4;
    WorkerJob job{};
    job.Kind = kJobBlend;
    job.Blend = BlendJobParameters{0, 4, 4, 0, 0, 0, 0, &target.image, &bare, nullptr, nullptr};
    // There is no expectation to check: returning without reading through the null pixel pointers
    // is the result wanted.
    RunWorkerJob(&job);
}

// ---------------------------------------------------------------- kinds 1000 to 1003

std::vector<uint8_t> VcgFile(const std::vector<uint8_t>& part1, const std::vector<uint8_t>& part2) {
    // The parts follow 56 leading bytes without a gap, so part 2 is found by adding the stored
    // size of part 1.
    std::vector<uint8_t> file(56, 0);
    file.insert(file.end(), part1.begin(), part1.end());
    file.insert(file.end(), part2.begin(), part2.end());
    return file;
}

TEST_F(WorkerJobTest, StoredVcgPartsLandAtTheirOffsets) {
    const int32_t w = 4, h = 2;
    std::vector<uint8_t> picture = RandomBlock(w, h, 30);
    picture.resize(static_cast<size_t>(w) * h * 4);
    // The split at byte 12 falls after the third pixel of the first row, so a part need not end on
    // a row boundary.
    const std::vector<uint8_t> part1(picture.begin(), picture.begin() + 12);
    const std::vector<uint8_t> part2(picture.begin() + 12, picture.end());
    const std::vector<uint8_t> file = VcgFile(part1, part2);
    for (int8_t n : {1, 2, 4}) {
        WorkerCount = n;
        ASSERT_EQ(StartWorkerPool(), 0);
        std::vector<uint8_t> destination(PixelBlockBytes(w, h), 0);
        for (int32_t i = 0; i < 2; ++i) {
            // The scratch pointer belongs to the pool's record. Clearing the record would lose it,
            // so it is carried over.
            uint32_t* scratch = WorkerJobs[i].Scratch;
            WorkerJobs[i] = WorkerJob{};
            WorkerJobs[i].WorkerIndex = static_cast<uint32_t>(i);
            WorkerJobs[i].Scratch = scratch;
            WorkerJobs[i].Kind = kJobVcgStored;
            // For each part the decoded size comes first and the size in the file second; they are
            // equal for stored data. Both records get the same values, and WorkerIndex decides
            // which part is handled.
            WorkerJobs[i].Vcg = VcgPartJobParameters{12, 12, 20, 20, w, h, destination.data(), file.data(), file.size()};
        }
        PostWorkerJobs(2);
        EXPECT_EQ(WorkerJobs[0].Result, 0);
        EXPECT_EQ(WorkerJobs[1].Result, 0);
        EXPECT_EQ(std::memcmp(destination.data(), picture.data(), picture.size()), 0) << int{n};
        StopWorkerPool();
    }
}

TEST_F(WorkerJobTest, VcgPartsThatDoNotFitFailWithoutTouchingMemory) {
    const int32_t w = 4, h = 2;
    const std::vector<uint8_t> file = VcgFile(std::vector<uint8_t>(12, 1), std::vector<uint8_t>(20, 2));
    struct Case {
        const char* what;
        uint32_t kind, worker;
        VcgPartJobParameters p;
        int32_t result;
    };
    std::vector<uint8_t> destination(PixelBlockBytes(w, h), 0);
    uint8_t* d = destination.data();
    const uint8_t* f = file.data();
    // The picture holds 32 bytes and the file 88. Part 2 fails at 12 + 24 = 36 bytes of picture,
    // or when it would end at byte 89 of the file. The oversized part 1 claims a 200-byte file, so
    // the picture's size is what must stop it. A worker index of 2 has no part and reports success
    // whatever the sizes say.
    const Case cases[] = {
        {"whole file", kJobVcgStored, 1, {12, 12, 20, 20, w, h, d, f, file.size()}, 0},
        {"part 2 past the picture", kJobVcgStored, 1, {12, 12, 24, 20, w, h, d, f, file.size()}, 1},
        {"part 1 larger than the picture", kJobVcgStored, 0, {40, 40, 0, 0, w, h, d, f, 200}, 1},
        {"stored bytes past the file", kJobVcgStored, 1, {12, 12, 20, 20, w, h, d, f, file.size() - 1}, 1},
        {"compressed part past the file", kJobVcgZlib, 1, {12, 12, 20, 21, w, h, d, f, file.size()}, 1},
        {"third worker does nothing", kJobVcgStored, 2, {99, 99, 99, 99, w, h, d, f, 0}, 0},
        {"library missing", kJobVcgSnappy, 0, {12, 12, 20, 20, w, h, d, f, file.size()}, 1},
        {"no WebP library", kJobVcgWebp, 0, {12, 12, 20, 20, w, h, d, f, file.size()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerJob job{};
        job.Kind = c.kind;
        job.WorkerIndex = c.worker;
        job.Vcg = c.p;
        RunWorkerJob(&job);
        EXPECT_EQ(job.Result, c.result);
    }
}

// Two zlib streams, one per worker, give the picture back whole; a damaged
// stream is reported in the job's result instead of passing unnoticed.
TEST_F(WorkerJobTest, ZlibVcgPartsDecodeOnTwoWorkersAndReportDamage) {
    ResetFakeLibraries();
    LoadRealZlibLibrary();
    const int32_t w = 64, h = 48;
    std::vector<uint8_t> picture = RandomBlock(w, h, 40);
    picture.resize(static_cast<size_t>(w) * h * 4);
    // Part 1 the first 20 rows, part 2 the rest; runs of equal bytes so the
    // streams are really compressed.
    for (size_t i = 0; i < picture.size(); ++i)
        if ((i / 64) % 2 == 0) picture[i] = 7;
    // 5120 bytes for part 1, which leaves 7168 of the 12288 for part 2.
    const uint32_t size1 = 20 * w * 4;
    const uint32_t size2 = static_cast<uint32_t>(picture.size()) - size1;
    auto deflate = [](const uint8_t* data, uint32_t n) {
        // compress2 takes the room available in length and returns the bytes used there, so the
        // buffer starts at the worst case and is cut down afterwards.
        uLongf length = compressBound(n);
        std::vector<uint8_t> out(length);
        EXPECT_EQ(compress2(out.data(), &length, data, n, 6), Z_OK);
        out.resize(length);
        return out;
    };
    std::vector<uint8_t> part1 = deflate(picture.data(), size1);
    const std::vector<uint8_t> part2 = deflate(picture.data() + size1, size2);
    for (bool damaged : {false, true}) {
        // One byte in the middle of the stream is altered. part1 is not restored, so the damaged
        // round has to come last.
        if (damaged) part1[part1.size() / 2] ^= 0x55;
        const std::vector<uint8_t> file = VcgFile(part1, part2);
        WorkerCount = 2;
        ASSERT_EQ(StartWorkerPool(), 0);
        std::vector<uint8_t> destination(PixelBlockBytes(w, h), 0);
        for (int32_t i = 0; i < 2; ++i) {
            uint32_t* scratch = WorkerJobs[i].Scratch;
            WorkerJobs[i] = WorkerJob{};
            WorkerJobs[i].WorkerIndex = static_cast<uint32_t>(i);
            WorkerJobs[i].Scratch = scratch;
            WorkerJobs[i].Kind = kJobVcgZlib;
            WorkerJobs[i].Vcg = VcgPartJobParameters{size1, static_cast<uint32_t>(part1.size()), size2,
                                                     static_cast<uint32_t>(part2.size()), w, h, destination.data(),
                                                     file.data(), file.size()};
        }
        PostWorkerJobs(2);
        // Part 2 must decode whole in both rounds: damage to one part stays with the job that
        // meets it. The pixels of a damaged part 1 are left unchecked.
        EXPECT_EQ(WorkerJobs[1].Result, 0);
        EXPECT_EQ(std::memcmp(destination.data() + size1, picture.data() + size1, size2), 0);
        if (damaged) {
            EXPECT_EQ(WorkerJobs[0].Result, 1);
        } else {
            EXPECT_EQ(WorkerJobs[0].Result, 0);
            EXPECT_EQ(std::memcmp(destination.data(), picture.data(), size1), 0);
        }
        StopWorkerPool();
    }
    FreeHelperLibraries();
    ResetFakeLibraries();
}

}  // namespace
