#include "script/task_runner.h"

// No script runs until the script machine lands: a pass does nothing.
int32_t RunScriptTasks() { return 0; }
