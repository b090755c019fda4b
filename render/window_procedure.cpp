#include "render/window_procedure.h"

#include "core/engine_state.h"
#include "platform/dialog_api.h"
#include "render/window_records.h"

namespace {
// "終了します。よろしいですか？"
constexpr char kCloseConfirmText[] =
    "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48";
}  // namespace

uint8_t CloseRequest = 0;
uint8_t CloseConfirmShowing = 0;

bool OnSystemClose(platform::WindowHandle window) {
    WindowRecord* record = FindWindowRecord(window);
    if (record == nullptr) return true;
    switch (record->CloseMode) {
    case kCloseRaisesRequest:
        CloseRequest = 1;
        return false;
    case kCloseAsks: {
        CloseConfirmShowing = 1;
        int answer = platform::ShowOwnedMessageBox(window, record->Title, kCloseConfirmText,
                                                   platform::kBoxYesNo | platform::kBoxIconInformation);
        CloseConfirmShowing = 0;
        if (answer != platform::kAnswerYes) return false;
        HaltFlag = 1;
        return true;
    }
    case kCloseWindowOnly:
        return true;
    default:
        HaltFlag = 1;
        return true;
    }
}

void OnClose(platform::WindowHandle window) {
    if (WindowRecord* record = FindWindowRecord(window)) WindowCreatedFlags[record->Number] = -1;
    platform::DestroyEngineWindow(window);
}

bool OnDestroy(platform::WindowHandle window) {
    WindowRecord* record = FindWindowRecord(window);
    if (record == nullptr) return false;
    bool quit = record->CloseMode != kCloseWindowOnly;
    record->Window = 0;
    return quit;
}
