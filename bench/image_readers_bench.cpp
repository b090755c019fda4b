// The image readers beside the libraries they wrap, decoding the same files
// in one run: JPEG against libjpeg-turbo alone, PNG against libpng alone
// (both into BGRA, libjpeg-turbo's SIMD on in both), GIF against giflib
// (frame 0 mapped through its palette into BGRA), and .vcg of every method at
// 4096 x 4096 with 1 and 4 workers against single-thread zlib, snappy and
// libwebp decodes of the same parts and a memcpy of the picture. The files
// are made in memory before timing; every decode writes into a block that
// was used before, and a warm-up runs first, so allocation and first-touch
// page faults stay out of the figures on both sides.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <snappy-c.h>
#include <webp/decode.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "image/layer_image.h"
#include "image/readers/gif_reader.h"
#include "image/readers/jpeg_reader.h"
#include "image/readers/png_reader.h"
#include "image/readers/vcg_reader.h"
#include "image/worker_pool.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/image/readers/gif_writer.h"
#include "tests/image/readers/picture_builders.h"
#include "tools/vcgtool/vcg_writer.h"

namespace {

constexpr int kPhotoWidth = 1920;
constexpr int kPhotoHeight = 1080;
constexpr int kVcgSide = 4096;

// A photo-like picture: smooth gradients, edges and some noise.
std::vector<uint8_t> Photo(int w, int h) {
    // The fixed seed gives the same picture on each call, so the engine and library benchmarks,
    // which build their files separately, decode the same image.
    std::mt19937 random(3);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
            // A checkerboard of 97 x 61 cells, 0 or 1, whose borders make the edges. At x = 960, y
            // = 0 of a 1920-wide picture the cell is 9 & 1 = 1 and blue is 127 ^ 40 = 87.
            const int band = ((x / 97) + (y / 61)) & 1;
            q[0] = static_cast<uint8_t>((x * 255 / w) ^ (band * 40));
            // A vertical ramp plus noise of 0 to 7. Near the bottom the sum can pass 255 and wraps
            // in the cast: 254 + 7 = 261 becomes 5.
            q[1] = static_cast<uint8_t>(y * 255 / h + (random() & 7));
            // A diagonal ramp that starts again at 0 whenever x + y has grown by 1280 (5 * 256).
            q[2] = static_cast<uint8_t>(((x + y) / 5) & 0xFF);
            q[3] = 255;
        }
    return p;
}

std::string JpegFile() {
    const std::vector<uint8_t> bgra = Photo(kPhotoWidth, kPhotoHeight);
    // The callback returns component c of pixel (x, y) in the picture's own byte order, which
    // JCS_EXT_BGRA declares to libjpeg-turbo, so no channel has to be swapped here.
    return picturebuilders::EncodeJpeg(kPhotoWidth, kPhotoHeight, 4, JCS_EXT_BGRA, 90, [&](int x, int y, int c) {
        return bgra[(static_cast<size_t>(y) * kPhotoWidth + x) * 4 + c];
    });
}

std::string PngFile() {
    const std::vector<uint8_t> bgra = Photo(kPhotoWidth, kPhotoHeight);
    png_image image;
    // The simplified libpng API requires a cleared structure with its version set before any other
    // use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kPhotoWidth;
    image.height = kPhotoHeight;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With a null buffer the call only reports the size needed; the second call writes the file
    // and sets size to the bytes used, to which the string is then cut.
    png_image_write_to_memory(&image, nullptr, &size, 0, bgra.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, bgra.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::string GifFile() {
    const std::vector<uint8_t> bgra = Photo(kPhotoWidth, kPhotoHeight);
    gifwriter::File file;
    file.width = kPhotoWidth;
    file.height = kPhotoHeight;
    // Entry i is (i, 255 - i, 3 * i mod 256), so entry 100 is (100, 155, 44). With 256 entries any
    // byte is a valid index.
    for (int i = 0; i < 256; ++i) file.globalPalette.insert(file.globalPalette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    gifwriter::Frame frame;
    frame.width = kPhotoWidth;
    frame.height = kPhotoHeight;
    frame.indices.resize(static_cast<size_t>(kPhotoWidth) * kPhotoHeight);
    // The top six bits of blue fill the low bits of the index and the top two bits of red the high
    // ones: blue 87 and red 200 give 21 | 192 = 213.
    for (size_t i = 0; i < frame.indices.size(); ++i) frame.indices[i] = static_cast<uint8_t>((bgra[i * 4] >> 2) | (bgra[i * 4 + 2] & 0xC0));
    file.frames = {frame};
    return gifwriter::Write(file);
}

// Owns one image payload on a local node and releases it at the end of its scope. The benchmarks
// keep one Record across all rounds so that its pixel memory can be reused. It must not be copied,
// because both copies would release the same payload.
struct Record {
    ObjectNode node{};
    LayerImage* image = nullptr;
    Record() {
        CreateImagePayload(&node);
        image = static_cast<LayerImage*>(node.Payload);
    }
    ~Record() { ReleaseImagePayload(image); }
};

// The static initialiser runs once per process, so the libraries are loaded by the first benchmark
// that calls this and later calls cost nothing.
void Setup() {
    static bool ready = [] {
        LoadCodecLibraries();
        return true;
    }();
    (void)ready;
}

// ---------------------------------------------------------------- JPEG

void BM_JpegEngine(benchmark::State& state) {
    Setup();
    const std::string file = JpegFile();
    Record r;
    for (auto _ : state) {
        // DecodeJpeg has no parameter for its input; it reads these globals, which must be set
        // before the call and point into a string that outlives it.
        JpegSourceData = reinterpret_cast<const uint8_t*>(file.data());
        JpegSourceSize = static_cast<uint32_t>(file.size());
        if (DecodeJpeg(r.image, "bench.jpg") != 0) state.SkipWithError("decode failed");
        FinishImageRead(r.image, false);  // as LoadImageFile ends a JPEG read
        benchmark::DoNotOptimize(r.image->CurrentPixels);
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}

void BM_JpegLibjpegTurbo(benchmark::State& state) {
    const std::string file = JpegFile();
    std::vector<uint8_t> out(static_cast<size_t>(kPhotoWidth) * kPhotoHeight * 4);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The standard handler ends the process on a fatal error, so this path needs no setjmp.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), file.size());
        jpeg_read_header(&info, TRUE);
        // Has to stand between the two calls: jpeg_read_header sets a default output colour space,
        // and jpeg_start_decompress fixes the one in use.
        info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the
        // next row. All rows must be read before jpeg_finish_decompress.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &out[static_cast<size_t>(info.output_scanline) * kPhotoWidth * 4];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}

// ---------------------------------------------------------------- PNG

void BM_PngEngine(benchmark::State& state) {
    Setup();
    const std::string file = PngFile();
    Record r;
    for (auto _ : state) {
        if (DecodePngViaDll(r.image, "bench.png", reinterpret_cast<const uint8_t*>(file.data()),
                            static_cast<uint32_t>(file.size())) != 0)
            state.SkipWithError("decode failed");
        FinishImageRead(r.image);
        benchmark::DoNotOptimize(r.image->CurrentPixels);
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}

// A read position in a file held elsewhere; at is the offset of the next unread byte. Each round
// starts with a new one at 0.
struct PngMemory {
    const std::string* data;
    size_t at;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
    auto* m = static_cast<PngMemory*>(png_get_io_ptr(png));
    std::memcpy(out, m->data->data() + m->at, n);
    m->at += n;
}

void BM_PngLibpng(benchmark::State& state) {
    const std::string file = PngFile();
    std::vector<uint8_t> out(static_cast<size_t>(kPhotoWidth) * kPhotoHeight * 4);
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngMemory m{&file, 0};
        png_set_read_fn(png, &m, PngRead);
        png_read_info(png, info);
        // PngFile writes 8-bit RGBA, so expanding, stripping and the grey conversion change
        // nothing for it; png_set_bgr does the work of turning RGBA into BGRA.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        // The returned pass count can be ignored because PngFile's output is not interlaced: one
        // sweep over the rows completes the picture.
        png_set_interlace_handling(png);
        // Must follow the transformation calls and precede the first row, since it applies them to
        // the row layout.
        png_read_update_info(png, info);
        for (int y = 0; y < kPhotoHeight; ++y) png_read_row(png, &out[static_cast<size_t>(y) * kPhotoWidth * 4], nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}

// ---------------------------------------------------------------- GIF

void BM_GifEngine(benchmark::State& state) {
    const std::string file = GifFile();
    Record r;
    for (auto _ : state) {
        if (DecodeGif(r.image, "bench.gif", reinterpret_cast<const uint8_t*>(file.data()), file.size()) != 0)
            state.SkipWithError("decode failed");
        FinishImageRead(r.image);
        benchmark::DoNotOptimize(r.image->CurrentPixels);
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}

struct GifMemory {
    const std::string* data;
    size_t at;
};

// Returns the number of bytes delivered, which falls short at the end of the file: with 10 bytes
// left, a request for 255 copies 10 and returns 10.
int GifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* m = static_cast<GifMemory*>(gif->UserData);
    const size_t left = m->data->size() - m->at;
    const size_t count = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    std::memcpy(out, m->data->data() + m->at, count);
    m->at += count;
    return static_cast<int>(count);
}

void BM_GifGiflib(benchmark::State& state) {
    const std::string file = GifFile();
    std::vector<uint32_t> out(static_cast<size_t>(kPhotoWidth) * kPhotoHeight);
    for (auto _ : state) {
        GifMemory m{&file, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&m, GifRead, &error);
        // Decodes the whole file into memory owned by gif, so frame and colours below are valid
        // only until DGifCloseFile.
        DGifSlurp(gif);
        const SavedImage& frame = gif->SavedImages[0];
        // The global palette is the right one because GifFile gives its frame no palette of its
        // own. The frame also fills the screen, so raster index i is picture pixel i.
        const GifColorType* colours = gif->SColorMap->Colors;
        for (size_t i = 0; i < out.size(); ++i) {
            const GifColorType c = colours[frame.RasterBits[i]];
            // On a little-endian machine 0xAARRGGBB lies in memory as B, G, R, A. Palette entry
            // 100, (100, 155, 44), becomes 0xFF649B2C, stored as 2C 9B 64 FF.
            out[i] = 0xFF000000u | static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
        }
        DGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPhotoWidth * kPhotoHeight);
}

// ---------------------------------------------------------------- .vcg

const std::string& VcgFile(uint32_t method) {
    // One file per method 0 to 3, built on first use and kept, since all runs of a method can
    // share it. The vector is not resized, so returned references stay valid.
    static std::vector<std::string> files(4);
    if (files[method].empty()) {
        const std::vector<uint8_t> bgra = Photo(kVcgSide, kVcgSide);
        vcgtool::Options options;
        options.method = method;
        files[method] = vcgtool::WriteVcg(bgra.data(), kVcgSide, kVcgSide, options);
    }
    return files[method];
}

void BM_VcgEngine(benchmark::State& state) {
    Setup();
    const auto method = static_cast<uint32_t>(state.range(0));
    const auto workers = static_cast<int8_t>(state.range(1));
    const std::string& file = VcgFile(method);
    // Set before the pool starts. With one worker no pool is started, and the decode runs without
    // one.
    WorkerCount = workers;
    if (workers >= 2) StartWorkerPool();
    {
        Record r;
        for (auto _ : state) {
            if (DecodeVcg(r.image, "bench.vcg", reinterpret_cast<const uint8_t*>(file.data()), file.size()) != 0)
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(r.image->OwnPixels);
        }
    }
    StopWorkerPool();
    // Restores the single-worker setting, so that a later benchmark does not run with a count of 4
    // and no pool.
    WorkerCount = 1;
    // Counts decoded bytes, 4096 * 4096 * 4 = 67,108,864 per round, so methods compare by picture
    // size and not by file size.
    state.SetBytesProcessed(state.iterations() * int64_t{kVcgSide} * kVcgSide * 4);
}

// The libraries alone on one thread: both parts, one after the other.
void BM_VcgLibrariesAlone(benchmark::State& state) {
    const auto method = static_cast<uint32_t>(state.range(0));
    const std::string& file = VcgFile(method);
    VcgHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    // The file is a header, then part 1, then part 2; the stored sizes in the header locate the
    // parts.
    const auto* part1 = reinterpret_cast<const uint8_t*>(file.data()) + kVcgHeaderBytes;
    const uint8_t* part2 = part1 + h.Part1StoredSize;
    std::vector<uint8_t> out(static_cast<size_t>(kVcgSide) * kVcgSide * 4 + 4);
    for (auto _ : state) {
        for (int part = 0; part < 2; ++part) {
            const uint8_t* in = part == 0 ? part1 : part2;
            const size_t stored = part == 0 ? h.Part1StoredSize : h.Part2StoredSize;
            // Part 2 is decoded directly behind part 1, so its place depends on the decoded size
            // of part 1, not the stored one.
            uint8_t* dst = out.data() + (part == 0 ? 0 : h.Part1Size);
            const size_t size = part == 0 ? h.Part1Size : h.Part2Size;
            if (method == 0) {
                std::memcpy(dst, in, size);
            } else if (method == 1) {
                // length carries the room available into the call and the bytes written out of it,
                // so it is set anew for each part; snappy below works the same way.
                uLongf length = size;
                uncompress(dst, &length, in, stored);
            } else if (method == 2) {
                size_t length = size;
                snappy_uncompress(reinterpret_cast<const char*>(in), stored, reinterpret_cast<char*>(dst), &length);
            } else {
                // Each part is a WebP picture of its own, with rows of 4096 * 4 = 16,384 bytes.
                WebPDecodeBGRAInto(in, stored, dst, size, kVcgSide * 4);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kVcgSide} * kVcgSide * 4);
}

}  // namespace

BENCHMARK(BM_JpegEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
BENCHMARK(BM_JpegLibjpegTurbo)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
BENCHMARK(BM_PngEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
BENCHMARK(BM_GifEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
BENCHMARK(BM_GifGiflib)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1);
// The product gives eight runs, four methods by two worker counts. Real time is used because the
// default, the calling thread's CPU time, would leave out work done on pool threads.
BENCHMARK(BM_VcgEngine)
    ->ArgNames({"method", "workers"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1)
    ->MinTime(2)
    ->UseRealTime();
// DenseRange includes both ends, so methods 0 to 3 run, matching the method argument of
// BM_VcgEngine.
BENCHMARK(BM_VcgLibrariesAlone)
    ->ArgNames({"method"})
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1)
    ->MinTime(2);
