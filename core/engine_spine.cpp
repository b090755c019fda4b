// Start-up after the instance checks, the main loop and shut-down, as far as
// the engine stands today: a main window of the default size that runs until
// it is closed. The full start-up sequence grows here step by step.
#include "core/engine_main.h"
#include "core/engine_state.h"
#include "core/paths.h"
#include "platform/process_api.h"
#include "platform/window_api.h"

namespace {
constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;
constexpr const char* kDefaultTitle = "vantor";
}  // namespace

int32_t StartEngine() {
    MainWindow = platform::CreateEngineWindow(EngineInstance, InstanceName, kDefaultTitle, kDefaultWidth,
                                              kDefaultHeight);
    if (MainWindow == 0) return -1;
    platform::ShowEngineWindow(MainWindow, ShowCommand);
    return 0;
}

void RunMainLoop() {
    if (!platform::PumpWaitingMessages()) RunningFlag = 0;
    while (RunningFlag != 0) {
        if (HaltFlag != 0) RequestQuit();
        platform::SleepMs(1);
        if (!platform::PumpWaitingMessages()) RunningFlag = 0;
    }
}

void RequestQuit() {
    HaltFlag = 1;
    if (QuitRequested != 0 || MainWindow == 0) return;
    QuitRequested = 1;
    platform::PostCloseMessage(MainWindow);
}

void ShutdownEngine() { HaltFlag = 1; }
