// The script's own dialogs: the input box, the clipboard text and the mouse
// cursor's show count. (Message boxes are in dialog_api.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct InputBoxRequest {
    const char* caption = "";
    const char* prompt = "";
    const char* defaultText = "";
    int32_t maxLength = 0;  // 0 = no limit
};

// The dialog resource "IDD_VTI" owned by owner, modal. The typed text goes
// into result (cap bytes, always terminated). Returns what the dialog ended
// with (1 for OK), or -1 when it could not be opened.
intptr_t RunInputBox(uintptr_t owner, const InputBoxRequest& request, char* result, size_t cap);

enum class ClipboardResult { kDone, kNoMemory, kRefused };
// Puts length bytes of text (and a terminating zero) on the clipboard as
// CF_TEXT. Memory the clipboard did not take over is freed.
ClipboardResult CopyTextToClipboard(const char* text, size_t length);
// The CF_TEXT text of the clipboard up to its terminating zero, at most
// limit bytes of it. false when the clipboard holds no text.
bool ReadClipboardText(std::string* text, size_t limit);

}  // namespace platform
