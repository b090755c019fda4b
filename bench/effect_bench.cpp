// Speed of the one-pass image effects (brightness, threshold, fill, sepia,
// negative) on one core, beside memcpy of the same bytes.
//
// The bound: a one-pass effect reads every pixel of its picture once and
// writes it once, which is what memcpy does with the same number of bytes.
// Each effect reports x_memcpy = its time / memcpy's time for its own byte
// count, measured in the same run (1.0: as fast as copying the picture).
// Two sizes: 1920 x 1080 (8 MB each way, out of the L2 cache) and 256 x 256
// (256 KB each way, in cache). Every kernel works from its source block
// into a result block of the same size, as memcpy does; the in-place form
// of threshold and fill (no target layer) works in one block, so it moves
// the same bytes through one buffer instead of two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "image/edit/cg_effect_kernels.h"
#include "image/layer_image.h"

namespace {

struct Picture {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> source;
    std::vector<uint8_t> result;

    Picture(int32_t w, int32_t h) : width(w), height(h), source(static_cast<size_t>(w) * h * 4), result(source.size()) {
        uint32_t seed = 12345;
        for (uint8_t& b : source) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
    }
    EffectRect Whole() const { return MakeEffectRect(0, 0, width - 1, height - 1, width, height); }
    size_t Bytes() const { return source.size(); }
};

// Seconds of one memcpy of bytes bytes, best of 20 after a warm-up.
double MemcpySeconds(const Picture& p) {
    std::vector<uint8_t> from(p.source), to(p.Bytes());
    double best = 1e9;
    for (int round = 0; round < 21; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (round > 0) best = std::min(best, s);
    }
    return best;
}

template <typename Kernel>
void RunEffect(benchmark::State& state, Kernel kernel) {
    Picture p(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const double bound = MemcpySeconds(p);
    const EffectRect r = p.Whole();
    for (auto _ : state) {
        kernel(p, r);
        benchmark::DoNotOptimize(p.result.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.Bytes()) * 2);
    state.counters["memcpy_us"] = bound * 1e6;
    state.counters["x_memcpy"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * bound, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Memcpy(benchmark::State& state) {
    RunEffect(state, [](Picture& p, const EffectRect&) { std::memcpy(p.result.data(), p.source.data(), p.Bytes()); });
}
void BM_Brightness(benchmark::State& state) {
    RunEffect(state, [](Picture& p, const EffectRect& r) { AdjustBrightness(p.result.data(), p.source.data(), r, 170); });
}
void BM_Threshold(benchmark::State& state) {
    RunEffect(state, [](Picture& p, const EffectRect& r) { ThresholdCg(p.result.data(), p.source.data(), r, 128); });
}
void BM_ThresholdInPlace(benchmark::State& state) {
    RunEffect(state, [](Picture& p, const EffectRect& r) { ThresholdCg(nullptr, p.source.data(), r, 128); });
}
void BM_FillRgb(benchmark::State& state) {
    LayerImage image{};
    RunEffect(state, [&image](Picture& p, const EffectRect& r) {
        FillCgRect(p.result.data(), p.source.data(), r, &image, 0x123456, 1);
    });
}
void BM_FillAlphaInPlace(benchmark::State& state) {
    LayerImage image{};
    RunEffect(state, [&image](Picture& p, const EffectRect& r) {
        FillCgRect(nullptr, p.source.data(), r, &image, 0x80, 2);
    });
}
void BM_Sepia(benchmark::State& state) {
    RunEffect(state, [](Picture& p, const EffectRect& r) { SepiaTone(p.result.data(), p.source.data(), r); });
}
void BM_Negative(benchmark::State& state) {
    RunEffect(state, [](Picture& p, const EffectRect& r) { NegateColours(p.result.data(), p.source.data(), r); });
}

#define VT_EFFECT_SIZES ->Args({1920, 1080})->Args({256, 256})->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_Memcpy) VT_EFFECT_SIZES;
BENCHMARK(BM_Brightness) VT_EFFECT_SIZES;
BENCHMARK(BM_Threshold) VT_EFFECT_SIZES;
BENCHMARK(BM_ThresholdInPlace) VT_EFFECT_SIZES;
BENCHMARK(BM_FillRgb) VT_EFFECT_SIZES;
BENCHMARK(BM_FillAlphaInPlace) VT_EFFECT_SIZES;
BENCHMARK(BM_Sepia) VT_EFFECT_SIZES;
BENCHMARK(BM_Negative) VT_EFFECT_SIZES;

}  // namespace
