// Command 10 (a message box with its buttons, default button and icon, or
// the one-line input box "IDD_VTI"), command 5 (text to the clipboard) and
// command 6 (the clipboard's text into a string variable). The boxes are
// modal: the frame thread waits for the player's answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

int32_t RunMessageBoxCommand();
int32_t RunClipboardCopyCommand();
int32_t RunClipboardPasteCommand();

// The message box style from the parameters: buttons (0 OK, 1 OK/Cancel,
// 4 Yes/No, 3 Yes/No/Cancel), default button and icon.
uint32_t MessageBoxStyle(bool okCancel, bool yesNo, bool yesNoCancel, int64_t defaultButton, int64_t icon);
// The code the script gets for an answer (IDOK, IDCANCEL, IDYES, IDNO):
// Yes 1, No 2, Cancel 3 in the Yes/No boxes; OK 1, Cancel 2 otherwise.
int32_t ButtonCode(uint32_t style, int answer);

// What a paste keeps of the clipboard's text: at most its first 1,024
// bytes (a two-byte character that starts at byte 1,023 whole), control
// bytes below 0x20 dropped.
inline constexpr size_t kPasteBytes = 1024;
std::string FilterPastedText(const std::string& text);
