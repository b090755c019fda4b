/*
 * Shows a modal message box or input box and stores the outcome in the variables the script named.
 * The command fetches its arguments, then either leaves at once, runs the input box, or builds a
 * style and shows a message box. The same style is needed again afterwards, because it decides how
 * the answer is translated into the script's button code.
 */
#include <cstring>
#include <vector>

#include "platform/dialog_api.h"
#include "platform/user_dialog_api.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/dialogs/cursor_request.h"
#include "script/dialogs/dialog_commands.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCommandMessageBox = 10;

enum Param : int {
    kCaption = 0,
    kMessage = 1,
    kDefaultText = 9,
    kTextResult = 10,
    kButtonResult = 11,
    kOkCancel = 13,
    kYesNo = 14,
    kYesNoCancel = 15,
    kInputBox = 16,
    kMaxLength = 17,
    kDefaultButton = 18,
    kIcon = 19,
    kSkip = 20,
};

constexpr uint32_t kButtonsOkCancel = 1;
constexpr uint32_t kButtonsYesNoCancel = 3;
constexpr uint32_t kButtonsYesNo = 4;
constexpr uint32_t kButtonMask = 0xF;
constexpr int kAnswerCancel = 2;
constexpr size_t kInputBoxBytes = 4096;

const char* TextOr(int id, const char* fallback) { return ArgText(id) != nullptr ? ArgText(id) : fallback; }

void StoreButtonCode(int32_t code) {
    const uint8_t slot = ArgumentSlotById[kButtonResult];
    // The script may leave out the result variable; slot 0 marks that, and the code is then
    // dropped.
    if (slot == 0) return;
    StoreNumberElement(ArgumentSlots.Variable[slot], ArgumentSlots.Element[slot], code);
}

int32_t RunInputBoxDialog() {
    RequestCursorForBox();
    ApplyCursorRequest();
    platform::InputBoxRequest request;
    request.caption = TextOr(kCaption, "");
    request.prompt = TextOr(kMessage, "");
    request.defaultText = TextOr(kDefaultText, "");
    request.maxLength = static_cast<int32_t>(ArgValue(kMaxLength, 0));
    std::vector<char> result(kInputBoxBytes, '\0');
    // On failure neither result variable is written.
    if (platform::RunInputBox(WindowRecords[0].Window, request, result.data(), result.size()) == -1) return -1;
    // The box has only OK.
    StoreButtonCode(1);
    const uint8_t slot = ArgumentSlotById[kTextResult];
    if (slot != 0) StoreStringElement(ArgumentSlots.Variable[slot], ArgumentSlots.Element[slot], result.data());
    return 0;
}

}  // namespace

uint32_t MessageBoxStyle(bool okCancel, bool yesNo, bool yesNoCancel, int64_t defaultButton, int64_t icon) {
    uint32_t buttons = platform::kBoxOk;
    // When several button parameters are given the last test wins: Yes/No/Cancel over Yes/No over
    // OK/Cancel.
    if (okCancel) buttons = kButtonsOkCancel;
    if (yesNo) buttons = kButtonsYesNo;
    if (yesNoCancel) buttons = kButtonsYesNoCancel;
    const uint32_t defaults = defaultButton == 2 ? 256 : defaultButton == 3 ? 512 : 0;
    static constexpr uint32_t kIcons[] = {0, 64, 32, 48, 16};
    const uint32_t iconStyle = icon >= 1 && icon <= 4 ? kIcons[icon] : 0;
    // The three parts use separate bits. Yes/No with default button 2 and icon 3 gives 256 + 4 +
    // 48 = 308. Other default buttons and icons outside 1 to 4 add nothing.
    return defaults | buttons | iconStyle;
}

int32_t ButtonCode(uint32_t style, int answer) {
    // The low four bits bring back the button set alone: 308 gives 4, Yes/No.
    const uint32_t buttons = style & kButtonMask;
    if (buttons == kButtonsYesNo || buttons == kButtonsYesNoCancel) {
        if (answer == platform::kAnswerYes) return 1;
        if (answer == platform::kAnswerNo) return 2;
        return 3;
    }
    return answer == kAnswerCancel ? 2 : 1;
}

int32_t RunMessageBoxCommand() {
    if (FetchCommandArguments(kCommandMessageBox) != 0) return -1;
    // Tested before the box kinds, so a skipped command shows nothing and leaves the result
    // variables as they were.
    if (ArgGiven(kSkip)) return 0;
    if (ArgGiven(kInputBox)) return RunInputBoxDialog();
    const uint32_t style = MessageBoxStyle(ArgGiven(kOkCancel), ArgGiven(kYesNo), ArgGiven(kYesNoCancel),
                                           ArgValue(kDefaultButton, 0), ArgValue(kIcon, 0));
    RequestCursorForBox();
    // The request has to be carried out before the box opens, since this thread then waits for the
    // answer.
    ApplyCursorRequest();
    const int answer =
        platform::ShowOwnedMessageBox(WindowRecords[0].Window, TextOr(kCaption, ""), TextOr(kMessage, ""), style);
    StoreButtonCode(ButtonCode(style, answer));
    return 0;
}
