/*
 * Formats the text into a fixed stack buffer, where vsnprintf cuts and terminates anything longer
 * than 1023 bytes, then shows it.
 */
#include "core/message_box.h"

#include <cstdarg>
#include <cstdio>

#include "platform/dialog_api.h"

int ShowMessageBox(const char* caption, const char* format, ...) {
    char text[kMessageBoxTextBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return platform::ShowMessageBoxRaw(caption, text, platform::kBoxOk | platform::kBoxSystemModal);
}
