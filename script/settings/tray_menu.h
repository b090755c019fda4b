// The tray icon's popup menu, menu table 2: a top menu with one item
// "MENUSET" whose submenu holds the items of a menu definition.
#pragma once

#include <cstdint>

struct ObjectNode;

// Destroys table 2 and builds it anew from the definition. 0, or -1 when
// the menus could not be made.
int32_t BuildTrayMenu(ObjectNode* definition);
