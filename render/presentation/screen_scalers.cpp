/*
 * Scales 32-bit pixel blocks by first working out, for each destination row and column, which
 * source pixel it reads and with what weight. Positions that fall outside the source are left out
 * of the used ranges, and the rows among them are zeroed. The plain bilinear scalers then blend in
 * the calling thread, while the nearest and threaded ones fill a WorkerJob and hand the used rows
 * to PostRowJob. The tables are file-level vectors reused from call to call, and jobs hold raw
 * pointers into them, so two calls that share a table must not overlap.
 */
#include "render/presentation/screen_scalers.h"

#include <cstring>
#include <vector>

#include "image/worker_job.h"
#include "image/worker_pool.h"

namespace {

// Pushes weights away from the middle: 64 becomes 48, 128 stays, 192 becomes 208. Weights up to 26
// become 0 and those from 230 become 255, so positions close to a source pixel take it almost
// unmixed.
struct BuiltWeightTable {
    uint8_t t[256];
    BuiltWeightTable() {
        for (int f = 0; f < 256; ++f) {
            // Truncation toward zero, as an integer conversion does.
            const int v = static_cast<int>(1.25 * (f - 128) + 128);
            t[f] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
};

// Where one destination row or column reads: a source index and a weight.
struct Tap {
    // The index may lie outside the source until UsedRange has narrowed the positions.
    int64_t Index;
    uint32_t Weight;
};

struct BilinearTables {
    std::vector<Tap> Columns;
    std::vector<Tap> Rows;
};

// The mapping of the bilinear scalers along one axis: start in 1/100 pixel,
// the source range in 1/100 pixel and the destination size × 100.
int64_t BilinearOffset(int64_t start, int64_t range, int64_t size100, int64_t i) {
    // The fraction of the start goes from hundredths to 256ths of a pixel: 50 becomes 128.
    const int64_t f = (start % 100) * 256 / 100;
    // Dividing by one destination pixel less puts the last destination pixel on the last source
    // pixel. Four pixels into seven have range 300 and divisor 600, so i = 6 gives 768, which is
    // pixel 3 with weight 0. A single destination pixel would divide by zero, hence the 100.
    const int64_t divisor = size100 == 100 ? 100 : size100 - 100;
    // When shrinking, the start fraction is scaled along with the position. For a start on a whole
    // pixel f is 0 and both formulas agree.
    if (size100 < range) return range * (f + 256 * i) / divisor;
    return range * 256 * i / divisor + f;
}

void BuildTaps(std::vector<Tap>& taps, int64_t start, int64_t end, int64_t size100, int32_t count,
               const uint8_t* weights) {
    taps.resize(static_cast<size_t>(count > 0 ? count : 0));
    const int64_t range = end - start;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t x = BilinearOffset(start, range, size100, i);
        // The high part of x counts whole pixels and the low 8 bits are the weight: 640 is pixel 2
        // with weight 128. The shift rounds down, so when enlarging from a start of -50, x is -128
        // and the first index is -1 with weight 128.
        taps[static_cast<size_t>(i)] = {start / 100 + (x >> 8), weights != nullptr ? weights[x & 255] : uint32_t(x & 255)};
    }
}

// [first, end) of the positions 0..count - 1 whose source index lies in
// 0..limit - 1, for a mapping that never runs backwards: first is one past
// the last position before the source, end the first position beyond it.
template <typename IndexOf>
void UsedRange(int32_t count, int64_t limit, IndexOf indexOf, int32_t* first, int32_t* end) {
    // If no position reads inside the source, first and end come out equal, and clearing before
    // first and from end still covers the whole destination.
    int32_t k0 = 0;
    for (int32_t k = 0; k < count; ++k)
        if (indexOf(k) < 0) k0 = k + 1;
    int32_t k1 = count;
    for (int32_t k = 0; k < count; ++k)
        if (indexOf(k) >= limit) {
            k1 = k;
            break;
        }
    *first = k0;
    *end = k1 > k0 ? k1 : k0;
}

void UsedRange(const std::vector<Tap>& taps, int64_t limit, int32_t* first, int32_t* end) {
    UsedRange(static_cast<int32_t>(taps.size()), limit, [&](int32_t k) { return taps[static_cast<size_t>(k)].Index; },
              first, end);
}

void ZeroRows(uint8_t* dst, int32_t dw, int32_t from, int32_t to) {
    // The test also keeps a negative row count from turning into a huge size_t, and the casts come
    // first so that the byte counts do not overflow 32 bits.
    if (to > from)
        std::memset(dst + static_cast<size_t>(from) * dw * 4, 0, static_cast<size_t>(to - from) * dw * 4);
}

// memcpy reads the pixel without alignment or aliasing trouble.
inline uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// (a * (256 - w) + b * w) >> 8 in each of the four 8-bit channels, two
// channels at a time in 16-bit lanes: no lane can carry into the next.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    constexpr uint32_t kLanes = 0x00FF00FFu;
    const uint32_t v = 256 - w;
    // With channel values 100 and 200 and w = 64 the result is (100 * 192 + 200 * 64) >> 8 = 125.
    // The mask after the shift removes the bits that the upper lane drops into the lower one.
    const uint32_t rb = (((a & kLanes) * v + (b & kLanes) * w) >> 8) & kLanes;
    const uint32_t ag = ((((a >> 8) & kLanes) * v + ((b >> 8) & kLanes) * w) >> 8) & kLanes;
    return rb | (ag << 8);
}

// The mapping both bilinear roads share: the taps of every column and row
// (rows sharpened or not) and the ranges [k0, k1) and [j0, j1) that read
// inside the source.
struct BilinearPlan {
    int32_t dw, dh, k0, k1, j0, j1;
};

BilinearPlan PlanBilinear(BilinearTables& tables, int32_t L, int32_t T, int32_t R, int32_t B, int32_t sw, int32_t sh,
                          int32_t DW, int32_t DH, bool sharpenRows) {
    // The sizes come in hundredths and are cut to whole pixels here.
    BilinearPlan plan{DW / 100, DH / 100, 0, 0, 0, 0};
    const uint8_t* weights = WeightContrastTable();
    BuildTaps(tables.Columns, L, R, DW, plan.dw, weights);
    BuildTaps(tables.Rows, T, B, DH, plan.dh, sharpenRows ? weights : nullptr);
    UsedRange(tables.Rows, sh, &plan.k0, &plan.k1);
    UsedRange(tables.Columns, sw, &plan.j0, &plan.j1);
    return plan;
}

void ScaleBilinearWith(BilinearTables& tables, uint8_t* dst, const uint8_t* src, int32_t L, int32_t T, int32_t R,
                       int32_t B, int32_t sw, int32_t sh, int32_t DW, int32_t DH) {
    if (dst == nullptr || src == nullptr || DW / 100 <= 0 || DH / 100 <= 0) return;
    const auto [dw, dh, k0, k1, j0, j1] = PlanBilinear(tables, L, T, R, B, sw, sh, DW, DH, true);
    // The clearing comes before the early return, so a source rectangle wholly outside the image
    // still gives a blank picture instead of old contents.
    ZeroRows(dst, dw, 0, k0);
    ZeroRows(dst, dw, k1, dh);
    if (k0 >= k1) return;
    const size_t stride = static_cast<size_t>(sw) * 4;
    for (int32_t k = k0; k < k1; ++k) {
        uint8_t* row = dst + static_cast<size_t>(k) * dw * 4;
        // If no column is used, j0 and j1 are equal and these two calls blank the full row.
        if (j0 > 0) std::memset(row, 0, static_cast<size_t>(j0) * 4);
        if (j1 < dw) std::memset(row + static_cast<size_t>(j1) * 4, 0, static_cast<size_t>(dw - j1) * 4);
        const Tap ty = tables.Rows[static_cast<size_t>(k)];
        const uint32_t wy = ty.Weight;
        // UsedRange has limited the index to 0..sh - 1, so the pointer stays inside the source
        // rows and at most the row below is the spare one.
        const uint8_t* top = src + static_cast<size_t>(ty.Index) * stride;
        for (int32_t j = j0; j < j1; ++j) {
            const Tap tx = tables.Columns[static_cast<size_t>(j)];
            const uint32_t wx = tx.Weight;
            // The right and lower neighbours of the last pixel come from the
            // block's spare bytes and row; their weight is 0 there.
            const uint8_t* p1 = top + static_cast<size_t>(tx.Index) * 4;
            const uint8_t* p3 = p1 + stride;
            // Two horizontal blends, one per source row, are then blended vertically.
            const uint32_t t = Blend(Load(p1), Load(p1 + 4), wx);
            const uint32_t b = Blend(Load(p3), Load(p3 + 4), wx);
            Store(row + static_cast<size_t>(j) * 4, Blend(t, b, wy));
        }
    }
}

// FrameTables serves both the plain and the threaded bilinear scaler; PaintTables belongs to the
// paint variant alone.
BilinearTables FrameTables;
BilinearTables PaintTables;
// Worker jobs point straight into these four vectors, so they must not be resized while a job is
// still running.
std::vector<int32_t> NearestRows;
std::vector<int32_t> NearestColumns;
std::vector<int32_t> ThreadedColumnOffsets;
std::vector<int32_t> ThreadedColumnWeights;

}  // namespace

const uint8_t* WeightContrastTable() {
    // A function-local static is built once, even if two threads make the first call together.
    static const BuiltWeightTable table;
    return table.t;
}

void ScaleImageNearestThreaded(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    if (dst == nullptr || src == nullptr || dw <= 0 || dh <= 0) return;
    // The steps are 16.16 fixed point: 640 pixels into 1280 gives 32768, and column 3 reads pixel
    // 98304 >> 16 = 1. Rounding the step down keeps the last index within the source rectangle.
    const int64_t sx = (static_cast<int64_t>(x1 - x0 + 1) << 16) / dw;
    const int64_t sy = (static_cast<int64_t>(y1 - y0 + 1) << 16) / dh;
    NearestColumns.resize(static_cast<size_t>(dw));
    NearestRows.resize(static_cast<size_t>(dh));
    for (int32_t j = 0; j < dw; ++j) NearestColumns[static_cast<size_t>(j)] = static_cast<int32_t>((j * sx) >> 16);
    for (int32_t k = 0; k < dh; ++k) NearestRows[static_cast<size_t>(k)] = static_cast<int32_t>((k * sy) >> 16);

    int32_t k0, k1, j0, j1;
    // The tables hold offsets from x0 and y0, so the origin is added here to test against the
    // image, and the job receives it separately as Left and Top.
    UsedRange(dh, sh, [&](int32_t k) { return int64_t{y0} + NearestRows[static_cast<size_t>(k)]; }, &k0, &k1);
    UsedRange(dw, sw, [&](int32_t j) { return int64_t{x0} + NearestColumns[static_cast<size_t>(j)]; }, &j0, &j1);
    ZeroRows(dst, dw, 0, k0);
    ZeroRows(dst, dw, k1, dh);
    if (k0 >= k1) return;

    WorkerJob job{};
    job.Kind = kJobScaleNearest;
    ScaleJobParameters& p = job.Scale;
    p.FirstColumn = j0;
    p.EndColumn = j1;
    p.Left = x0;
    p.Top = y0;
    p.SourceWidth = sw;
    p.SourceHeight = sh;
    p.DestinationWidth = dw;
    p.DestinationHeight = dh;
    p.Destination = dst;
    p.Source = src;
    p.RowTable = NearestRows.data();
    p.ColumnTable = NearestColumns.data();
    PostRowJob(job, k0, k1, dw);
}

void ScaleImageBilinear(uint8_t* dst, const uint8_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t sw, int32_t sh, int32_t dw100, int32_t dh100) {
    ScaleBilinearWith(FrameTables, dst, src, left, top, right, bottom, sw, sh, dw100, dh100);
}

void ScaleImageBilinearPaintThread(uint8_t* dst, const uint8_t* src, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, int32_t sw, int32_t sh, int32_t dw100, int32_t dh100) {
    ScaleBilinearWith(PaintTables, dst, src, left, top, right, bottom, sw, sh, dw100, dh100);
}

void ScaleImageBilinearThreaded(uint8_t* dst, const uint8_t* src, int32_t left, int32_t top, int32_t right,
                                int32_t bottom, int32_t sw, int32_t sh, int32_t dw100, int32_t dh100) {
    if (dst == nullptr || src == nullptr || dw100 / 100 <= 0 || dh100 / 100 <= 0) return;
    // The rows' weights are left unsharpened: the job computes them itself.
    const auto [dw, dh, k0, k1, j0, j1] =
        PlanBilinear(FrameTables, left, top, right, bottom, sw, sh, dw100, dh100, false);
    // Without a usable row or column no job is posted and the destination is blanked here.
    if (k0 >= k1 || j0 >= j1) {
        ZeroRows(dst, dw, 0, dh);
        return;
    }
    ZeroRows(dst, dw, 0, k0);
    ZeroRows(dst, dw, k1, dh);
    ThreadedColumnOffsets.resize(static_cast<size_t>(dw));
    ThreadedColumnWeights.resize(static_cast<size_t>(dw));
    // Columns outside the used range are filled too, so the tables can be indexed by the
    // destination column itself.
    for (int32_t j = 0; j < dw; ++j) {
        const Tap tap = FrameTables.Columns[static_cast<size_t>(j)];
        // This table holds byte offsets from the rectangle's left pixel, not pixel indices as in
        // the nearest scaler: three pixels to the right is 12.
        ThreadedColumnOffsets[static_cast<size_t>(j)] = static_cast<int32_t>((tap.Index - left / 100) * 4);
        ThreadedColumnWeights[static_cast<size_t>(j)] = static_cast<int32_t>(tap.Weight);
    }
    WorkerJob job{};
    job.Kind = kJobScaleBilinear;
    ScaleJobParameters& p = job.Scale;
    p.FirstColumn = j0;
    p.EndColumn = j1;
    p.Left = left;
    p.Top = top;
    p.Right = right;
    p.Bottom = bottom;
    p.SourceWidth = sw;
    p.SourceHeight = sh;
    // Unlike the nearest job, this one carries the destination size in hundredths of a pixel.
    p.DestinationWidth = dw100;
    p.DestinationHeight = dh100;
    p.Destination = dst;
    p.Source = src;
    p.ColumnTable = ThreadedColumnOffsets.data();
    p.ColumnWeights = ThreadedColumnWeights.data();
    PostRowJob(job, k0, k1, dw);
}
