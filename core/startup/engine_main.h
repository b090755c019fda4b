// The process from its entry point to its exit code.
#pragma once

#include <cstdint>

// Everything WinMain does; returns the process exit code.
int EngineMain(uintptr_t instance, int showCommand);

// Brings the window of a running copy forward, restoring it when minimised.
void ActivateRunningInstance(const char* className);
// Releases and closes each instance mutex still held, once.
void ReleaseInstanceMutexes();
// Starts the executable again with no arguments (the stop command's relaunch).
void RelaunchSelf(const char* path);

// Start-up after the instance checks; 0 when the engine may run frames.
int32_t StartEngine();
// The message pump and frame loop until the quit message.
void RunMainLoop();
void ShutdownEngine();
void RequestQuit();
