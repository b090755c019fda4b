/*
 * Turns an error code into text, records the report and shows it in a dialog, once until the state
 * is reset. ReportNumberedError builds the text in local buffers and sets HaltFlag; only after
 * ClaimErrorDialog succeeds does it fill the shared report variables and call
 * RunClaimedErrorDialog. ShowErrorDialog competes for the same claim with a finished text. The
 * claim must come before any write to the shared buffers, since it is what keeps two reporting
 * threads apart.
 */
#include "core/errors/error_report.h"

#include <cstring>

#include "core/errors/editor_launch.h"
#include "core/engine_state.h"
#include "core/errors/script_location.h"
#include "core/sjis.h"
#include "platform/cursor_pos_api.h"
#include "platform/error_dialog_api.h"

const char kDefaultErrorDialogCaption[] = "VANTOR Debug Info.";
const char kLicenceErrorDialogCaption[] = "License Information";
const char kErrorLocationPrefix[] =
    "[\x91\xce\x8f\xdb\x83t\x83@\x83" "C\x83\x8b]\n%s\n\n[\x8f\xea\x8f\x8a]\n%d \x8ds\x96\xda\n\n[\x93\xe0\x97"
    "e]\n\n";

char MessageText[kReportTextBytes];
char ErrorText[kReportTextBytes];
char ErrorFile[kPathBytes];
int32_t ErrorLine = 1;
std::atomic<uint8_t> ErrorDialogShown{0};
char DialogText[kReportTextBytes];
const char* ErrorDialogCaption = kDefaultErrorDialogCaption;
uint8_t DebugMode = 0;

namespace {

std::atomic<void (*)()> CursorRequestHandler{nullptr};

size_t CopyText(char* out, size_t cap, const char* text) { return CopySjisBounded(out, cap, text, std::strlen(text)); }

// Only the first report of a run gets the dialog; the claim is atomic
// because the sound thread can report while a frame does.
bool ClaimErrorDialog() { return ErrorDialogShown.exchange(1) == 0; }

void RunClaimedErrorDialog(const char* text) {
    // Loaded once into a local, so a handler removed by another thread cannot turn null between
    // the test and the call.
    if (auto handler = CursorRequestHandler.load()) handler();
    // The player must be able to reach the dialog's buttons.
    platform::ShowCursorOnce(true);

    CopyText(DialogText, sizeof DialogText, text);
    char shown[kDialogTextBytes];
    // DialogText holds at most 1023 bytes. Even if all were line feeds they would grow to 2046,
    // which still fits the 2048 bytes of shown.
    ConvertToDialogText(shown, sizeof shown, DialogText);

    platform::ErrorDialogContent content;
    content.caption = ErrorDialogCaption != nullptr ? ErrorDialogCaption : "";
    content.text = shown;
    // Only the value 1 offers the button. It is greyed out when the report has no script file,
    // because OpenErrorFileInEditor would have nothing to open.
    if (DebugMode != 1) content.editor = platform::EditorButtonState::Absent;
    else if (ErrorFile[0] == '\0') content.editor = platform::EditorButtonState::Disabled;
    else content.editor = platform::EditorButtonState::Enabled;
    content.onEditor = OpenErrorFileInEditor;
    platform::RunErrorDialog(MainWindow, content);
}

}  // namespace

void ReportNumberedError(ErrorCode code, int8_t fatal, bool located, bool formatted, const FormatArg* args,
                         size_t count) {
    const char* text = GetErrorText(code);

    ScriptLocation location;
    bool hasLocation = located && CurrentScriptLocation(&location);

    // Set before the claim, so a report that gets no dialog still stores its fatal flag.
    HaltFlag = fatal != 0 ? 1 : 0;

    // Built in buffers of this call: two threads may report at once, and
    // only the report that wins the dialog is kept.
    char message[kReportTextBytes];
    char report[kReportTextBytes];
    size_t prefix = 0;
    if (hasLocation) {
        // The file name goes in as an argument, never as part of a format.
        prefix = FormatText(message, sizeof message, kErrorLocationPrefix, location.file, location.line);
        // The extra byte copies the terminator, so both texts start with the same prefix.
        std::memcpy(report, message, prefix + 1);
    } else {
        message[0] = report[0] = '\0';
    }
    // Written over the prefix's terminator. The prefix is at most 1023 bytes long, so at least one
    // byte of room is left.
    CopyText(message + prefix, sizeof message - prefix, text);
    if (formatted) FormatTyped(report + prefix, sizeof report - prefix, text, args, count);
    else CopyText(report + prefix, sizeof report - prefix, text);

    if (!ClaimErrorDialog()) return;
    // Copies whole buffers, so the local arrays and the shared ones must keep the same size,
    // kReportTextBytes.
    std::memcpy(MessageText, message, sizeof MessageText);
    std::memcpy(ErrorText, report, sizeof ErrorText);
    if (hasLocation) {
        CopyText(ErrorFile, sizeof ErrorFile, location.file);
        ErrorLine = location.line;
    } else {
        // An empty ErrorFile marks a report without location; RunClaimedErrorDialog reads it to
        // choose the button state.
        ErrorFile[0] = '\0';
        ErrorLine = 1;
    }
    RunClaimedErrorDialog(ErrorText);
}

void ShowErrorDialog(const char* text) {
    if (!ClaimErrorDialog()) return;
    RunClaimedErrorDialog(text != nullptr ? text : "");
}

void ShowLicenceNotice() {
    // Must be set first, as RunClaimedErrorDialog reads the caption when it fills in the dialog.
    ErrorDialogCaption = kLicenceErrorDialogCaption;
    ShowErrorDialog(GetErrorText(kErrorLicenceNotice));
}

void SetCursorRequestHandler(void (*handler)()) { CursorRequestHandler.store(handler); }

size_t ConvertToDialogText(char* out, size_t cap, const char* text) {
    if (cap == 0) return 0;
    size_t used = 0;
    for (const char* p = text; *p != '\0';) {
        size_t n = SjisCharLength(p);
        size_t need = *p == '\n' ? 2 : n;
        // Stops before a character that does not fit whole. "a\nb" gives "a\r\n" with cap 4, but
        // only "a" with cap 3, where the line end would need two bytes and one is left.
        if (used + need > cap - 1) break;
        if (*p == '\n') {
            out[used++] = '\r';
            out[used++] = '\n';
        } else {
            std::memcpy(out + used, p, n);
            used += n;
        }
        p += n;
    }
    out[used] = '\0';
    return used;
}

void ResetErrorReportState() {
    MessageText[0] = ErrorText[0] = ErrorFile[0] = DialogText[0] = '\0';
    ErrorLine = 1;
    // Gives the claim back, so the next report shows a dialog again.
    ErrorDialogShown = 0;
    ErrorDialogCaption = kDefaultErrorDialogCaption;
    DebugMode = 0;
    CursorRequestHandler = nullptr;
}
