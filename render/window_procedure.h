// What the engine's window procedure decides; the platform layer calls these
// from the real procedure.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

extern uint8_t CloseRequest;
extern uint8_t CloseConfirmShowing;

// The close button or Alt+F4: true lets the default handling close the window.
bool OnSystemClose(platform::WindowHandle window);
// WM_CLOSE: the window is destroyed.
void OnClose(platform::WindowHandle window);
// WM_DESTROY: true when the quit message is to be posted.
bool OnDestroy(platform::WindowHandle window);
