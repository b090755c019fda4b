// Blurs and scaling of layer pictures beside pixman on the same pictures.
//
// Blurs: a 1280 x 720 picture with alpha at radius 1, 8, 64 and 256: the
// two-pass box blur (running sums, constant cost per pixel) and the
// weighted blur (2r + 1 taps per pixel and pass), beside pixman's separable
// convolution filter with a box and a Gaussian kernel of the same number of
// taps (2r + 1 per axis) applied as a PIXMAN_OP_SRC composite. pixman's
// convolution filter evaluates every tap of the 2-D window per pixel, so its
// cost grows with the square of the radius; it is run at radius 1, 8 and
// 64 only (radius 256 would take minutes per picture).
//
// Scaling: 1280 x 720 -> 1920 x 1080 and 1920 x 1080 -> 640 x 360 with each
// method (nearest, bilinear on the workers, bicubic, half-step bilinear on
// the workers, Lanczos-2) at 1 and 4 workers (the half-step bilinear at 1 to
// 4, warm and cold), beside pixman's nearest and
// bilinear filters and its separable convolution with the Lanczos-2 and
// cubic kernels, all on one thread.
//
// Fair comparison: every contender reads the same source pictures and writes
// destinations of the same size in every iteration, warm (one pair, in the
// caches as far as they hold it) and cold (pairs enough for some 200 MB, taken
// in turn); pixman is the system library built optimised with its own SIMD
// paths, ours is built Release like it. pixman runs on one thread: compare
// it with our 1-worker figures, which run on the benchmark's own thread, so
// that their CPU time is the work of one core even on a busy machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "image/layer_image.h"
#include "image/transform/blurs.h"
#include "image/transform/lanczos.h"
#include "image/transform/scale.h"
#include "render/presentation/screen_scalers.h"
#include "tests/image/split_worker_pool.h"

#ifdef VT_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int32_t kBlurW = 1280, kBlurH = 720;

std::vector<uint8_t> Picture(int32_t w, int32_t h) {
    std::vector<uint8_t> block(PixelBlockBytes(w, h));
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return block;
}

void Counters(benchmark::State& state, int64_t pixels) {
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 4);
}

// range(0): radius.
void Blur(benchmark::State& state, BlurFunction blur) {
    const std::vector<uint8_t> src = Picture(kBlurW, kBlurH);
    std::vector<uint8_t> dst(PixelBlockBytes(kBlurW, kBlurH));
    for (auto _ : state) {
        blur(dst.data(), src.data(), 0, 0, kBlurW - 1, kBlurH - 1, kBlurW, kBlurH, state.range(0), 1);
        benchmark::DoNotOptimize(dst.data());
    }
    Counters(state, int64_t{kBlurW} * kBlurH);
}
void BoxBlur(benchmark::State& state) { Blur(state, BoxBlur2D); }
void WeightedBlurBench(benchmark::State& state) { Blur(state, WeightedBlur); }
BENCHMARK(BoxBlur)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WeightedBlurBench)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ScaleCase {
    int32_t sw, sh, dw, dh;
};
ScaleCase CaseOf(const benchmark::State& state) {
    return state.range(0) == 0 ? ScaleCase{1280, 720, 1920, 1080} : ScaleCase{1920, 1080, 640, 360};
}

// Source and destination blocks for a scaling run: one pair, warm in the
// caches from the last iteration, or (cold) pairs enough for some 200 MB
// taken in turn, so that every iteration reads and writes memory no cache
// still holds.
struct ScaleBlocks {
    std::vector<std::vector<uint8_t>> sources, destinations;
    size_t next = 0;
    ScaleBlocks(const ScaleCase& c, bool cold) {
        const uint64_t pair = PixelBlockBytes(c.sw, c.sh) + PixelBlockBytes(c.dw, c.dh);
        const size_t count = cold ? static_cast<size_t>(200'000'000 / pair) + 1 : 1;
        for (size_t k = 0; k < count; ++k) {
            sources.push_back(Picture(c.sw, c.sh));
            destinations.emplace_back(PixelBlockBytes(c.dw, c.dh));
        }
    }
    // The pair for the next iteration.
    std::pair<const uint8_t*, uint8_t*> Next() {
        const size_t k = next++ % sources.size();
        return {sources[k].data(), destinations[k].data()};
    }
};

// range(0): 0 enlarge, 1 reduce; range(1): method; range(2): workers;
// range(3): 0 warm, 1 cold blocks.
void Scale(benchmark::State& state) {
    const ScaleCase c = CaseOf(state);
    SplitWorkerPool workers(static_cast<int8_t>(state.range(2)));
    ScaleBlocks blocks(c, state.range(3) == 1);
    const int32_t r = (c.sw - 1) * 100, b = (c.sh - 1) * 100;
    for (auto _ : state) {
        const auto [src, dst] = blocks.Next();
        switch (state.range(1)) {
        case kScaleNearest:
            ScaleImageNearestThreaded(dst, src, 0, 0, c.sw - 1, c.sh - 1, c.sw, c.sh, c.dw, c.dh);
            break;
        case kScaleBilinear:
            ScaleImageBilinearThreaded(dst, src, 0, 0, r, b, c.sw, c.sh, c.dw * 100, c.dh * 100);
            break;
        case kScaleBicubic:
            ScaleBicubic(dst, src, 0, 0, c.sw - 1, c.sh - 1, c.sw, c.sh, c.dw, c.dh);
            break;
        case kScaleBilinearWorkers:
            ScaleCgThreaded(dst, src, 0, 0, r, b, c.sw, c.sh, c.dw * 100, c.dh * 100);
            break;
        default:
            ResampleLanczos(dst, src, c.sw, c.sh, c.dw, c.dh);
            break;
        }
        benchmark::DoNotOptimize(dst);
    }
    Counters(state, int64_t{c.dw} * c.dh);
}
BENCHMARK(Scale)
    ->ArgsProduct({{0, 1}, {kScaleNearest, kScaleBilinear, kScaleBilinearWorkers}, {1, 4}, {0}})
    ->ArgsProduct({{0, 1}, {kScaleBilinearWorkers}, {2, 3}, {0, 1}})
    ->ArgsProduct({{0, 1}, {kScaleBilinearWorkers}, {4}, {1}})
    ->ArgsProduct({{0, 1}, {kScaleBicubic, kScaleLanczos}, {1}, {0}})
    ->ArgsProduct({{0, 1}, {kScaleNearest, kScaleBilinear, kScaleBilinearWorkers, kScaleBicubic, kScaleLanczos}, {1}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef VT_HAVE_PIXMAN
// A separable convolution filter of 2r + 1 taps per axis (subsample bits 0:
// one phase, as a blur of whole pixels needs).
std::vector<pixman_fixed_t> BlurFilter(int64_t r, pixman_kernel_t kernel, double width) {
    int n = 0;
    const pixman_fixed_t scale = pixman_double_to_fixed(width / static_cast<double>(2 * r + 1));
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, scale, scale, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, kernel, kernel, 0, 0);
    std::vector<pixman_fixed_t> values(params, params + n);
    free(params);
    return values;
}

// range(0): radius; range(1): 0 box, 1 Gaussian.
void PixmanBlur(benchmark::State& state) {
    std::vector<uint8_t> src = Picture(kBlurW, kBlurH);
    std::vector<uint8_t> dst(PixelBlockBytes(kBlurW, kBlurH));
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBlurW, kBlurH,
                                                    reinterpret_cast<uint32_t*>(src.data()), kBlurW * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBlurW, kBlurH,
                                                  reinterpret_cast<uint32_t*>(dst.data()), kBlurW * 4);
    const bool gauss = state.range(1) == 1;
    const std::vector<pixman_fixed_t> filter =
        BlurFilter(state.range(0), gauss ? PIXMAN_KERNEL_GAUSSIAN : PIXMAN_KERNEL_BOX, gauss ? 5.0 : 1.0);
    pixman_image_set_filter(from, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, filter.data(), static_cast<int>(filter.size()));
    pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kBlurW, kBlurH);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
    Counters(state, int64_t{kBlurW} * kBlurH);
}
BENCHMARK(PixmanBlur)->ArgsProduct({{1, 8, 64}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// range(1): 0 nearest, 1 bilinear, 2 Lanczos-2, 3 cubic; range(2): 0 warm,
// 1 cold blocks.
void PixmanScale(benchmark::State& state) {
    const ScaleCase c = CaseOf(state);
    ScaleBlocks blocks(c, state.range(2) == 1);
    std::vector<pixman_image_t*> froms, tos;
    for (size_t k = 0; k < blocks.sources.size(); ++k) {
        froms.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, c.sw, c.sh,
                                                 reinterpret_cast<uint32_t*>(blocks.sources[k].data()), c.sw * 4));
        tos.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, c.dw, c.dh,
                                               reinterpret_cast<uint32_t*>(blocks.destinations[k].data()), c.dw * 4));
    }
    pixman_transform_t transform;
    const pixman_fixed_t sx = pixman_int_to_fixed(c.sw) / c.dw;
    const pixman_fixed_t sy = pixman_int_to_fixed(c.sh) / c.dh;
    pixman_transform_init_scale(&transform, sx, sy);
    std::vector<pixman_fixed_t> filter;
    if (state.range(1) >= 2) {
        int n = 0;
        const pixman_kernel_t kernel = state.range(1) == 2 ? PIXMAN_KERNEL_LANCZOS2 : PIXMAN_KERNEL_CUBIC;
        // The filter's scale is in source pixels per destination pixel, as
        // pixman's scaling benchmark passes it; the kernel then spans 4 x
        // scale source pixels. Lanczos-2 takes the transform's scale, the
        // reach our resampler has (12 taps per axis at a third, 3 at one and
        // a half times); the cubic kernel takes 1, the four taps per axis of
        // our bicubic at every size. (The inverse scale would give pixman 2
        // taps per axis on the reduction.)
        const pixman_fixed_t fx = kernel == PIXMAN_KERNEL_LANCZOS2 ? sx : pixman_fixed_1;
        const pixman_fixed_t fy = kernel == PIXMAN_KERNEL_LANCZOS2 ? sy : pixman_fixed_1;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, fx, fy, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, kernel, kernel, 4, 4);
        filter.assign(params, params + n);
        free(params);
    }
    for (pixman_image_t* from : froms) {
        pixman_image_set_transform(from, &transform);
        pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
        switch (state.range(1)) {
        case 0: pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0); break;
        case 1: pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0); break;
        default:
            pixman_image_set_filter(from, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, filter.data(),
                                    static_cast<int>(filter.size()));
            break;
        }
    }
    size_t next = 0;
    for (auto _ : state) {
        const size_t k = next++ % froms.size();
        pixman_image_composite32(PIXMAN_OP_SRC, froms[k], nullptr, tos[k], 0, 0, 0, 0, 0, 0, c.dw, c.dh);
        benchmark::DoNotOptimize(blocks.destinations[k].data());
    }
    for (pixman_image_t* from : froms) pixman_image_unref(from);
    for (pixman_image_t* to : tos) pixman_image_unref(to);
    Counters(state, int64_t{c.dw} * c.dh);
}
BENCHMARK(PixmanScale)->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
