// One destination row of the workers' bilinear scaling (job kind 21), plain
// and in SSE2 code with exactly the same pixels. Per channel:
//   t = p1 (256 - wx) + p2 wx,  b = p3 (256 - wx) + p4 wx
//   v = floor(t (256 - wy) / 65536) + floor(b wy / 65536)
// p1 the source pixel at the column's byte offset, p2 its right neighbour,
// p3 and p4 the two below; a column whose offset is not a whole pixel or
// whose pixel lies outside the source gives 0.
#pragma once

#include <cstdint>

struct ScaleJobParameters;

// A source pixel with its right neighbour and the two below exists when it
// lies inside the picture: the spare row and bytes of the block cover the
// neighbours of the last row and column.
inline bool InsideScaleSource(int64_t row, int64_t column, int32_t width, int32_t height) {
    return row >= 0 && row < height && column >= 0 && column < width;
}

// The source row, its weight and the row's columns [j0, j1) of the job.
struct BilinearJobRow {
    uint8_t* Row;             // the destination row
    int64_t SourceRow;
    uint32_t WeightY;         // 0..255
    int32_t FirstColumn;      // j0
    int32_t EndColumn;        // j1
};

using BilinearJobRowKernel = void (*)(const ScaleJobParameters& p, const BilinearJobRow& r);

void ScaleBilinearJobRowPlain(const ScaleJobParameters& p, const BilinearJobRow& r);
// Needs SSE2.
void ScaleBilinearJobRowSse2(const ScaleJobParameters& p, const BilinearJobRow& r);

// The SSE2 row where the processor has SSE2, else the plain one (asked once).
BilinearJobRowKernel ChooseBilinearJobRowKernel();
