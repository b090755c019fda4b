// Start-up after the instance checks, the main loop and shut-down.
#include <cstdint>
#include <new>

#include "core/engine_main.h"
#include "core/engine_state.h"
#include "core/frame_loop.h"
#include "core/frame_pacer.h"
#include "core/helper_libraries.h"
#include "core/object_tree.h"
#include "core/paths.h"
#include "core/platform_probes.h"
#include "core/script_args.h"
#include "core/user_settings.h"
#include "core/screen_sizes.h"
#include "platform/process_api.h"
#include "platform/time_api.h"
#include "platform/window_api.h"
#include "render/input.h"
#include "render/window_records.h"

uint32_t TimerPeriod = 0;

namespace {

constexpr const char* kDefaultTitle = "vantor";

void InitTimerResolution() {
    TimerPeriod = platform::QueryTimerMinPeriod();
    if (TimerPeriod != 0) platform::BeginTimerPeriod(TimerPeriod);
    ResetFrameStatistics();
}

void EndTimerResolution() {
    if (TimerPeriod != 0) platform::EndTimerPeriod(TimerPeriod);
    TimerPeriod = 0;
}

// Window messages until the queue is empty. In the engine-thread mode a
// message is dispatched only while the engine thread sleeps in the pacer and
// the workers wait; announcing the dispatch before testing that, as the pacer
// clears its flag before testing WindowProcBusy, keeps them apart.
void DrainMessageQueue() {
    const bool handOver = EngineThreadMode != 0;
    while (platform::MessageWaiting()) {
        if (handOver) {
            WindowProcBusy.fetch_add(1);
            if (InPacingSleep.load() == 0 || WorkerIdle.load() == 0) {
                WindowProcBusy.fetch_sub(1);
                return;
            }
        }
        const bool quit = !platform::DispatchNextMessage();
        if (handOver) WindowProcBusy.fetch_sub(1);
        if (quit) {
            RunningFlag = 0;
            return;
        }
    }
}

}  // namespace

int32_t StartEngine() {
    // Step 1. The pixel-kernel table comes with the image subsystem.
    CopyCommandLineArgs();
    LoadUserSettings();
    LoadSaveFolderSetting();
    ProbeDisplayCaps();
    // Step 2.
    if (RefuseOldSystem()) return -1;

    // Step 6. Save data always compresses with the Snappy-style library, so
    // without it the engine stops (step 8; the pack scan of step 7 comes with
    // the pack archives).
    const bool snappyLoaded = LoadHelperLibraries();
    if (HaltFlag != 0 || !snappyLoaded) return -1;

    // Step 13.
    if (CreateWindowRecords() != 0) return -1;
    WindowRecord& main = WindowRecords[0];

    // Step 16: screen sizes.
    SavedScreenSize = {main.LogicalWidth, main.LogicalHeight};
    LogicalScreenSize = SavedScreenSize;
    const platform::DesktopSize desktop = platform::QueryDesktopSize();
    PresentationSize = ChoosePresentationSize(LogicalScreenSize, {desktop.w, desktop.h});

    // Step 17: the screen buffer.
    if (PresentationSize.w > kMaxPictureWidth) return -1;
    try {
        ScreenBuffer.assign(ScreenBufferBytes(PresentationSize), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }

    // Step 18: the main window, created hidden; the first frame shows it.
    ResetWindowRecord(&main, kDefaultTitle);
    WindowCreatedFlags[0] = 1;
    if (CreateEngineWindow(&main, EngineInstance, InstanceName, main.Title) == 0) return -1;
    MainWindow = main.Window;

    // Step 20.
    InitTimerResolution();

    // Step 22: the four object trees.
    if (CreateSystemObjects() != 0 || HaltFlag != 0) return -1;

    // Step 25.
    FrameNow = 0;

    // Steps 26 to 28. Only the loose-file test could find d3dx9_43.dll beside
    // the executable, and the resource locator comes later: the system
    // version alone decides for now.
    if (OsVersionCode >= 65) LoadEmoteLibrary();
    if (EmoteAvailable != 0) {
        GpuDrawingEnabled = 1;
        GpuPresentEnabled = 0;
        if (ScaleQualityOption > 1) ScaleQualityOption = 1;
        FullScreenModeChange = 0;
    }
    if (OsVersionCode >= 80) LoadTouchLibrary(OsVersionCode);
    LoadWebpLibrary();
    return HaltFlag != 0 ? -1 : 0;
}

void RunMainLoop() {
    DrainMessageQueue();
    while (RunningFlag != 0) {
        if (HaltFlag != 0) {
            // A stop raised between frames (the sound thread's error box)
            // still takes the quit road, once.
            if (QuitRequested == 0) RequestQuit();
            platform::SleepMs(1);
        } else {
            PollInput();
            if (EngineThreadMode != 0) {
                platform::SleepMs(1);
            } else if (RunFrame() != 0) {
                RequestQuit();
            }
        }
        DrainMessageQueue();
    }
}

void RequestQuit() {
    HaltFlag = 1;
    WindowRecords[0].CloseMode = kCloseQuits;
    if (QuitRequested != 0 || WindowRecords[0].Window == 0) return;
    QuitRequested = 1;
    platform::PostCloseMessage(WindowRecords[0].Window);
}

void ShutdownEngine() {
    HaltFlag = 1;
    EndTimerResolution();
    FreeHelperLibraries();
}
