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

// CreateMenu; 0 when it cannot be made.
MenuHandle CreateEmptyMenu();
// One menu item: a separator (grayed, and checked when asked) or a string
// item; with or without a submenu.
struct MenuItemSpec {
    uint32_t Id;
    bool Separator;
    bool Grayed;
    bool Checked;
    const char* Text;    // string items
    MenuHandle Submenu;  // 0 = none
};
// InsertMenuItemA by position at the end of the menu; false on failure.
bool AppendMenuItem(MenuHandle menu, const MenuItemSpec& item);
// SetMenu and DrawMenuBar; menu 0 takes the bar away.
void SetWindowMenuBar(WindowHandle window, MenuHandle menu);
// The height of the window's menu bar as it stands (it may wrap onto more
// lines); 0 without one.
int32_t WindowMenuBarHeight(WindowHandle window);

}  // namespace platform
