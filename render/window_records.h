// The records of the engine's four windows; window 0 is the main window,
// 1 to 3 the sub-windows scripts create.
#pragma once

#include <cstdint>

#include "platform/bitmap_header.h"
#include "platform/window_api.h"

struct ObjectNode;
struct LayerImage;

inline constexpr int kWindowCount = 4;
// Caption text: 262 bytes and the terminator.
inline constexpr int kWindowTitleBytes = 263;
inline constexpr int kWindowMenuNameBytes = 256;
inline constexpr int32_t kSubWindowDefaultSide = 128;

enum CloseMode : uint8_t {
    kCloseRaisesRequest = 0,  // scripts decide
    kCloseAsks = 1,           // "終了します。よろしいですか？"
    kCloseQuits = 2,
    kCloseWindowOnly = 3,
};

// The header GDI copies of a window's picture describe it with.
using WindowBitmapHeader = platform::BitmapInfoHeader;

struct WindowRecord {
    int32_t Number = 0;
    int32_t X = 0;  // outer top-left on the desktop, as last set or read by the commands
    int32_t Y = 0;
    int32_t LogicalWidth = 0;
    int32_t LogicalHeight = 0;
    int32_t Alpha = 256;
    // Shown and drawn. For the main window this is the project's
    // show-at-start byte: the first frame shows the window when it is 1.
    uint8_t Visible = 0;
    uint8_t ClassRegistered = 0;
    uint8_t CloseMode = kCloseAsks;
    uint8_t MaximizeEnabled = 0;
    uint8_t MinimizeEnabled = 1;
    char Title[kWindowTitleBytes] = {};
    ObjectNode* ShownLayerSet = nullptr;  // the group under GraphicsRoot whose picture the window shows
    // Made with the native window; the window is drawn and presented only
    // while it exists.
    LayerImage* ScreenImage = nullptr;
    char MenuName[kWindowMenuNameBytes] = {};
    uint8_t Drawn = 0;
    platform::WindowHandle Window = 0;
    uint8_t Active = 0;
    int32_t MouseX = 0;  // logical pixels, kept by the input step
    int32_t MouseY = 0;
    uint8_t MouseOutside = 0;    // outside the logical picture
    uint8_t MouseOffWindow = 0;  // outside the client area
    uint8_t MoveWakesCursor = 1;
    uint8_t ButtonsWakeCursor = 1;
    uint8_t WheelWakesCursor = 1;
    uint8_t CursorIdleTiming = 0;
    uint32_t CursorIdleStart = 0;  // ms
    WindowBitmapHeader BitmapHeader = {};
};

extern WindowRecord WindowRecords[kWindowCount];
// -1 while a window does not exist, 1 while it does.
extern int8_t WindowCreatedFlags[kWindowCount];

// 0 on success; start-up stops silently otherwise.
int32_t CreateWindowRecords();
void InitWindowRecord(WindowRecord* record, int32_t number);
// Returns 0.
int32_t ResetWindowRecord(WindowRecord* record, const char* title);
void InitWindowBitmapInfo(WindowRecord* record);
// 1 on success, 0 on failure.
int32_t CreateEngineWindow(WindowRecord* record, uintptr_t instance, const char* className, const char* title);
// The window's screen image for a picture of w × h: 0, or 1 after a fatal
// report (100010 or 104030).
int32_t ResizeWindowScreen(int32_t number, int32_t width, int32_t height);
// Frees every window's screen image (shut-down, tests).
void ReleaseWindowScreens();
WindowRecord* FindWindowRecord(platform::WindowHandle window);
// Copies text into the record's title, cut at 262 bytes without splitting a
// Shift-JIS character.
void SetWindowRecordTitle(WindowRecord* record, const char* text);
