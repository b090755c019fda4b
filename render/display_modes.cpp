#include "render/display_modes.h"

int32_t FullScreenDepth = 0;
uint8_t FullScreenActive = 0;
uint8_t MaximisedState = 0;
uint8_t MenuStripVisible = 0;

// There is no full screen yet, so no menu strip to show or hide.
void UpdateFullScreenMenuStrip() {}

void CreateMenuStripWindow() {}

int32_t LeaveFullScreen() { return 0; }

int32_t BuildWindowMenu(const char*, platform::WindowHandle) { return 0; }

int32_t SetFullScreenState(uint8_t) { return 0; }
