// ScaleCg and the scaling kernels of its own: bicubic, the half-step
// bilinear of job kind 41 and (lanczos.cpp) Lanczos-2. Nearest and the
// plain bilinear scalers are the presentation's.
#include "image/transform/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/object_tree.h"
#include "core/startup/user_settings.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_image.h"
#include "image/processor_level.h"
#include "image/transform/bicubic_sse.h"
#include "image/transform/lanczos.h"
#include "image/transform/transform_blocks.h"
#include "image/worker_pool.h"
#include "render/dirty_rect.h"
#include "render/presentation/screen_scalers.h"

namespace {

// Script coordinates beyond this reach no picture; keeping them here keeps
// every product below inside 64 bits.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;

int32_t Limit(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

// The valid band of a table of 8.8 offsets from a first pixel: from after
// the last entry that lands before the picture up to the first that lands
// at or past its end.
void ValidBand(const std::vector<int64_t>& table, int64_t first, int64_t size, int32_t* begin, int32_t* end) {
    const auto count = static_cast<int32_t>(table.size());
    *begin = 0;
    *end = count;
    for (int32_t j = 0; j < count; ++j)
        if ((table[static_cast<size_t>(j)] >> 8) + first < 0) *begin = j + 1;
    for (int32_t j = 0; j < count; ++j)
        if ((table[static_cast<size_t>(j)] >> 8) + first >= size) {
            *end = j;
            break;
        }
    if (*end < *begin) *end = *begin;
}

void ZeroRows(uint8_t* dst, int32_t W, int32_t from, int32_t to) {
    if (to > from) std::memset(dst + static_cast<size_t>(from) * W * 4, 0, static_cast<size_t>(to - from) * W * 4);
}

// Tap distances in 1/256 pixel of the four taps for a fraction f.
inline int32_t TapDistance(int32_t tap, int32_t f) {
    switch (tap) {
    case 0: return 256 + f;
    case 1: return f;
    case 2: return 256 - f;
    default: return 512 - f;
    }
}

}  // namespace

const int32_t* BicubicKernel() {
    static const std::vector<int32_t> kernel = [] {
        std::vector<int32_t> k(513);
        for (int32_t i = 0; i <= 512; ++i) {
            const double d = i / 256.0;
            const double v = d <= 1.0 ? 1.0 - 2.0 * d * d + d * d * d : 4.0 - 8.0 * d + 5.0 * d * d - d * d * d;
            k[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(256.0 * v));
        }
        return k;
    }();
    return kernel.data();
}

namespace {

// One output pixel from the 4 x 4 taps left..left + 3 of rows top..top + 3.
void BicubicPixel(uint8_t* out, const uint8_t* src, int64_t pixels, int32_t w, int64_t top, int64_t left,
                  int32_t fracY, int32_t fracX) {
    const int32_t* K = BicubicKernel();
    int64_t sum[4] = {0, 0, 0, 0};
    int64_t total = 0;
    for (int32_t m = 0; m < 4; ++m) {
        const int32_t ky = K[TapDistance(m, fracY)];
        for (int32_t n = 0; n < 4; ++n) {
            // Taps are kept inside the block, not the row: a column
            // left of the picture reads the previous row's last pixel.
            const int64_t index = (top + m) * w + left + n;
            if (index < 0 || index >= pixels) continue;
            const int32_t weight = ky * K[TapDistance(n, fracX)] / 256;
            const uint8_t* px = src + index * 4;
            for (int c = 0; c < 4; ++c) sum[c] += static_cast<int64_t>(px[c]) * weight;
            total += weight;
        }
    }
    if (total == 0) total = 1;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(std::clamp<int64_t>(sum[c] / total, 0, 255));
}

void Bicubic(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h,
             int32_t W, int32_t H, bool vectors) {
    if (dst == nullptr || src == nullptr || W < 1 || H < 1 || w < 1 || h < 1) return;
    std::vector<int64_t> rows(static_cast<size_t>(H)), columns(static_cast<size_t>(W));
    for (int32_t j = 0; j < H; ++j)
        rows[static_cast<size_t>(j)] = ((static_cast<int64_t>(j) * 65536) / H) * (static_cast<int64_t>(y2) - y1 + 1) >> 8;
    for (int32_t i = 0; i < W; ++i)
        columns[static_cast<size_t>(i)] =
            ((static_cast<int64_t>(i) * 65536) / W) * (static_cast<int64_t>(x2) - x1 + 1) >> 8;
    int32_t j0, j1, i0, i1;
    ValidBand(rows, y1, h, &j0, &j1);
    ValidBand(columns, x1, w, &i0, &i1);
    const int32_t* K = BicubicKernel();
    const int64_t pixels = static_cast<int64_t>(w) * h;
    std::memset(dst, 0, static_cast<size_t>(W) * H * 4);
    // The kernel values of each column's four taps, for the vector pixels.
    std::vector<int16_t> columnTaps(vectors ? static_cast<size_t>(W) * 4 : 0);
    for (int32_t i = 0; vectors && i < W; ++i)
        for (int32_t n = 0; n < 4; ++n)
            columnTaps[static_cast<size_t>(i) * 4 + static_cast<size_t>(n)] =
                static_cast<int16_t>(K[TapDistance(n, static_cast<int32_t>(columns[static_cast<size_t>(i)] & 255))]);
    for (int32_t j = j0; j < j1; ++j) {
        const int64_t fy = rows[static_cast<size_t>(j)];
        const int64_t top = y1 + (fy >> 8) - 1;
        const auto fracY = static_cast<int32_t>(fy & 255);
        const int16_t rowTaps[4] = {static_cast<int16_t>(K[TapDistance(0, fracY)]), static_cast<int16_t>(K[TapDistance(1, fracY)]),
                                    static_cast<int16_t>(K[TapDistance(2, fracY)]), static_cast<int16_t>(K[TapDistance(3, fracY)])};
        uint8_t* out = dst + static_cast<size_t>(j) * W * 4;
        for (int32_t i = i0; i < i1; ++i) {
            const int64_t fx = columns[static_cast<size_t>(i)];
            const int64_t left = x1 + (fx >> 8) - 1;
            const int64_t first = top * w + left;
            if (vectors && first >= 0 && first + 3 * static_cast<int64_t>(w) + 3 < pixels) {
                BicubicPixelSse2(out + static_cast<size_t>(i) * 4, src + first * 4, static_cast<size_t>(w) * 4, rowTaps,
                                 &columnTaps[static_cast<size_t>(i) * 4]);
            } else {
                BicubicPixel(out + static_cast<size_t>(i) * 4, src, pixels, w, top, left, fracY, static_cast<int32_t>(fx & 255));
            }
        }
    }
}

}  // namespace

void ScaleBicubic(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                  int32_t h, int32_t W, int32_t H) {
    Bicubic(dst, src, x1, y1, x2, y2, w, h, W, H, ProcessorHasSse2());
}

void ScaleBicubicPlain(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                       int32_t h, int32_t W, int32_t H) {
    Bicubic(dst, src, x1, y1, x2, y2, w, h, W, H, false);
}

void ScaleCgThreaded(uint8_t* dst, const uint8_t* src, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                     int32_t h, int32_t W100, int32_t H100) {
    const int32_t W = W100 / 100;
    const int32_t H = H100 / 100;
    if (dst == nullptr || src == nullptr || W < 1 || H < 1 || W > kMaxImageSide || w < 1 || h < 1) return;
    const int64_t dw = W100 - 100 != 0 ? W100 - 100 : 100;
    const int64_t dh = H100 - 100 != 0 ? H100 - 100 : 100;
    const int64_t spanX = static_cast<int64_t>(x2) - x1;
    const int64_t spanY = static_cast<int64_t>(y2) - y1;
    std::vector<int64_t> rows(static_cast<size_t>(H)), columns(static_cast<size_t>(W));
    for (int32_t j = 0; j < H; ++j) rows[static_cast<size_t>(j)] = spanY * 256 * j / dh;
    for (int32_t i = 0; i < W; ++i) columns[static_cast<size_t>(i)] = spanX * 256 * i / dw;
    int32_t j0, j1, i0, i1;
    ValidBand(rows, y1 / 100, h, &j0, &j1);
    ValidBand(columns, x1 / 100, w, &i0, &i1);
    // Two samples per output column, half a pixel apart.
    std::vector<int32_t> halves(static_cast<size_t>(W) * 2);
    for (int32_t i = 0; i < W; ++i) {
        halves[static_cast<size_t>(2 * i)] = static_cast<int32_t>(spanX * 256 * i / dw);
        halves[static_cast<size_t>(2 * i + 1)] = static_cast<int32_t>(spanX * (256 * static_cast<int64_t>(i) + 128) / dw);
    }
    ZeroRows(dst, W, 0, j0);
    ZeroRows(dst, W, j1, H);
    if (j1 <= j0) return;
    WorkerJob job{};
    job.Kind = kJobScaleSubsampled;
    ScaleJobParameters& p = job.Scale;
    p.FirstColumn = i0;
    p.EndColumn = i1;
    p.Left = x1;
    p.Top = y1;
    p.Right = x2;
    p.Bottom = y2;
    p.SourceWidth = w;
    p.SourceHeight = h;
    p.DestinationWidth = W100;
    p.DestinationHeight = H100;
    p.Destination = dst;
    p.Source = src;
    p.ColumnTable = halves.data();
    PostRowJob(job, j0, j1, W);
}

int32_t ScaleCg(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                int64_t newWidth, int64_t newHeight, uint8_t intoTarget, uint8_t method) {
    TransformPair pair;
    if (!OpenTransformPair(sourceNode, intoTarget != 0 ? targetNode : sourceNode, &pair)) return 0;
    ObjectNode* resultNode = pair.resultNode;
    LayerImage* source = pair.source;
    LayerImage* result = pair.result;
    const uint8_t* own = source->OwnPixels;
    const uint8_t* current = pair.pixels;
    if (own == nullptr) return 0;

    const int32_t X1 = Limit(x1), Y1 = Limit(y1), X2 = Limit(x2), Y2 = Limit(y2);
    const int32_t W100 = Limit(newWidth), H100 = Limit(newHeight);
    const int64_t W = newWidth / 100;
    const int64_t H = newHeight / 100;

    // A target's block is written in place only when it is its own and not
    // the one being read.
    const bool reusable = intoTarget != 0 && result->OwnPixels != nullptr && result->OwnPixels != own &&
                          result->OwnPixels != current;
    const bool sameSize = reusable && W == result->AllocatedWidth && H == result->AllocatedHeight;
    const bool shrink = reusable && !sameSize && result->KeepLargerBlock == 1 && W >= 1 && H >= 1 &&
                        W < result->AllocatedWidth && H < result->AllocatedHeight;
    uint8_t* block = (sameSize || shrink) ? result->OwnPixels : AllocFreshPicture(W, H);
    if (block == nullptr) return -1;
    const auto w = static_cast<int32_t>(W);
    const auto h = static_cast<int32_t>(H);
    result->HasAlpha = source->HasAlpha;

    const int32_t sw = source->Width;
    const int32_t sh = source->Height;
    switch (method) {
    case kScaleNearest:
        ScaleImageNearestThreaded(block, current, X1 / 100, Y1 / 100, X2 / 100, Y2 / 100, source->AllocatedWidth,
                                  source->AllocatedHeight, w, h);
        break;
    case kScaleBilinear:
        if (CpuFeatureFlags.Sse != 0 && SseKernelsAllowed != 0) {
            ScaleImageBilinearThreaded(block, own, X1, Y1, X2, Y2, sw, sh, W100, H100);
        } else {
            ScaleImageBilinear(block, own, X1, Y1, X2, Y2, sw, sh, W100, H100);
        }
        break;
    case kScaleBicubic:
        ScaleBicubic(block, own, X1 / 100, Y1 / 100, X2 / 100, Y2 / 100, sw, sh, w, h);
        break;
    case kScaleBilinearWorkers:
        ScaleCgThreaded(block, own, X1, Y1, X2, Y2, sw, sh, W100, H100);
        break;
    case kScaleLanczos:
        if (ResampleLanczos(block, own, sw, sh, w, h) != 0) {
            // Nothing was written: the picture stays as it was.
            if (block != result->OwnPixels) std::free(block);
            return -1;
        }
        break;
    default:
        break;
    }
    if (sameSize || shrink) {
        // Both modes leave the picture at the new size; a shrink keeps the
        // larger block but reports the size it now holds. Below the picture
        // the block still holds the old one's rows, which a later scaling
        // of this picture would read as its spare row.
        ClearSpareRow(block, w, h);
        result->Width = w;
        result->Height = h;
        if (shrink) {
            result->AllocatedWidth = w;
            result->AllocatedHeight = h;
        }
        result->AdjustmentStamp = 0;
    } else {
        InstallCgPixels(result, block, w, h);
    }
    InvalidateLayerRect(resultNode);
    return 0;
}
