// The image effects that move pixels about: mosaic, 2 x 2 shuffle, waves
// and swirl.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/edit/cg_effect_kernels.h"

namespace {

// The operands are widened to size_t before the multiply, so a large block does not overflow 32
// bits. x and y must not be negative: they would wrap to a huge offset.
inline size_t Offset(int32_t x, int32_t y, int32_t width) {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}

inline uint32_t Pixel(const uint8_t* block, int32_t x, int32_t y, int32_t width) {
    // Copied byte by byte because a byte block carries no alignment promise for a 32-bit read.
    uint32_t p;
    std::memcpy(&p, block + Offset(x, y, width), 4);
    return p;
}
inline void Put(uint8_t* block, int32_t x, int32_t y, int32_t width, uint32_t p) {
    std::memcpy(block + Offset(x, y, width), &p, 4);
}

// The start of the grid cell holding v, for lines at origin + k * size.
int64_t CellStart(int64_t v, int64_t origin, int64_t size) {
    const int64_t d = v - origin;
    // Division truncates toward zero, so a negative distance is rounded up in size to get the
    // floor. With v = 0, origin = 5, size = 3: d = -5, k = -(7 / 3) = -2, and the cell starts at
    // -1 and holds -1..1.
    const int64_t k = d >= 0 ? d / size : -((-d + size - 1) / size);
    return origin + k * size;
}

// Every permutation of a 2 x 2 block: new pixel k takes the colour of old
// pixel kPermutations[r][k] (0 top-left, 1 top-right, 2 bottom-left, 3
// bottom-right).
constexpr uint8_t kPermutations[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

// The shuffle's generator is never seeded: a run repeats the last run's
// sequence, as the game maker expects from the engine.
uint32_t ShuffleState = 1;
// Unsigned wrap-around is part of the generator, and bits 16 to 30 give 0..32767. The state
// carries over between calls, so one extra draw changes each later shuffle. From state 1 the first
// draw is 41, and 41 % 24 picks row 17, which swaps the two bottom colours.
uint32_t NextShuffleRandom() {
    ShuffleState = ShuffleState * 214013u + 2531011u;
    return (ShuffleState >> 16) & 0x7FFFu;
}

void PermuteBlock(uint8_t* block, int32_t x, int32_t y, int32_t width) {
    const uint8_t* order = kPermutations[NextShuffleRandom() % 24];
    // All four pixels are read before the first is written, since the block is changed in place.
    uint32_t old[4] = {Pixel(block, x, y, width), Pixel(block, x + 1, y, width), Pixel(block, x, y + 1, width),
                       Pixel(block, x + 1, y + 1, width)};
    uint32_t now[4];
    // Only the colour moves; the alpha byte stays at its position.
    for (int k = 0; k < 4; ++k) now[k] = (old[k] & 0xFF000000u) | (old[order[k]] & 0x00FFFFFFu);
    Put(block, x, y, width, now[0]);
    Put(block, x + 1, y, width, now[1]);
    Put(block, x, y + 1, width, now[2]);
    Put(block, x + 1, y + 1, width, now[3]);
}

// The distance map of the swirl, kept for the size it was built for.
std::vector<uint16_t> SwirlDistances;
// -1 matches no real size, so the first swirl builds the map.
int32_t SwirlMapWidth = -1;
int32_t SwirlMapHeight = -1;

// A float value widened to double, slightly below the swirl's constant. The shifts are truncated,
// so exchanging the two could move pixels.
constexpr double kWaveRadiansPerDegree = static_cast<double>(0.017453292f);
constexpr double kSwirlRadiansPerDegree = 0.017453292519444445;

}  // namespace

void MosaicCg(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1) {
    const int64_t size = p1 > 0 ? p1 : 1;
    // Half of X2 + 1 fixes a grid line. With X1 = 0, X2 = 9 and size 4 the line is at 5, and the
    // tiles are 0..0, 1..4, 5..8 and 9..9, cut at the rectangle's edges.
    const int64_t originX = (static_cast<int64_t>(r.X2) + 1) / 2;
    const int64_t originY = (static_cast<int64_t>(r.Y2) + 1) / 2;
    for (int64_t top = std::max<int64_t>(CellStart(r.Y1, originY, size), r.Y1); top <= r.Y2;) {
        const int64_t bottom = std::min<int64_t>(CellStart(top, originY, size) + size - 1, r.Y2);
        for (int64_t left = std::max<int64_t>(CellStart(r.X1, originX, size), r.X1); left <= r.X2;) {
            const int64_t right = std::min<int64_t>(CellStart(left, originX, size) + size - 1, r.X2);
            // 64-bit sums, because one tile may cover a whole picture: 32 bits would overflow past
            // about 16.8 million pixels of 255.
            uint64_t sum[3] = {0, 0, 0};
            for (int64_t y = top; y <= bottom; ++y)
                for (int64_t x = left; x <= right; ++x) {
                    const uint8_t* p = source + Offset(static_cast<int32_t>(x), static_cast<int32_t>(y), r.Width);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            // At least 1, because both tile ranges hold at least one pixel, so the division below
            // has no zero case.
            const uint64_t count = static_cast<uint64_t>((bottom - top + 1) * (right - left + 1));
            for (int64_t y = top; y <= bottom; ++y)
                for (int64_t x = left; x <= right; ++x) {
                    const uint8_t* from =
                        source + Offset(static_cast<int32_t>(x), static_cast<int32_t>(y), r.Width);
                    uint8_t* to = result + Offset(static_cast<int32_t>(x - r.X1), static_cast<int32_t>(y - r.Y1),
                                                  r.RectWidth);
                    for (int k = 0; k < 3; ++k) to[k] = static_cast<uint8_t>(sum[k] / count);
                    to[3] = from[3];
                }
            left = right + 1;
        }
        // The pixel after a tile is the next grid line, so only the first tile can start off the
        // grid.
        top = bottom + 1;
    }
}

void ShufflePixels2x2(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1) {
    // The copy comes first because the passes then work only on the result, each on what the one
    // before left.
    for (int32_t y = r.Y1; y <= r.Y2; ++y)
        std::memcpy(result + Offset(0, y - r.Y1, r.RectWidth), source + Offset(r.X1, y, r.Width),
                    static_cast<size_t>(r.RectWidth) * 4);
    // Block corners in the result's own coordinates.
    const int32_t x2 = r.X2 - r.X1;
    const int32_t y2 = r.Y2 - r.Y1;
    const int32_t w = r.RectWidth;
    // A p1 of 1 or less gives no pass, only the plain copy.
    const int32_t passes = p1 / 2;
    for (int32_t i = 0; i < passes; ++i) {
        int32_t perRow = 0;
        for (int32_t x = i; x < x2; x += 2) ++perRow;
        // Pass i starts i pixels further in, so once a row has no block, later passes have none
        // either.
        if (perRow == 0) break;
        for (int32_t y = i; y < y2; y += 2)
            for (int32_t x = i; x < x2; x += 2) PermuteBlock(result, x, y, w);
        // The second sweep runs back from the bottom right corner. On a width of 5, pass 0 goes
        // forward over columns 0-1 and 2-3, then back over 3-4 and 1-2, so the odd last column is
        // mixed in too.
        for (int32_t y = y2 - 1; y >= i; y -= 2)
            for (int32_t m = 0; m < perRow; ++m) PermuteBlock(result, x2 - 1 - i - 2 * m, y, w);
    }
}

// The offsets are worked out in double and limited to the rectangle before
// they become pixel positions, so no amplitude can overflow them.
void WaveDistort(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1, int32_t p2, int32_t mode) {
    const double horizontal = (mode == 1 || mode == 3) ? p1 : 0.0;
    const double vertical = (mode == 2 || mode == 3) ? p1 : 0.0;
    // The vertical shift depends on the column alone, so it is worked out once per column and
    // reused on each row.
    std::vector<double> columnShift(static_cast<size_t>(r.RectWidth));
    for (int32_t x = r.X1; x <= r.X2; ++x)
        columnShift[static_cast<size_t>(x - r.X1)] =
            std::trunc(std::cos((static_cast<double>(x) + p2) * kWaveRadiansPerDegree) * vertical);
    const double left = r.X1, right = r.X2, top = r.Y1, bottom = r.Y2;
    for (int32_t y = r.Y1; y <= r.Y2; ++y) {
        // Truncated to whole pixels toward zero: with p1 = 10 at 30 degrees the product falls just
        // short of 5 and gives 4.
        const double rowShift = std::trunc(std::sin((static_cast<double>(y) + p2) * kWaveRadiansPerDegree) * horizontal);
        uint8_t* to = result + Offset(0, y - r.Y1, r.RectWidth);
        for (int32_t x = r.X1; x <= r.X2; ++x) {
            // A position outside the rectangle takes the nearest edge pixel, so the edges smear
            // instead of wrapping.
            const auto sx = static_cast<int32_t>(std::clamp(x + rowShift, left, right));
            const auto sy = static_cast<int32_t>(
                std::clamp(y + columnShift[static_cast<size_t>(x - r.X1)], top, bottom));
            std::memcpy(to + static_cast<size_t>(x - r.X1) * 4, source + Offset(sx, sy, r.Width), 4);
        }
    }
}

// Works backward: for each result pixel it finds the source pixel to read, so the turned picture
// has no holes. The distance from the centre picks the angle from the tables.
void SwirlCg(uint8_t* result, const uint8_t* source, const EffectRect& r, int32_t p1) {
    const int32_t w = r.RectWidth;
    const int32_t h = r.RectHeight;
    const int32_t cx = w / 2;
    const int32_t cy = h / 2;
    const double diagonal = std::hypot(static_cast<double>(w), static_cast<double>(h));
    // One entry per whole pixel of distance. For 100 x 100, n is 72, while the farthest corner is
    // at distance 70.
    const auto n = static_cast<int32_t>((diagonal + 1) / 2 + 1);
    std::vector<int32_t> cosTable(static_cast<size_t>(n));
    std::vector<int32_t> sinTable(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // The angle falls evenly with distance: with p1 = 900 and n = 72 it is 90 degrees at the
        // centre, 45 at entry 36 and 1.25 at the last.
        const double degrees = p1 / 10.0 - static_cast<double>(i) * p1 / (10.0 * n);
        // Fixed point with 256 for 1.0, undone by the shift by 8 below.
        cosTable[static_cast<size_t>(i)] = static_cast<int32_t>(std::cos(degrees * kSwirlRadiansPerDegree) * 256);
        sinTable[static_cast<size_t>(i)] = static_cast<int32_t>(std::sin(degrees * kSwirlRadiansPerDegree) * 256);
    }
    // The map depends on the size alone, so a new angle reuses it.
    if (w != SwirlMapWidth || h != SwirlMapHeight) {
        SwirlDistances.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                SwirlDistances[static_cast<size_t>(y) * w + x] =
                    static_cast<uint16_t>(std::hypot(std::abs(x - cx), std::abs(y - cy)));
        SwirlMapWidth = w;
        SwirlMapHeight = h;
    }
    for (int32_t y = 0; y < h; ++y) {
        const int32_t dy = y - cy;
        uint8_t* to = result + Offset(0, y, w);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t dx = x - cx;
            const size_t d = std::min<size_t>(SwirlDistances[static_cast<size_t>(y) * w + x], static_cast<size_t>(n - 1));
            const int32_t c = cosTable[d];
            const int32_t s = sinTable[d];
            // With c = 0 and s = 256, a pixel 10 to the right of the centre reads the source 10
            // below it. Positions outside the rectangle are held to its edge.
            const int32_t sx = std::clamp(((dx * c - dy * s) >> 8) + cx, 0, w - 1);
            const int32_t sy = std::clamp(((dx * s + dy * c) >> 8) + cy, 0, h - 1);
            std::memcpy(to + static_cast<size_t>(x) * 4, source + Offset(r.X1 + sx, r.Y1 + sy, r.Width), 4);
        }
    }
}

void ReleaseSwirlMap() {
    // The sizes must be reset together with the map: otherwise the next swirl of the same size
    // would skip the rebuild and index an empty vector.
    SwirlDistances.clear();
    SwirlDistances.shrink_to_fit();
    SwirlMapWidth = -1;
    SwirlMapHeight = -1;
}
