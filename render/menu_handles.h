// The menu handles the engine builds from menu definitions: table 0 the
// window menu bar, 1 the popup menu, 2 the tray-icon menu.
#pragma once

#include "platform/menu_api.h"

inline constexpr int kMenuTableCount = 3;
inline constexpr int kMenuHandlesPerTable = 128;

extern platform::MenuHandle MenuHandleTables[kMenuTableCount][kMenuHandlesPerTable];
