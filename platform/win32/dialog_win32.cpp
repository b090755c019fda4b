/*
 * Shows modal message boxes, with or without an owner window, and returns the number of the button
 * that closed them.
 */
#include <windows.h>

#include "platform/dialog_api.h"

namespace platform {

int ShowMessageBoxRaw(const char* caption, const char* text, uint32_t style) {
    return MessageBoxA(nullptr, text, caption, style);
}

int ShowOwnedMessageBox(uintptr_t owner, const char* caption, const char* text, uint32_t style) {
    return MessageBoxA(reinterpret_cast<HWND>(owner), text, caption, style);
}

}  // namespace platform
