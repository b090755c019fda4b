// The engine's window procedure: what each message of an engine window does
// to the engine's state. The platform layer's class procedure finds the
// window's record and calls HandleWindowMessage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_api.h"

struct WindowRecord;

// Read by the built-in variables and the frame.
extern int64_t MenuCommandId;           // item id of the last WM_COMMAND; 30001 for the size reset item
extern uint32_t LastKeyDown;            // virtual-key code of the last WM_KEYDOWN
extern uint32_t LastMouseButton;        // 1 left, 2 right, 4 middle
extern uint8_t WindowDragRequest;       // window number + 1 of a press that starts a drag
extern uint32_t WindowDragPosition;     // its lParam
extern uint8_t CloseRequest;            // a close in close mode 0
extern uint8_t MinimizeRequest;         // window number + 1
extern uint8_t MaximizeRequest;         // window number + 1
extern uint8_t TitleDoubleClickRequest; // window number + 1
extern uint8_t CloseConfirmShowing;     // the close confirmation box is open
extern uint8_t RestorePending;          // SC_RESTORE from the maximised state is on its way
extern int32_t PreMaximizeSizes[4];     // SavedScreenSize and PresentationSize before maximising
extern int32_t MonitorRect[4];          // left, top, width, height of the main window's monitor
extern int32_t MonitorNumber;
extern uint8_t ScreenSaverBlockOption;  // default 1
extern uint8_t PauseTimersOnDragOption; // default 0
// The names of the last drop, each at most 520 bytes; guarded by EngineLock.
inline constexpr uint32_t kMaxDroppedFiles = 65536;
inline constexpr size_t kDroppedNameBytes = 521;
extern uint32_t DroppedFileCount;
extern std::vector<std::string> DroppedFileNames;

struct MessageOutcome {
    bool UseDefault;  // the caller returns DefWindowProc's result
    intptr_t Result;
};

MessageOutcome HandleWindowMessage(WindowRecord* record, platform::WindowHandle window, uint32_t message,
                                   uintptr_t wparam, intptr_t lparam);
// The procedure of the full-screen menu strip.
MessageOutcome HandleMenuStripMessage(uint32_t message, uintptr_t wparam);

// true when the command is swallowed (the procedure returns 0).
bool OnSysCommand(WindowRecord* record, platform::WindowHandle window, uintptr_t wparam);
void OnClose(WindowRecord* record);
void OnDestroy(WindowRecord* record);
void OnLeftButtonDown(WindowRecord* record, uintptr_t wparam, intptr_t lparam);
// true when the notification is swallowed.
bool OnTrayNotify(WindowRecord* record, platform::WindowHandle window, uintptr_t wparam, intptr_t lparam);
void OnDropFiles(uintptr_t drop);
void OnMove(WindowRecord* record);
void OnSizing(WindowRecord* record, uint32_t edge, platform::WindowRect* rect);
void OnGetMinMaxInfo(WindowRecord* record, platform::MinMaxInfo* info);
void OnSize(WindowRecord* record);
void OnWindowPosChanged(WindowRecord* record);
void PlaceFlashWindow(double sx, double sy);
void PlaceMovieWindow(double sx, double sy);

// The non-client width and height of the window's current style, or of the
// given style with the window's extended style.
void GetFrameSize(platform::WindowHandle window, int32_t* width, int32_t* height);
void GetFrameSizeForStyle(platform::WindowHandle window, int32_t* width, int32_t* height, uint32_t style);

// Back to the state of a fresh process (tests).
void ResetWindowProcedureState();
