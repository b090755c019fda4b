// One image-set frame of 1280 x 720 with its alpha stream, as the animation
// path decodes it (the shared decompressor, colour into the pixel block,
// then alpha into the same pixels), beside libjpeg-turbo decoding the same
// two streams straight, each with a decompressor of its own: equal work,
// the same compressed streams and the same output block.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "image/image_sets/image_set_file.h"
#include "tools/imgsettool/image_set_writer.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Streams {
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;
};

// The streams are built on the first call and then shared, so both benchmarks decode identical
// bytes and the encoding stays outside their timed loops.
const Streams& FrameStreams() {
    static const Streams streams = [] {
        std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3), grey(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
                p[0] = static_cast<uint8_t>(x * 255 / kWidth);
                // The multiplication binds before the xor, so alternate 64 x 48 tiles have their
                // gradient value xored with 60. At x = 64, y = 0 the tile term is 1 and the byte
                // is 0 ^ 60 = 60.
                p[1] = static_cast<uint8_t>((y * 255 / kHeight) ^ (((x / 64) + (y / 48)) & 1) * 60);
                p[2] = static_cast<uint8_t>((x + y) / 4);
                // Squared distance from the centre divided by 512, wrapping in the narrowing cast,
                // which gives rings instead of one ramp. The corner at 0, 0 yields 539200 >> 9 =
                // 1053, stored as 29.
                grey[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(((x - 640) * (x - 640) + (y - 360) * (y - 360)) >> 9);
            }
        return Streams{EncodeJpegSamples(rgb.data(), kWidth, kHeight, 3, 90),
                       EncodeJpegSamples(grey.data(), kWidth, kHeight, 1, 90)};
    }();
    return streams;
}

void BM_ImageSetFrameEngine(benchmark::State& state) {
    const Streams& s = FrameStreams();
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * (kHeight + 1) + 1);
    ImageSetPixels block{reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight};
    for (auto _ : state) {
        // Colour has to come first because alpha goes into the same pixels. The || skips the alpha
        // pass when the colour pass returns nonzero.
        if (DecodeImageSetColour(s.colour.data(), static_cast<uint32_t>(s.colour.size()), &block, nullptr,
                                 nullptr) != 0 ||
            DecodeImageSetAlpha(s.alpha.data(), static_cast<uint32_t>(s.alpha.size()), block) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // The release comes after the timed loop, so its cost does not enter the rate.
    ReleaseImageSetDecoder();
}

void BM_ImageSetFrameLibjpegTurbo(benchmark::State& state) {
    const Streams& s = FrameStreams();
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    std::vector<uint8_t> row(kWidth);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The error manager must be in place before the create call, which can already report
        // errors through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, s.colour.data(), s.colour.size());
        jpeg_read_header(&info, TRUE);
        // This must stand between the two calls around it: reading the header sets a default
        // output colour space, and starting the decompressor fixes the choice. BGRA output is four
        // bytes per pixel, with the fourth filled as opaque until the alpha pass replaces it.
        info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW target = &out[static_cast<size_t>(info.output_scanline) * kWidth * 4];
            jpeg_read_scanlines(&info, &target, 1);
        }
        jpeg_finish_decompress(&info);
        // After the finish call the same object can take another source, so the alpha stream needs
        // no second create.
        jpeg_mem_src(&info, s.alpha.data(), s.alpha.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            uint8_t* target = &out[static_cast<size_t>(info.output_scanline) * kWidth * 4];
            JSAMPROW in = row.data();
            jpeg_read_scanlines(&info, &in, 1);
            // The grey row has one byte per pixel and lands in every fourth output byte: row[2]
            // goes to target[11].
            for (int x = 0; x < kWidth; ++x) target[x * 4 + 3] = row[x];
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK(BM_ImageSetFrameEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
BENCHMARK(BM_ImageSetFrameLibjpegTurbo)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
