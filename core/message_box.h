// The engine's plain failure box: printf-formatted, system-modal, no owner.
#pragma once

#include <cstddef>

inline constexpr size_t kMessageBoxTextBytes = 1024;

// caption nullptr means "no caption" (the system's default one), which the
// engine uses on purpose for some boxes; "" is an empty caption.
int ShowMessageBox(const char* caption, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
