// The multimedia timer: milliseconds since system start, and its resolution.
#pragma once

#include <cstdint>

namespace platform {

uint32_t QueryTimeMs();
// The smallest period the multimedia timer supports, in ms (0 when unknown).
uint32_t QueryTimerMinPeriod();
void BeginTimerPeriod(uint32_t periodMs);
void EndTimerPeriod(uint32_t periodMs);

}  // namespace platform
