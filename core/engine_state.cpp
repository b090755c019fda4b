#include "core/engine_state.h"

volatile uint8_t HaltFlag = 0;
volatile uint8_t RunningFlag = 1;
uint8_t QuitRequested = 0;
uint8_t RelaunchFlag = 0;

platform::MutexHandle StartupMutex = 0;
platform::MutexHandle InstanceMutex = 0;
platform::MutexHandle FolderMutex = 0;

uintptr_t EngineInstance = 0;
int ShowCommand = 0;

platform::WindowHandle MainWindow = 0;

void ResetEngineState() {
    HaltFlag = 0;
    RunningFlag = 1;
    QuitRequested = 0;
    RelaunchFlag = 0;
    StartupMutex = InstanceMutex = FolderMutex = 0;
    EngineInstance = 0;
    ShowCommand = 0;
    MainWindow = 0;
}
