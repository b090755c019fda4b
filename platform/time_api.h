// The clocks: the multimedia timer (milliseconds since system start, and its
// resolution), the performance counter for precise waits, and the local date
// and time.
#pragma once

#include <cstdint>

namespace platform {

uint32_t QueryTimeMs();
// The smallest period the multimedia timer supports, in ms (0 when unknown).
uint32_t QueryTimerMinPeriod();
void BeginTimerPeriod(uint32_t periodMs);
void EndTimerPeriod(uint32_t periodMs);

// SYSTEMTIME: the local date and time.
struct LocalDateTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
LocalDateTime QueryLocalDateTime();
// The performance counter in microseconds: finer than the multimedia timer,
// for waiting to a moment rather than for scheduling.
uint64_t QueryPreciseTimeUs();
// Gives the rest of the time slice to any thread that is ready to run.
void YieldTimeSlice();
// A moment's pause inside a loop that polls a clock or a flag (the
// processor's spin-wait hint): the thread keeps its processor.
void PauseProcessor();

}  // namespace platform
