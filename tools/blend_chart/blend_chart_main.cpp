// blend_chart OUT.png [plain|sse] [opacity]
//
// Draws each of the 19 blend modes into a 256 x 256 tile, five tiles to a
// row in mode order (Normal top left, PinLight last), separated by a grey
// line. In every tile the picture below is a horizontal gradient (dark to
// light, blue to red) and the layer drawn is a vertical gradient (dark to
// light, green to magenta). The top three quarters use the layer's alpha
// at full strength (row R1, or R0 at opacity 256 when the alpha is ignored);
// the bottom quarter fades the layer's alpha out from left to right, so the
// same mode can be seen at every weight.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/blend_kernels.h"
#include "image/blend_modes.h"
#include "image/pixel_kernels.h"
#include "image/processor_level.h"

namespace {

constexpr int32_t kTile = 256;
constexpr int32_t kGap = 4;
constexpr int32_t kColumns = 5;
constexpr int32_t kRows = (kBlendModeCount + kColumns - 1) / kColumns;

const char* const kModeNames[kBlendModeCount] = {
    "Normal",    "Add",       "Subtract",   "Multiply",   "Divide",    "Screen",     "Lighten",
    "Darken",    "Difference", "Exclusion", "Overlay",    "ColorDodge", "ColorBurn", "LinearBurn",
    "HardLight", "SoftLight", "VividLight", "LinearLight", "PinLight",
};

bool WritePng(const char* path, const std::vector<uint8_t>& bgra, int32_t width, int32_t height) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* px = bgra.data() + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x + 0] = px[4 * x + 2];
            row[3 * x + 1] = px[4 * x + 1];
            row[3 * x + 2] = px[4 * x + 0];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: blend_chart OUT.png [plain|sse] [opacity 0..256]\ntiles, left to right, top to bottom:\n");
        for (int32_t m = 0; m < kBlendModeCount; ++m) std::fprintf(stderr, "  %2d %s\n", m, kModeNames[m]);
        return 2;
    }
    bool sse = argc > 2 && std::strcmp(argv[2], "sse") == 0;
    int32_t opacity = argc > 3 ? std::atoi(argv[3]) : 256;
    DetectCpuFeatures();
    InstallPixelKernels(sse ? kLevelSse2 : kLevelPlain);
    BuildBlendTables();

    int32_t width = kColumns * kTile + (kColumns + 1) * kGap;
    int32_t height = kRows * kTile + (kRows + 1) * kGap;
    std::vector<uint8_t> chart(static_cast<size_t>(width) * height * 4 + 4, 0x60);

    std::vector<uint8_t> below(kTile * 4), layer(kTile * 4);
    for (int32_t m = 0; m < kBlendModeCount; ++m) {
        int32_t left = kGap + (m % kColumns) * (kTile + kGap);
        int32_t top = kGap + (m / kColumns) * (kTile + kGap);
        for (int32_t y = 0; y < kTile; ++y) {
            bool fading = y >= kTile * 3 / 4;
            for (int32_t x = 0; x < kTile; ++x) {
                below[4 * x + 0] = static_cast<uint8_t>(255 - x);
                below[4 * x + 1] = static_cast<uint8_t>(x / 2 + 32);
                below[4 * x + 2] = static_cast<uint8_t>(x);
                below[4 * x + 3] = 255;
                layer[4 * x + 0] = static_cast<uint8_t>(y);
                layer[4 * x + 1] = static_cast<uint8_t>(255 - y);
                layer[4 * x + 2] = static_cast<uint8_t>(y);
                layer[4 * x + 3] = static_cast<uint8_t>(fading ? 255 - x : 255);
            }
            CopyOpKernel kernel = SelectOpacityBlendKernel(true, static_cast<uint8_t>(m), opacity);
            kernel(below.data(), layer.data(), opacity, kTile * 4);
            uint8_t* out = chart.data() + (static_cast<size_t>(top + y) * width + left) * 4;
            std::memcpy(out, below.data(), below.size());
        }
    }
    if (!WritePng(argv[1], chart, width, height)) {
        std::fprintf(stderr, "blend_chart: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
