// The services start-up and shut-down need from the system beyond the
// instance checks: COM, the common controls, the cursor, the input method,
// starting programs, the local time and the wait for other threads.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

namespace platform {

// CoInitializeEx for the multithreaded apartment; false when it failed.
bool InitComMultithreaded();
void UninitCom();
// InitCommonControls.
void InitCommonControlsOnce();
// ShowCursor(FALSE or TRUE), once.
void ShowCursorOnce(bool show);
// ImmAssociateContext with no context: no input method for the window.
void DetachInputMethod(WindowHandle window);

// ShellExecuteEx with no verb and no owner window, showing the program
// normally. False when the program cannot be started.
bool ShellExecuteProgram(const char* file, const char* parameters);
// Starts the executable at `path` with no arguments, normal priority and no
// inherited handles; the path is quoted so that blanks in it cannot split
// it. False when the process cannot be created.
bool RelaunchExecutable(const char* path);

// Serves messages that other threads send to this thread's windows, without
// taking any posted message from the queue: a thread that waits on another
// one must not leave it blocked in a SendMessage to us.
void ServeSentMessages();

// SYSTEMTIME: the local date and time.
struct LocalDateTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
LocalDateTime QueryLocalDateTime();

}  // namespace platform
