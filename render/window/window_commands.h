// The window commands (105 set up, 106 hide, 107 information) and the small
// window operations they share with the window procedure.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

struct LayerImage;
struct ObjectNode;

inline constexpr uint32_t kErrorWindowParameter = 101310;  // z-order 3 or a close mode outside 0..2 for window 0
inline constexpr uint32_t kErrorWindowTitleMissing = 101320;
inline constexpr uint32_t kErrorHideMainWindow = 101330;
inline constexpr uint32_t kErrorLayerNotFound = 101250;

// The layer whose picture decides where a left press drags the main window.
extern uint8_t DragLayerSet;
extern LayerImage* DragLayerImage;
extern ObjectNode* DragLayerNode;
// For the window procedure's next position change after a frame change.
extern uint8_t FrameChangePending;
extern int32_t SavedFrameSize[2];
// The Direct3D renderer resets its device at its next frame.
extern uint8_t DeviceResetRequest;

int32_t RunWindowSetupCommand();
int32_t RunHideWindowCommand();
int32_t RunWindowInfoCommand();

void MoveWindowTo(platform::WindowHandle window, int32_t x, int32_t y);
uint32_t GetWindowStyle(platform::WindowHandle window);
void SetWindowStyle(platform::WindowHandle window, uint32_t style);
void SetWindowZOrder(platform::WindowHandle window, platform::WindowHandle after);
// 0, or -1 when FlashWindowEx is missing.
int32_t FlashEngineWindow(platform::WindowHandle window, uint32_t timeoutMs, uint32_t count);
// 0, or -1 when no region was made (the window keeps its old one).
int32_t SetWindowRegionFromLayer(platform::WindowHandle window, const LayerImage* image);

// Back to the state of a fresh process (tests).
void ResetWindowCommandState();
