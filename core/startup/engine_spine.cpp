// Start-up after the instance checks, the main loop and shut-down.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/files/appended_package.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "core/compiled_data/system_boot.h"
#include "core/startup/desktop_composition.h"
#include "core/startup/engine_main.h"
#include "core/engine_state.h"
#include "core/startup/engine_thread.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/frame_pacer.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/joysticks.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/startup/platform_probes.h"
#include "core/files/resource_locator.h"
#include "core/startup/script_args.h"
#include "core/startup/script_compiler_link.h"
#include "core/startup/user_settings.h"
#include "core/startup/screen_sizes.h"
#include "image/pixel_kernels.h"
#include "image/text/font_slots.h"
#include "image/worker_pool.h"
#include "platform/cursor_pos_api.h"
#include "platform/editor_launch_api.h"
#include "platform/menu_api.h"
#include "platform/process_api.h"
#include "platform/startup_api.h"
#include "platform/time_api.h"
#include "platform/window_api.h"
#include "render/direct3d/direct3d_device.h"
#include "render/display_modes.h"
#include "render/direct3d/emote_players.h"
#include "render/input.h"
#include "render/menu_handles.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_loader.h"
#include "render/window_records.h"
#include "script/engine_init.h"
#include "script/game_timers.h"
#include "sound/movies/flash_host.h"
#include "sound/movies/theora_movie.h"
#include "sound/movies/window_movie.h"
#include "sound/sound_system.h"

uint32_t TimerPeriod = 0;

namespace {

// "エンジン設定.exe": the settings program beside the engine.
constexpr const char kSettingsProgram[] = "\x83G\x83\x93\x83W\x83\x93\x90\xDD\x92\xE8.exe";
constexpr const char kSettingsSwitch[] = "/vtcfg";
constexpr const char kInfoSwitch[] = "/info";
// "ＣＧサイズが大きすぎます。X=%d, Y=%d"
constexpr const char kPictureTooLargeText[] =
    "\x82" "b\x82" "f\x83T\x83" "C\x83Y\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B"
    "X=%d, Y=%d";
// "GPU描画が出来ませんでした。CPU描画に移行します。"
constexpr const char kGpuFallbackText[] =
    "GPU\x95`\x89\xE6\x82\xAA\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"
    "CPU\x95`\x89\xE6\x82\xC9\x88\xDA\x8Ds\x82\xB5\x82\xDC\x82\xB7\x81" "B";
// "ウィンドウが生成できませんでした。" with the caption "エラー"
constexpr const char kWindowNotCreatedText[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xAA\x90\xB6\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
    "\x82\xC5\x82\xB5\x82\xBD\x81\x42";
constexpr const char kErrorCaption[] = "\x83\x47\x83\x89\x81\x5B";

bool EqualsIgnoringAsciiCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char a = text[i], b = word[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return i == text.size();
}

// The first argument "/vtcfg" starts the settings program, "/info" shows the
// licence notice; either ends the start. True when one of them was given.
bool RunStartupSwitch() {
    const std::string& first = ScriptArgs[1];
    if (EqualsIgnoringAsciiCase(first, kSettingsSwitch)) {
        platform::StartProgram(0, kSettingsProgram, kSettingsSwitch);
        return true;
    }
    if (EqualsIgnoringAsciiCase(first, kInfoSwitch)) {
        ShowLicenceNotice();
        return true;
    }
    return false;
}

// From here on the folder mutex alone guards the run, so that another
// executable in the same folder ends; a single-file game keeps its instance
// mutex instead, so two of them may share a folder.
bool TakeFolderMutex() {
    bool existed = false;
    FolderMutex = platform::CreateNamedMutex(FolderName, &existed);
    if (FolderMutex == 0 || existed) {
        ActivateRunningInstance(InstanceName);
        ReleaseInstanceMutexes();
        return false;
    }
    platform::ReleaseMutexHandle(InstanceMutex);
    platform::CloseMutexHandle(InstanceMutex);
    InstanceMutex = 0;
    return true;
}

// d3dx9_43.dll beside the executable, looked for through the resource sources.
bool Direct3dHelperPresent() {
    char path[kPathBytes + 16];
    std::snprintf(path, sizeof path, "%s\\d3dx9_43.dll", ExeFolder);
    ResourceFile probe;
    return LocateResourceFile(&probe, path, 0) > 0;
}

void StartGameTimers(uint32_t now) {
    EngineLockGuard lock;
    for (GameTimer& timer : GameTimers) timer = GameTimer{1, 0, now};
}

// Waits until a thread that was started reports the state it ends with. The
// state is read under the lock; messages other threads send to this thread
// are served meanwhile, so a thread blocked in such a call can still end.
void WaitForThreadState(const uint8_t& state, bool (*ended)(uint8_t)) {
    {
        EngineLockGuard lock;
        if (state == 0xFF) return;  // never started
    }
    for (;;) {
        uint8_t now;
        {
            EngineLockGuard lock;
            now = state;
        }
        if (ended(now)) return;
        platform::ServeSentMessages();
        platform::SleepMs(1);
    }
}

bool SoundThreadEnded(uint8_t state) { return state != 0; }
bool EngineThreadEnded(uint8_t state) { return state == 9; }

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
// clears its flag before testing WindowProcBusy, keeps them apart. Once the
// engine thread has ended no frame can run any more, and the messages flow
// freely: its own close request must still reach the window, or the quit
// message would never come.
bool EngineThreadRunsFrames() {
    if (EngineThreadMode == 0) return false;
    EngineLockGuard lock;
    return EngineThreadState == 0;
}

void DrainMessageQueue() {
    const bool handOver = EngineThreadRunsFrames();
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
    // Step 1.
    CopyCommandLineArgs();
    LoadUserSettings();
    LoadSaveFolderSetting();
    InitPixelKernelTable();
    ProbeDisplayCaps();
    // Step 2.
    if (RefuseOldSystem()) return -1;

    // Step 3.
    BuildPackNameTableAndScriptKey();

    // Steps 4 and 5: the settings program and the licence notice end the start.
    if (RunStartupSwitch()) return -1;

    // Step 6. Save data always compresses with the Snappy-style library, so
    // without it the engine stops (step 8, after the pack scan).
    const bool snappyLoaded = LoadHelperLibraries();
    if (HaltFlag != 0) return -1;

    // Steps 7 and 8.
    if (BuildPackDirectory() != 0 || HaltFlag != 0) return -1;
    if (!snappyLoaded) return -1;

    // Step 9.
    if (SingleFilePackage == 0 && !TakeFolderMutex()) return -1;

    // Step 10.
    if (PacksPresent == 0) {
        if (RunScriptCompiler() != 0) return -1;
    } else {
        std::memcpy(WorkFolder, ExeFolder, sizeof WorkFolder);
    }
    if (HaltFlag != 0) return -1;

    // Steps 11 and 12.
    InitEngine();
    ProbeTempFileCreation();
    platform::InitCommonControlsOnce();

    // Step 13.
    if (CreateWindowRecords() != 0 || HaltFlag != 0) return -1;
    WindowRecord& main = WindowRecords[0];

    // Step 14.
    if (LoadProjectConfig() != 0) return -1;

    // Step 15.
    if (DisableDwmOption != 0 && OsVersionCode >= 65) DisableDesktopComposition();

    // Step 16: screen sizes.
    const platform::DesktopSize desktop = platform::QueryDesktopSize();
    SavedScreenSize = {main.LogicalWidth, main.LogicalHeight};
    if (ScreenSaverMode != 0) {
        main.LogicalWidth = desktop.w;
        main.LogicalHeight = desktop.h;
    }
    LogicalScreenSize = {main.LogicalWidth, main.LogicalHeight};
    PresentationSize = ChoosePresentationSize(LogicalScreenSize, {desktop.w, desktop.h});

    // Step 17: the screen buffer.
    if (PresentationSize.w > kMaxPictureWidth) {
        ShowMessageBox("", kPictureTooLargeText, PresentationSize.w, PresentationSize.h);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }
    try {
        ScreenBuffer.assign(ScreenBufferBytes(PresentationSize), 0);
    } catch (const std::bad_alloc&) {
        ReportError(kErrorFileOutOfMemory, 1, "");
        return -1;
    } catch (const std::length_error&) {
        ReportError(kErrorFileOutOfMemory, 1, "");
        return -1;
    }

    // Step 18: the main window, created hidden; the first frame shows it.
    ResetWindowRecord(&main, ProjectWindowTitle);
    WindowCreatedFlags[0] = 1;
    if (CreateEngineWindow(&main, EngineInstance, InstanceName, main.Title) == 0) {
        ShowMessageBoxText(kErrorCaption, kWindowNotCreatedText);
        return -1;
    }
    MainWindow = main.Window;

    // Step 19.
    platform::ShowCursorOnce(false);
    platform::ShowCursorOnce(true);
    if (ScreenSaverMode != 0) platform::DetachInputMethod(main.Window);

    // Steps 20 and 21.
    InitTimerResolution();
    FullScreenDepth = DesktopMetrics.bitsPerPixel;

    // Step 22: the menu strip and the four object trees.
    CreateMenuStripWindow();
    if (CreateSystemObjects() != 0 || HaltFlag != 0) return -1;

    // Step 23: a project that requires sound does not run without it.
    if (SoundMode != 0 && InitDirectSound() == 0) {
        const bool required = SoundMode == 2;
        SoundMode = 0;
        if (required) return -1;
    }
    if (HaltFlag != 0) return -1;

    // Steps 24 and 25.
    JoysticksPresent = static_cast<uint8_t>(InitJoysticks(EngineInstance));
    FrameNow = 0;
    StartTime = platform::QueryLocalDateTime();

    // Steps 26 to 28. The absolute path can in practice only be found as a
    // loose file.
    if (Direct3dHelperPresent() || OsVersionCode >= 65) LoadEmoteLibrary();
    if (EmoteAvailable != 0) {
        GpuDrawingEnabled = 1;
        GpuPresentEnabled = 0;
        if (ScaleQualityOption > 1) ScaleQualityOption = 1;
        FullScreenModeChange = 0;
    }
    if (OsVersionCode >= 80) LoadTouchLibrary(OsVersionCode);
    LoadWebpLibrary();
    if (HaltFlag != 0) return -1;

    // Step 29.
    if (GpuDrawingEnabled != 0 || GpuPresentEnabled != 0) ProbeSystemInfo();

    // Step 30.
    if (BootSystemScript() != 0) {
        RequestQuit();
        return 1;
    }

    // Steps 31 to 33. A worker or the engine thread that cannot be started
    // stops the start: frames would wait for it forever.
    if (StartWorkerPool() != 0 || HaltFlag != 0) return -1;
    if (StartSoundSystem() != 0 || HaltFlag != 0) return -1;

    // Step 35 comes before the engine thread starts (step 33): its first
    // frames may upload textures or run a Direct3D pass, which need the
    // device finished.
    if (GpuDrawingEnabled != 0 || GpuPresentEnabled != 0) {
        const int32_t direct3d = InitDirect3D();
        if (direct3d != 0) {
            // Whatever the failing step left is released, and no E-mote
            // player can be made without the device.
            FallBackToProcessorDrawing();
            GpuPresentEnabled = 0;
            if (direct3d == 1) {
                ShowMessageBox("", "%s", kGpuFallbackText);
            } else {
                HaltFlag = 1;
                return -1;
            }
        }
    }
    if (StartEngineThread() != 0) return -1;

    // Step 34.
    ClearMemorySaveSlots();
    StartGameTimers(platform::QueryTimeMs());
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
    // Step 1: the sound thread and the engine thread end when they see it.
    HaltFlag = 1;
    // Steps 2 and 3.
    WaitForThreadState(SoundThreadState, SoundThreadEnded);
    WaitForThreadState(EngineThreadState, EngineThreadEnded);
    platform::CloseThread(EngineThreadHandle);
    EngineThreadHandle = 0;
    // Step 4.
    StopWorkerPool();
    // Step 5.
    if (EmoteAvailable != 0) ReleaseEmotePlayers();
    if (GpuDrawingEnabled != 0 || GpuPresentEnabled != 0) {
        ReleaseCaptureTexture();
        ReleaseDirect3D();
    }
    // Step 6.
    ReleaseMovieDirectShow();
    CloseMciMovie();
    // A Theora movie's sound would play on past the window.
    CloseTheoraMovie();
    ReleaseDirectSound();
    // Step 7.
    for (auto& table : MenuHandleTables) {
        for (platform::MenuHandle& menu : table) {
            if (menu == 0) continue;
            platform::DestroyMenuHandle(menu);
            menu = 0;
        }
    }
    // Step 8.
    if (FullScreenActive != 0 && LeaveFullScreen() == 0) FullScreenActive = 0;
    // Step 9.
    ClearSaveDataCache(-1);
    // The array storage loads keep for the next load of the same size.
    ReleaseLoadSpare();
    ReleaseFontSlots();
    platform::ShowCursorOnce(true);
    EndTimerResolution();
    ReleaseFlashControl();
    DestroyFlashWindow();
    // Step 10.
    FreeHelperLibraries();
}
