// The drawing workers: what one hand-over costs, and what one to four
// workers gain on a full-screen blend (native threads and events of the
// test fakes; the system's own are measured by tests/platform/win32/worker_timing).
//
// The blends run the kernels the engine installs (the SSE set), through
// PostRowJob for every worker count, and turn over eight target and source
// pictures, one pair per iteration: 16 full-screen pictures (128 MB) are
// far more than the last-level cache, so each blend reads and writes memory
// as a frame does, instead of pictures the previous iteration left in cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "core/startup/platform_probes.h"
#include "image/blend_kernels.h"
#include "image/layer_image.h"
#include "image/pixel_kernels.h"
#include "image/worker_pool.h"
#include "tests/image/random_picture.h"

namespace {

using Picture = RandomPicture;

// Starts a pool of n workers for one benchmark and stops it after.
struct PoolScope {
    explicit PoolScope(int8_t n, int64_t minPixels) {
        InitPixelKernelTable();
        BuildBlendTables();
        WorkerCount = n;
        WorkerMinPixels = minPixels;
        StartWorkerPool();
    }
    ~PoolScope() {
        StopWorkerPool();
        WorkerMinPixels = kDefaultWorkerMinPixels;
    }
};

// An empty job to each of n workers: the hand-over alone (the poster takes
// the last record itself).
void BM_EmptyPost(benchmark::State& state) {
    const auto n = static_cast<int8_t>(state.range(0));
    PoolScope pool(n, 0);
    for (int32_t i = 0; i < n; ++i) WorkerJobs[i].Kind = 0;
    for (auto _ : state) PostWorkerJobs(n);
}
BENCHMARK(BM_EmptyPost)->DenseRange(1, 4)->UseRealTime();

// arguments: workers, side (w = h = side, or 0 for 1920 x 1080), mode,
// opacity, minimum pixels per worker (0: every worker takes part).
void BM_Blend(benchmark::State& state) {
    const auto n = static_cast<int8_t>(state.range(0));
    const int32_t w = state.range(1) == 0 ? 1920 : static_cast<int32_t>(state.range(1));
    const int32_t h = state.range(1) == 0 ? 1080 : static_cast<int32_t>(state.range(1));
    PoolScope pool(n, state.range(4));
    // Small pictures are blended in cache, as a small layer is.
    const int pairs = state.range(1) == 0 ? 8 : 1;
    std::vector<std::unique_ptr<Picture>> targets, sources;
    for (int i = 0; i < pairs; ++i) {
        targets.push_back(std::make_unique<Picture>(w, h, 1 + 2 * i));
        sources.push_back(std::make_unique<Picture>(w, h, 2 + 2 * i));
        sources.back()->image.BlendMode = static_cast<uint8_t>(state.range(2));
        sources.back()->image.Opacity = static_cast<int16_t>(state.range(3));
    }
    WorkerJob job{};
    job.Kind = kJobBlendAlpha;
    int turn = 0;
    for (auto _ : state) {
        job.Blend = BlendJobParameters{0, 0, w, 0, 0, 0, 0, &targets[turn]->image, &sources[turn]->image, nullptr, nullptr};
        PostRowJob(job, 0, h, w);
        turn = (turn + 1) % pairs;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}
BENCHMARK(BM_Blend)
    ->ArgNames({"workers", "side", "mode", "op", "minpx"})
    ->ArgsProduct({{1, 2, 3, 4}, {0}, {0, 15}, {256, 200}, {0}})
    ->ArgsProduct({{1, 2, 4}, {64, 256, 512}, {15}, {200}, {0}})
    ->ArgsProduct({{4}, {0, 64, 256, 512}, {0, 15}, {200}, {kDefaultWorkerMinPixels}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
