// What presenting a frame costs under this system: a shown main window with
// a logical picture of 1280 × 720 (or width height as arguments) presented
// at 1920 × 1080 through the engine's own PresentWindow: bilinear on the
// workers, bilinear plain, nearest on the workers, and the unscaled copy of
// the destination size (the floor every painted frame pays). Prints
// milliseconds per present; asserts nothing.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/win32/best_time.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "image/layer_image.h"
#include "image/processor_level.h"
#include "image/worker_pool.h"
#include "render/presentation/present_window.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "tests/render/layer_scene.h"


int main(int argc, char** argv) {
    const int32_t w = argc > 1 ? std::atoi(argv[1]) : 1280;
    const int32_t h = argc > 2 ? std::atoi(argv[2]) : 720;
    const int32_t pw = argc > 3 ? std::atoi(argv[3]) : 1920;
    const int32_t ph = argc > 4 ? std::atoi(argv[4]) : 1080;

    LayerScene scene(w, h);
    FillPicture(scene.SetImage(), 7);
    DetectCpuFeatures();
    WorkerCount = 4;
    if (StartWorkerPool() != 0) return 1;
    WindowRecord& main = WindowRecords[0];
    main.LogicalWidth = pw;
    main.LogicalHeight = ph;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    if (CreateEngineWindow(&main, reinterpret_cast<uintptr_t>(instance), "vantor_present_bench", "present") == 0)
        return 1;
    ShowWindow(reinterpret_cast<HWND>(main.Window), SW_SHOW);
    main.LogicalWidth = w;
    main.LogicalHeight = h;
    DesktopMetrics.width = 8192;
    DesktopMetrics.height = 8192;

    auto present = [&](SizeI32 size, uint8_t quality, uint8_t sse) {
        PresentationSize = SavedScreenSize = size;
        ReallocateScreenBuffer(size);
        ScaleQualityOption = quality;
        SseKernelsAllowed = sse;
        return BestMilliseconds(30, [&] {
            RepaintWindow(&main);
            GdiFlush();
        });
    };
    std::printf("present %dx%d at %dx%d, ms per present (best of 30):\n", w, h, pw, ph);
    std::printf("  bilinear on %d workers: %.2f\n", RunningWorkerCount, present({pw, ph}, 1, 1));
    std::printf("  bilinear plain:        %.2f\n", present({pw, ph}, 1, 0));
    std::printf("  nearest on workers:    %.2f\n", present({pw, ph}, 0, 1));
    // The floor: the picture at its own size, copied unscaled.
    LayerImage* set = scene.SetImage();
    set->OwnPixels = set->CurrentPixels = AllocImagePixels(set->OwnPixels, pw, ph, "bench");
    set->Width = pw;
    set->Height = ph;
    FillPicture(set, 9);
    std::printf("  unscaled %dx%d copy:  %.2f\n", pw, ph, present({pw, ph}, 1, 1));
    StopWorkerPool();
    return 0;
}
