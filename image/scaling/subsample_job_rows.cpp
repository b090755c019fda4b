#include "image/scaling/subsample_job_rows.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "image/layer_image.h"
#include "image/processor_level.h"
#include "image/worker_job.h"

namespace {

// (t (256 - w) + b w) >> 8 in each channel.
inline uint32_t Down(uint32_t t, uint32_t b, uint32_t w) {
    uint32_t v = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t tc = (t >> (8 * c)) & 255;
        const uint32_t bc = (b >> (8 * c)) & 255;
        v |= ((tc * (256 - w) + bc * w) >> 8) << (8 * c);
    }
    return v;
}

inline uint32_t AverageUp(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t p = (a >> (8 * c)) & 255;
        const uint32_t q = (b >> (8 * c)) & 255;
        result |= ((p + q + 1) / 2) << (8 * c);
    }
    return result;
}

// What one output column of a chunk costs in scratch: two halves, each with
// its offset, its weight, a zero and four cached rows; as pairs, the two
// halves' offsets and weights, then four values each for the masks, the
// weights, the zero row and four cached rows.
constexpr size_t kSamplesPerColumn = 2 * 7;
constexpr size_t kPairSamplesPerColumn = 2 * 2 + 4 * 7;
constexpr int64_t kNoRow = INT64_MIN;

// Up to four filtered source rows: an output row reads at most four, and a
// row no longer asked for makes room for the next.
class RowCache {
public:
    RowCache(uint32_t* slots, size_t stride) {
        for (int s = 0; s < 4; ++s) slots_[s] = slots + static_cast<size_t>(s) * stride;
    }
    // Points rows[k] at the slot of needed[k] (for each k that is not
    // kNoRow); the rows not yet held get a slot of a row not needed, and are
    // listed in fillRows / fillSlots for the caller to filter. Returns how
    // many to filter.
    int Place(const int64_t (&needed)[4], const uint32_t* (&rows)[4], int64_t (&fillRows)[4],
              uint32_t* (&fillSlots)[4]) {
        int fills = 0;
        for (int k = 0; k < 4; ++k) {
            if (needed[k] == kNoRow) continue;
            int slot = 0;
            while (slot < 4 && keys_[slot] != needed[k]) ++slot;
            if (slot == 4) {
                slot = 0;
                while (keys_[slot] != kNoRow &&
                       std::find(std::begin(needed), std::end(needed), keys_[slot]) != std::end(needed))
                    ++slot;  // four slots hold any four rows
                keys_[slot] = needed[k];
                fillRows[fills] = needed[k];
                fillSlots[fills++] = slots_[slot];
            }
            rows[k] = slots_[slot];
        }
        return fills;
    }

private:
    uint32_t* slots_[4];
    int64_t keys_[4] = {kNoRow, kNoRow, kNoRow, kNoRow};
};

void ClearOutsideColumns(uint8_t* row, int32_t firstColumn, int32_t endColumn, int32_t width) {
    if (firstColumn > 0) std::memset(row, 0, static_cast<size_t>(firstColumn) * 4);
    if (endColumn < width)
        std::memset(row + static_cast<size_t>(endColumn) * 4, 0, static_cast<size_t>(width - endColumn) * 4);
}

// The pair plan of a chunk from its halves' byte offsets (-1 outside the
// source) and weights, written over the offsets and into masks and weights.
// Where the pixels of both halves of every output pixel lie within four
// source pixels (reductions to a quarter or less), each output pixel reads
// those four at once; else its halves are read 8 bytes apiece.
SubsamplePairPlan MakePairPlan(int32_t* offsets, const int32_t* weights, uint32_t* room, int32_t columns,
                               int64_t sw) {
    auto* masks = reinterpret_cast<uint8_t*>(room);
    auto* pairWeights = reinterpret_cast<uint8_t*>(room + static_cast<size_t>(columns) * 4);
    // The four pixels start at the leftmost inside, but no further right
    // than three from the end, so that the 16 bytes of the block's spare
    // row below the last stay inside the block.
    auto start = [&](size_t i) {
        const int32_t l = offsets[2 * i], r = offsets[2 * i + 1];
        const int32_t first = l < 0 ? r : r < 0 ? l : std::min(l, r);
        return first < 0 ? 0 : std::min<int64_t>(first, (sw - 3) * 4);
    };
    bool contiguous = sw >= 3;
    for (size_t i = 0; contiguous && i < static_cast<size_t>(columns); ++i)
        for (size_t k = 0; k < 2; ++k)
            if (offsets[2 * i + k] >= 0 && offsets[2 * i + k] - start(i) > 8) contiguous = false;
    for (size_t i = 0; i < static_cast<size_t>(columns); ++i) {
        const int64_t base = contiguous ? start(i) : 0;
        for (size_t k = 0; k < 2; ++k) {
            const int32_t offset = offsets[2 * i + k];
            const bool inside = offset >= 0;
            const auto first = static_cast<uint8_t>(contiguous ? offset - base : 8 * k);
            const uint32_t wx = inside ? static_cast<uint32_t>(weights[2 * i + k] & 0xFFFF) : 0;
            for (size_t c = 0; c < 4; ++c) {
                uint8_t* q = masks + 16 * i + 8 * k + 2 * c;
                uint8_t* w = pairWeights + 16 * i + 8 * k + 2 * c;
                q[0] = inside ? static_cast<uint8_t>(first + c) : 0x80;
                q[1] = inside ? static_cast<uint8_t>(first + c + (wx == 0 ? 0 : 4)) : 0x80;
                w[0] = static_cast<uint8_t>(wx == 0 ? 128 : 256 - wx);
                w[1] = static_cast<uint8_t>(wx == 0 ? 128 : wx);
            }
        }
        for (size_t k = 0; k < 2; ++k) {
            if (contiguous)
                offsets[2 * i + k] = static_cast<int32_t>(base + 8 * static_cast<int64_t>(k));
            else if (offsets[2 * i + k] < 0)
                offsets[2 * i + k] = 0;
        }
    }
    return SubsamplePairPlan{offsets, masks, pairWeights, contiguous};
}

}  // namespace

void SubsampleHalvesPlain(uint32_t* out, const uint8_t* row, const int32_t* offsets, const int32_t* weights,
                          int32_t count) {
    for (int32_t h = 0; h < count; ++h) {
        if (weights[h] < 0) {
            out[h] = 0;
            continue;
        }
        const uint8_t* p = row + offsets[h];
        const auto wx = static_cast<uint32_t>(weights[h]) & 0xFFFF;
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c) v |= ((p[c] * (256 - wx) + p[c + 4] * wx) >> 8) << (8 * c);
        out[h] = v;
    }
}

void SubsampleBlendPlain(uint8_t* out, const uint32_t* a0, const uint32_t* a1, uint32_t wa, const uint32_t* b0,
                         const uint32_t* b1, uint32_t wb, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const size_t h = static_cast<size_t>(i) * 2;
        const uint32_t left = AverageUp(Down(a0[h], a1[h], wa), Down(b0[h], b1[h], wb));
        const uint32_t right = AverageUp(Down(a0[h + 1], a1[h + 1], wa), Down(b0[h + 1], b1[h + 1], wb));
        const uint32_t v = AverageUp(left, right);
        std::memcpy(out + h * 2, &v, 4);
    }
}

void SubsamplePairsPlain(uint16_t* const* out, const uint8_t* const* rows, int32_t rowCount,
                         const SubsamplePairPlan& plan, int32_t count) {
    for (int32_t r = 0; r < rowCount; ++r)
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
            auto byte = [&](uint32_t q) -> uint32_t {
                if ((q & 0x80) != 0) return 0;
                return rows[r][plan.Offsets[2 * i + (q >> 3)] + (q & 7)];
            };
            for (size_t j = 0; j < 16; j += 2) {
                const uint8_t* q = plan.Masks + 16 * i + j;
                const uint8_t* w = plan.Weights + 16 * i + j;
                out[r][8 * i + j / 2] = static_cast<uint16_t>((byte(q[0]) * w[0] + byte(q[1]) * w[1]) >> 8);
            }
        }
}

void SubsamplePairBlendPlain(uint8_t* out, const uint16_t* a0, const uint16_t* a1, uint32_t wa, const uint16_t* b0,
                             const uint16_t* b1, uint32_t wb, int32_t count) {
    auto down = [](uint32_t t, uint32_t b, uint32_t w) { return (t * (256 - w) + b * w) >> 8; };
    for (int32_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 4; ++c) {
            const size_t l = static_cast<size_t>(i) * 8 + c, r = l + 4;
            const uint32_t left = (down(a0[l], a1[l], wa) + down(b0[l], b1[l], wb) + 1) / 2;
            const uint32_t right = (down(a0[r], a1[r], wa) + down(b0[r], b1[r], wb) + 1) / 2;
            out[static_cast<size_t>(i) * 4 + c] = static_cast<uint8_t>((left + right + 1) / 2);
        }
}

const SubsampleKernels& PlainPairSubsampleKernels() {
    static const SubsampleKernels plain{SubsampleHalvesPlain, SubsampleBlendPlain, SubsamplePairsPlain,
                                        SubsamplePairBlendPlain};
    return plain;
}

const SubsampleKernels& PlainSubsampleKernels() {
    static const SubsampleKernels plain{SubsampleHalvesPlain, SubsampleBlendPlain};
    return plain;
}

const SubsampleKernels& Sse2SubsampleKernels() {
    static const SubsampleKernels vector{SubsampleHalvesSse2, SubsampleBlendSse2};
    return vector;
}

const SubsampleKernels& ChooseSubsampleKernels() {
    static const SubsampleKernels wide{SubsampleHalvesAvx2, SubsampleBlendAvx2, SubsamplePairsAvx2,
                                       SubsamplePairBlendAvx2};
    static const bool avx2 = HasAvx2SubsampleKernels() && ProcessorHasAvx2();
    if (avx2) return wide;
    return ProcessorHasSse2() ? Sse2SubsampleKernels() : PlainSubsampleKernels();
}

namespace {

// The source rows an output row reads: A and B with their weights, and the
// four rows to filter (kNoRow where none).
struct OutputRowSources {
    int64_t RowA, RowB;
    uint32_t WeightA, WeightB;
    int64_t Needed[4];
};

OutputRowSources SourcesOf(const ScaleJobParameters& p, int32_t r, int64_t span, int64_t dy, int64_t lastRowStart) {
    const int64_t sw = p.SourceWidth;
    const int64_t sh = p.SourceHeight;
    OutputRowSources s{};
    const int64_t ya = span * 256 * r / dy;
    const int64_t yb = span * (256 * static_cast<int64_t>(r) + 128) / dy;
    s.RowA = p.Top / 100 + (ya >> 8);
    s.WeightA = static_cast<uint32_t>(ya & 255);
    s.RowB = p.Top / 100 + (yb >> 8);
    s.WeightB = static_cast<uint32_t>(yb & 255);
    // A half-row sample below the last source row takes the whole row's.
    const int64_t offsetB = s.RowB * sw * 4 + (p.Left / 100) * 4;
    if (offsetB < 0 || offsetB > lastRowStart) {
        s.RowB = s.RowA;
        s.WeightB = s.WeightA;
    }
    // A row outside the source gives 0 samples; one inside reads the row
    // below it too (the block's spare row below the last), unless its
    // weight is 0: (t 256 + b 0) >> 8 is t whatever b is, so the row itself
    // stands in and is not filtered.
    const bool insideA = s.RowA >= 0 && s.RowA < sh;
    const bool insideB = s.RowB >= 0 && s.RowB < sh;
    s.Needed[0] = insideA ? s.RowA : kNoRow;
    s.Needed[1] = insideA && s.WeightA != 0 ? s.RowA + 1 : kNoRow;
    s.Needed[2] = insideB ? s.RowB : kNoRow;
    s.Needed[3] = insideB && s.WeightB != 0 ? s.RowB + 1 : kNoRow;
    return s;
}

// Rows are filtered and blended a segment of columns at a time, so that the
// filtered values are still in the first-level cache when the blend reads
// them, and while a segment is worked on, the same columns of the source
// rows the next output row will read are fetched ahead: a row's pixels are
// read once per band, as short runs a whole source row apart, which the
// processor's own prefetching does not foresee. A multiple of eight, the
// vector kernels' step. A chunk of columns holds at most kMaxSegments.
constexpr int32_t kSegmentColumns = 64;
constexpr int32_t kMaxSegments = 64;

// The byte range of the source row the halves of each segment read.
struct SegmentSpan {
    int32_t First, End;
};

void SegmentSpans(const int32_t* offsets, int32_t columns, int64_t rowBytes, SegmentSpan* spans) {
    for (int32_t s = 0; s * kSegmentColumns < columns; ++s) {
        const int32_t h0 = 2 * s * kSegmentColumns;
        const int32_t h1 = 2 * std::min(columns, (s + 1) * kSegmentColumns);
        const auto [lo, hi] = std::minmax_element(offsets + h0, offsets + h1);
        // 16 bytes from the last start: a pair's four pixels.
        spans[s] = {*lo, static_cast<int32_t>(std::min<int64_t>(*hi + 16, rowBytes))};
    }
}

void PrefetchSpan(const uint8_t* row, SegmentSpan span) {
    for (int32_t at = span.First & ~63; at < span.End; at += 64) __builtin_prefetch(row + at, 0, 2);
}

}  // namespace

void ScaleSubsampledRows(const ScaleJobParameters& p, uint32_t* scratch, size_t samples,
                         const SubsampleKernels& kernels) {
    const int32_t W = p.DestinationWidth / 100;
    const int32_t H = p.DestinationHeight / 100;
    if (p.Destination == nullptr || p.Source == nullptr || W <= 0 || W > kMaxImageSide || p.ColumnTable == nullptr)
        return;
    const int32_t j1 = std::clamp(p.EndColumn, 0, W);
    const int32_t j0 = std::clamp(p.FirstColumn, 0, j1);
    const int32_t r0 = p.FirstRow < 0 ? 0 : p.FirstRow;
    const int32_t r1 = p.EndRow > H ? H : p.EndRow;
    if (r0 >= r1) return;
    int64_t dy = static_cast<int64_t>(p.DestinationHeight) - 100;
    if (dy == 0) dy = 100;
    const int64_t span = static_cast<int64_t>(p.Bottom) - p.Top;
    // Pairs pay where output rows read two source rows or more apiece, so
    // that each source row is filtered about once: where rows are read
    // again (enlargements), their twice as large filtered rows cost more
    // than they save.
    const bool pairs = kernels.Pairs != nullptr && kernels.PairBlend != nullptr && std::abs(span) >= 2 * std::abs(dy);
    const size_t perColumn = pairs ? kPairSamplesPerColumn : kSamplesPerColumn;
    uint32_t* own = nullptr;
    if (scratch == nullptr || samples < perColumn * 4) {
        samples = std::min(kSubsampleScratchSamples, perColumn * static_cast<size_t>(W));
        own = static_cast<uint32_t*>(std::malloc(samples * sizeof(uint32_t)));
        if (own == nullptr) return;
        scratch = own;
    }
    for (int32_t r = r0; r < r1; ++r)
        ClearOutsideColumns(p.Destination + static_cast<size_t>(r) * static_cast<size_t>(W) * 4, j0, j1, W);

    const int64_t sw = p.SourceWidth;
    const int64_t firstColumn = p.Left / 100;
    const int64_t lastRowStart = sw * 4 * (p.SourceHeight - 1);
    const auto chunk = static_cast<int32_t>(
        std::min<size_t>(samples / perColumn, static_cast<size_t>(kSegmentColumns) * kMaxSegments));
    // Enlargements read each source row again for the next output rows,
    // in order, which the processor fetches ahead itself; they take whole
    // chunks at a time.
    const bool reduces = std::abs(span) > std::abs(dy);
    const int32_t segmentColumns = reduces ? kSegmentColumns : chunk;
    SegmentSpan spans[kMaxSegments];
    for (int32_t c0 = j0; c0 < j1; c0 += chunk) {
        const int32_t columns = std::min(j1 - c0, chunk);
        const int32_t halves = columns * 2;
        // A filtered row: a value per half, or four per half as pairs.
        const size_t stride = pairs ? static_cast<size_t>(halves) * 2 : static_cast<size_t>(halves);
        auto* offsets = reinterpret_cast<int32_t*>(scratch);
        auto* weights = offsets + halves;
        uint32_t* room = scratch + static_cast<size_t>(halves) * 2;
        uint32_t* zero = pairs ? room + stride * 2 : room;
        std::memset(zero, 0, stride * 4);
        for (int32_t h = 0; h < halves; ++h) {
            const int64_t x = p.ColumnTable[2 * c0 + h];
            const int64_t column = firstColumn + (x >> 8);
            const bool inside = column >= 0 && column < sw;
            offsets[h] = inside ? static_cast<int32_t>(column * 4) : -1;
            weights[h] = inside ? static_cast<int32_t>((x & 255) * 0x10001) : -1;
        }
        SubsamplePairPlan plan{};
        if (pairs) {
            plan = MakePairPlan(offsets, weights, room, columns, sw);
        } else {
            for (int32_t h = 0; h < halves; ++h) offsets[h] = std::max(offsets[h], 0);
        }
        if (reduces) SegmentSpans(offsets, columns, sw * 4, spans);
        RowCache cache(zero + stride, stride);
        OutputRowSources now = SourcesOf(p, r0, span, dy, lastRowStart);
        for (int32_t r = r0; r < r1; ++r) {
            const OutputRowSources next = r + 1 < r1 ? SourcesOf(p, r + 1, span, dy, lastRowStart) : OutputRowSources{};
            const uint32_t* rows[4];
            int64_t fillRows[4];
            uint32_t* fillSlots[4];
            const int fills = cache.Place(now.Needed, rows, fillRows, fillSlots);
            for (int k = 0; k < 4; ++k)
                if (now.Needed[k] == kNoRow) rows[k] = (k & 1) != 0 && now.Needed[k - 1] != kNoRow ? rows[k - 1] : zero;
            const uint8_t* sources[4];
            for (int f = 0; f < fills; ++f)
                sources[f] = p.Source + static_cast<size_t>(fillRows[f]) * static_cast<size_t>(sw) * 4;
            // The rows the next output row will filter.
            const uint8_t* ahead[4];
            int aheadCount = 0;
            if (reduces && r + 1 < r1)
                for (const int64_t row : next.Needed)
                    if (row != kNoRow && std::find(std::begin(now.Needed), std::end(now.Needed), row) == std::end(now.Needed))
                        ahead[aheadCount++] = p.Source + static_cast<size_t>(row) * static_cast<size_t>(sw) * 4;
            uint8_t* out = p.Destination + (static_cast<size_t>(r) * static_cast<size_t>(W) + c0) * 4;
            for (int32_t s0 = 0, segment = 0; s0 < columns; s0 += segmentColumns, ++segment) {
                const int32_t n = std::min(segmentColumns, columns - s0);
                for (int a = 0; a < aheadCount; ++a) PrefetchSpan(ahead[a], spans[segment]);
                const auto at = static_cast<size_t>(s0);
                if (pairs) {
                    if (fills > 0) {
                        uint16_t* outs[4];
                        for (int f = 0; f < fills; ++f) outs[f] = reinterpret_cast<uint16_t*>(fillSlots[f]) + at * 8;
                        const SubsamplePairPlan part{plan.Offsets + at * 2, plan.Masks + at * 16, plan.Weights + at * 16,
                                                     plan.Contiguous};
                        kernels.Pairs(outs, sources, fills, part, n);
                    }
                    auto words = [&](int k) { return reinterpret_cast<const uint16_t*>(rows[k]) + at * 8; };
                    kernels.PairBlend(out + at * 4, words(0), words(1), now.WeightA, words(2), words(3), now.WeightB, n);
                } else {
                    for (int f = 0; f < fills; ++f)
                        kernels.Halves(fillSlots[f] + at * 2, sources[f], offsets + at * 2, weights + at * 2, 2 * n);
                    auto halvesOf = [&](int k) { return rows[k] + at * 2; };
                    kernels.Blend(out + at * 4, halvesOf(0), halvesOf(1), now.WeightA, halvesOf(2), halvesOf(3),
                                  now.WeightB, n);
                }
            }
            now = next;
        }
    }
    std::free(own);
}
