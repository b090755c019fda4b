/*
 * Gives the shared display state its starting values: windowed, strip hidden.
 */
#include "render/display_modes.h"

int32_t FullScreenDepth = 0;
uint8_t FullScreenActive = 0;
uint8_t MaximisedState = 0;
uint8_t MenuStripVisible = 0;
platform::WindowHandle MenuStripWindow = 0;
int32_t MenuBarHeight = 0;
