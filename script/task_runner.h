// The script tasks, run in passes each frame.
#pragma once

#include <cstdint>

// One pass over every task; non-zero stops the engine.
int32_t RunScriptTasks();
