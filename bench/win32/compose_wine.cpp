// What the compositor's hand-overs cost under this system: composes a stack
// of full-screen alpha layers (30 at 1920 x 1080 on 4 workers unless given as
// arguments: layers width height workers) once with the frame's single
// hand-over and once posted layer by layer, and times an empty hand-over.
// Prints milliseconds per frame and the hand-overs' share; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/win32/best_time.h"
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


int main(int argc, char** argv) {
    const int layers = argc > 1 ? std::atoi(argv[1]) : 30;
    const int32_t w = argc > 2 ? std::atoi(argv[2]) : 1920;
    const int32_t h = argc > 3 ? std::atoi(argv[3]) : 1080;
    const int workers = argc > 4 ? std::atoi(argv[4]) : 4;

    LayerScene scene(w, h);
    InitPixelKernelTable();
    WorkerCount = static_cast<int8_t>(workers);
    if (StartWorkerPool() != 0) return 1;
    std::vector<LayerImage*> images;
    for (int i = 0; i < layers; ++i)
        images.push_back(ImageOf(scene.AddLayer("W0/l" + std::to_string(i), 0, i, w, h, 0, 0,
                                                static_cast<uint32_t>(i + 1), 1)));

    const double handOver = BestMilliseconds(50, [] {
        for (int32_t i = 0; i < RunningWorkerCount; ++i) WorkerJobs[i].Kind = 0;
        PostWorkerJobs(RunningWorkerCount);
    });
    const double single = BestMilliseconds(10, [&] {
        MarkWholeImage(scene.SetImage());
        RenderWindow(&WindowRecords[0]);
        ResetDirtyRects(GraphicsRoot->FirstChild);
    });
    ClipBlitRect rect{};
    rect.SourceWidth = rect.ClipWidth = w;
    rect.SourceHeight = rect.ClipHeight = h;
    ClipBlit(&rect);
    LayerImage* target = scene.SetImage();
    const double perLayer = BestMilliseconds(10, [&] {
        for (int32_t y = 0; y < h; ++y) PixelKernelTable.ZeroBytes(target->CurrentPixels + int64_t{y} * w * 4, w * 4);
        for (LayerImage* image : images) ComposeAlphaOnWorkers(target, image, &rect);
    });
    StopWorkerPool();

    std::printf("%d layers of %d x %d on %d workers\n", layers, w, h, RunningWorkerCount > 0 ? RunningWorkerCount : workers);
    std::printf("empty hand-over            %8.3f ms\n", handOver);
    std::printf("one hand-over per frame    %8.3f ms/frame  (hand-over share %.1f %%)\n", single,
                100.0 * handOver / single);
    std::printf("one hand-over per layer    %8.3f ms/frame  (hand-over share %.1f %%)\n", perLayer,
                100.0 * handOver * layers / perLayer);
    return 0;
}
