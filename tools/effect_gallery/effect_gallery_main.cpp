// effect_gallery OUT.png
//
// Applies every image effect to one test picture and lays the results out
// in tiles, six to a row, each under the untouched picture's grey frame:
// the original first, then the effects in code order with typical
// parameters, and a few effects on a rectangle inside the picture (the
// tile then shows the cropped result at the rectangle's place), each drawn
// over the sheet's grey by its alpha. The test
// picture has a sky gradient, a sun, a striped band, a checkerboard and a
// half-transparent corner, so colour, geometry and alpha changes all show.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "image/edit/cg_effect_kernels.h"
#include "image/edit/cg_effects.h"
#include "image/layer_image.h"

namespace {

// Size of the test picture and of a tile; the rectangles in kSteps and the shapes in TestPixel are
// laid out for 160 x 120 and must be moved along with it.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int32_t kGap = 6;
constexpr int32_t kColumns = 6;

// One tile: the label printed for it and the arguments handed to ApplyCgEffect. What p1 and p2
// mean depends on the code: a radius, a colour, a level or an angle.
struct Step {
    const char* name;
    int32_t code;
    int32_t p1;
    int32_t p2;
    // A kFill constant in the fill rows, telling how p1 is to be read; 0 in the others.
    uint8_t fill;
    // Both corners belong to the rectangle: 40, 30, 119, 89 covers 80 x 60 pixels.
    int32_t x1, y1, x2, y2;  // x2 < 0: the whole picture
};

// A row's index decides its tile and the number printed for it, and the sheet grows with the
// table. The swirl rows give p1 as ten times the angle in the label.
const Step kSteps[] = {
    {"original", kEffectCopy, 0, 0, 0, 0, 0, -1, -1},
    {"brightness 60", kEffectBrightness, 60, 0, 0, 0, 0, -1, -1},
    {"brightness 200", kEffectBrightness, 200, 0, 0, 0, 0, -1, -1},
    {"weighted blur 4", kEffectWeightedBlur, 4, 0, 0, 0, 0, -1, -1},
    {"box blur h 4", kEffectBoxBlurHorizontal, 4, 0, 0, 0, 0, -1, -1},
    {"box blur v 4", kEffectBoxBlurVertical, 4, 0, 0, 0, 0, -1, -1},
    {"box blur 4", kEffectBoxBlur2D, 4, 0, 0, 0, 0, -1, -1},
    {"soft shadow 4", kEffectSoftShadowWeighted, 4, 0, 0, 0, 0, -1, -1},
    {"box shadow 4", kEffectSoftShadowBox, 4, 0, 0, 0, 0, -1, -1},
    {"shuffle 16", kEffectShuffle, 16, 0, 0, 0, 0, -1, -1},
    {"mirror", kEffectMirror, 0, 0, 0, 0, 0, -1, -1},
    {"tone 0xC08040", kEffectTone, 0xC08040, 0, 0, 0, 0, -1, -1},
    {"threshold 128", kEffectThreshold, 128, 0, 0, 0, 0, -1, -1},
    {"threshold in rect", kEffectThreshold, 128, 0, 0, 40, 30, 119, 89},
    {"mosaic 12", kEffectMosaic, 12, 0, 0, 0, 0, -1, -1},
    {"wave rows 8", kEffectWaveRows, 8, 0, 0, 0, 0, -1, -1},
    {"wave columns 8", kEffectWaveColumns, 8, 45, 0, 0, 0, -1, -1},
    {"wave both 6", kEffectWaveBoth, 6, 90, 0, 0, 0, -1, -1},
    {"fill rgb", kEffectFill, static_cast<int32_t>(0x00E04080), 0, kFillRgb, 40, 30, 119, 89},
    {"fill alpha 96", kEffectFill, 96, 0, kFillAlpha, 40, 30, 119, 89},
    {"fill argb", kEffectFill, static_cast<int32_t>(0x8040E0A0), 0, kFillArgb, 40, 30, 119, 89},
    {"alpha ramp 40..120", kEffectAlphaRamp, 40, 120, 0, 0, 0, -1, -1},
    {"alpha ramp 120..40", kEffectAlphaRamp, 120, 40, 0, 0, 0, -1, -1},
    {"negative", kEffectNegative, 0, 0, 0, 0, 0, -1, -1},
    {"saturation 0", kEffectSaturation, 0, 0, 0, 0, 0, -1, -1},
    {"saturation 256", kEffectSaturation, 256, 0, 0, 0, 0, -1, -1},
    {"flip", kEffectFlipVertical, 0, 0, 0, 0, 0, -1, -1},
    {"flip in rect", kEffectFlipVertical, 0, 0, 0, 40, 30, 119, 89},
    {"sepia", kEffectSepia, 0, 0, 0, 0, 0, -1, -1},
    {"swirl 90", kEffectSwirl, 900, 0, 0, 0, 0, -1, -1},
    {"swirl 360", kEffectSwirl, 3600, 0, 0, 0, 0, -1, -1},
    {"copy of rect", kEffectCopy, 0, 0, 0, 40, 30, 119, 89},
};

// One pixel as 0xAARRGGBB. Later shapes overwrite earlier ones, but their areas do not overlap, so
// their order does not show. The corner changes alpha alone and keeps the sky's colour.
uint32_t TestPixel(int32_t x, int32_t y) {
    // Sky from deep blue to orange, top to bottom.
    const double t = static_cast<double>(y) / (kHeight - 1);
    // Runs from (30, 60, 160) in row 0, where t is 0, to (230, 160, 40) in row 119, where t is 1.
    uint32_t r = static_cast<uint32_t>(30 + t * 200);
    uint32_t g = static_cast<uint32_t>(60 + t * 100);
    uint32_t b = static_cast<uint32_t>(160 - t * 120);
    uint32_t a = 255;
    // A sun.
    if (std::hypot(x - 110.0, y - 40.0) < 22) r = 250, g = 220, b = 60;
    // A striped band.
    if (y >= 80 && y < 100) {
        // Stripes are 6 pixels wide, the squares below 8, so effects that move or average pixels
        // show at two scales.
        const bool stripe = (x / 6) % 2 == 0;
        r = stripe ? 240 : 20, g = stripe ? 240 : 120, b = stripe ? 240 : 40;
    }
    // A checkerboard.
    if (x < 48 && y < 48) {
        const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
        r = g = b = dark ? 30 : 220;
    }
    // A half-transparent corner.
    if (x >= 130 && y >= 100) a = 110;
    return a << 24 | r << 16 | g << 8 | b;
}

// Ties an image payload to a scope, so that the early returns in main release it too. Copying is
// forbidden because two owners would release the same payload.
struct Layer {
    ObjectNode node{};
    LayerImage* image = nullptr;

    Layer() {
        CreateImagePayload(&node);
        image = static_cast<LayerImage*>(node.Payload);
    }
    ~Layer() { ReleaseImagePayload(image); }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
};

// The pixel drawn over the sheet's grey by its alpha, so that alpha
// changes show.
uint32_t OverBackground(uint32_t p, uint32_t background) {
    // The weights a and 255 - a add up to 255, so a channel cannot pass 255 and spill into the
    // next. A channel of 230 at alpha 110 over 96 gives (25300 + 13920) / 255 = 153, rounded down.
    // Alpha 0 leaves the grey as it was and 255 replaces it.
    const uint32_t a = p >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (p >> shift & 0xFF) * a + (background >> shift & 0xFF) * (255 - a);
        out |= (c / 255) << shift;
    }
    return out;
}

bool WritePng(const char* path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    png_image out;
    // libpng's simplified API wants the structure zeroed and the version set before it is used.
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(width);
    out.height = static_cast<png_uint_32>(height);
    // A 0xAARRGGBB value lies in memory as B, G, R, A on a little-endian machine.
    out.format = PNG_FORMAT_BGRA;
    // The first 0 keeps the data from being converted to 8 bits, which it already is; the second
    // is the row stride and means rows without padding. The result is nonzero on success.
    return png_image_write_to_file(&out, path, 0, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists. Asking for help exits
    // with 0, a wrong number of arguments with 2.
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: effect_gallery OUT.png\n");
        return argc == 2 ? 0 : 2;
    }
    const auto count = static_cast<int32_t>(std::size(kSteps));
    // Rounds up so that a last, partly filled row gets its place: 32 steps make (32 + 5) / 6 = 6
    // rows.
    const int32_t rows = (count + kColumns - 1) / kColumns;
    // One gap more than there are columns, for the right edge: 6 * 166 + 6 = 1002 pixels.
    const int32_t sheetWidth = kColumns * (kWidth + kGap) + kGap;
    const int32_t sheetHeight = rows * (kHeight + kGap) + kGap;
    std::vector<uint32_t> sheet(static_cast<size_t>(sheetWidth) * sheetHeight, 0xFF606060u);

    for (int32_t i = 0; i < count; ++i) {
        const Step& step = kSteps[i];
        // Both layers are made anew for each step, so no effect works on the result of the one
        // before.
        Layer source;
        Layer target;
        uint8_t* block = AllocImagePixels(nullptr, kWidth, kHeight, "gallery");
        if (block == nullptr || source.image == nullptr || target.image == nullptr) return 1;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t p = TestPixel(x, y);
                std::memcpy(block + (static_cast<size_t>(y) * kWidth + x) * 4, &p, 4);
            }
        // The block is filled before it is attached. Both pointers, both pairs of sizes and the
        // alpha flag are set by hand, since the pixels were allocated apart from the payload.
        source.image->OwnPixels = source.image->CurrentPixels = block;
        source.image->Width = source.image->AllocatedWidth = kWidth;
        source.image->Height = source.image->AllocatedHeight = kHeight;
        source.image->HasAlpha = 1;
        // A negative x2 stands for the whole picture; the last column and row are then 159 and
        // 119, as the corners are inclusive.
        const bool whole = step.x2 < 0;
        const int32_t x1 = whole ? 0 : step.x1;
        const int32_t y1 = whole ? 0 : step.y1;
        const int32_t x2 = whole ? kWidth - 1 : step.x2;
        const int32_t y2 = whole ? kHeight - 1 : step.y2;
        // Any result but 0 ends the run before the sheet is written, so a failed effect leaves no
        // picture with a missing tile.
        if (ApplyCgEffect(step.code, &source.node, &target.node, x1, y1, x2, y2, step.p1, step.p2, 1, step.fill) != 0) {
            std::fprintf(stderr, "effect_gallery: %s failed\n", step.name);
            return 1;
        }
        // A rectangle-sized result stands where its rectangle was.
        const LayerImage* result = target.image;
        // Decided by the size that came back, not by the step: an effect given a rectangle may
        // still return the whole picture, which must then not be shifted.
        const bool full = result->Width == kWidth && result->Height == kHeight;
        // Step 31 is in column 1, row 5, so its tile starts at 172, 636; a result cropped to the
        // rectangle at 40, 30 is drawn from 212, 666.
        const int32_t left = (i % kColumns) * (kWidth + kGap) + kGap + (full ? 0 : x1);
        const int32_t top = (i / kColumns) * (kHeight + kGap) + kGap + (full ? 0 : y1);
        for (int32_t y = 0; y < result->Height; ++y)
            for (int32_t x = 0; x < result->Width; ++x) {
                uint32_t p;
                std::memcpy(&p, result->CurrentPixels + (static_cast<size_t>(y) * result->Width + x) * 4, 4);
                // Rows of the result are as wide as the result, rows of the sheet as wide as the
                // sheet, so the two offsets use different widths.
                uint32_t& to = sheet[static_cast<size_t>(top + y) * sheetWidth + left + x];
                to = OverBackground(p, to);
            }
        std::printf("%2d  %s\n", i, step.name);
    }
    // The swirl map belongs to no Layer, so their destructors do not cover it; it is released
    // once, after the last step that could use it.
    ReleaseSwirlMap();
    if (!WritePng(argv[1], sheet, sheetWidth, sheetHeight)) {
        std::fprintf(stderr, "effect_gallery: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("effect_gallery: %d effects in %s (%d x %d)\n", count, argv[1], sheetWidth, sheetHeight);
    return 0;
}
