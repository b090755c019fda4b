// The services start-up and shut-down need from the system beyond the
// instance checks: COM, the common controls, the input method,
// relaunching the executable and the wait for other threads.
#pragma once

#include <cstdint>

#include "platform/time_api.h"
#include "platform/window_api.h"

namespace platform {

// CoInitializeEx for the multithreaded apartment; false when it failed.
bool InitComMultithreaded();
void UninitCom();
// InitCommonControls.
void InitCommonControlsOnce();
// ImmAssociateContext with no context: no input method for the window.
void DetachInputMethod(WindowHandle window);

// Starts the executable at `path` with no arguments, normal priority and no
// inherited handles; the path is quoted so that blanks in it cannot split
// it. False when the process cannot be created.
bool RelaunchExecutable(const char* path);

// Serves messages that other threads send to this thread's windows, without
// taking any posted message from the queue: a thread that waits on another
// one must not leave it blocked in a SendMessage to us.
void ServeSentMessages();

}  // namespace platform
