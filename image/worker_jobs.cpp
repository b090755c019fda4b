// The work of each drawing-worker job kind.
#include <cstdlib>
#include <cstring>

#include "image/layer_image.h"
#include "image/worker_job.h"
#include "image/readers/vcg_reader.h"
#include "image/scaling/bilinear_job_rows.h"

namespace {

inline uint32_t LoadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void StorePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Byte ranges of a destination row outside the band's columns are cleared.
void ClearOutsideColumns(uint8_t* row, int32_t firstColumn, int32_t endColumn, int32_t width) {
    if (firstColumn > 0) std::memset(row, 0, static_cast<size_t>(firstColumn) * 4);
    if (endColumn < width) std::memset(row + static_cast<size_t>(endColumn) * 4, 0, static_cast<size_t>(width - endColumn) * 4);
}

// Clamps a band's columns into the destination row.
void ClampColumns(int32_t width, int32_t* first, int32_t* end) {
    if (*first < 0) *first = 0;
    if (*end > width) *end = width;
    if (*first > *end) *first = *end;
}

void RunScaleNearest(const ScaleJobParameters& p) {
    const int32_t dw = p.DestinationWidth;
    if (p.Destination == nullptr || p.Source == nullptr || dw <= 0 || p.RowTable == nullptr || p.ColumnTable == nullptr)
        return;
    int32_t j0 = p.FirstColumn;
    int32_t j1 = p.EndColumn;
    ClampColumns(dw, &j0, &j1);
    const int32_t k0 = p.FirstRow < 0 ? 0 : p.FirstRow;
    const int32_t k1 = p.EndRow > p.DestinationHeight ? p.DestinationHeight : p.EndRow;
    for (int32_t k = k0; k < k1; ++k) {
        uint8_t* row = p.Destination + static_cast<size_t>(k) * static_cast<size_t>(dw) * 4;
        ClearOutsideColumns(row, j0, j1, dw);
        const int64_t sy = static_cast<int64_t>(p.Top) + p.RowTable[k];
        if (sy < 0 || sy >= p.SourceHeight) {
            std::memset(row + static_cast<size_t>(j0) * 4, 0, static_cast<size_t>(j1 - j0) * 4);
            continue;
        }
        const uint8_t* sourceRow = p.Source + static_cast<size_t>(sy) * static_cast<size_t>(p.SourceWidth) * 4;
        for (int32_t j = j0; j < j1; ++j) {
            const int64_t sx = static_cast<int64_t>(p.Left) + p.ColumnTable[j];
            const uint32_t value = (sx >= 0 && sx < p.SourceWidth) ? LoadPixel(sourceRow + sx * 4) : 0;
            StorePixel(row + static_cast<size_t>(j) * 4, value);
        }
    }
}

void RunScaleBilinear(const ScaleJobParameters& p) {
    const int32_t dw = p.DestinationWidth / 100;
    const int32_t dh = p.DestinationHeight / 100;
    if (p.Destination == nullptr || p.Source == nullptr || dw <= 0 || p.ColumnTable == nullptr ||
        p.ColumnWeights == nullptr)
        return;
    int32_t j0 = p.FirstColumn;
    int32_t j1 = p.EndColumn;
    ClampColumns(dw, &j0, &j1);
    const int64_t fy = static_cast<int64_t>(p.Top % 100) * 256 / 100;
    const int64_t range = static_cast<int64_t>(p.Bottom) - p.Top;
    int64_t divisor = static_cast<int64_t>(p.DestinationHeight) - 100;
    if (divisor == 0) divisor = 100;
    const int32_t k0 = p.FirstRow < 0 ? 0 : p.FirstRow;
    const int32_t k1 = p.EndRow > dh ? dh : p.EndRow;
    const BilinearJobRowKernel scaleRow = ChooseBilinearJobRowKernel();
    for (int32_t k = k0; k < k1; ++k) {
        uint8_t* row = p.Destination + static_cast<size_t>(k) * static_cast<size_t>(dw) * 4;
        const int64_t Y = p.DestinationHeight < range ? range * (256 * static_cast<int64_t>(k) + fy) / divisor
                                                      : range * 256 * k / divisor + fy;
        ClearOutsideColumns(row, j0, j1, dw);
        scaleRow(p, BilinearJobRow{row, p.Top / 100 + (Y >> 8), static_cast<uint32_t>(Y & 255), j0, j1});
    }
}

// One bilinear sample of kind 41; 0 outside the source.
uint32_t Subsample(const ScaleJobParameters& p, int64_t sourceRow, uint32_t wy, int64_t x) {
    const int64_t column = p.Left / 100 + (x >> 8);
    if (!InsideScaleSource(sourceRow, column, p.SourceWidth, p.SourceHeight)) return 0;
    const int64_t sw = p.SourceWidth;
    const uint8_t* p1 = p.Source + (sourceRow * sw + column) * 4;
    const uint8_t* p3 = p1 + sw * 4;
    const uint32_t wx = static_cast<uint32_t>(x & 255);
    uint32_t sample = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t top = (p1[c] * (256 - wx) + p1[c + 4] * wx) >> 8;
        const uint32_t bottom = (p3[c] * (256 - wx) + p3[c + 4] * wx) >> 8;
        sample |= ((top * (256 - wy) + bottom * wy) >> 8) << (8 * c);
    }
    return sample;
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

void RunScaleSubsampled(const ScaleJobParameters& p, uint32_t* scratch) {
    const int32_t W = p.DestinationWidth / 100;
    const int32_t H = p.DestinationHeight / 100;
    if (p.Destination == nullptr || p.Source == nullptr || W <= 0 || W > kMaxImageSide || p.ColumnTable == nullptr)
        return;
    uint32_t* own = nullptr;
    if (scratch == nullptr) {
        own = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(W) * 4 * sizeof(uint32_t)));
        if (own == nullptr) return;
        scratch = own;
    }
    uint32_t* rowA = scratch;
    uint32_t* rowB = scratch + static_cast<size_t>(W) * 2;
    int32_t j0 = p.FirstColumn;
    int32_t j1 = p.EndColumn;
    ClampColumns(W, &j0, &j1);
    int64_t dy = static_cast<int64_t>(p.DestinationHeight) - 100;
    if (dy == 0) dy = 100;
    const int64_t span = static_cast<int64_t>(p.Bottom) - p.Top;
    const int64_t sw = p.SourceWidth;
    const int64_t lastRowStart = sw * 4 * (static_cast<int64_t>(p.SourceHeight) - 1);
    const int32_t r0 = p.FirstRow < 0 ? 0 : p.FirstRow;
    const int32_t r1 = p.EndRow > H ? H : p.EndRow;
    for (int32_t r = r0; r < r1; ++r) {
        uint8_t* row = p.Destination + static_cast<size_t>(r) * static_cast<size_t>(W) * 4;
        ClearOutsideColumns(row, j0, j1, W);
        if (j0 >= j1) continue;
        const int64_t ya = span * 256 * r / dy;
        const int64_t yb = span * (256 * static_cast<int64_t>(r) + 128) / dy;
        const int64_t rowA0 = p.Top / 100 + (ya >> 8);
        const uint32_t weightA = static_cast<uint32_t>(ya & 255);
        int64_t rowB0 = p.Top / 100 + (yb >> 8);
        uint32_t weightB = static_cast<uint32_t>(yb & 255);
        // A half-row sample below the last source row takes the whole row's.
        const int64_t offsetB = rowB0 * sw * 4 + (p.Left / 100) * 4;
        if (offsetB < 0 || offsetB > lastRowStart) {
            rowB0 = rowA0;
            weightB = weightA;
        }
        const int32_t halves = (j1 - j0) * 2;
        for (int32_t h = 0; h < halves; ++h) {
            const int64_t x = p.ColumnTable[2 * j0 + h];
            rowA[h] = Subsample(p, rowA0, weightA, x);
            rowB[h] = Subsample(p, rowB0, weightB, x);
        }
        for (int32_t i = 0; i < j1 - j0; ++i) {
            const uint32_t left = AverageUp(rowA[2 * i], rowB[2 * i]);
            const uint32_t right = AverageUp(rowA[2 * i + 1], rowB[2 * i + 1]);
            StorePixel(row + static_cast<size_t>(j0 + i) * 4, AverageUp(left, right));
        }
    }
    std::free(own);
}

}  // namespace

void RunBlendJob(WorkerJob* job);
void RunComposeBands(const ComposeBandsParameters& p);

void RunWorkerJob(WorkerJob* job) {
    job->Result = 0;
    switch (job->Kind) {
    case kJobScaleNearest:
        RunScaleNearest(job->Scale);
        break;
    case kJobScaleBilinear:
        RunScaleBilinear(job->Scale);
        break;
    case kJobScaleSubsampled:
        RunScaleSubsampled(job->Scale, job->Scratch);
        break;
    case kJobBlend:
    case kJobBlendMasked:
    case kJobBlendAlpha:
    case kJobBlendAlphaMasked:
        RunBlendJob(job);
        break;
    case kJobComposeBands:
        RunComposeBands(job->Compose);
        break;
    case kJobVcgStored:
    case kJobVcgZlib:
    case kJobVcgSnappy:
    case kJobVcgWebp:
        // Worker 0 decodes part 1, worker 1 part 2; any other worker has none.
        job->Result = job->WorkerIndex > 1 ? 0 : DecodeVcgPart(job->Kind - kJobVcgStored, job->WorkerIndex, job->Vcg);
        break;
    default:
        break;
    }
}
