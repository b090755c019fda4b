// Blurs and soft shadows: separable passes over a rectangle, box passes
// with running sums, weighted passes over the bell of BlurWeights.
#include "image/transform/blurs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/layer_image.h"
#include "image/transform/transform_blocks.h"

namespace {

// Bit c of a mask stands for byte c of a pixel, which is how StoreMasked tests it.
constexpr uint8_t kColour = 0x7;       // B, G, R
constexpr uint8_t kAllChannels = 0xF;  // B, G, R, A
constexpr uint8_t kAlphaOnly = 0x8;

// One pass over m columns x n rows: dst and src point at the rectangle's
// first pixel, rows strides bytes apart. Only the channels of mask are
// written.
struct PassRows {
    // dst and src must not overlap: the box passes subtract source pixels at positions whose
    // output has already been written.
    uint8_t* dst;
    ptrdiff_t dstStride;
    const uint8_t* src;
    ptrdiff_t srcStride;
    int32_t m;
    int32_t n;
};

// floor(sum / count) as (sum * Reciprocal[count]) >> 40, exact for the sums
// of up to 8192 bytes.
class Divider {
public:
    // Entries are 2^40 / c rounded up, since rounding down would miss exact multiples. For c = 3
    // the entry is 366503875926, and a sum of 6 gives 2; one less would give 1. Entry 0 stays 0
    // and is no valid divisor.
    explicit Divider(int32_t maxCount) : reciprocal_(static_cast<size_t>(maxCount) + 1, 0) {
        for (int32_t c = 1; c <= maxCount; ++c)
            reciprocal_[static_cast<size_t>(c)] = ((uint64_t{1} << 40) + static_cast<uint64_t>(c) - 1) / static_cast<uint64_t>(c);
    }
    // count must lie in 1..maxCount. A sum of count bytes is at most 255 * count, so the product
    // stays near 255 * 2^40 and fits 64 bits.
    uint8_t operator()(uint32_t sum, int32_t count) const {
        return static_cast<uint8_t>((static_cast<uint64_t>(sum) * reciprocal_[static_cast<size_t>(count)]) >> 40);
    }

private:
    std::vector<uint64_t> reciprocal_;
};

// Pixels of the window i - r..i + r that lie inside 0..length - 1. With length 10 and r = 3,
// position 0 has 4, position 5 has 7 and position 9 has 4 again.
inline int32_t WindowCount(int32_t i, int64_t r, int32_t length) {
    const int64_t s = std::max<int64_t>(i - r, 0);
    const int64_t e = std::min<int64_t>(i + r, length - 1);
    return static_cast<int32_t>(e - s + 1);
}

// Bytes outside the mask keep whatever the destination held. In a two-pass blur the second pass
// sums those bytes of the work picture too, but the same mask keeps them out of the result.
inline void StoreMasked(uint8_t* out, const uint32_t* values, uint8_t mask) {
    for (int c = 0; c < 4; ++c)
        if ((mask >> c) & 1) out[c] = static_cast<uint8_t>(values[c]);
}

// Box pass along the rows: the window sum of the first position in full,
// then one pixel in and one out per step.
void BoxRows(const PassRows& p, int64_t r, uint8_t mask, const Divider& divide) {
    for (int32_t y = 0; y < p.n; ++y) {
        const uint8_t* in = p.src + y * p.srcStride;
        uint8_t* out = p.dst + y * p.dstStride;
        uint32_t sum[4] = {0, 0, 0, 0};
        // A rectangle narrower than the radius ends the first window at its last pixel.
        const int64_t first = std::min<int64_t>(r, p.m - 1);
        for (int64_t k = 0; k <= first; ++k)
            for (int c = 0; c < 4; ++c) sum[c] += in[k * 4 + c];
        for (int32_t i = 0; i < p.m; ++i) {
            const int32_t count = WindowCount(i, r, p.m);
            uint32_t value[4];
            for (int c = 0; c < 4; ++c) value[c] = divide(sum[c], count);
            StoreMasked(out + static_cast<ptrdiff_t>(i) * 4, value, mask);
            // The value of i is stored before the window slides. The two bounds tests clip as
            // WindowCount does, so sum and count stay in step: with m = 5 and r = 1, leaving i = 0
            // adds pixel 2 and drops nothing, leaving i = 1 adds pixel 3 and drops pixel 0.
            if (i + 1 + r < p.m)
                for (int c = 0; c < 4; ++c) sum[c] += in[(i + 1 + r) * 4 + c];
            if (i - r >= 0)
                for (int c = 0; c < 4; ++c) sum[c] -= in[(i - r) * 4 + c];
        }
    }
}

// Box pass along the columns, walked row by row with one running sum per
// column so that memory is read in order.
void BoxColumns(const PassRows& p, int64_t r, uint8_t mask, const Divider& divide) {
    // One sum for each byte of a row, so four per column.
    std::vector<uint32_t> sum(static_cast<size_t>(p.m) * 4, 0);
    auto addRow = [&](int64_t row, int sign) {
        const uint8_t* in = p.src + row * p.srcStride;
        // With sign -1 the converted value wraps modulo 2^32, and the unsigned addition then
        // subtracts exactly. The sum can't end below zero because a row is removed only after it
        // was added.
        for (size_t k = 0; k < sum.size(); ++k) sum[k] += static_cast<uint32_t>(sign * in[k]);
    };
    const int64_t first = std::min<int64_t>(r, p.n - 1);
    for (int64_t k = 0; k <= first; ++k) addRow(k, 1);
    for (int32_t y = 0; y < p.n; ++y) {
        const int32_t count = WindowCount(y, r, p.n);
        uint8_t* out = p.dst + y * p.dstStride;
        for (int32_t x = 0; x < p.m; ++x) {
            uint32_t value[4];
            for (int c = 0; c < 4; ++c) value[c] = divide(sum[static_cast<size_t>(x) * 4 + c], count);
            StoreMasked(out + static_cast<ptrdiff_t>(x) * 4, value, mask);
        }
        // Rows enter and leave under the same clipping as the pixels in BoxRows, after row y has
        // been written.
        if (y + 1 + r < p.n) addRow(y + 1 + r, 1);
        if (y - r >= 0) addRow(y - r, -1);
    }
}

// The bell's weights with their running totals: Prefix[k] is the sum of the
// first k weights.
struct Bell {
    std::vector<int32_t> weights;
    std::vector<int64_t> prefix;
    // The extra prefix entry lets prefix[count] give the weight total of a window of count pixels
    // in one lookup. A count of 0 leaves no weights and a single 0 in prefix.
    Bell(int64_t r, int32_t count) : weights(BlurWeights(r, count)), prefix(static_cast<size_t>(count) + 1, 0) {
        for (int32_t k = 0; k < count; ++k) prefix[static_cast<size_t>(k) + 1] = prefix[static_cast<size_t>(k)] + weights[static_cast<size_t>(k)];
    }
};

// Weighted value of one window: the weights start at its first pixel. A
// window whose weights are all 0 (a short window at an edge with a wide
// bell) takes its plain average.
inline uint32_t WeightedValue(uint64_t weighted, uint32_t plain, int64_t weightSum, int32_t count) {
    // With r = 20 the first six weights are 0, so in a rectangle six pixels wide each window has a
    // weight total of 0. The plain average avoids a division by zero there.
    if (weightSum == 0) return plain / static_cast<uint32_t>(count);
    return static_cast<uint32_t>(weighted / static_cast<uint64_t>(weightSum));
}

// The weights move with the window, so no running sum can be carried over as in BoxRows. Each
// window is summed anew, and the cost grows with the radius.
void WeightedRows(const PassRows& p, int64_t r, uint8_t mask, const Bell& bell) {
    for (int32_t y = 0; y < p.n; ++y) {
        const uint8_t* in = p.src + y * p.srcStride;
        uint8_t* out = p.dst + y * p.dstStride;
        for (int32_t i = 0; i < p.m; ++i) {
            // Weight j belongs to pixel s + j. Where the window isn't clipped on the left, s is i
            // - r and the peak weight at index r falls on pixel i itself.
            const int64_t s = std::max<int64_t>(i - r, 0);
            const int32_t count = WindowCount(i, r, p.m);
            uint64_t weighted[4] = {0, 0, 0, 0};
            uint32_t plain[4] = {0, 0, 0, 0};
            for (int32_t j = 0; j < count; ++j) {
                const uint8_t* px = in + (s + j) * 4;
                const uint32_t w = static_cast<uint32_t>(bell.weights[static_cast<size_t>(j)]);
                for (int c = 0; c < 4; ++c) {
                    weighted[c] += static_cast<uint64_t>(px[c]) * w;
                    plain[c] += px[c];
                }
            }
            uint32_t value[4];
            const int64_t total = bell.prefix[static_cast<size_t>(count)];
            for (int c = 0; c < 4; ++c) value[c] = WeightedValue(weighted[c], plain[c], total, count);
            StoreMasked(out + static_cast<ptrdiff_t>(i) * 4, value, mask);
        }
    }
}

// Adds up whole source rows, each scaled by its one weight, so memory is read in order instead of
// column by column.
void WeightedColumns(const PassRows& p, int64_t r, uint8_t mask, const Bell& bell) {
    const size_t bytes = static_cast<size_t>(p.m) * 4;
    std::vector<uint64_t> weighted(bytes);
    std::vector<uint32_t> plain(bytes);
    for (int32_t y = 0; y < p.n; ++y) {
        const int64_t s = std::max<int64_t>(y - r, 0);
        const int32_t count = WindowCount(y, r, p.n);
        // The sums belong to a single output row and must start from zero for each y.
        std::fill(weighted.begin(), weighted.end(), 0);
        std::fill(plain.begin(), plain.end(), 0);
        for (int32_t j = 0; j < count; ++j) {
            const uint8_t* in = p.src + (s + j) * p.srcStride;
            const uint64_t w = static_cast<uint64_t>(bell.weights[static_cast<size_t>(j)]);
            for (size_t k = 0; k < bytes; ++k) {
                weighted[k] += in[k] * w;
                plain[k] += in[k];
            }
        }
        const int64_t total = bell.prefix[static_cast<size_t>(count)];
        uint8_t* out = p.dst + y * p.dstStride;
        for (int32_t x = 0; x < p.m; ++x) {
            uint32_t value[4];
            for (int c = 0; c < 4; ++c) {
                const size_t k = static_cast<size_t>(x) * 4 + c;
                value[c] = WeightedValue(weighted[k], plain[k], total, count);
            }
            StoreMasked(out + static_cast<ptrdiff_t>(x) * 4, value, mask);
        }
    }
}

enum class Kind { Box, Weighted };
enum class Axes { Rows, Columns, Both };
// What the bytes the passes leave alone become.
enum class Rest { Nothing, SourceAlpha, BlackColour };

// source is the whole picture of width x height pixels, while result receives only the rectangle,
// packed without gaps. The corners x2 and y2 are inside the rectangle.
struct BlurCall {
    uint8_t* result;
    const uint8_t* source;
    int32_t x1, y1, x2, y2, width, height;
    int64_t p1;
};

int32_t RunBlur(const BlurCall& call, Kind kind, Axes axes, uint8_t mask, Rest rest) {
    const BlurCall& c = call;
    // A null picture or a rectangle outside the source writes nothing and still returns 0, so the
    // return value doesn't tell this from a finished blur.
    if (c.result == nullptr || c.source == nullptr || c.x1 < 0 || c.y1 < 0 || c.x1 > c.x2 || c.y1 > c.y2 ||
        c.x2 >= c.width || c.y2 >= c.height)
        return 0;
    const int64_t r = BlurRadius(c.p1);
    const int32_t m = c.x2 - c.x1 + 1;
    const int32_t n = c.y2 - c.y1 + 1;
    const ptrdiff_t sourceStride = static_cast<ptrdiff_t>(c.width) * 4;
    const ptrdiff_t resultStride = static_cast<ptrdiff_t>(m) * 4;
    const uint8_t* origin = c.source + (static_cast<ptrdiff_t>(c.y1) * c.width + c.x1) * 4;
    const int32_t longest = std::max(m, n);
    // No window is longer than 2r + 1 or than the longer side, which bounds the table. For a 100 x
    // 50 rectangle, r = 3 needs counts up to 7 and r = 60 counts up to 100.
    const Divider divide(static_cast<int32_t>(std::min<int64_t>(2 * r + 1, longest)));
    const Bell bell(r, kind == Kind::Weighted ? longest : 0);

    auto pass = [&](bool rows, const PassRows& p) {
        if (kind == Kind::Box) {
            rows ? BoxRows(p, r, mask, divide) : BoxColumns(p, r, mask, divide);
        } else {
            rows ? WeightedRows(p, r, mask, bell) : WeightedColumns(p, r, mask, bell);
        }
    };
    if (axes == Axes::Both) {
        // The rows go into a work picture of the rectangle's size, whose
        // columns then give the result.
        uint8_t* work = AllocWorkPicture(m, n);
        // The only failure reported as -1, returned before any byte of the result is written.
        if (work == nullptr) return -1;
        pass(true, PassRows{work, resultStride, origin, sourceStride, m, n});
        pass(false, PassRows{c.result, resultStride, work, resultStride, m, n});
        std::free(work);
    } else {
        pass(axes == Axes::Rows, PassRows{c.result, resultStride, origin, sourceStride, m, n});
    }
    // The fill comes after the passes and touches just the channels that the callers' masks left
    // out: alpha copied from the unblurred source, or colour set to black.
    if (rest == Rest::Nothing) return 0;
    for (int32_t y = 0; y < n; ++y) {
        uint8_t* out = c.result + y * resultStride;
        const uint8_t* in = origin + y * sourceStride;
        for (int32_t x = 0; x < m; ++x) {
            if (rest == Rest::SourceAlpha) {
                out[x * 4 + 3] = in[x * 4 + 3];
            } else {
                out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = 0;
            }
        }
    }
    return 0;
}

}  // namespace

// The radius is at least 1, so an unclipped window spans three pixels or more.
int64_t BlurRadius(int64_t p1) { return p1 <= 0 ? 1 : p1; }

// A flat top of 512 within q of index r, then half as much for each further step. With r = 8, q is
// 2: indices 6 to 10 hold 512, index 5 holds 256, index 4 holds 128 and index 0 holds 8.
std::vector<int32_t> BlurWeights(int64_t r, int32_t count) {
    std::vector<int32_t> weights(static_cast<size_t>(std::max(count, 0)), 0);
    const int64_t q = (2 * r) / 8;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t distance = i < r ? r - i : i - r;
        const int64_t k = distance <= q ? 0 : distance - q;
        // From k = 10 on the shift would give 0 anyway; the test also keeps large distances from
        // shifting by more than the width of an int, which is undefined.
        weights[static_cast<size_t>(i)] = k >= 10 ? 0 : 512 >> k;
    }
    return weights;
}

// One parameter list for all the blurs keeps their signatures identical, so BlurForEffect can
// return any of them as the same function type.
#define VT_BLUR_ARGS                                                                                                 \
    uint8_t *result, const uint8_t *source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,           \
        int32_t height, int64_t p1, uint8_t hasAlpha
#define VT_BLUR_CALL BlurCall{result, source, x1, y1, x2, y2, width, height, p1}

int32_t WeightedBlur(VT_BLUR_ARGS) {
    // The bell is used only with alpha. Without it the call runs box passes over the colours, the
    // same work as BoxBlur2D.
    if (hasAlpha != 0) return RunBlur(VT_BLUR_CALL, Kind::Weighted, Axes::Both, kAllChannels, Rest::Nothing);
    return RunBlur(VT_BLUR_CALL, Kind::Box, Axes::Both, kColour, Rest::SourceAlpha);
}

int32_t BoxBlurHorizontal(VT_BLUR_ARGS) {
    // Without alpha each pixel keeps its own alpha byte, as in the other
    // members, so the result never holds bytes that were not written.
    return RunBlur(VT_BLUR_CALL, Kind::Box, Axes::Rows, hasAlpha != 0 ? kAllChannels : kColour,
                   hasAlpha != 0 ? Rest::Nothing : Rest::SourceAlpha);
}

int32_t BoxBlurVertical(VT_BLUR_ARGS) {
    return RunBlur(VT_BLUR_CALL, Kind::Box, Axes::Columns, hasAlpha != 0 ? kAllChannels : kColour,
                   hasAlpha != 0 ? Rest::Nothing : Rest::SourceAlpha);
}

int32_t BoxBlur2D(VT_BLUR_ARGS) {
    return RunBlur(VT_BLUR_CALL, Kind::Box, Axes::Both, hasAlpha != 0 ? kAllChannels : kColour,
                   hasAlpha != 0 ? Rest::Nothing : Rest::SourceAlpha);
}

int32_t SoftShadowWeighted(VT_BLUR_ARGS) {
    (void)hasAlpha;
    // Only alpha is blurred and the colour becomes black, whatever hasAlpha says.
    return RunBlur(VT_BLUR_CALL, Kind::Weighted, Axes::Both, kAlphaOnly, Rest::BlackColour);
}

int32_t SoftShadowBox(VT_BLUR_ARGS) {
    // A black shadow needs alpha to shape it; without alpha this is the plain colour blur of
    // BoxBlur2D.
    if (hasAlpha != 0) return RunBlur(VT_BLUR_CALL, Kind::Box, Axes::Both, kAlphaOnly, Rest::BlackColour);
    return RunBlur(VT_BLUR_CALL, Kind::Box, Axes::Both, kColour, Rest::SourceAlpha);
}

#undef VT_BLUR_CALL
#undef VT_BLUR_ARGS

// Codes outside 2..7 give null, which the caller must test before calling the result.
BlurFunction BlurForEffect(int32_t code) {
    switch (code) {
    case 2: return WeightedBlur;
    case 3: return BoxBlurHorizontal;
    case 4: return BoxBlurVertical;
    case 5: return BoxBlur2D;
    case 6: return SoftShadowWeighted;
    case 7: return SoftShadowBox;
    default: return nullptr;
    }
}
