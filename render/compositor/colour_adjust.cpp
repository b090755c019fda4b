/*
 * Rewrites the colour channels of four-byte pixels, through one lookup table per channel for a
 * tone or by moving the channels relative to their mean for a saturation, and turns a layer's mask
 * settings into the weights of a masked blend. The two pixel functions address memory alike: the
 * inclusive source region lands at the destination's origin and alpha passes through. Both return
 * without writing when a pointer is null or the region is inverted.
 */
#include "render/compositor/colour_adjust.h"

#include <cstddef>
#include <cstring>

#include "image/blend_kernels.h"
#include "image/layer_image.h"

namespace {

// The new value of every channel value for one channel of a tone.
void BuildToneTable(uint32_t channel, uint8_t* table) {
    const int32_t c = static_cast<int32_t>(channel & 0xFF);
    const int32_t up = c > 128 ? c - 128 : 0;
    // At most one of up and down is above 0, and at c = 128 both are 0, which gives the identity
    // table. For k = 100, c = 192 gives 100 + (64 * 155 >> 7) = 177 and c = 64 gives 100 - (100 *
    // 64 >> 7) = 50.
    const int32_t down = c < 128 ? 128 - c : 0;
    for (int32_t k = 0; k < 256; ++k) {
        const int32_t shift = ((up * (255 - k)) >> 7) - ((k * down) >> 7);
        table[k] = static_cast<uint8_t>(k + shift);
    }
}

// The mean of three channels, (b + g + r) / 3, looked up.
struct ThirdsTable {
    // Three channels sum to 765 at most, so 766 entries cover each possible index.
    uint8_t Values[766];
    ThirdsTable() {
        for (int32_t i = 0; i < 766; ++i) Values[i] = static_cast<uint8_t>(i / 3);
    }
};
const ThirdsTable kThirds;

inline uint8_t ClampChannel(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A channel may move by k / 128 of its distance from the mean only as far
// as it stays inside 0..255: the largest factor that keeps it there.
inline int64_t LimitAbove(int64_t f, int64_t k, int64_t c, int64_t d) {
    // With k at 0 or more, the sum can pass 255 only when d is positive, so the division never
    // meets 0. For c = 200, d = 100, k = 127 the sum is 299; the limit is 7040 / 100 = 70, which
    // brings the channel to 254.
    if (((k * d) >> 7) + c > 255) {
        const int64_t limit = ((255 - c) << 7) / d;
        if (limit < f) f = limit;
    }
    return f;
}
inline int64_t LimitBelow(int64_t f, int64_t k, int64_t c, int64_t d) {
    // Here d is negative, so both operands of the division are 0 or less and the limit is not
    // negative. For c = 20, d = -80, k = 127 the limit is -2560 / -80 = 32, which brings the
    // channel to exactly 0.
    if (((k * d) >> 7) + c < 0) {
        const int64_t limit = (-(c << 7)) / d;
        if (limit < f) f = limit;
    }
    return f;
}

}  // namespace

void ApplyToneRgb(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t sourceWidth, int32_t destinationWidth, uint32_t tone) {
    if (destination == nullptr || source == nullptr || x1 < x0 || y1 < y0) return;
    uint8_t blue[256];
    uint8_t green[256];
    uint8_t red[256];
    BuildToneTable(tone, blue);
    BuildToneTable(tone >> 8, green);
    BuildToneTable(tone >> 16, red);
    // Whole pixels at a time: the toned layer is rebuilt in every frame that
    // draws it. Each channel moves to its table entry; alpha stays.
    uint32_t words[3][256];
    // The entries are shifted to their channel's place once, so that each pixel needs three
    // lookups and ORs and no shifting of results.
    for (uint32_t k = 0; k < 256; ++k) {
        words[0][k] = blue[k];
        words[1][k] = static_cast<uint32_t>(green[k]) << 8;
        words[2][k] = static_cast<uint32_t>(red[k]) << 16;
    }
    // x1 is part of the region, hence the added 1.
    const size_t pixels = static_cast<size_t>(x1 - x0) + 1;
    for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* in = source + (y * sourceWidth + x0) * 4;
        uint8_t* out = destination + (y - y0) * destinationWidth * 4;
        for (size_t i = 0; i < pixels; ++i) {
            uint32_t p;
            // Copying through memcpy keeps the access valid for any alignment of the rows.
            std::memcpy(&p, in + 4 * i, 4);
            p = (p & 0xFF000000u) | words[0][p & 0xFF] | words[1][(p >> 8) & 0xFF] | words[2][(p >> 16) & 0xFF];
            std::memcpy(out + 4 * i, &p, 4);
        }
    }
}

void ApplySaturation(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int32_t sourceWidth, int32_t destinationWidth, int32_t saturation) {
    if (destination == nullptr || source == nullptr || x1 < x0 || y1 < y0) return;
    const size_t pixels = static_cast<size_t>(x1 - x0) + 1;
    const int64_t s = saturation;
    for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* in = source + (y * sourceWidth + x0) * 4;
        uint8_t* out = destination + (y - y0) * destinationWidth * 4;
        for (size_t i = 0; i < pixels; ++i) {
            // All four bytes are read before one is written, which is what lets a pixel be
            // rewritten in place.
            const int64_t b = in[4 * i + 0];
            const int64_t g = in[4 * i + 1];
            const int64_t r = in[4 * i + 2];
            const uint8_t a = in[4 * i + 3];
            const int64_t m = kThirds.Values[b + g + r];
            if (s < 128) {
                // The factor is the share of the way to the mean, in 128ths. At saturation 64 a
                // channel of 200 with mean 100 becomes 200 + (-100 * 64 >> 7) = 150; at 0 the
                // factor is 128 and the channel lands on the mean.
                const int64_t f = 128 - s;
                out[4 * i + 0] = ClampChannel(b + (((m - b) * f) >> 7));
                out[4 * i + 1] = ClampChannel(g + (((m - g) * f) >> 7));
                out[4 * i + 2] = ClampChannel(r + (((m - r) * f) >> 7));
            } else {
                const int64_t k = s - 128;
                const int64_t db = b - m;
                const int64_t dg = g - m;
                const int64_t dr = r - m;
                // One factor serves all three channels: the tightest of the six limits wins, so
                // the differences from the mean keep their proportions instead of one channel
                // being cut off alone.
                int64_t f = k;
                f = LimitAbove(f, k, b, db);
                f = LimitAbove(f, k, g, dg);
                f = LimitAbove(f, k, r, dr);
                f = LimitBelow(f, k, b, db);
                f = LimitBelow(f, k, g, dg);
                f = LimitBelow(f, k, r, dr);
                out[4 * i + 0] = ClampChannel(b + ((db * f) >> 7));
                out[4 * i + 1] = ClampChannel(g + ((dg * f) >> 7));
                out[4 * i + 2] = ClampChannel(r + ((dr * f) >> 7));
            }
            out[4 * i + 3] = a;
        }
    }
}

void BuildMaskAlphaTable(const LayerImage* image) {
    const int32_t v = image->MaskVagueness;
    const int32_t t = image->MaskThreshold;
    const int64_t o = image->Opacity;
    int64_t entries[256];
    if (v == 256) {
        // A hard edge: mask levels from 256 - t up are drawn, the rest not.
        for (int32_t k = 0; k < 256; ++k) entries[k] = k >= 256 - t ? 256 : 0;
    } else {
        // For vagueness 2 and threshold 128, d is 128 - 256 + 128 = 0, so level k gives entry k +
        // 1. A higher threshold raises d and with it the weight of each level.
        const int64_t d = static_cast<int64_t>(v >> 1) * t - static_cast<int64_t>(v) * 128 + t;
        for (int32_t k = 0; k < 256; ++k) {
            int64_t e = ((static_cast<int64_t>(k) * v) >> 1) + d;
            // Only the upper end is capped, which keeps entries at 256 or below; low mask levels
            // can give negative entries, and those go into the table as negative weights.
            if (e > 255) e = 255;
            entries[k] = e + 1;
        }
    }
    for (int32_t k = 0; k < 256; ++k) {
        // Entry 256 yields the opacity itself and 128 half of it: opacity 200 gives 200 and 100.
        // The product is formed in 64 bits and raised to the 32-bit minimum before it is narrowed.
        const int64_t weight = (entries[k] * o) >> 8;
        MaskAlphaTable[k] = static_cast<int32_t>(weight < INT32_MIN ? INT32_MIN : weight);
    }
}
