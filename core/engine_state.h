// Process-wide control flags and handles shared by every subsystem.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/lock_api.h"
#include "platform/process_api.h"
#include "platform/startup_api.h"
#include "platform/window_api.h"

// The engine's only lock: the sound queue and thread pass, the thread state
// bytes, the game-timer pause bookkeeping, the dropped files and the debug log.
extern platform::LockHandle EngineLock;

// Holds EngineLock for a scope.
class EngineLockGuard {
public:
    EngineLockGuard() { platform::EnterLock(EngineLock); }
    ~EngineLockGuard() { platform::LeaveLock(EngineLock); }
    EngineLockGuard(const EngineLockGuard&) = delete;
    EngineLockGuard& operator=(const EngineLockGuard&) = delete;
};

// Stop all script execution; every error reporter stores its fatal flag here.
extern volatile uint8_t HaltFlag;
// Cleared when the quit message arrives; ends the main loop.
extern volatile uint8_t RunningFlag;
// Frames run on the engine thread instead of the main thread.
extern uint8_t EngineThreadMode;
// 0xFF never started; written only under EngineLock. The engine thread goes
// 0 then 9, the sound thread 0 then 1.
extern uint8_t EngineThreadState;
extern uint8_t SoundThreadState;
// The engine-thread hand-over: set while the frame routine is in the pacer,
// while every drawing worker waits, and a count of window procedures running
// (nested dispatch included).
extern std::atomic<uint32_t> InPacingSleep;
extern std::atomic<uint32_t> WorkerIdle;
extern std::atomic<uint32_t> WindowProcBusy;

// RequestQuit has posted its close message already.
extern uint8_t QuitRequested;
// Set by the stop command: start the executable again after shut-down.
extern uint8_t RelaunchFlag;

extern platform::MutexHandle StartupMutex;
extern platform::MutexHandle InstanceMutex;
extern platform::MutexHandle FolderMutex;

extern uintptr_t EngineInstance;
extern int ShowCommand;

extern platform::WindowHandle MainWindow;

// The local date and time read at start-up.
extern platform::LocalDateTime StartTime;
// The multimedia timer's minimum period, raised for the whole run.
extern uint32_t TimerPeriod;

// Back to the state of a fresh process (tests run several starts in one process).
void ResetEngineState();
