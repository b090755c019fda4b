/*
 * Keeps the menus the engine builds as item lists by handle, and the menu bar of each window, for
 * a test to read back. A menu must be created before items go into it. A reset also restarts the
 * handles.
 */
#include "tests/fakes/fake_menus.h"

#include "platform/menu_api.h"

FakeMenus& Menus() {
    static FakeMenus menus;
    return menus;
}

void ResetFakeMenus() { Menus() = FakeMenus{}; }

namespace platform {

MenuHandle CreateEmptyMenu() {
    if (Menus().creationFails) return 0;
    const MenuHandle menu = Menus().nextMenu++;
    Menus().menus[menu];
    return menu;
}

bool AppendMenuItem(MenuHandle menu, const MenuItemSpec& item) {
    auto found = Menus().menus.find(menu);
    if (found == Menus().menus.end()) return false;
    // A null text is stored as an empty string.
    found->second.push_back({item.Id, item.Separator, item.Grayed, item.Checked,
                             item.Text != nullptr ? item.Text : "", item.Submenu});
    return true;
}

void SetWindowMenuBar(WindowHandle window, MenuHandle menu) {
    Menus().bars[window] = menu;
    ++Menus().barSets;
}

int32_t WindowMenuBarHeight(WindowHandle window) {
    auto found = Menus().bars.find(window);
    // A window whose bar was set to 0 counts as having none.
    return found != Menus().bars.end() && found->second != 0 ? Menus().barHeight : 0;
}

}  // namespace platform
