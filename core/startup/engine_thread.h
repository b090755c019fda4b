// The optional engine thread: frames run on it instead of the main thread
// when the project asks for it.
#pragma once

#include <cstdint>

#include "platform/thread_api.h"

extern platform::ThreadHandle EngineThreadHandle;

// Starts the engine thread when EngineThreadMode is set. 0 when it runs or
// is not wanted; -1 (after a fatal 100010) when it cannot be started, since
// no frame would ever run and shut-down would wait for it forever.
int32_t StartEngineThread();
// The thread's body: state 0, the frame loop, state 9.
void EngineThreadMain();
// RunFrame until it asks to quit, then RequestQuit.
void RunEngineLoop();
