/*
 * Runs a modal text prompt and moves plain text to and from the clipboard. RunInputBox lends its
 * request and result buffer to the dialog procedure through file-level variables, so only one box
 * may be open at a time. The clipboard functions close the clipboard on each path that opened it.
 */
#include <windows.h>

#include <cstring>

#include "platform/user_dialog_api.h"

namespace platform {

namespace {

// What the dialog procedure reads: set for the one dialog that is open.
const InputBoxRequest* InputBoxState = nullptr;
char* InputBoxResult = nullptr;
size_t InputBoxResultBytes = 0;

constexpr int kInputEdit = 1000;
constexpr int kInputPrompt = 1001;

INT_PTR CALLBACK InputBoxDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // The box has no way out but OK.
        HMENU menu = GetSystemMenu(dialog, FALSE);
        if (menu != nullptr) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
        DrawMenuBar(dialog);
        SetWindowTextA(dialog, InputBoxState->caption);
        SetDlgItemTextA(dialog, kInputEdit, InputBoxState->defaultText);
        SetDlgItemTextA(dialog, kInputPrompt, InputBoxState->prompt);
        if (InputBoxState->maxLength > 0)
            SendDlgItemMessageA(dialog, kInputEdit, EM_LIMITTEXT, static_cast<WPARAM>(InputBoxState->maxLength), 0);
        SetFocus(GetDlgItem(dialog, kInputEdit));
        return FALSE;  // the focus has been set here
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Cuts the text to the buffer and ends it with a zero. It must run before EndDialog,
            // while the edit control still exists.
            GetDlgItemTextA(dialog, kInputEdit, InputBoxResult, static_cast<int>(InputBoxResultBytes));
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

intptr_t RunInputBox(uintptr_t owner, const InputBoxRequest& request, char* result, size_t cap) {
    if (cap == 0) return -1;
    result[0] = '\0';
    // These must be set before DialogBoxParamA, which sends WM_INITDIALOG before it returns.
    InputBoxState = &request;
    InputBoxResult = result;
    InputBoxResultBytes = cap;
    const INT_PTR ended = DialogBoxParamA(GetModuleHandleA(nullptr), "IDD_VTI", reinterpret_cast<HWND>(owner),
                                          InputBoxDialogProc, 0);
    InputBoxState = nullptr;
    InputBoxResult = nullptr;
    InputBoxResultBytes = 0;
    result[cap - 1] = '\0';
    // The value is 1 after OK. If the dialog could not be created it is 0 or -1, and result is
    // still the empty string set above.
    return ended;
}


ClipboardResult CopyTextToClipboard(const char* text, size_t length) {
    // The extra zeroed byte ends the text: a length of 3 allocates 4 bytes and copies 3.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
    if (memory == nullptr) return ClipboardResult::kNoMemory;
    void* locked = GlobalLock(memory);
    if (locked == nullptr) {
        GlobalFree(memory);
        return ClipboardResult::kNoMemory;
    }
    std::memcpy(locked, text, length);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return ClipboardResult::kRefused;
    }
    EmptyClipboard();
    // Once the clipboard has the memory it is the clipboard's to free.
    const bool taken = SetClipboardData(CF_TEXT, memory) != nullptr;
    CloseClipboard();
    if (!taken) {
        // A refused block still belongs to this function.
        GlobalFree(memory);
        return ClipboardResult::kRefused;
    }
    return ClipboardResult::kDone;
}

bool ReadClipboardText(std::string* text, size_t limit) {
    text->clear();
    if (!OpenClipboard(nullptr)) return false;
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* locked = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (locked == nullptr) {
        CloseClipboard();
        return false;
    }
    // The memory's own size bounds the scan, in case the text lacks its zero.
    const size_t size = GlobalSize(data);
    size_t n = 0;
    while (n < size && n < limit && locked[n] != '\0') ++n;
    // The copy is made while the block is locked and the clipboard open. With a limit of 3,
    // "hello" becomes "hel". The block belongs to the clipboard, so it is unlocked but not freed.
    text->assign(locked, n);
    GlobalUnlock(data);
    CloseClipboard();
    return true;
}

}  // namespace platform
