// The records of the engine's four windows; window 0 is the main window.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

struct ObjectNode;
struct LayerImage;

inline constexpr int kWindowCount = 4;
inline constexpr int kWindowTitleBytes = 129;

enum CloseMode : uint8_t {
    kCloseRaisesRequest = 0,  // scripts decide
    kCloseAsks = 1,           // "終了します。よろしいですか？"
    kCloseQuits = 2,
    kCloseWindowOnly = 3,
};

struct WindowRecord {
    int32_t Number = 0;
    platform::WindowHandle Window = 0;
    int32_t LogicalWidth = 0;
    int32_t LogicalHeight = 0;
    uint8_t Visible = 0;
    uint8_t ShowAtStart = 1;
    uint8_t CloseMode = kCloseAsks;
    uint8_t Drawn = 0;
    char Title[kWindowTitleBytes] = {};
    ObjectNode* ShownLayerSet = nullptr;  // the group under GraphicsRoot whose picture the window shows
    // Made with the native window; the window is drawn and presented only
    // while it exists. (The record's remaining fields follow with the
    // window commands, in this order after the shown layer set.)
    LayerImage* ScreenImage = nullptr;
    // Cursor position in logical pixels, kept by the input step; the layer
    // information command reads the pixel under it.
    int32_t MouseX = 0;
    int32_t MouseY = 0;
};

extern WindowRecord WindowRecords[kWindowCount];
// 1 once a window was created, -1 once it was closed.
extern int8_t WindowCreatedFlags[kWindowCount];
// The layer whose picture decides where a left-button press drags the main
// window (window command); the layer destructor clears them with the layer.
extern uint8_t DragLayerSet;
extern LayerImage* DragLayerImage;
extern ObjectNode* DragLayerNode;

// 0 on success; start-up stops silently otherwise.
int32_t CreateWindowRecords();
void ResetWindowRecord(WindowRecord* record, const char* title);
// 1 on success, 0 on failure.
int32_t CreateEngineWindow(WindowRecord* record, uintptr_t instance, const char* className, const char* title);
WindowRecord* FindWindowRecord(platform::WindowHandle window);
