/*
 * Builds platform menus from a menu definition and hangs them on a window or on the full-screen
 * strip. BuildMenuBar looks up the definition, empties table 0, creates the top menu and has
 * FillMenuFromDefinition add items and submenus recursively before the bar is attached. The filler
 * expects MenuBuildCount to point at an entry that already holds a menu, so each builder must set
 * both first.
 */
#include "render/menus/menu_bar.h"

#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "render/display_modes.h"
#include "render/menu_handles.h"
#include "render/menu_item_definition.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "script/command_handler.h"

// One counter serves all the tables, so a table must be filled completely before another is
// started.
int32_t MenuBuildCount = 0;

namespace {

constexpr uint8_t kWindowSetupCommand = 105;

// A bar takes its height from the client area. The main window as a plain
// window keeps the client size its picture is presented at: it grows (or
// shrinks, when a bar goes) by the difference.
void SetBarKeepingClient(platform::WindowHandle bearer, platform::MenuHandle menu) {
    platform::WindowRect before{};
    const bool keep = bearer != 0 && bearer == WindowRecords[0].Window && FullScreenActive == 0 &&
                      MaximisedState == 0 && platform::GetWindowClientRect(bearer, &before);
    platform::SetWindowMenuBar(bearer, menu);
    platform::WindowRect after{};
    platform::WindowRect outer{};
    if (!keep || !platform::GetWindowClientRect(bearer, &after) || !platform::GetWindowOuterRect(bearer, &outer))
        return;
    // The client size lost to the bar is added to the outer size. If the client height falls from
    // 600 to 580, dh is 20 and the window grows by 20; when a bar goes, dh is negative and it
    // shrinks.
    const int32_t dw = (before.Right - before.Left) - (after.Right - after.Left);
    const int32_t dh = (before.Bottom - before.Top) - (after.Bottom - after.Top);
    if (dw == 0 && dh == 0) return;
    platform::MoveAndSizeWindow(bearer, outer.Left, outer.Top, outer.Right - outer.Left + dw,
                                outer.Bottom - outer.Top + dh, true);
}

const MenuItemDefinition* DefinitionOf(const ObjectNode* node) {
    return node != nullptr ? static_cast<const MenuItemDefinition*>(node->Payload) : nullptr;
}

}  // namespace

void DestroyMenuTable(int table) {
    if (table < 0 || table >= kMenuTableCount) return;
    for (platform::MenuHandle& menu : MenuHandleTables[table]) {
        if (menu != 0) platform::DestroyMenuHandle(menu);
        // Clearing the entry keeps a later call from destroying the same handle twice.
        menu = 0;
    }
}

int32_t FillMenuFromDefinition(int table, const ObjectNode* definition) {
    if (table < 0 || table >= kMenuTableCount || definition == nullptr) return -1;
    if (MenuBuildCount < 0 || MenuBuildCount >= kMenuHandlesPerTable) return -1;
    const platform::MenuHandle menu = MenuHandleTables[table][MenuBuildCount];
    // Takes the entry before any item is added, so that submenus go to the following ones.
    // Stopping when the counter reaches 128 also keeps the store of a submenu handle below inside
    // the table.
    if (++MenuBuildCount >= kMenuHandlesPerTable) return -1;
    const int32_t count = static_cast<int32_t>(definition->ChildCount);
    for (int32_t i = 1; i <= count; ++i) {
        const ObjectNode* child = GetNthChild(definition, i);
        const MenuItemDefinition* item = DefinitionOf(child);
        if (item == nullptr || item->Visible == 0) continue;
        const bool separator = item->Text == nullptr || item->Text[0] == '\0';
        platform::MenuItemSpec spec{};
        spec.Id = static_cast<uint32_t>(item->ItemId);
        spec.Separator = separator;
        spec.Grayed = separator || item->Enable == 0;
        spec.Checked = item->Check == 1;
        spec.Text = separator ? nullptr : item->Text;
        // A group without children becomes an ordinary item, with no empty submenu.
        const bool submenu = !separator && child->Group != 0 && child->ChildCount > 0;
        if (submenu) {
            spec.Submenu = platform::CreateEmptyMenu();
            if (spec.Submenu == 0) return -1;
            // The recursive call picks up its menu from this very entry, so the handle must be
            // stored first. With the bar in entry 0, the first submenu takes 1, a submenu inside
            // it 2, and the bar's next submenu 3.
            MenuHandleTables[table][MenuBuildCount] = spec.Submenu;
        }
        platform::AppendMenuItem(menu, spec);
        if (submenu && FillMenuFromDefinition(table, child) != 0) return -1;
    }
    return 0;
}

void AttachMenuBar(platform::WindowHandle window, platform::MenuHandle menu) {
    SetBarKeepingClient(FullScreenActive != 0 ? MenuStripWindow : window, menu);
}

namespace {

// The bar of the named definition, attached to the window as a window's bar
// is (on the strip in full screen), or to the window itself whatever the
// full-screen state.
int32_t BuildMenuBar(const char* menuName, platform::WindowHandle window, bool onWindowItself) {
    auto attach = [&](platform::MenuHandle menu) {
        if (onWindowItself)
            SetBarKeepingClient(window, menu);
        else
            AttachMenuBar(window, menu);
    };
    // An empty name removes the bar and is no error.
    if (menuName == nullptr || menuName[0] == '\0') {
        DestroyMenuTable(0);
        MenuBuildCount = 0;
        attach(0);
        return 0;
    }
    const ObjectNode* node = MenuRoot != nullptr ? FindObjectByPath(MenuRoot, menuName, kLookupEither) : nullptr;
    // Tested before the table is emptied, so an unknown name leaves the present menus alone.
    if (node == nullptr) {
        ReportScriptError(kErrorLayerNotFound, 1, CommandNameOf(kWindowSetupCommand), menuName);
        return -1;
    }
    DestroyMenuTable(0);
    MenuBuildCount = 0;
    MenuHandleTables[0][0] = platform::CreateEmptyMenu();
    if (MenuHandleTables[0][0] == 0) return 0;
    // Only a completely filled menu is attached. After a failed fill the menus made so far stay in
    // table 0 until it is next emptied.
    if (FillMenuFromDefinition(0, node) == 0) attach(MenuHandleTables[0][0]);
    return 0;
}

}  // namespace

int32_t BuildMenuBarOn(const char* menuName, platform::WindowHandle bearer) {
    return BuildMenuBar(menuName, bearer, true);
}

int32_t BuildWindowMenu(const char* menuName, platform::WindowHandle window) {
    return BuildMenuBar(menuName, window, false);
}
