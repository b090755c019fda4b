// Process-wide control flags and handles shared by every subsystem.
#pragma once

#include <cstdint>

#include "platform/process_api.h"
#include "platform/window_api.h"

// Stop all script execution; every error reporter stores its fatal flag here.
extern volatile uint8_t HaltFlag;
// Cleared when the quit message arrives; ends the main loop.
extern volatile uint8_t RunningFlag;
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

// Back to the state of a fresh process (tests run several starts in one process).
void ResetEngineState();
