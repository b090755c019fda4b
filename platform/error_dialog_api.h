// The error dialog "IDD_VTE", a dialog resource of the executable.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

namespace platform {

inline constexpr int kErrorDialogTextId = 1032;    // read-only multi-line edit
inline constexpr int kErrorDialogEditorId = 1033;  // "編集(&E)"
inline constexpr int kErrorDialogQuitId = 1034;    // "終了(&X)"

enum class EditorButtonState : uint8_t {
    Absent,    // destroyed; the quit button is the default
    Disabled,  // shown greyed; the quit button is the default
    Enabled,   // the default button
};

struct ErrorDialogContent {
    const char* caption = "";       // Shift-JIS
    const char* text = "";          // Shift-JIS with CR LF line ends
    EditorButtonState editor = EditorButtonState::Absent;
    void (*onEditor)() = nullptr;   // the editor button was pressed; the dialog stays open
};

// Runs the modal dialog until its quit button ends it; returns the button's
// id, or -1 when the dialog could not be shown. The owner is used only when
// the calling thread is the one that owns it: a dialog owned by a window of
// another thread would wait on that thread, which may itself be waiting for
// the caller (the sound thread reports while it holds the engine lock).
int RunErrorDialog(WindowHandle owner, const ErrorDialogContent& content);

}  // namespace platform
