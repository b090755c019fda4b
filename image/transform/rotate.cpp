// Rotation about the picture's centre in 16.16 fixed point.
#include "image/transform/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/object_tree.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_image.h"
#include "image/transform/transform_blocks.h"
#include "render/dirty_rect.h"

namespace {

// How a position becomes a source pixel, and what happens to an output pixel whose sample lies
// outside: Truncated leaves it alone, the other two write 0.
enum class Sampling { Truncated, Filled, Bilinear };

inline bool Inside(int64_t x, int64_t y, int32_t w, int32_t h) { return x >= 0 && y >= 0 && x < w && y < h; }

// Checks nothing: the caller tests the position with Inside first or, for the half turn, derives
// it from coordinates already in range.
inline const uint8_t* At(const uint8_t* src, int32_t w, int64_t x, int64_t y) {
    return src + (y * w + x) * 4;
}

// f runs from 0 to 255 and the shift rounds down, so the result stays between a and b and fits a
// byte: 0 and 255 at f = 255 give 254.
inline int32_t Lerp(int32_t a, int32_t b, int32_t f) { return a + (((b - a) * f) >> 8); }

void Rotate(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle, Sampling mode) {
    if (dst == nullptr || src == nullptr || w < 1 || h < 1) return;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const int32_t a = NormalizeAngle(angle);
    if (a == 0) {
        std::memcpy(dst, src, rowBytes * static_cast<size_t>(h));
        return;
    }
    // The half turn mirrors both axes by index. The fixed-point formula turns about w / 2 and for
    // an even w would send column 0 to column w, outside the picture.
    if (a == 180) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) std::memcpy(dst + (static_cast<size_t>(y) * w + x) * 4, At(src, w, w - 1 - x, h - 1 - y), 4);
        return;
    }
    const double theta = a * 3.1415926535 / 180.0;
    const int64_t kc = std::llround(65536.0 * std::cos(theta));
    const int64_t ks = std::llround(65536.0 * std::sin(theta));
    const int64_t cx = w / 2;
    const int64_t cy = h / 2;
    // At a quarter turn only the columns a turned picture can reach are
    // sampled; the rest of each row is cleared in every method.
    const bool quarter = a == 90 || a == 270;
    // A 100 x 40 picture on its side covers 40 columns, from 50 - 20 = 30 up to but not including
    // 70.
    const int32_t firstColumn = quarter ? std::max(w / 2 - h / 2, 0) : 0;
    const int32_t endColumn = quarter ? std::min(w / 2 + h / 2, w - 1) : w;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = dst + static_cast<size_t>(y) * rowBytes;
        if (quarter) {
            std::memset(row, 0, static_cast<size_t>(firstColumn) * 4);
            if (endColumn < w) std::memset(row + static_cast<size_t>(std::max(endColumn, firstColumn)) * 4, 0, static_cast<size_t>(w - std::max(endColumn, firstColumn)) * 4);
        }
        // Position of the row's first sampled column; adding kc and ks per column then matches the
        // full formula exactly, as all terms are integers. At 90 degrees in a 4 x 4 picture,
        // output (2, 1) reads source (3, 2).
        int64_t u = cx * 65536 + kc * (firstColumn - cx) - ks * (y - cy);
        int64_t v = cy * 65536 + ks * (firstColumn - cx) + kc * (y - cy);
        for (int32_t x = firstColumn; x < endColumn; ++x, u += kc, v += ks) {
            uint8_t* out = row + static_cast<size_t>(x) * 4;
            if (quarter || mode != Sampling::Bilinear) {
                const bool truncated = mode == Sampling::Truncated && !quarter;
                // Division rounds toward zero, so -0.5 lands on column 0 and still counts as
                // covered; the shift rounds down to -1, which is outside.
                const int64_t sx = truncated ? u / 65536 : u >> 16;
                const int64_t sy = truncated ? v / 65536 : v >> 16;
                if (Inside(sx, sy, w, h)) {
                    std::memcpy(out, At(src, w, sx, sy), 4);
                } else if (mode != Sampling::Truncated) {
                    std::memset(out, 0, 4);
                }
                continue;
            }
            // kc is negative between 91 and 269 degrees, so x1 can lie left of x0, and it equals
            // x0 when the step stays within the same source pixel.
            const int64_t x0 = u >> 16, y0 = v >> 16, x1 = (u + kc) >> 16, y1 = (v + ks) >> 16;
            if (!Inside(x0, y0, w, h) || !Inside(x1, y0, w, h) || !Inside(x0, y1, w, h) || !Inside(x1, y1, w, h)) {
                std::memset(out, 0, 4);
                continue;
            }
            const uint8_t* p00 = At(src, w, x0, y0);
            const uint8_t* p10 = At(src, w, x1, y0);
            const uint8_t* p01 = At(src, w, x0, y1);
            const uint8_t* p11 = At(src, w, x1, y1);
            // The top 8 of the 16 fraction bits: u = 2.75 is 180224, and 704 & 255 gives 192,
            // three quarters of 256.
            const auto fx = static_cast<int32_t>((u >> 8) & 255);
            const auto fy = static_cast<int32_t>((v >> 8) & 255);
            for (int c = 0; c < 4; ++c) {
                const int32_t top = Lerp(p00[c], p10[c], fx);
                const int32_t bottom = Lerp(p01[c], p11[c], fx);
                out[c] = static_cast<uint8_t>(Lerp(top, bottom, fy));
            }
        }
    }
}

int32_t RotateInto(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t angle, uint8_t intoTarget,
                   void (*kernel)(uint8_t*, const uint8_t*, int32_t, int32_t, int64_t)) {
    TransformPair pair;
    if (!OpenTransformPair(sourceNode, intoTarget != 0 ? targetNode : sourceNode, &pair)) return 0;
    ObjectNode* resultNode = pair.resultNode;
    LayerImage* source = pair.source;
    LayerImage* result = pair.result;
    const uint8_t* pixels = pair.pixels;
    const int32_t w = source->Width;
    const int32_t h = source->Height;
    // Only a target of exactly the source's shape, with a block of its own
    // that is not being read, is written in place.
    const bool direct = intoTarget != 0 && result->OwnPixels != nullptr && result->Width == w &&
                        result->Height == h && result->OwnPixels != pixels && result->OwnPixels != source->OwnPixels;
    // The kernel reads all over the source while it writes, so without a separate block of
    // matching size a new one is made. Turning a layer into itself takes this road.
    uint8_t* block = direct ? result->OwnPixels : AllocFreshPicture(w, h);
    if (block == nullptr) return -1;
    // Other angles than 0 and 180 can leave uncovered corners, so the result is then marked as
    // having alpha. Set after the null check, so a failed allocation leaves the flag alone.
    result->HasAlpha = NormalizeAngle(angle) % 180 == 0 ? source->HasAlpha : 1;
    if (kernel != nullptr) kernel(block, pixels, w, h, angle);
    if (direct) {
        result->AdjustmentStamp = 0;
    } else {
        InstallCgPixels(result, block, w, h);
    }
    InvalidateLayerRect(resultNode);
    return 0;
}

}  // namespace

int32_t NormalizeAngle(int64_t angle) {
    // % keeps the sign of the angle, so -90 stays -90 here and becomes 270 below.
    int64_t a = angle % 360;
    if (a < 0) a += 360;
    return static_cast<int32_t>(a);
}

void RotateNearest(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
    Rotate(dst, src, w, h, angle, Sampling::Truncated);
}

void RotateNearestFilled(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
    Rotate(dst, src, w, h, angle, Sampling::Filled);
}

void RotateBilinear(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, int64_t angle) {
    Rotate(dst, src, w, h, angle, Sampling::Bilinear);
}

int32_t RotateCg(ObjectNode* source, ObjectNode* target, int64_t, int64_t, int64_t, int64_t, int64_t angle,
                 uint8_t intoTarget, uint8_t method) {
    // Any other method leaves the kernel null, and RotateInto then skips the drawing but still
    // finishes the result.
    auto kernel = method == kRotateNearestFilled ? RotateNearestFilled
                  : method == kRotateNearest     ? RotateNearest
                                                 : nullptr;
    return RotateInto(source, target, angle, intoTarget, kernel);
}

int32_t RotateCgSmooth(ObjectNode* source, ObjectNode* target, int64_t, int64_t, int64_t, int64_t, int64_t angle,
                       uint8_t intoTarget) {
    return RotateInto(source, target, angle, intoTarget, RotateBilinear);
}
