/*
 * Builds the tray icon's menu in two levels: the old table is destroyed, a top menu and a submenu
 * are created and joined, and the items of the definition are then filled in.
 */
#include "script/settings/tray_menu.h"

#include "platform/menu_api.h"
#include "render/menu_handles.h"
#include "render/menus/menu_bar.h"

namespace {

constexpr int kTrayMenuTable = 2;
constexpr uint32_t kMenuSetItemId = 1;

}  // namespace

int32_t BuildTrayMenu(ObjectNode* definition) {
    DestroyMenuTable(kTrayMenuTable);
    platform::MenuHandle* table = MenuHandleTables[kTrayMenuTable];
    table[0] = platform::CreateEmptyMenu();
    MenuBuildCount = 1;
    table[1] = platform::CreateEmptyMenu();
    // One missing menu is enough to give up the whole table.
    if (table[0] == 0 || table[1] == 0) {
        DestroyMenuTable(kTrayMenuTable);
        return -1;
    }
    platform::MenuItemSpec holder{};
    holder.Id = kMenuSetItemId;
    holder.Text = "MENUSET";
    holder.Submenu = table[1];
    if (!platform::AppendMenuItem(table[0], holder)) {
        DestroyMenuTable(kTrayMenuTable);
        return -1;
    }
    return FillMenuFromDefinition(kTrayMenuTable, definition);
}
