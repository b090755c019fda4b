// Frame pacing on the multimedia timer with a fixed-point period, the
// skip-drawing decision for late frames, and the frames-per-second statistics.
#pragma once

#include <cstdint>

extern int32_t FrameRate;          // frames per second, default 60
extern int32_t FrameSkipEnabled;   // lowest bit: late frames may skip drawing
extern uint32_t FrameClockMark;    // ms at which the current frame was due
extern uint16_t FrameFraction;     // 1/65536 ms carried between periods
extern uint32_t FrameNow;          // the frame's time as the pacer left it
extern uint32_t FpsFrames;
extern uint32_t FpsDraws;
extern uint32_t FpsSecondStart;
extern uint32_t FpsResult[2];      // frames and draws of the last whole second

// Lateness beyond this restarts the schedule instead of catching up.
inline constexpr uint32_t kScheduleRestartMs = 250;

// Waits to the start of the next frame (sleeps, then polls the performance
// counter for the last millisecond until it reaches the moment); 1 when the
// next frame is to skip its drawing.
uint8_t WaitForNextFrame();
// How the pacer waits for the performance counter to reach a moment (in
// microseconds); a timing program swaps in other methods to compare them.
using PreciseWaitMethod = void (*)(uint64_t deadlineUs);
void WaitUntilPreciseUs(uint64_t deadlineUs);
extern PreciseWaitMethod FramePacerWait;
void CountFrame();
// A rate below 1 keeps the old rate: the period divides by it.
void SetFrameRate(int32_t framesPerSecond);
// The time a long load took does not count as lateness.
void ResetFrameClock();
// Resets the statistics second (start of the run).
void ResetFrameStatistics();
void ResetFramePacerState();
