// Speed of the software compositor: milliseconds per composed frame at
// 1280 x 720 and 1920 x 1080 on 1 and 4 workers, beside a memory-bandwidth
// probe and beside pixman compositing the same stack.
//
// The bound: a blend moves about 12 bytes per pixel (it reads the picture
// below and the layer, and writes the picture). memcpy_probe copies 6 bytes
// per pixel per layer (6 read + 6 written) on the same number of threads,
// out of cache; each frame benchmark reports x_bound = its time / the
// probe's time for its own byte count (below 1: faster than streaming every
// byte through memory once, which the band-major order allows because a
// tile of the picture stays in cache while the layers pass over it).
//
// pixman composites premultiplied pixels on one thread; it is a speed
// reference for the 1-worker figures, not a pixel reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "image/pixel_kernels.h"
#include "image/worker_pool.h"
#include "render/compositor.h"
#include "render/compositor/blend_posters.h"
#include "render/compositor/clip_blit.h"
#include "render/dirty_rect.h"
#include "render/window_records.h"
#include "tests/render/layer_scene.h"

#ifdef VT_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Seconds a memcpy of bytesMoved / 2 bytes takes on threads threads, out of
// cache (64 MiB blocks), best of three.
double MemcpySeconds(int64_t bytesMoved, int threads) {
    constexpr size_t kBlock = size_t{64} << 20;
    static std::vector<uint8_t> from(kBlock, 1), to(kBlock, 2);
    const int64_t copyBytes = bytesMoved / 2;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([t, threads, copyBytes] {
                const size_t slice = kBlock / static_cast<size_t>(threads);
                uint8_t* dst = to.data() + slice * static_cast<size_t>(t);
                const uint8_t* src = from.data() + slice * static_cast<size_t>(t);
                int64_t left = copyBytes / threads;
                while (left > 0) {
                    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(slice)));
                    std::memcpy(dst, src, n);
                    left -= static_cast<int64_t>(n);
                }
            });
        }
        for (std::thread& t : pool) t.join();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void MemcpyProbe(benchmark::State& state) {
    const int64_t bytes = state.range(0) * state.range(1) * 12 * state.range(2);
    for (auto _ : state) state.SetIterationTime(MemcpySeconds(bytes, static_cast<int>(state.range(3))));
    state.SetBytesProcessed(state.iterations() * bytes);
}

// A scene of window 0 on a pool of workers, with the SSE kernels.
struct BenchScene {
    BenchScene(int32_t width, int32_t height, int8_t workers) : Scene(width, height) {
        InitPixelKernelTable();
        WorkerCount = workers;
        StartWorkerPool();
    }
    ~BenchScene() { StopWorkerPool(); }
    void ComposeWhole() {
        MarkWholeImage(Scene.SetImage());
        RenderWindow(&WindowRecords[0]);
        ResetDirtyRects(GraphicsRoot->FirstChild);
    }
    LayerScene Scene;
};

void ReportBound(benchmark::State& state, int64_t pixels, int64_t layers, int threads) {
    const double bound = MemcpySeconds(pixels * 12 * layers, threads);
    state.counters["x_bound"] = benchmark::Counter(bound * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ms_bound"] = bound * 1e3;
    state.SetItemsProcessed(state.iterations() * pixels * layers);
}

// n full-screen alpha layers of noise.
std::vector<LayerImage*> AddFullLayers(BenchScene& bench, int64_t layers) {
    const LayerImage* set = bench.Scene.SetImage();
    std::vector<LayerImage*> images;
    for (int64_t i = 0; i < layers; ++i)
        images.push_back(ImageOf(bench.Scene.AddLayer("W0/l" + std::to_string(i), 0, i, set->Width, set->Height, 0,
                                                       0, static_cast<uint32_t>(i + 1), 1)));
    return images;
}

// Full redraw of n full-screen alpha layers.
void FullLayers(benchmark::State& state) {
    const int32_t w = static_cast<int32_t>(state.range(0));
    const int32_t h = static_cast<int32_t>(state.range(1));
    const int64_t layers = state.range(2);
    BenchScene bench(w, h, static_cast<int8_t>(state.range(3)));
    AddFullLayers(bench, layers);
    for (auto _ : state) bench.ComposeWhole();
    ReportBound(state, int64_t{w} * h, layers, static_cast<int>(state.range(3)));
}

// The same stack posted layer by layer through the single-blend poster, with
// the clear on the frame thread: one hand-over per layer.
void FullLayersPostedOneByOne(benchmark::State& state) {
    const int32_t w = static_cast<int32_t>(state.range(0));
    const int32_t h = static_cast<int32_t>(state.range(1));
    const int64_t layers = state.range(2);
    BenchScene bench(w, h, static_cast<int8_t>(state.range(3)));
    const std::vector<LayerImage*> images = AddFullLayers(bench, layers);
    LayerImage* target = bench.Scene.SetImage();
    ClipBlitRect rect{};
    rect.SourceWidth = rect.ClipWidth = w;
    rect.SourceHeight = rect.ClipHeight = h;
    ClipBlit(&rect);
    for (auto _ : state) {
        for (int32_t y = 0; y < h; ++y) PixelKernelTable.ZeroBytes(target->CurrentPixels + int64_t{y} * w * 4, w * 4);
        for (LayerImage* image : images) ComposeAlphaOnWorkers(target, image, &rect);
    }
    ReportBound(state, int64_t{w} * h, layers, static_cast<int>(state.range(3)));
}

// Ten 256 x 256 alpha sprites over an opaque background move a few pixels
// each frame; the sprites stand within spread percent of the screen, so the
// dirty area (their bounding box) grows with it.
void MovingSprites(benchmark::State& state) {
    const int32_t w = static_cast<int32_t>(state.range(0));
    const int32_t h = static_cast<int32_t>(state.range(1));
    const int64_t spread = state.range(3);
    BenchScene bench(w, h, static_cast<int8_t>(state.range(2)));
    bench.Scene.AddLayer("W0/bg", 0, 0, w, h, 0, 0, 1, 0);
    std::vector<ObjectNode*> sprites;
    for (int i = 0; i < 10; ++i) {
        const int64_t x = (w - 256) * spread / 100 * (i % 5) / 4;
        const int64_t y = (h - 256) * spread / 100 * (i / 5);
        sprites.push_back(bench.Scene.AddLayer("W0/s" + std::to_string(i), 0, 1 + i, 256, 256, x, y,
                                               static_cast<uint32_t>(i + 2), 1));
    }
    bench.ComposeWhole();
    int64_t step = 3;
    int64_t dirtyPixels = 0;
    for (auto _ : state) {
        for (ObjectNode* sprite : sprites) {
            InvalidateLayerRect(sprite);
            ImageOf(sprite)->X += step;
            InvalidateLayerRect(sprite);
        }
        step = -step;
        const DirtyRect& d = bench.Scene.SetImage()->DirtyRectangle;
        dirtyPixels += (d.Right - d.Left + 1) * (d.Bottom - d.Top + 1);
        RenderWindow(&WindowRecords[0]);
        ResetDirtyRects(GraphicsRoot->FirstChild);
    }
    state.counters["dirty_px"] = static_cast<double>(dirtyPixels) / static_cast<double>(state.iterations());
    state.counters["ns_per_dirty_px"] = benchmark::Counter(static_cast<double>(dirtyPixels) * 1e-9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One full-screen layer over an opaque background, masked (soft edge) or
// with a tone that is applied again in every frame.
void MaskedOrToned(benchmark::State& state, bool masked) {
    const int32_t w = static_cast<int32_t>(state.range(0));
    const int32_t h = static_cast<int32_t>(state.range(1));
    BenchScene bench(w, h, static_cast<int8_t>(state.range(2)));
    bench.Scene.AddLayer("W0/bg", 0, 0, w, h, 0, 0, 1, 0);
    LayerImage* layer = ImageOf(bench.Scene.AddLayer("W0/l", 0, 2, w, h, 0, 0, 2, 1));
    if (masked) {
        ObjectNode* mask = bench.Scene.AddLayer("W0/m", 0, 1, w, h, 0, 0, 3, 1);
        ImageOf(mask)->Visible = 0;
        std::snprintf(layer->MaskPath, kLayerPathBytes, ":W0/m");
        layer->MaskThreshold = 128;
        layer->MaskVagueness = 64;
    } else {
        layer->Tone = 0x6090C0;
    }
    for (auto _ : state) {
        ++FrameCounter;
        bench.ComposeWhole();
    }
    ReportBound(state, int64_t{w} * h, 2, static_cast<int>(state.range(2)));
}

#ifdef VT_HAVE_PIXMAN
// pixman: clear the picture, then OVER every layer (with a mask image for
// the masked case), one thread.
void PixmanStack(benchmark::State& state, bool masked) {
    const int32_t w = static_cast<int32_t>(state.range(0));
    const int32_t h = static_cast<int32_t>(state.range(1));
    const int64_t layers = state.range(2);
    auto make = [w, h](uint32_t seed) {
        auto* bits = static_cast<uint32_t*>(std::malloc(size_t{4} * w * h));
        uint32_t x = seed * 2654435761u + 1;
        for (int64_t i = 0; i < int64_t{w} * h; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const uint32_t a = x >> 24;
            const uint32_t c = x & 0xFFFFFF;
            // Premultiplied: no channel above alpha.
            const uint32_t r = ((c >> 16) & 255) * a / 255, g = ((c >> 8) & 255) * a / 255, b = (c & 255) * a / 255;
            bits[i] = a << 24 | r << 16 | g << 8 | b;
        }
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits, w * 4);
    };
    pixman_image_t* dst = make(99);
    std::vector<pixman_image_t*> sources;
    for (int64_t i = 0; i < layers; ++i) sources.push_back(make(static_cast<uint32_t>(i + 1)));
    pixman_image_t* mask = masked ? make(77) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_CLEAR, dst, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
        for (pixman_image_t* src : sources)
            pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, w, h);
    }
    for (pixman_image_t* image : sources) {
        std::free(pixman_image_get_data(image));
        pixman_image_unref(image);
    }
    for (pixman_image_t* image : {dst, mask}) {
        if (image == nullptr) continue;
        std::free(pixman_image_get_data(image));
        pixman_image_unref(image);
    }
    ReportBound(state, int64_t{w} * h, layers, 1);
}
#endif

void Sizes(benchmark::internal::Benchmark* b, std::vector<int64_t> extra, std::vector<int64_t> workers) {
    for (auto [w, h] : {std::pair<int64_t, int64_t>{1280, 720}, {1920, 1080}})
        for (int64_t e : extra)
            for (int64_t n : workers) {
                if (e < 0) b->Args({w, h, n});
                else b->Args({w, h, e, n});
            }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(MemcpyProbe)->Apply([](benchmark::internal::Benchmark* b) {
    for (int64_t layers : {4, 30})
        for (int64_t n : {1, 4}) b->Args({1920, 1080, layers, n});
    b->Unit(benchmark::kMillisecond)->UseManualTime();
});
BENCHMARK(FullLayers)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, {4, 30}, {1, 4}); });
BENCHMARK(FullLayersPostedOneByOne)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, {4, 30}, {1, 4}); });
BENCHMARK(MovingSprites)->Apply([](benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair<int64_t, int64_t>{1280, 720}, {1920, 1080}})
        for (int64_t n : {1, 4})
            for (int64_t spread : {0, 30, 100}) b->Args({w, h, n, spread});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
});
BENCHMARK_CAPTURE(MaskedOrToned, masked, true)->Apply([](benchmark::internal::Benchmark* b) {
    Sizes(b, {-1}, {1, 4});
});
BENCHMARK_CAPTURE(MaskedOrToned, toned, false)->Apply([](benchmark::internal::Benchmark* b) {
    Sizes(b, {-1}, {1, 4});
});
#ifdef VT_HAVE_PIXMAN
BENCHMARK_CAPTURE(PixmanStack, over, false)->Apply([](benchmark::internal::Benchmark* b) {
    Sizes(b, {4, 30}, {1});
});
BENCHMARK_CAPTURE(PixmanStack, masked, true)->Apply([](benchmark::internal::Benchmark* b) {
    Sizes(b, {1}, {1});
});
#endif

}  // namespace
