// Lanczos-2 resampling with mirrored edges.
#include "image/transform/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/layer_commands/layer_image_command.h"
#include "image/processor_level.h"
#include "image/transform/lanczos_vector.h"

namespace {

// Pi rounded to single precision, although the arithmetic is in double. Another value would shift
// the weights slightly.
constexpr double kSinglePi = 3.1415927410125732;

// One channel's sum over a window as the resampler stores it.
inline uint8_t ChannelValue(int64_t sum, int64_t total, int c) {
    // total must not be 0. It starts at 1 in both passes, so an opaque window falls just short:
    // 255 * 65536 / 65537 truncates to 254. Alpha from 253 up is therefore lifted to 255, or
    // opaque pictures would turn slightly transparent; colour gets no such lift. Negative weights
    // can push a sum outside 0..255, hence the clamps.
    const int64_t v = sum / total;
    if (c == 3) return v > 252 ? 255 : (v < 0 ? 0 : static_cast<uint8_t>(v));
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// count destination pixels of each of lines lines: destination pixel i of
// line k is at dst + k * dstLine + i * dstStep, source tap t at
// src + k * srcLine + ResampleMirrorTap(t) * srcStep.
void ResamplePass(const ResampleTable& table, uint8_t* dst, ptrdiff_t dstLine, ptrdiff_t dstStep, const uint8_t* src,
                  ptrdiff_t srcLine, ptrdiff_t srcStep, int32_t sourceCount, int32_t lines, int32_t count) {
    const int32_t rows = table.Taps + 3;
    for (int32_t k = 0; k < lines; ++k) {
        const uint8_t* line = src + k * srcLine;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* out = dst + k * dstLine + i * dstStep;
            const int32_t first = table.First[static_cast<size_t>(i)];
            // The window is cut to the rows that BuildResampleWeights stored, so Weight is not
            // asked for a row beyond the table.
            const int32_t last = std::min(table.Last[static_cast<size_t>(i)], first + rows - 1);
            if (last < first) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            int64_t sum[4] = {0, 0, 0, 0};
            int64_t total = 1;
            bool weighed = false;
            for (int32_t t = first; t <= last; ++t) {
                const int64_t w = table.Weight(t - first, i);
                // Only the read position is mirrored; the weight is looked up by the unmirrored
                // tap, so an edge pixel can be counted several times with different weights.
                const uint8_t* px = line + ResampleMirrorTap(t, sourceCount) * srcStep;
                for (int c = 0; c < 4; ++c) sum[c] += px[c] * w;
                total += w;
                weighed = weighed || w != 0;
            }
            // Without this case a pixel whose weights are all 0 would come out as 0 in every
            // channel. It does occur: going from 5 pixels to 9, output pixel 3 has its centre at
            // 1.5 and every weight truncates to 0, so source pixel 2 is copied.
            if (!weighed) {
                std::memcpy(out, line + ResampleMirrorTap(table.Nearest[static_cast<size_t>(i)], sourceCount) * srcStep, 4);
                continue;
            }
            // Weights that cancel out leave no meaningful total.
            if (total == 0) total = 1;
            for (int c = 0; c < 4; ++c) out[c] = ChannelValue(sum[c], total, c);
        }
    }
}

// The vertical pass, row by row: each output row is the weighted sum of
// whole source rows, so memory is read in order. Sums in 64 bits make the
// result the same as a column-by-column walk.
void ResampleRows(const ResampleTable& table, uint8_t* dst, const uint8_t* src, int32_t width, int32_t sourceRows,
                  int32_t rows) {
    const size_t bytes = static_cast<size_t>(width) * 4;
    const int32_t tapRows = table.Taps + 3;
    // One running sum for each byte of a row, reused by all output rows and therefore cleared for
    // each of them.
    std::vector<int64_t> sum(bytes);
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t* out = dst + static_cast<size_t>(i) * bytes;
        const int32_t first = table.First[static_cast<size_t>(i)];
        const int32_t last = std::min(table.Last[static_cast<size_t>(i)], first + tapRows - 1);
        int64_t total = 1;
        bool weighed = false;
        std::fill(sum.begin(), sum.end(), 0);
        for (int32_t t = first; t <= last; ++t) {
            const int64_t w = table.Weight(t - first, i);
            // A zero weight adds nothing to the sums, so skipping it saves a walk over a whole row
            // without changing the result.
            if (w == 0) continue;
            weighed = true;
            total += w;
            const uint8_t* row = src + static_cast<size_t>(ResampleMirrorTap(t, sourceRows)) * bytes;
            for (size_t k = 0; k < bytes; ++k) sum[k] += row[k] * w;
        }
        if (last < first) {
            std::memset(out, 0, bytes);
            continue;
        }
        if (!weighed) {
            std::memcpy(out, src + static_cast<size_t>(ResampleMirrorTap(table.Nearest[static_cast<size_t>(i)], sourceRows)) * bytes,
                        bytes);
            continue;
        }
        if (total == 0) total = 1;
        // The low two bits of the byte index give the channel: byte 7 is channel 3, the alpha of
        // the second pixel.
        for (size_t k = 0; k < bytes; ++k) out[k] = ChannelValue(sum[k], total, static_cast<int>(k & 3));
    }
}

}  // namespace

// The two ends mirror differently. With n = 5, tap -1 reads pixel 1, so pixel 0 is not repeated,
// while tap 5 reads pixel 4 again and tap 6 reads 3. Taps further out than one reflection are
// clamped: 12 gives -3 and then 0. n must be at least 1.
int32_t ResampleMirrorTap(int32_t t, int32_t n) {
    const int32_t m = t < n ? std::abs(t) : 2 * n - t - 1;
    return std::clamp(m, 0, n - 1);
}

double Sinc(double x) {
    // The limit at 0 is returned directly, since the formula would divide 0 by 0.
    if (x == 0.0) return 1.0;
    return std::sin(x * kSinglePi) / (x * kSinglePi);
}

// The kernel is 1 at 0, about 0.57 at 0.5, close to 0 at 1 and about -0.06 at 1.5. The negative
// lobe is why weighted sums can leave the byte range.
double Lanczos2Kernel(double x) {
    const double a = std::fabs(x);
    return a < 2.0 ? Sinc(a) * Sinc(a * 0.5) : 0.0;
}

void PrepareResample(ResampleTable* table, bool horizontal, int32_t w, int32_t h, int32_t W, int32_t H) {
    const int32_t from = horizontal ? w : h;
    const int32_t to = horizontal ? W : H;
    // The scale maps the first pixel to the first and the last to the last. From 5 to 9 pixels it
    // is 8 / 4 = 2, giving support 1 and 3 taps; from 9 to 5 it is 0.5, giving support 4 and 9
    // taps. A one-pixel source would divide by 0 and takes the target size instead.
    double s = from == 1 ? static_cast<double>(to) : static_cast<double>(to - 1) / static_cast<double>(from - 1);
    // A single output pixel from a longer line would give a scale of 0 and
    // an unbounded reach: it takes the plain ratio instead.
    if (s <= 0.0) s = static_cast<double>(to) / static_cast<double>(from);
    table->Scale = s;
    table->Support = 2.0 / s;
    table->Taps = static_cast<int32_t>(1.0 + 2.0 * table->Support);
}

// Needs Scale, Support and Taps from PrepareResample for the same direction and sizes.
void BuildResampleWeights(ResampleTable* table, bool horizontal, int32_t W, int32_t H) {
    const int32_t count = horizontal ? W : H;
    // A window runs from a floor to a ceiling and holds fewer than 2 * Support + 3 taps; Taps + 3
    // is larger than that, so the whole window fits.
    const int32_t rows = table->Taps + 3;
    table->Stride = count + 1;
    table->First.assign(static_cast<size_t>(count) + 1, 0);
    table->Last.assign(static_cast<size_t>(count) + 1, -1);
    table->Nearest.assign(static_cast<size_t>(count) + 1, 0);
    table->Weights.assign(static_cast<size_t>(rows) * static_cast<size_t>(table->Stride), 0);
    const double s = table->Scale;
    for (int32_t i = 0; i <= count; ++i) {
        // The centre of output pixel i in source pixels. With scale 0.5, pixel 3 has centre 6 and,
        // at support 4, taps 2 to 10; tap 6 gets 65536 * 0.5 = 32768. The factor s offsets the
        // larger number of taps when shrinking, keeping totals near 65536.
        const double c = i / s;
        const auto first = static_cast<int32_t>(std::floor(c - table->Support));
        const auto last = static_cast<int32_t>(std::ceil(c + table->Support));
        table->First[static_cast<size_t>(i)] = first;
        table->Last[static_cast<size_t>(i)] = last;
        table->Nearest[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(c));
        for (int32_t t = first; t <= last && t - first < rows; ++t)
            table->Weights[static_cast<size_t>(t - first) * static_cast<size_t>(table->Stride) + static_cast<size_t>(i)] =
                static_cast<int32_t>(65536.0 * s * Lanczos2Kernel((c - t) * s));
    }
}

namespace {

// The rows are resampled first, into a picture W wide and still h high, and its columns then give
// the W x H result. A missing buffer or a size below 1 returns 0 with dst untouched.
int32_t Resample(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t W, int32_t H, bool vectors) {
    if (dst == nullptr || src == nullptr || w < 1 || h < 1 || W < 1 || H < 1) return 0;
    // Every pixel of the intermediate picture is written before it is read:
    // it needs the size checks but not the zeroing.
    uint8_t* middle = AllocCommandPixels(nullptr, W, h);
    if (middle == nullptr) return -1;
    ResampleTable table;
    PackedTaps packed;
    PrepareResample(&table, true, w, h, W, H);
    BuildResampleWeights(&table, true, W, H);
    // When the taps cannot be packed, this pass alone falls back to the plain code; the vertical
    // pass decides again for itself.
    if (vectors && PackResampleTaps(table, w, W, &packed)) {
        ResampleAcrossSse2(packed, middle, src, w, W, h);
    } else {
        ResamplePass(table, middle, static_cast<ptrdiff_t>(W) * 4, 4, src, static_cast<ptrdiff_t>(w) * 4, 4, w, h, W);
    }
    // The same table is refilled for the columns, which is possible only because the horizontal
    // pass has finished with it.
    PrepareResample(&table, false, w, h, W, H);
    BuildResampleWeights(&table, false, W, H);
    if (vectors && PackResampleTaps(table, h, H, &packed)) {
        ResampleDownSse2(packed, dst, middle, W, H);
    } else {
        ResampleRows(table, dst, middle, W, h, H);
    }
    std::free(middle);
    return 0;
}

}  // namespace

int32_t ResampleLanczos(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t W, int32_t H) {
    return Resample(dst, src, w, h, W, H, ProcessorHasSse2());
}

int32_t ResampleLanczos64(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int32_t W, int32_t H) {
    return Resample(dst, src, w, h, W, H, false);
}
