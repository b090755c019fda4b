// The four game timers scripts start, stop and read; they stand still while
// the engine pauses for an inactive main window or at a script's request.
#pragma once

#include <cstdint>

inline constexpr int kGameTimerCount = 4;

struct GameTimer {
    uint8_t Running;
    uint32_t StopTime;  // ms when stopped
    uint32_t Offset;    // ms subtracted from the clock while running
};

// Taken under EngineLock.
extern GameTimer GameTimers[kGameTimerCount];

// One pause shared by every reason to hold the timers (an inactive window,
// a title-bar drag, a script's pause): each reason opens one level, and the
// time from the first opening to the last closing is added once to each
// running timer. A timer stopped by a script during a pause stopped when the
// pause began; one started again during a pause is held until it ends.
// Callers hold EngineLock.
extern uint32_t TimerPauseDepth;
extern uint32_t TimerPauseStart;
void BeginTimerPause(uint32_t now);
void EndTimerPause(uint32_t now);
// Closes a level without holding the timers for it (a pause given up rather
// than ended).
void DropTimerPause();
// A script's stop (running 1 -> 0) and start (0 -> 1) of timer k (0..3);
// other combinations change nothing.
void SetGameTimerRunning(int k, uint8_t running, uint32_t now);

void ResetGameTimers();
