#include "script/dialogs/cursor_request.h"

#include "platform/user_dialog_api.h"
#include "render/window_records.h"

uint8_t CursorShown = 1;
uint8_t CursorRequest = 0;

void RequestCursorForBox() {
    if (CursorShown != 0) return;
    // The input step's idle timing starts again, so the cursor is not
    // hidden again the moment the box closes.
    WindowRecords[0].CursorIdleTiming = 0;
    CursorRequest = 1;
    CursorShown = 1;
}

void ApplyCursorRequest() {
    if (CursorRequest == 1) platform::ChangeCursorShowCount(true);
    if (CursorRequest == 2) platform::ChangeCursorShowCount(false);
    CursorRequest = 0;
}
