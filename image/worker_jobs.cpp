// The work of each drawing-worker job kind.
#include <cstdlib>
#include <cstring>

#include "image/layer_image.h"
#include "image/worker_job.h"
#include "image/readers/vcg_reader.h"
#include "image/scaling/bilinear_job_rows.h"
#include "image/scaling/subsample_job_rows.h"

namespace {

// Going through memcpy keeps the access valid for any alignment and free of aliasing trouble.
inline uint32_t LoadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void StorePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Byte ranges of a destination row outside the band's columns are cleared.
void ClearOutsideColumns(uint8_t* row, int32_t firstColumn, int32_t endColumn, int32_t width) {
    // Needs columns already passed through ClampColumns: a negative endColumn would turn into a
    // huge offset. For width 100 and columns 20 to 60, bytes 0..79 and 240..399 are cleared.
    if (firstColumn > 0) std::memset(row, 0, static_cast<size_t>(firstColumn) * 4);
    if (endColumn < width) std::memset(row + static_cast<size_t>(endColumn) * 4, 0, static_cast<size_t>(width - endColumn) * 4);
}

// Clamps a band's columns into the destination row.
void ClampColumns(int32_t width, int32_t* first, int32_t* end) {
    // The last test makes a band wholly outside the row empty instead of reversed: with width 100,
    // 120..150 becomes 100..100 and -5..-2 becomes 0..0. Callers rely on end - first never being
    // negative when they turn it into a byte count.
    if (*first < 0) *first = 0;
    if (*end > width) *end = width;
    if (*end < 0) *end = 0;
    if (*first > *end) *first = *end;
}

// Destination pixel (j, k) takes source pixel (Left + ColumnTable[j], Top + RowTable[k]), or 0
// where that lies outside the source. Only rows of the band are written, so workers with separate
// bands can share one destination.
void RunScaleNearest(const ScaleJobParameters& p) {
    const int32_t dw = p.DestinationWidth;
    if (p.Destination == nullptr || p.Source == nullptr || dw <= 0 || p.RowTable == nullptr || p.ColumnTable == nullptr)
        return;
    int32_t j0 = p.FirstColumn;
    int32_t j1 = p.EndColumn;
    ClampColumns(dw, &j0, &j1);
    const int32_t k0 = p.FirstRow < 0 ? 0 : p.FirstRow;
    const int32_t k1 = p.EndRow > p.DestinationHeight ? p.DestinationHeight : p.EndRow;
    // Whether every column of the band reads inside the source (no test per
    // pixel), and whether they read consecutive pixels (one copy per row).
    bool inside = true, consecutive = true;
    // An empty band leaves both flags true and so takes the single-copy path below.
    for (int32_t j = j0; j < j1; ++j) {
        const int64_t sx = static_cast<int64_t>(p.Left) + p.ColumnTable[j];
        inside = inside && sx >= 0 && sx < p.SourceWidth;
        consecutive = consecutive && int64_t{p.ColumnTable[j]} == int64_t{p.ColumnTable[j0]} + (j - j0);
    }
    const size_t bandBytes = static_cast<size_t>(j1 - j0) * 4;
    const uint8_t* lastSource = nullptr;
    const uint8_t* lastRow = nullptr;
    for (int32_t k = k0; k < k1; ++k) {
        uint8_t* row = p.Destination + static_cast<size_t>(k) * static_cast<size_t>(dw) * 4;
        ClearOutsideColumns(row, j0, j1, dw);
        const int64_t sy = static_cast<int64_t>(p.Top) + p.RowTable[k];
        if (sy < 0 || sy >= p.SourceHeight) {
            std::memset(row + static_cast<size_t>(j0) * 4, 0, bandBytes);
            lastSource = nullptr;
            continue;
        }
        const uint8_t* sourceRow = p.Source + static_cast<size_t>(sy) * static_cast<size_t>(p.SourceWidth) * 4;
        uint8_t* out = row + static_cast<size_t>(j0) * 4;
        if (sourceRow == lastSource) {
            // An enlargement repeats a source row: the row just written.
            std::memcpy(out, lastRow + static_cast<size_t>(j0) * 4, bandBytes);
        } else if (inside && consecutive) {
            // The test matters for an empty band: j0 may then equal the row width, and
            // ColumnTable[j0] would lie past the last column's entry.
            if (j1 > j0) std::memcpy(out, sourceRow + (static_cast<int64_t>(p.Left) + p.ColumnTable[j0]) * 4, bandBytes);
        } else if (inside) {
            // Four pixels a step: the loads do not wait on each other's stores.
            const uint8_t* from = sourceRow + static_cast<int64_t>(p.Left) * 4;
            const int32_t* columns = p.ColumnTable;
            int32_t j = j0;
            for (; j + 4 <= j1; j += 4) {
                const uint32_t v0 = LoadPixel(from + static_cast<int64_t>(columns[j]) * 4);
                const uint32_t v1 = LoadPixel(from + static_cast<int64_t>(columns[j + 1]) * 4);
                const uint32_t v2 = LoadPixel(from + static_cast<int64_t>(columns[j + 2]) * 4);
                const uint32_t v3 = LoadPixel(from + static_cast<int64_t>(columns[j + 3]) * 4);
                uint8_t* at = row + static_cast<size_t>(j) * 4;
                StorePixel(at, v0);
                StorePixel(at + 4, v1);
                StorePixel(at + 8, v2);
                StorePixel(at + 12, v3);
            }
            for (; j < j1; ++j)
                StorePixel(row + static_cast<size_t>(j) * 4, LoadPixel(from + static_cast<int64_t>(columns[j]) * 4));
        } else {
            for (int32_t j = j0; j < j1; ++j) {
                const int64_t sx = static_cast<int64_t>(p.Left) + p.ColumnTable[j];
                const uint32_t value = (sx >= 0 && sx < p.SourceWidth) ? LoadPixel(sourceRow + sx * 4) : 0;
                StorePixel(row + static_cast<size_t>(j) * 4, value);
            }
        }
        lastSource = sourceRow;
        lastRow = row;
    }
}

// Works out the source row and weight for each output row; the columns come ready-made in the
// poster's tables. Output sizes are in 1/100 pixel and the division drops a partial pixel, so 250
// gives 2 columns.
void RunScaleBilinear(const ScaleJobParameters& p) {
    const int32_t dw = p.DestinationWidth / 100;
    const int32_t dh = p.DestinationHeight / 100;
    if (p.Destination == nullptr || p.Source == nullptr || dw <= 0 || p.ColumnTable == nullptr ||
        p.ColumnWeights == nullptr)
        return;
    int32_t j0 = p.FirstColumn;
    int32_t j1 = p.EndColumn;
    ClampColumns(dw, &j0, &j1);
    // The part of Top below a whole pixel, in 1/256 units: Top 250 leaves 50, which gives 128.
    const int64_t fy = static_cast<int64_t>(p.Top % 100) * 256 / 100;
    const int64_t range = static_cast<int64_t>(p.Bottom) - p.Top;
    // One output pixel less than the height, so that the last row lands on Bottom: with height 400
    // and range 300, row 3 gives 300 * 256 * 3 / 300 = 768, three source rows down. A single-row
    // output would divide by zero, hence the 100.
    int64_t divisor = static_cast<int64_t>(p.DestinationHeight) - 100;
    if (divisor == 0) divisor = 100;
    const int32_t k0 = p.FirstRow < 0 ? 0 : p.FirstRow;
    const int32_t k1 = p.EndRow > dh ? dh : p.EndRow;
    const BilinearJobRowKernel scaleRow = ChooseBilinearJobRowKernel();
    for (int32_t k = k0; k < k1; ++k) {
        uint8_t* row = p.Destination + static_cast<size_t>(k) * static_cast<size_t>(dw) * 4;
        // Y is the 8.8 offset from Top's whole pixel. When the range exceeds the output height, fy
        // is scaled together with k; otherwise it is added unscaled, so range 150, height 400, fy
        // 128 and k 1 give 128 + 128 = 256.
        const int64_t Y = p.DestinationHeight < range ? range * (256 * static_cast<int64_t>(k) + fy) / divisor
                                                      : range * 256 * k / divisor + fy;
        ClearOutsideColumns(row, j0, j1, dw);
        // The high bits of Y choose the source row and the low eight are the weight: Top 250 and Y
        // 640 give row 2 + 2 = 4 with weight 128.
        scaleRow(p, BilinearJobRow{row, p.Top / 100 + (Y >> 8), static_cast<uint32_t>(Y & 255), j0, j1});
    }
}

}  // namespace

// Declared outside the unnamed namespace because RunBlendJob is defined in image/worker_blend.cpp;
// inside it, the name would mean a separate, file-local function.
void RunBlendJob(WorkerJob* job);
void RunComposeBands(const ComposeBandsParameters& p);

// Called on worker threads and also by the poster for records it keeps. Kind decides which member
// of the union is read, so it must match the parameters filled in. Result is cleared first, so
// kinds that report nothing leave 0 rather than an earlier job's value.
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
        // The sample rows live in the record's scratch, so two jobs running at once must not share
        // one; the pool gives each worker and the poster its own.
        ScaleSubsampledRows(job->Scale, job->Scratch, kSubsampleScratchSamples, ChooseSubsampleKernels());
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
    // These four kinds must stay consecutive: the difference from kJobVcgStored is handed to the
    // decoder as a number 0..3, so 1002 becomes 2.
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
