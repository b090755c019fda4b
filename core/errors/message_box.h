// The engine's plain failure box: formatted, system-modal, no owner.
#pragma once

#include <cstddef>

#include "core/errors/typed_format.h"

inline constexpr size_t kMessageBoxTextBytes = 1024;

int ShowMessageBoxText(const char* caption, const char* text);

// The format's conversions take the arguments by their own types (see
// typed_format.h), so a format holding data cannot read past them; the text
// is cut at 1023 bytes. caption nullptr means "no caption" (the system's
// default one), which the engine uses on purpose for some boxes; "" is an
// empty caption.
template <typename... Args>
int ShowMessageBox(const char* caption, const char* format, const Args&... args) {
    char text[kMessageBoxTextBytes];
    FormatText(text, sizeof text, format, args...);
    return ShowMessageBoxText(caption, text);
}
