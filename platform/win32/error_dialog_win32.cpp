/*
 * Shows a modal error box built from a dialog template in the executable. The content travels as a
 * pointer: RunErrorDialog passes it as the creation parameter, WM_INITDIALOG stores it in the
 * dialog's user slot, and later commands read it back from there. The quit button ends the dialog,
 * while the editor button runs the content's callback and leaves the box open.
 */
#include <windows.h>

#include "platform/error_dialog_api.h"

namespace platform {

namespace {

const ErrorDialogContent* ContentOf(HWND dialog) {
    return reinterpret_cast<const ErrorDialogContent*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Sets both the button that Enter presses and the keyboard focus, so the two agree. Because the
// focus is chosen here, WM_INITDIALOG has to return FALSE, or the dialog manager would move it to
// its own choice.
void MakeDefault(HWND dialog, int id) {
    SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0);
    SetFocus(GetDlgItem(dialog, id));
}

INT_PTR CALLBACK ErrorDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Only the pointer is stored. The content stays alive because RunErrorDialog does not
        // return before the dialog has ended.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        const ErrorDialogContent* content = reinterpret_cast<const ErrorDialogContent*>(lparam);
        // Only the quit button ends the dialog.
        if (HMENU menu = GetSystemMenu(dialog, FALSE)) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
        DrawMenuBar(dialog);
        SetWindowTextA(dialog, content->caption);
        // A dialog without an owner (raised on a thread that owns no engine
        // window, such as the engine thread) would open behind the main
        // window, which the player then sees frozen: it stays on top instead.
        if (GetWindow(dialog, GW_OWNER) == nullptr) {
            SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetForegroundWindow(dialog);
        }
        SetDlgItemTextA(dialog, kErrorDialogTextId, content->text);
        HWND editor = GetDlgItem(dialog, kErrorDialogEditorId);
        switch (content->editor) {
        case EditorButtonState::Absent:
            DestroyWindow(editor);
            MakeDefault(dialog, kErrorDialogQuitId);
            break;
        case EditorButtonState::Disabled:
            EnableWindow(editor, FALSE);
            MakeDefault(dialog, kErrorDialogQuitId);
            break;
        case EditorButtonState::Enabled:
            EnableWindow(editor, TRUE);
            MakeDefault(dialog, kErrorDialogEditorId);
            break;
        }
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == kErrorDialogQuitId) {
            EndDialog(dialog, kErrorDialogQuitId);
            return TRUE;
        }
        if (LOWORD(wparam) == kErrorDialogEditorId) {
            const ErrorDialogContent* content = ContentOf(dialog);
            if (content != nullptr && content->onEditor != nullptr) content->onEditor();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

int RunErrorDialog(WindowHandle owner, const ErrorDialogContent& content) {
    HWND ownerWindow = reinterpret_cast<HWND>(owner);
    // A modal dialog disables its owner and ties its input to the owner's thread, so a window of
    // another thread is not used. An invalid handle yields thread id 0 and is dropped by the same
    // test.
    if (ownerWindow != nullptr && GetWindowThreadProcessId(ownerWindow, nullptr) != GetCurrentThreadId())
        ownerWindow = nullptr;
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "IDD_VTE", ownerWindow, ErrorDialogProc,
                                     reinterpret_cast<LPARAM>(&content));
    // The quit button's id after a normal end; -1 if the dialog could not be created.
    return static_cast<int>(result);
}

}  // namespace platform
