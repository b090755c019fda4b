// The nearest-neighbour job (kind 11) with its whole-row copies against the
// pixel-by-pixel routine it replaced, kept here as the reference: tables of
// enlargements (repeated rows), scale 1 (consecutive columns), reversed and
// outside mappings, any band of rows and columns, 1 to 4 workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/layer_image.h"
#include "image/worker_job.h"
#include "render/presentation/screen_scalers.h"
#include "tests/image/split_worker_pool.h"

namespace {

// Rows outside the band are left untouched, while inside it the columns before j0 and from j1 on
// are cleared. The job has to match both, since the tests compare whole buffers.
void ReferenceNearest(const ScaleJobParameters& p) {
    const int32_t dw = p.DestinationWidth;
    const int32_t j1 = std::clamp(p.EndColumn, 0, dw);
    // j0 is limited by the already clamped j1, so a band given backwards becomes empty instead of
    // giving a negative length. With dw 10, FirstColumn 8 and EndColumn 3, both end up as 3 and
    // the two memsets clear the whole row.
    const int32_t j0 = std::min(std::max(p.FirstColumn, 0), j1);
    for (int32_t k = std::max(p.FirstRow, 0); k < std::min(p.EndRow, p.DestinationHeight); ++k) {
        uint8_t* row = p.Destination + static_cast<size_t>(k) * static_cast<size_t>(dw) * 4;
        if (j0 > 0) std::memset(row, 0, static_cast<size_t>(j0) * 4);
        if (j1 < dw) std::memset(row + static_cast<size_t>(j1) * 4, 0, static_cast<size_t>(dw - j1) * 4);
        // The sum is taken in 64 bits, so a large Top and table entry cannot wrap round into the
        // source's range.
        const int64_t sy = static_cast<int64_t>(p.Top) + p.RowTable[k];
        if (sy < 0 || sy >= p.SourceHeight) {
            std::memset(row + static_cast<size_t>(j0) * 4, 0, static_cast<size_t>(j1 - j0) * 4);
            continue;
        }
        const uint8_t* sourceRow = p.Source + static_cast<size_t>(sy) * static_cast<size_t>(p.SourceWidth) * 4;
        for (int32_t j = j0; j < j1; ++j) {
            const int64_t sx = static_cast<int64_t>(p.Left) + p.ColumnTable[j];
            uint32_t value = 0;
            // A column outside the source leaves value at 0, so it comes out as a cleared pixel.
            // memcpy moves the four bytes without asking for alignment.
            if (sx >= 0 && sx < p.SourceWidth) std::memcpy(&value, sourceRow + sx * 4, 4);
            std::memcpy(row + static_cast<size_t>(j) * 4, &value, 4);
        }
    }
}

// The whole block is filled, whatever PixelBlockBytes adds to the picture included, so a read
// straying past the picture brings in noise rather than zeros that could pass for a cleared pixel.
std::vector<uint8_t> Picture(int32_t sw, int32_t sh, uint32_t seed) {
    std::vector<uint8_t> block(PixelBlockBytes(sw, sh));
    std::mt19937 random(seed);
    for (uint8_t& b : block) b = static_cast<uint8_t>(random());
    return block;
}

// The scaler's 16.16 table from first to last into count entries.
std::vector<int32_t> Steps(int32_t first, int32_t last, int32_t count) {
    std::vector<int32_t> table(static_cast<size_t>(count));
    // The range includes last, hence the + 1. Entries count from 0, not from first, which the
    // caller supplies through Left or Top. Steps(0, 3, 8) has a step of 32768 and gives 0, 0, 1,
    // 1, 2, 2, 3, 3.
    const int64_t step = (static_cast<int64_t>(last - first + 1) << 16) / count;
    for (int32_t i = 0; i < count; ++i) table[static_cast<size_t>(i)] = static_cast<int32_t>((i * step) >> 16);
    return table;
}

TEST(NearestJob, EveryTableAndBandGivesTheReferencePixels) {
    std::mt19937 random(31);
    // Both ends are included, and hi must not be below lo. The draws happen in a fixed order,
    // since declarators and braced lists are evaluated left to right, so seed 31 gives the same
    // 300 cases each time.
    auto pick = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(random() % static_cast<uint32_t>(hi - lo + 1)); };
    for (int k = 0; k < 300; ++k) {
        const int32_t sw = pick(1, 40), sh = pick(1, 30), dw = pick(1, 70), dh = pick(1, 50);
        const std::vector<uint8_t> source = Picture(sw, sh, static_cast<uint32_t>(k));
        // Tables: the scaler's own (enlarging, reducing, scale 1), shifted
        // out of the source, and random ones.
        std::vector<int32_t> rows, columns;
        int32_t left = 0, top = 0;
        switch (k % 4) {
        case 0:
            columns = Steps(0, sw - 1, dw);
            rows = Steps(0, sh - 1, dh);
            break;
        case 1:
            columns = Steps(0, dw - 1, dw);  // scale 1 across
            rows = Steps(0, sh - 1, dh);
            // Runs of consecutive columns start before the source, inside it or, at sw, wholly
            // behind it, so a row copied in one piece has to be cut at either edge.
            left = pick(-5, sw);
            break;
        case 2:
            columns = Steps(0, pick(0, 2 * sw), dw);
            rows = Steps(0, pick(0, 2 * sh), dh);
            left = pick(-sw, sw);
            top = pick(-sh, sh);
            break;
        default:
            // Entries in no order, up to three before the source and past its end, so nothing can
            // be assumed about neighbouring columns or rows.
            for (int32_t j = 0; j < dw; ++j) columns.push_back(pick(-3, sw + 3));
            for (int32_t i = 0; i < dh; ++i) rows.push_back(pick(-3, sh + 3));
            break;
        }
        ScaleJobParameters p{};
        p.Left = left;
        p.Top = top;
        p.SourceWidth = sw;
        p.SourceHeight = sh;
        p.DestinationWidth = dw;
        p.DestinationHeight = dh;
        p.Source = source.data();
        p.RowTable = rows.data();
        p.ColumnTable = columns.data();
        // The first band is the whole picture. The second may start below 0, end beyond the
        // picture, or have its start after its end.
        const int32_t bands[][4] = {{0, dh, 0, dw}, {pick(-2, dh), pick(0, dh + 2), pick(-2, dw), pick(0, dw + 2)}};
        for (const auto& band : bands) {
            p.FirstRow = band[0];
            p.EndRow = band[1];
            p.FirstColumn = band[2];
            p.EndColumn = band[3];
            // Both buffers start from the same filler, so a row outside the band that the job
            // writes to differs from the reference just as a wrong pixel does.
            std::vector<uint8_t> expected(static_cast<size_t>(dw) * dh * 4, 0xEE), actual = expected;
            p.Destination = expected.data();
            ReferenceNearest(p);
            WorkerJob job{};
            job.Kind = kJobScaleNearest;
            job.Scale = p;
            // The copied parameters still point at expected. Without this line the job would draw
            // over the reference and actual would keep its filler.
            job.Scale.Destination = actual.data();
            RunWorkerJob(&job);
            ASSERT_EQ(actual, expected) << "case " << k << ": " << sw << "x" << sh << " to " << dw << "x" << dh
                                        << ", left " << left << ", top " << top << ", band " << band[0] << ".."
                                        << band[1] << " / " << band[2] << ".." << band[3];
        }
    }
}

TEST(NearestJob, ScalerOnOneToFourWorkersGivesTheReferencePixels) {
    struct Case {
        int32_t sw, sh, x0, y0, x1, y1, dw, dh;
    };
    // Corners are inclusive, so columns 10 to 29 into 20 are at scale 1. The fourth case reaches
    // outside the source on the left, right and bottom, and the fifth spreads one source pixel
    // over 9 x 9.
    const Case cases[] = {{64, 36, 0, 0, 63, 35, 96, 54},   {96, 54, 0, 0, 95, 53, 32, 18},
                          {40, 20, 0, 0, 39, 19, 40, 61},   {40, 20, -3, 2, 45, 30, 77, 23},
                          {40, 20, 5, 5, 5, 5, 9, 9},       {40, 20, 10, 3, 29, 12, 20, 25}};
    for (int8_t workers = 1; workers <= 4; ++workers) {
        SplitWorkerPool pool(workers);
        ASSERT_TRUE(pool.started());
        for (const Case& c : cases) {
            const std::vector<uint8_t> source = Picture(c.sw, c.sh, 5);
            // The reference writes every pixel here, so the differing start values do not matter
            // for expected, while a stretch the workers skip stays 0xEE in actual.
            std::vector<uint8_t> expected(static_cast<size_t>(c.dw) * c.dh * 4), actual(expected.size(), 0xEE);
            const std::vector<int32_t> rows = Steps(c.y0, c.y1, c.dh), columns = Steps(c.x0, c.x1, c.dw);
            ScaleJobParameters p{};
            p.EndRow = c.dh;
            p.EndColumn = c.dw;
            // The tables count from 0, so the rectangle's corner is added through Left and Top.
            // FirstRow and FirstColumn remain 0 from the initialiser.
            p.Left = c.x0;
            p.Top = c.y0;
            p.SourceWidth = c.sw;
            p.SourceHeight = c.sh;
            p.DestinationWidth = c.dw;
            p.DestinationHeight = c.dh;
            p.Destination = expected.data();
            p.Source = source.data();
            p.RowTable = rows.data();
            p.ColumnTable = columns.data();
            ReferenceNearest(p);
            ScaleImageNearestThreaded(actual.data(), source.data(), c.x0, c.y0, c.x1, c.y1, c.sw, c.sh, c.dw, c.dh);
            ASSERT_EQ(actual, expected) << c.sw << "x" << c.sh << " (" << c.x0 << "," << c.y0 << ")-(" << c.x1 << ","
                                        << c.y1 << ") to " << c.dw << "x" << c.dh << ", " << int{workers} << " workers";
        }
    }
}

}  // namespace
