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
// its offset, its weight, a zero and four cached rows.
constexpr size_t kSamplesPerColumn = 2 * 7;
constexpr int64_t kNoRow = INT64_MIN;

// Up to four filtered source rows: an output row reads at most four, and a
// row no longer asked for makes room for the next.
class RowCache {
public:
    RowCache(uint32_t* slots, int32_t halves) {
        for (int s = 0; s < 4; ++s) slots_[s] = slots + static_cast<size_t>(s) * halves;
    }
    template <class Fill>
    const uint32_t* Get(int64_t row, const int64_t (&needed)[4], Fill fill) {
        for (int s = 0; s < 4; ++s)
            if (keys_[s] == row) return slots_[s];
        for (int s = 0; s < 4; ++s) {
            if (keys_[s] != kNoRow && std::find(std::begin(needed), std::end(needed), keys_[s]) != std::end(needed))
                continue;
            keys_[s] = row;
            fill(slots_[s]);
            return slots_[s];
        }
        return nullptr;  // not reached: four slots hold any four rows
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

const SubsampleKernels& PlainSubsampleKernels() {
    static const SubsampleKernels plain{SubsampleHalvesPlain, SubsampleBlendPlain};
    return plain;
}

const SubsampleKernels& Sse2SubsampleKernels() {
    static const SubsampleKernels vector{SubsampleHalvesSse2, SubsampleBlendSse2};
    return vector;
}

const SubsampleKernels& ChooseSubsampleKernels() {
    static const SubsampleKernels wide{SubsampleHalvesAvx2, SubsampleBlendAvx2};
    static const bool avx2 = HasAvx2SubsampleKernels() && ProcessorHasAvx2();
    if (avx2) return wide;
    return ProcessorHasSse2() ? Sse2SubsampleKernels() : PlainSubsampleKernels();
}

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
    uint32_t* own = nullptr;
    if (scratch == nullptr || samples < kSamplesPerColumn * 4) {
        samples = std::min(kSubsampleScratchSamples, kSamplesPerColumn * static_cast<size_t>(W));
        own = static_cast<uint32_t*>(std::malloc(samples * sizeof(uint32_t)));
        if (own == nullptr) return;
        scratch = own;
    }
    for (int32_t r = r0; r < r1; ++r)
        ClearOutsideColumns(p.Destination + static_cast<size_t>(r) * static_cast<size_t>(W) * 4, j0, j1, W);

    int64_t dy = static_cast<int64_t>(p.DestinationHeight) - 100;
    if (dy == 0) dy = 100;
    const int64_t span = static_cast<int64_t>(p.Bottom) - p.Top;
    const int64_t sw = p.SourceWidth;
    const int64_t sh = p.SourceHeight;
    const int64_t firstColumn = p.Left / 100;
    const int64_t lastRowStart = sw * 4 * (sh - 1);
    const auto chunk = static_cast<int32_t>(samples / kSamplesPerColumn);
    for (int32_t c0 = j0; c0 < j1; c0 += chunk) {
        const int32_t columns = std::min(j1 - c0, chunk);
        const int32_t halves = columns * 2;
        auto* offsets = reinterpret_cast<int32_t*>(scratch);
        auto* weights = offsets + halves;
        uint32_t* zero = scratch + static_cast<size_t>(halves) * 2;
        std::memset(zero, 0, static_cast<size_t>(halves) * 4);
        for (int32_t h = 0; h < halves; ++h) {
            const int64_t x = p.ColumnTable[2 * c0 + h];
            const int64_t column = firstColumn + (x >> 8);
            const bool inside = column >= 0 && column < sw;
            offsets[h] = inside ? static_cast<int32_t>(column * 4) : 0;
            weights[h] = inside ? static_cast<int32_t>((x & 255) * 0x10001) : -1;
        }
        RowCache cache(scratch + static_cast<size_t>(halves) * 3, halves);
        for (int32_t r = r0; r < r1; ++r) {
            const int64_t ya = span * 256 * r / dy;
            const int64_t yb = span * (256 * static_cast<int64_t>(r) + 128) / dy;
            const int64_t rowA = p.Top / 100 + (ya >> 8);
            const auto weightA = static_cast<uint32_t>(ya & 255);
            int64_t rowB = p.Top / 100 + (yb >> 8);
            auto weightB = static_cast<uint32_t>(yb & 255);
            // A half-row sample below the last source row takes the whole row's.
            const int64_t offsetB = rowB * sw * 4 + firstColumn * 4;
            if (offsetB < 0 || offsetB > lastRowStart) {
                rowB = rowA;
                weightB = weightA;
            }
            // A row outside the source gives 0 samples; one inside reads the
            // row below it too (the block's spare row below the last), unless
            // its weight is 0: (t 256 + b 0) >> 8 is t whatever b is, so the
            // row itself stands in and is not filtered.
            const bool insideA = rowA >= 0 && rowA < sh;
            const bool insideB = rowB >= 0 && rowB < sh;
            const int64_t needed[4] = {insideA ? rowA : kNoRow, insideA && weightA != 0 ? rowA + 1 : kNoRow,
                                       insideB ? rowB : kNoRow, insideB && weightB != 0 ? rowB + 1 : kNoRow};
            const uint32_t* rows[4];
            for (int k = 0; k < 4; ++k) {
                if (needed[k] == kNoRow) {
                    rows[k] = (k & 1) != 0 && needed[k - 1] != kNoRow ? rows[k - 1] : zero;
                    continue;
                }
                const uint8_t* source = p.Source + static_cast<size_t>(needed[k]) * static_cast<size_t>(sw) * 4;
                rows[k] = cache.Get(needed[k], needed,
                                    [&](uint32_t* out) { kernels.Halves(out, source, offsets, weights, halves); });
            }
            uint8_t* out = p.Destination + (static_cast<size_t>(r) * static_cast<size_t>(W) + c0) * 4;
            kernels.Blend(out, rows[0], rows[1], weightA, rows[2], rows[3], weightB, columns);
        }
    }
    std::free(own);
}
