/*
 * Guards the process with named mutexes, then runs start-up, the main loop and shut-down in a
 * fixed order. The start-up mutex has one fixed name and covers only the stretch until the
 * instance mutex is taken after InitPaths. Early exits give up the mutexes still held and return
 * 0.
 */
#include "core/startup/engine_main.h"

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/files/paths.h"
#include "core/startup/screen_saver.h"
#include "platform/lock_api.h"
#include "platform/process_api.h"
#include "platform/startup_api.h"
#include "platform/window_api.h"

namespace {

constexpr const char* kStartupMutexName = "vantor1";

// An empty slot is skipped and a closed one is zeroed, so ReleaseInstanceMutexes can run at any
// stage of the start.
void ReleaseMutexSlot(platform::MutexHandle& slot) {
    if (slot == 0) return;
    platform::ReleaseMutexHandle(slot);
    platform::CloseMutexHandle(slot);
    slot = 0;
}

}  // namespace

void ActivateRunningInstance(const char* className) {
    platform::WindowHandle window = platform::FindTopLevelWindow(className);
    if (window == 0) return;
    if (platform::IsWindowMinimised(window)) platform::RestoreWindow(window);
    platform::BringWindowToFront(window);
}

void ReleaseInstanceMutexes() {
    ReleaseMutexSlot(StartupMutex);
    ReleaseMutexSlot(InstanceMutex);
    ReleaseMutexSlot(FolderMutex);
}

void RelaunchSelf(const char* path) { platform::RelaunchExecutable(path); }

int EngineMain(uintptr_t instance, int showCommand) {
    // Another copy is between these two checks right now: leave it the field.
    bool existed = false;
    StartupMutex = platform::CreateNamedMutex(kStartupMutexName, &existed);
    if (StartupMutex == 0 || existed) {
        if (StartupMutex != 0) platform::CloseMutexHandle(StartupMutex);
        StartupMutex = 0;
        return 0;
    }

    InitPaths();

    InstanceMutex = platform::CreateNamedMutex(InstanceName, &existed);
    if (InstanceMutex == 0 || existed) {
        ActivateRunningInstance(InstanceName);
        ReleaseInstanceMutexes();
        return 0;
    }

    // Given up only once the instance mutex is held, which leaves no gap for a second copy to pass
    // both checks.
    ReleaseMutexSlot(StartupMutex);

    EngineInstance = instance;
    ShowCommand = showCommand;
    platform::SetCurrentFolder(ExeFolder);

    int32_t package = CheckAppendedPackage();
    if (package < 0) {
        ReleaseInstanceMutexes();
        return 0;
    }
    if (ScreenSaverMode != 0 && HandleScreenSaverCommandLine() != 0) {
        ReleaseInstanceMutexes();
        return 0;
    }

    EngineLock = platform::CreateEngineLockObject();
    // A failure here surfaces where COM is used; the engine itself goes on.
    platform::InitComMultithreaded();

    // ShutdownEngine also runs after a failed StartEngine, so it has to cope with a partial start.
    if (StartEngine() == 0) RunMainLoop();

    ShutdownEngine();
    platform::UninitCom();
    platform::DeleteEngineLockObject(EngineLock);
    ReleaseInstanceMutexes();
    // Comes after the mutexes are released; otherwise the new copy could find them and end at
    // once.
    if (RelaunchFlag != 0) RelaunchSelf(ExePath);
    return 0;
}
