// Menus the frame opens and shut-down destroys.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

namespace platform {

using MenuHandle = uintptr_t;  // 0 = none

// Opens the first submenu of `menu` as a popup menu at screen position
// (x, y), owned by `owner`, and waits for the choice (TPM_RETURNCMD |
// TPM_RIGHTBUTTON). Returns the chosen item id, 0 when nothing was chosen.
uint32_t TrackPopupSubmenu(MenuHandle menu, int32_t x, int32_t y, WindowHandle owner);
// Posts WM_COMMAND with the item id and lParam 0.
void PostMenuCommand(WindowHandle window, uint32_t itemId);
void DestroyMenuHandle(MenuHandle menu);

}  // namespace platform
