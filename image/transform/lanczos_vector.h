// The Lanczos-2 passes in SSE2 code for tables whose sums fit 32 bits:
// taps with a weight are gathered per destination index, already mirrored,
// two at a time for the multiply-add of pairs, and the 32-bit sums are
// divided by the index's total in double precision, which gives the
// truncated integer quotient exactly (both below 2^53), so the bytes are the
// 64-bit passes' own. Weights that fit 16 bits (reductions to half or less)
// take one multiply-add per pair; wider ones (enlargements and slight
// reductions) are split into w = 256 high + low and take two, whose sums
// combine exactly in 32-bit arithmetic because the whole sum fits.
#pragma once

#include <cstdint>
#include <vector>

struct ResampleTable;

struct PackedTaps {
    std::vector<int32_t> Begin;   // per destination index: its first pair
    std::vector<int32_t> First;   // per pair: the two mirrored source indexes
    std::vector<int32_t> Second;
    // per pair: the two 16-bit weights, first in the low half; when Wide,
    // the two weights' low bytes (w & 255), and High their w >> 8.
    std::vector<int32_t> Weights;
    std::vector<int32_t> High;
    bool Wide = false;
    std::vector<double> Total;    // 1 + the sum of the index's weights (1 where that is 0)
    // -1 weighted; -2 zero (no taps); else the mirrored source index taken
    // whole (taps without weight).
    std::vector<int32_t> Copy;
};

// false when a sum of 255 x the weights' sizes does not fit 32 bits (or a
// weight 24 bits): the pass then takes the 64-bit road.
bool PackResampleTaps(const ResampleTable& table, int32_t sourceCount, int32_t count, PackedTaps* packed);

// lines lines of sourceWidth pixels into count pixels each (rows
// sourceWidth * 4 and count * 4 bytes apart).
void ResampleAcrossSse2(const PackedTaps& taps, uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t count,
                        int32_t lines);
// count rows of width pixels from the rows of src.
void ResampleDownSse2(const PackedTaps& taps, uint8_t* dst, const uint8_t* src, int32_t width, int32_t count);
