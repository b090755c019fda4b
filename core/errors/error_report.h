// Numbered error reports and the error dialog.
//
// A report builds its text (behind the script file and line when a script
// instruction is running), stores its fatal flag as HaltFlag and shows the
// error dialog; only the first report of a run is shown. Arguments are
// formatted by their own types: a text from the project's table, or a script
// file name, is never taken as a format that could read past them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/errors/error_texts.h"
#include "core/files/paths.h"
#include "core/errors/typed_format.h"

inline constexpr size_t kReportTextBytes = 1024;  // texts are cut at 1023 bytes
inline constexpr size_t kDialogTextBytes = 2048;  // after the line-end conversion

extern const char kDefaultErrorDialogCaption[];   // "VANTOR Debug Info."
extern const char kLicenceErrorDialogCaption[];   // "License Information"
// "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n"
extern const char kErrorLocationPrefix[];

// The shown report: the prefix and text before formatting, the formatted
// text, and its script location (ErrorFile "" when it had none).
extern char MessageText[kReportTextBytes];
extern char ErrorText[kReportTextBytes];
extern char ErrorFile[kPathBytes];
extern int32_t ErrorLine;
extern std::atomic<uint8_t> ErrorDialogShown;
extern char DialogText[kReportTextBytes];
// Caption of the error dialog; start-up points it at the licence caption
// when it shows the licence notice.
extern const char* ErrorDialogCaption;
// 1 offers the editor button (project setting).
extern uint8_t DebugMode;

// The one function behind the four reporters. located: put the running
// script's location in front; formatted: apply the arguments to the text.
void ReportNumberedError(ErrorCode code, int8_t fatal, bool located, bool formatted, const FormatArg* args,
                         size_t count);

template <typename... Args>
void ReportScriptError(ErrorCode code, int8_t fatal, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        ReportNumberedError(code, fatal, true, true, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        ReportNumberedError(code, fatal, true, true, list, sizeof...(Args));
    }
}

template <typename... Args>
void ReportError(ErrorCode code, int8_t fatal, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        ReportNumberedError(code, fatal, false, true, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        ReportNumberedError(code, fatal, false, true, list, sizeof...(Args));
    }
}

// The text as it stands: a placeholder in it is shown as written.
inline void ReportScriptErrorPlain(ErrorCode code, int8_t fatal) {
    ReportNumberedError(code, fatal, true, false, nullptr, 0);
}
inline void ReportErrorPlain(ErrorCode code, int8_t fatal) { ReportNumberedError(code, fatal, false, false, nullptr, 0); }

// Shows the dialog with the text when no report has been shown in this run;
// later calls return at once.
void ShowErrorDialog(const char* text);
// The dialog with the licence notice (error 100000) under its own caption.
void ShowLicenceNotice();

// The script machine's request to show the mouse cursor, called as the
// dialog opens; nullptr removes it.
void SetCursorRequestHandler(void (*handler)());

// LF becomes CR LF for the edit control; the result is cut to cap-1 bytes
// without splitting a line end or a two-byte character. Returns its length.
size_t ConvertToDialogText(char* out, size_t cap, const char* text);

// The diagnostic call made throughout the engine. It outputs nothing.
template <typename... Args>
inline void Trace(const char* /*tag*/, const char* /*format*/, const Args&... /*args*/) {}

// Back to the state of a fresh process (tests run several reports in one).
void ResetErrorReportState();
