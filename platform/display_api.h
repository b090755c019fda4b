// Display modes, display devices, other programs' window placements and the
// full-screen menu strip window.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

namespace platform {

struct DisplayMode {
    int32_t Width;
    int32_t Height;
    int32_t BitsPerPixel;
};

// EnumDisplaySettingsA of the device (none: the current display) at index;
// false past the last mode.
bool EnumDisplayMode(const char* device, uint32_t index, DisplayMode* mode);
// ChangeDisplaySettingsExA with the size and depth, flags 0; true when the
// change succeeded.
bool ChangeDisplayMode(const char* device, const DisplayMode& mode);
// ChangeDisplaySettingsA(NULL, 0): back to the mode of the registry.
void RestoreRegistryDisplayMode();
// The index of the display device of that name in EnumDisplayDevicesA;
// false when none has it.
bool FindDisplayDevice(const char* name, int32_t* index);

// The placements of every visible, titled top-level window (the desktop's
// "Progman" aside; at most 1024), and putting them back.
void SaveOtherWindowPlacements();
void RestoreOtherWindowPlacements();

// GetSystemMetrics(SM_CYMENU).
int32_t SystemMenuBarHeight();
// The class "vtMncl" and its hidden popup window at (0, 0), owned by owner,
// on top of the z-order; its messages go to HandleMenuStripMessage. 0 when
// the class or the window cannot be made.
WindowHandle CreateMenuStrip(uintptr_t instance, WindowHandle owner, int32_t width, int32_t height);

}  // namespace platform
