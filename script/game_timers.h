// The four game timers scripts start, stop and read; they stand still while
// the engine pauses for an inactive main window.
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

void ResetGameTimers();
