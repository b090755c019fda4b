/*
 * Holds one installable reset handler, and calls it only when set.
 */
#include "script/text_reset.h"

namespace {
TextResetHandler textReset = nullptr;
}

void SetTextResetHandler(TextResetHandler handler) { textReset = handler; }

void ResetTextStateForTask() {
    if (textReset != nullptr) textReset();
}
