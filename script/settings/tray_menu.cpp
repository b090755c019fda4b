#include "script/settings/tray_menu.h"

#include "platform/system_settings_api.h"
#include "render/menu_handles.h"

namespace {

constexpr int kTrayMenuTable = 2;
constexpr uint32_t kMenuSetItemId = 1;

void DestroyTrayMenuTable() {
    // The top menu destroys its submenu with it.
    platform::MenuHandle* table = MenuHandleTables[kTrayMenuTable];
    if (table[0] != 0) platform::DestroyMenuHandle(table[0]);
    for (int i = 0; i < kMenuHandlesPerTable; ++i) table[i] = 0;
}

}  // namespace

int32_t BuildTrayMenu(ObjectNode* definition) {
    DestroyTrayMenuTable();
    platform::MenuHandle* table = MenuHandleTables[kTrayMenuTable];
    table[0] = platform::CreateMenuBar();
    table[1] = platform::CreateEmptyPopupMenu();
    if (table[0] == 0 || table[1] == 0 ||
        !platform::AppendSubmenuItem(table[0], kMenuSetItemId, "MENUSET", table[1])) {
        if (table[1] != 0) platform::DestroyMenuHandle(table[1]);
        table[1] = 0;
        DestroyTrayMenuTable();
        return -1;
    }
    return FillTrayMenuFromDefinition(definition);
}

int32_t FillTrayMenuFromDefinition(ObjectNode*) { return 0; }
