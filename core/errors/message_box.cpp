/*
 * Shows an already formatted text in a system-modal box with an OK button.
 */
#include "core/errors/message_box.h"

#include "platform/dialog_api.h"

int ShowMessageBoxText(const char* caption, const char* text) {
    return platform::ShowMessageBoxRaw(caption, text, platform::kBoxOk | platform::kBoxSystemModal);
}
