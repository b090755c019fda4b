// The hosted Flash control: the system's atl.dll (loaded by path from the
// system folder), the control created by class id in a child window, and
// its six members called through IDispatch by name, so any build of the
// control (its interface is dual) answers alike.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window_api.h"

namespace platform {

using FlashControlHandle = uintptr_t;  // 0 = none

// GetSystemDirectoryA + "\atl.dll", and AtlAxWinInit, AtlAxCreateControl and
// AtlAxGetControl resolved. false when the library or an entry is missing.
bool LoadAtlHostEntries();
// AtlAxWinInit's result: informational only (it answers FALSE in a
// multithreaded apartment, where hosting still works).
bool InitAtlHost();
// AtlAxCreateControl(class id text, window), AtlAxGetControl, and the
// control's IShockwaveFlash interface; 0 when any step fails.
FlashControlHandle CreateHostedFlashControl(WindowHandle window, const char* classIdText, const char* interfaceIdText);
bool PutFlashMovie(FlashControlHandle control, const char* path);
bool GetFlashTotalFrames(FlashControlHandle control, int32_t* frames);
bool PlayFlashMovie(FlashControlHandle control);
bool GetFlashPlaying(FlashControlHandle control, bool* playing);
bool GetFlashFrame(FlashControlHandle control, int32_t* frame);
// GetVariable(name): true with its text when the call succeeded.
bool GetFlashVariableText(FlashControlHandle control, const char* name, std::string* text);
void ReleaseHostedFlashControl(FlashControlHandle control);

// The child window "vt_fls" of the main window's class, shown and updated.
WindowHandle CreateFlashHostWindow(WindowHandle parent, int32_t x, int32_t y, int32_t w, int32_t h);
void DestroyFlashHostWindow(WindowHandle window);

}  // namespace platform
