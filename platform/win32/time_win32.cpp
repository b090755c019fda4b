/*
 * Supplies the clocks, timer resolution and short pauses; each BeginTimerPeriod needs an
 * EndTimerPeriod with the same value.
 */
#include <windows.h>
#include <mmsystem.h>

#include "platform/time_api.h"

namespace platform {

uint32_t QueryTimeMs() { return timeGetTime(); }

uint32_t QueryTimerMinPeriod() {
    TIMECAPS caps = {};
    // Zero tells the caller that the range could not be read.
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return 0;
    return caps.wPeriodMin;
}

void BeginTimerPeriod(uint32_t periodMs) { timeBeginPeriod(periodMs); }

void EndTimerPeriod(uint32_t periodMs) { timeEndPeriod(periodMs); }

LocalDateTime QueryLocalDateTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond,
            now.wMilliseconds};
}

// At a frequency of 10000000, 25000000 ticks give 2 whole seconds, or 2000000, plus 5000000 *
// 1000000 / 10000000 = 500000, so 2500000 microseconds.
uint64_t QueryPreciseTimeUs() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
    // Whole seconds and the rest apart, so the product never overflows.
    return ticks / frequency * 1000000u + ticks % frequency * 1000000u / frequency;
}

void YieldTimeSlice() { Sleep(0); }

void PauseProcessor() { YieldProcessor(); }

}  // namespace platform
