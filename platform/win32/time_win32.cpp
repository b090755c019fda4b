#include <windows.h>
#include <mmsystem.h>

#include "platform/time_api.h"

namespace platform {

uint32_t QueryTimeMs() { return timeGetTime(); }

uint32_t QueryTimerMinPeriod() {
    TIMECAPS caps = {};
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

}  // namespace platform
