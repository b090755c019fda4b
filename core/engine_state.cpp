/*
 * Defines the process-wide flags and handles with their starting values, and a reset that assigns
 * the same values again. The two sets must agree, so a changed default has to be changed in both
 * places.
 */
#include "core/engine_state.h"

platform::LockHandle EngineLock;

volatile uint8_t HaltFlag = 0;
volatile uint8_t RunningFlag = 1;
uint8_t QuitRequested = 0;
uint8_t EngineThreadMode = 0;
uint8_t EngineThreadState = 0xFF;
uint8_t SoundThreadState = 0xFF;
std::atomic<uint32_t> InPacingSleep{0};
std::atomic<uint32_t> WorkerIdle{0};
std::atomic<uint32_t> WindowProcBusy{0};
uint8_t RelaunchFlag = 0;

platform::MutexHandle StartupMutex = 0;
platform::MutexHandle InstanceMutex = 0;
platform::MutexHandle FolderMutex = 0;

uintptr_t EngineInstance = 0;
int ShowCommand = 0;

platform::WindowHandle MainWindow = 0;
platform::LocalDateTime StartTime = {};

// Only overwrites the variables: no handle is closed, no thread stopped, and EngineLock is left
// alone.
void ResetEngineState() {
    HaltFlag = 0;
    RunningFlag = 1;
    QuitRequested = 0;
    EngineThreadMode = 0;
    EngineThreadState = SoundThreadState = 0xFF;
    InPacingSleep = 0;
    WorkerIdle = 0;
    WindowProcBusy = 0;
    RelaunchFlag = 0;
    StartupMutex = InstanceMutex = FolderMutex = 0;
    EngineInstance = 0;
    ShowCommand = 0;
    MainWindow = 0;
    StartTime = {};
}
