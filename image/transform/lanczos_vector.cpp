/*
 * Turns a table of 16.16 resampling weights into the packed pairs that the SSE2 passes read. A
 * first walk over the weights settles whether the whole table is wide, since one storage form
 * serves all its pairs; a second walk then packs, per destination index, the mirrored sources and
 * weights, the divisor and the copy marker. When it returns false the packed data is incomplete
 * and must not be used.
 */
#include "image/transform/lanczos_vector.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "image/transform/lanczos.h"

bool PackResampleTaps(const ResampleTable& table, int32_t sourceCount, int32_t count, PackedTaps* packed) {
    const int32_t rows = table.Taps + 3;
    packed->Begin.assign(static_cast<size_t>(count) + 1, 0);
    packed->Total.assign(static_cast<size_t>(count), 1.0);
    packed->Copy.assign(static_cast<size_t>(count), -1);
    packed->First.clear();
    packed->Second.clear();
    packed->Weights.clear();
    packed->High.clear();
    packed->Wide = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t first = table.First[static_cast<size_t>(i)];
        // Capped so that t - first stays within the table's Taps + 3 rows.
        const int32_t last = std::min(table.Last[static_cast<size_t>(i)], first + rows - 1);
        for (int32_t t = first; t <= last; ++t) {
            const int32_t w = table.Weight(t - first, i);
            if (w > INT16_MAX || w < INT16_MIN) packed->Wide = true;
            // The high part (w >> 8) must fit 16 bits.
            if (w >= (1 << 23) || w < -(1 << 23)) return false;
        }
    }
    auto pair = [](int32_t low, int32_t high) {
        // The cast to 16 bits keeps a negative low weight from spilling into the upper half: (-1,
        // 2) packs to 0x0002FFFF.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
    };
    std::vector<int32_t> sources, weights;
    for (int32_t i = 0; i < count; ++i) {
        packed->Begin[static_cast<size_t>(i)] = static_cast<int32_t>(packed->First.size());
        const int32_t first = table.First[static_cast<size_t>(i)];
        const int32_t last = std::min(table.Last[static_cast<size_t>(i)], first + rows - 1);
        if (last < first) {
            packed->Copy[static_cast<size_t>(i)] = -2;
            continue;
        }
        sources.clear();
        weights.clear();
        // total starts at 1 and becomes the divisor; size adds magnitudes, so weights of opposite
        // sign cannot cancel and hide a partial sum too large for 32 bits.
        int64_t total = 1, size = 0;
        for (int32_t t = first; t <= last; ++t) {
            const int32_t w = table.Weight(t - first, i);
            if (w == 0) continue;
            sources.push_back(ResampleMirrorTap(t, sourceCount));
            weights.push_back(w);
            total += w;
            size += std::abs(w);
        }
        if (size * 255 > INT32_MAX) return false;
        if (weights.empty()) {
            packed->Copy[static_cast<size_t>(i)] = ResampleMirrorTap(table.Nearest[static_cast<size_t>(i)], sourceCount);
            continue;
        }
        packed->Total[static_cast<size_t>(i)] = total == 0 ? 1.0 : static_cast<double>(total);
        if (sources.size() % 2 != 0) {
            // A tap without weight completes the last pair.
            sources.push_back(sources.back());
            weights.push_back(0);
        }
        for (size_t t = 0; t < sources.size(); t += 2) {
            packed->First.push_back(sources[t]);
            packed->Second.push_back(sources[t + 1]);
            if (packed->Wide) {
                // The low byte is unsigned and the shift rounds down, so the halves rebuild a
                // negative weight too: -300 gives 212 and -2, and 256 x -2 + 212 = -300.
                packed->Weights.push_back(pair(weights[t] & 255, weights[t + 1] & 255));
                packed->High.push_back(pair(weights[t] >> 8, weights[t + 1] >> 8));
            } else {
                packed->Weights.push_back(pair(weights[t], weights[t + 1]));
            }
        }
    }
    packed->Begin[static_cast<size_t>(count)] = static_cast<int32_t>(packed->First.size());
    return true;
}
