// Switching the main window into full screen and back: the monitor, the
// display-mode search, other programs' window placements, and the menu strip
// that carries the menu bar in full screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/startup/screen_sizes.h"
#include "platform/display_api.h"
#include "platform/window_api.h"

struct WindowRecord;

inline constexpr uint32_t kErrorDisplayChangeRefused = 105210;

// SavedScreenSize and PresentationSize before full screen; cleared when
// they come back.
extern SizeI32 FullScreenSavedSizes[2];

// The smallest mode of the device with the monitor's aspect ratio (in
// thousandths), at least the logical size and of the depth; the monitor size
// when there is none.
SizeI32 FindFullScreenMode(const char* device, SizeI32 logical, SizeI32 monitor, int32_t depth);
// The monitor nearest to the window's centre: MonitorRect, and the index of
// its display device with the device's name copied into name (bytes long).
// 0 when there is no such device; name is then left as it was.
int32_t FindWindowMonitor(platform::WindowHandle window, char* name, size_t bytes);

int32_t EnterFullScreen(WindowRecord* record);
int32_t LeaveFullScreen(WindowRecord* record);
int32_t RestoreWindowedDisplay(WindowRecord* record);
// Applies SavedScreenSize in the device's mode of FullScreenDepth: 0, or -1
// when no mode fits or the change is refused (the window is then windowed
// again, with its old sizes).
int32_t ChangeToFullScreenMode(WindowRecord* record, const char* device);
void RefreshWindowFrame(platform::WindowHandle window);

// Back to the state of a fresh process (tests).
void ResetFullScreenState();
