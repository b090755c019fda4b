/*
 * Computes one destination row of the bilinear scaling in plain code and picks the kernel for the
 * processor. The SSE2 row hands leftover columns, and groups of four with a column outside the
 * source, to the plain row, so a change to the arithmetic here must be made in both.
 */
#include "image/scaling/bilinear_job_rows.h"

#include <cstring>

#include "image/processor_level.h"
#include "image/worker_job.h"

void ScaleBilinearJobRowPlain(const ScaleJobParameters& p, const BilinearJobRow& r) {
    const int64_t sw = p.SourceWidth;
    const int64_t firstSourceColumn = p.Left / 100;
    const uint32_t wy = r.WeightY & 255;
    for (int32_t j = r.FirstColumn; j < r.EndColumn; ++j) {
        uint8_t* out = r.Row + static_cast<size_t>(j) * 4;
        const int64_t offset = p.ColumnTable[j];
        // The shift rounds down, so offset -4 gives -1, left of firstSourceColumn, and not 0.
        const int64_t column = firstSourceColumn + (offset >> 2);
        if ((offset & 3) != 0 || !InsideScaleSource(r.SourceRow, column, p.SourceWidth, p.SourceHeight)) {
            std::memset(out, 0, 4);
            continue;
        }
        const uint8_t* p1 = p.Source + (r.SourceRow * sw + column) * 4;
        const uint8_t* p3 = p1 + sw * 4;
        const uint32_t wx = static_cast<uint32_t>(p.ColumnWeights[j]) & 255;
        for (int c = 0; c < 4; ++c) {
            const uint32_t t = (p1[c] * (256 - wx) + p1[c + 4] * wx) & 0xFFFF;
            const uint32_t b = (p3[c] * (256 - wx) + p3[c + 4] * wx) & 0xFFFF;
            // Each product is rounded down separately: with t = b = 32000 and wy = 128 each gives
            // 62, so v is 124, although 32000 / 256 is 125.
            const uint32_t v = t * (256 - wy) / 65536 + b * wy / 65536;
            out[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

BilinearJobRowKernel ChooseBilinearJobRowKernel() {
    static const BilinearJobRowKernel chosen = ProcessorHasSse2() ? ScaleBilinearJobRowSse2 : ScaleBilinearJobRowPlain;
    return chosen;
}
