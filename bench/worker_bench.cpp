// The drawing workers: what one hand-over costs, and what one to four
// workers gain on a full-screen blend (native threads and events of the
// test fakes; the system's own are measured by tests/platform/win32/worker_timing).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/startup/platform_probes.h"
#include "image/blend_kernels.h"
#include "image/layer_image.h"
#include "image/worker_pool.h"
#include "tests/image/random_picture.h"

namespace {

using Picture = RandomPicture;

// Starts a pool of n workers for one benchmark and stops it after.
struct PoolScope {
    explicit PoolScope(int8_t n, int64_t minPixels) {
        WorkerCount = n;
        WorkerMinPixels = minPixels;
        StartWorkerPool();
    }
    ~PoolScope() {
        StopWorkerPool();
        WorkerMinPixels = kDefaultWorkerMinPixels;
    }
};

// An empty job to each of n workers: the hand-over alone.
void BM_EmptyPost(benchmark::State& state) {
    const auto n = static_cast<int8_t>(state.range(0));
    PoolScope pool(n, 0);
    for (int32_t i = 0; i < n; ++i) WorkerJobs[i].Kind = 0;
    for (auto _ : state) PostWorkerJobs(n);
}
BENCHMARK(BM_EmptyPost)->DenseRange(1, 4)->UseRealTime();

// arguments: workers, side (w = h = side, or 0 for 1920 x 1080), mode,
// opacity; minimum pixels per worker is 0 so every worker takes part.
void BM_Blend(benchmark::State& state) {
    const auto n = static_cast<int8_t>(state.range(0));
    const int32_t w = state.range(1) == 0 ? 1920 : static_cast<int32_t>(state.range(1));
    const int32_t h = state.range(1) == 0 ? 1080 : static_cast<int32_t>(state.range(1));
    BuildBlendTables();
    PoolScope pool(n, state.range(4));
    Picture target(w, h, 1);
    Picture source(w, h, 2);
    source.image.BlendMode = static_cast<uint8_t>(state.range(2));
    source.image.Opacity = static_cast<int16_t>(state.range(3));
    WorkerJob job{};
    job.Kind = kJobBlendAlpha;
    job.Blend = BlendJobParameters{0, 0, w, 0, 0, 0, 0, &target.image, &source.image, nullptr, nullptr};
    for (auto _ : state) PostRowJob(job, 0, h, w);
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
