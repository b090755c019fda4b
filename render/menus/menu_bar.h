// Menus built from menu definitions: a window's menu bar (table 0), the
// popup menu (table 1) and the tray-icon menu (table 2).
#pragma once

#include <cstdint>

#include "platform/menu_api.h"
#include "platform/window_api.h"

struct ObjectNode;

// The entry of the table being filled that the next menu goes to.
extern int32_t MenuBuildCount;

// Every menu of the table is destroyed and its entry cleared.
void DestroyMenuTable(int table);
// Fills the table's entry MenuBuildCount with the items of the definition's
// children (their submenus going to the following entries). 0, or -1 when
// the table would hold more than 127 menus or a menu cannot be made.
int32_t FillMenuFromDefinition(int table, const ObjectNode* definition);
// The window's menu bar; in full screen the bar goes to the menu strip. The
// main window as a plain window keeps its client size.
void AttachMenuBar(platform::WindowHandle window, platform::MenuHandle menu);
// BuildWindowMenu with the bar going to bearer whatever the full-screen
// state: leaving full screen gives the bar back to the window itself.
int32_t BuildMenuBarOn(const char* menuName, platform::WindowHandle bearer);
