// The screen scalers (presentation of a 640 × 480 picture at 1280 × 960 and
// of 1280 × 720 at 1920 × 1080): bilinear plain, bilinear on 4 workers and
// nearest on 4 workers, beside pixman scaling the same picture with its
// bilinear and nearest filters on one thread, and a memcpy of the
// destination's bytes (the floor every present pays).
//
// Fair comparison: every contender reads the same source block and writes a
// destination of the same size each iteration; the sources (1.2 and 3.7 MB)
// and destinations (4.9 and 8.3 MB) are larger than the last-level cache of
// one core, so every run streams from memory alike. pixman is the system
// library built with its own SIMD paths; our scalers are built Release like
// it. pixman runs on one thread: divide our 4-worker figure by 4 for the
// per-core comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/startup/platform_probes.h"
#include "image/layer_image.h"
#include "image/scaling/bilinear_job_rows.h"
#include "image/worker_job.h"
#include "image/worker_pool.h"
#include "render/presentation/screen_scalers.h"
#include "tests/image/split_worker_pool.h"

#ifdef VT_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

struct ScaleSizes {
    int32_t sw, sh, dw, dh;
};

ScaleSizes SizesOf(const benchmark::State& state) {
    return state.range(0) == 0 ? ScaleSizes{640, 480, 1280, 960} : ScaleSizes{1280, 720, 1920, 1080};
}

std::vector<uint8_t> SourcePicture(const ScaleSizes& s) {
    std::vector<uint8_t> block(PixelBlockBytes(s.sw, s.sh));
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return block;
}

void SetCounters(benchmark::State& state, const ScaleSizes& s) {
    state.SetItemsProcessed(state.iterations() * int64_t{s.dw} * s.dh);
    state.SetBytesProcessed(state.iterations() * int64_t{s.dw} * s.dh * 4);
}

void BilinearPlain(benchmark::State& state) {
    const ScaleSizes s = SizesOf(state);
    const std::vector<uint8_t> src = SourcePicture(s);
    std::vector<uint8_t> dst(PixelBlockBytes(s.dw, s.dh));
    for (auto _ : state) {
        ScaleImageBilinear(dst.data(), src.data(), 0, 0, (s.sw - 1) * 100, (s.sh - 1) * 100, s.sw, s.sh, s.dw * 100,
                           s.dh * 100);
        benchmark::DoNotOptimize(dst.data());
    }
    SetCounters(state, s);
}

void BilinearWorkers(benchmark::State& state) {
    const ScaleSizes s = SizesOf(state);
    SplitWorkerPool workers(static_cast<int8_t>(state.range(1)));
    const std::vector<uint8_t> src = SourcePicture(s);
    std::vector<uint8_t> dst(PixelBlockBytes(s.dw, s.dh));
    for (auto _ : state) {
        ScaleImageBilinearThreaded(dst.data(), src.data(), 0, 0, (s.sw - 1) * 100, (s.sh - 1) * 100, s.sw, s.sh,
                                   s.dw * 100, s.dh * 100);
        benchmark::DoNotOptimize(dst.data());
    }
    SetCounters(state, s);
}

void NearestWorkers(benchmark::State& state) {
    const ScaleSizes s = SizesOf(state);
    SplitWorkerPool workers(static_cast<int8_t>(state.range(1)));
    const std::vector<uint8_t> src = SourcePicture(s);
    std::vector<uint8_t> dst(PixelBlockBytes(s.dw, s.dh));
    for (auto _ : state) {
        ScaleImageNearestThreaded(dst.data(), src.data(), 0, 0, s.sw - 1, s.sh - 1, s.sw, s.sh, s.dw, s.dh);
        benchmark::DoNotOptimize(dst.data());
    }
    SetCounters(state, s);
}

void MemcpyDestination(benchmark::State& state) {
    const ScaleSizes s = SizesOf(state);
    const size_t bytes = size_t{static_cast<size_t>(s.dw)} * s.dh * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    SetCounters(state, s);
}

// The rows of the workers' bilinear job on the calling thread, with the
// plain row or the SSE2 one: the per-core work of BilinearWorkers, beside
// pixman's bilinear on one thread. Columns and rows map as the presentation
// maps them.
void BilinearJobRows(benchmark::State& state) {
    const ScaleSizes s = SizesOf(state);
    const BilinearJobRowKernel kernel = state.range(1) == 0 ? ScaleBilinearJobRowPlain : ScaleBilinearJobRowSse2;
    const std::vector<uint8_t> src = SourcePicture(s);
    std::vector<uint8_t> dst(PixelBlockBytes(s.dw, s.dh));
    std::vector<int32_t> offsets(s.dw), weights(s.dw);
    const uint8_t* contrast = WeightContrastTable();
    for (int32_t j = 0; j < s.dw; ++j) {
        const int64_t x = int64_t{s.sw - 1} * 100 * 256 * j / (int64_t{s.dw} * 100 - 100);
        offsets[j] = static_cast<int32_t>((x >> 8) * 4);
        weights[j] = contrast[x & 255];
    }
    ScaleJobParameters p{};
    p.SourceWidth = s.sw;
    p.SourceHeight = s.sh;
    p.Source = src.data();
    p.ColumnTable = offsets.data();
    p.ColumnWeights = weights.data();
    for (auto _ : state) {
        for (int32_t k = 0; k < s.dh; ++k) {
            const int64_t y = int64_t{s.sh - 1} * 100 * 256 * k / (int64_t{s.dh} * 100 - 100);
            kernel(p, BilinearJobRow{dst.data() + size_t{static_cast<size_t>(k)} * s.dw * 4, y >> 8,
                                     static_cast<uint32_t>(y & 255), 0, s.dw});
        }
        benchmark::DoNotOptimize(dst.data());
    }
    SetCounters(state, s);
}
// range(1): 0 the plain row, 1 the SSE2 row.
BENCHMARK(BilinearJobRows)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VT_HAVE_PIXMAN
void PixmanScale(benchmark::State& state) {
    const ScaleSizes s = SizesOf(state);
    std::vector<uint8_t> src = SourcePicture(s);
    std::vector<uint8_t> dst(PixelBlockBytes(s.dw, s.dh));
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.sw, s.sh,
                                                    reinterpret_cast<uint32_t*>(src.data()), s.sw * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.dw, s.dh,
                                                  reinterpret_cast<uint32_t*>(dst.data()), s.dw * 4);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_int_to_fixed(s.sw) / s.dw, pixman_int_to_fixed(s.sh) / s.dh);
    pixman_image_set_transform(from, &transform);
    pixman_image_set_filter(from, state.range(1) == 0 ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, s.dw, s.dh);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
    SetCounters(state, s);
}
// range(1): 0 bilinear, 1 nearest.
BENCHMARK(PixmanScale)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// range(0): 0 for 640 × 480 -> 1280 × 960, 1 for 1280 × 720 -> 1920 × 1080.
BENCHMARK(BilinearPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BilinearWorkers)->ArgsProduct({{0, 1}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NearestWorkers)->ArgsProduct({{0, 1}, {4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyDestination)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
