#include "script/game_timers.h"

GameTimer GameTimers[kGameTimerCount];
uint32_t TimerPauseDepth = 0;
uint32_t TimerPauseStart = 0;

void BeginTimerPause(uint32_t now) {
    if (TimerPauseDepth++ == 0) TimerPauseStart = now;
}

void EndTimerPause(uint32_t now) {
    if (TimerPauseDepth == 0) return;
    if (--TimerPauseDepth != 0) return;
    const uint32_t paused = now - TimerPauseStart;
    for (GameTimer& timer : GameTimers)
        if (timer.Running != 0) timer.Offset += paused;
    TimerPauseStart = 0;
}

void DropTimerPause() {
    if (TimerPauseDepth == 0) return;
    if (--TimerPauseDepth == 0) TimerPauseStart = 0;
}

void SetGameTimerRunning(int k, uint8_t running, uint32_t now) {
    if (k < 0 || k >= kGameTimerCount) return;
    GameTimer& timer = GameTimers[k];
    const bool paused = TimerPauseDepth != 0;
    if (timer.Running != 0 && running == 0) {
        timer.Running = 0;
        // Stopped inside a pause, the timer has stood still since it began.
        timer.StopTime = paused ? TimerPauseStart : now;
    } else if (timer.Running == 0 && running == 1) {
        timer.Running = 1;
        // Inside a pause only the stop before it counts here: the pause's
        // end adds the rest to every running timer.
        timer.Offset += (paused ? TimerPauseStart : now) - timer.StopTime;
        timer.StopTime = 0;
    }
}

void ResetGameTimers() {
    for (GameTimer& t : GameTimers) t = GameTimer{};
    TimerPauseDepth = 0;
    TimerPauseStart = 0;
}
