/*
 * Turns script pause and resume requests into paired begin and end calls on the game timers, using
 * one flag under the engine lock.
 */
#include "core/engine_state.h"
#include "platform/time_api.h"
#include "script/game_timers.h"
#include "script/system_functions/system_functions.h"

uint8_t ScriptTimerPauseFlag = 0;

void PauseGameTimers() {
    EngineLockGuard lock;
    // Pauses do not nest: after two pauses, a single resume already calls EndTimerPause.
    if (ScriptTimerPauseFlag != 0) return;
    ScriptTimerPauseFlag = 1;
    BeginTimerPause(platform::QueryTimeMs());
}

void ResumeGameTimers() {
    EngineLockGuard lock;
    // A resume with no pause held ends nothing.
    if (ScriptTimerPauseFlag == 0) return;
    ScriptTimerPauseFlag = 0;
    EndTimerPause(platform::QueryTimeMs());
}
