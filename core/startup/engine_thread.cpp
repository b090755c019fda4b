#include "core/startup/engine_thread.h"

#include "core/startup/engine_main.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "platform/process_api.h"
#include "render/window_procedure.h"

platform::ThreadHandle EngineThreadHandle = 0;

namespace {

uint32_t EngineThreadEntry(void*) {
    EngineThreadMain();
    return 0;
}

void SetEngineThreadState(uint8_t state) {
    EngineLockGuard lock;
    EngineThreadState = state;
}

}  // namespace

int32_t StartEngineThread() {
    if (EngineThreadMode == 0) return 0;
    // Marked as started before the thread runs: a shut-down that comes before
    // the thread's first instruction still waits for its end.
    SetEngineThreadState(0);
    EngineThreadHandle = platform::StartThread(EngineThreadEntry, nullptr);
    if (EngineThreadHandle == 0) {
        SetEngineThreadState(0xFF);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }
    return 0;
}

void EngineThreadMain() {
    SetEngineThreadState(0);
    RunEngineLoop();
    SetEngineThreadState(9);
}

void RunEngineLoop() {
    while (RunFrame() == 0) {
        // While the close confirmation box is open a frame returns at once;
        // without this pause the thread would spin on a whole processor.
        if (CloseConfirmShowing != 0) platform::SleepMs(1);
    }
    RequestQuit();
}
