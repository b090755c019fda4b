/*
 * Stores a frame or millisecond wait in the current script task, returning -1 when a wait was set
 * and 0 when both arguments are zero.
 */
#include "platform/time_api.h"
#include "script/arguments.h"
#include "script/flow_commands.h"
#include "script/script_task.h"
#include "script/task_runner.h"

int32_t RunWaitCommand() {
    if (FetchCommandArguments(kCommandWait) != 0) return -1;
    ScriptTask* task = CurrentTask;
    const uint32_t frames = static_cast<uint32_t>(ArgValue(0, 0));
    // Frames take precedence: argument 1 is then not read and WaitStart and WaitUntil stay
    // unchanged.
    if (frames != 0) {
        task->WaitFrames = frames;
        return -1;
    }
    const uint32_t ms = static_cast<uint32_t>(ArgValue(1, 0));
    if (ms != 0) {
        // 0 means "no wait": a time that wraps onto it waits one more millisecond.
        const uint32_t now = platform::QueryTimeMs();
        const uint32_t until = now + ms;
        task->WaitStart = now;
        task->WaitUntil = until != 0 ? until : 1;
        return -1;
    }
    return 0;
}
