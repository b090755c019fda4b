/*
 * Builds menus item by item, attaches them to windows and shows popups. A menu starts in
 * CreateEmptyMenu, is filled by AppendMenuItem, and is then set as a window's bar or freed with
 * DestroyMenuHandle.
 */
#include <windows.h>

#include "platform/menu_api.h"

namespace platform {

uint32_t TrackPopupSubmenu(MenuHandle menu, int32_t x, int32_t y, WindowHandle owner) {
    // The popup is the menu's first submenu; the outer menu serves only as its holder.
    HMENU popup = menu != 0 ? GetSubMenu(reinterpret_cast<HMENU>(menu), 0) : nullptr;
    if (popup == nullptr) return 0;
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. Closing the
    // popup without a choice gives 0, so an item with id 0 could not be told apart.
    BOOL chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0,
                                 reinterpret_cast<HWND>(owner), nullptr);
    return static_cast<uint32_t>(chosen);
}

void PostMenuCommand(WindowHandle window, uint32_t itemId) {
    PostMessageA(reinterpret_cast<HWND>(window), WM_COMMAND, itemId, 0);
}

void DestroyMenuHandle(MenuHandle menu) {
    if (menu != 0) DestroyMenu(reinterpret_cast<HMENU>(menu));
}

MenuHandle CreateEmptyMenu() { return reinterpret_cast<MenuHandle>(CreateMenu()); }

bool AppendMenuItem(MenuHandle menu, const MenuItemSpec& item) {
    HMENU target = reinterpret_cast<HMENU>(menu);
    // The count is also the position after the last item: with 3 items, the new one goes to index
    // 3. An invalid menu gives -1.
    const int count = GetMenuItemCount(target);
    if (count < 0) return false;
    // The structure's own size: the 32-bit layout's 44 bytes would be
    // refused by a 64-bit system.
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
    info.fState = (item.Grayed ? MFS_GRAYED : 0u) | (item.Checked ? MFS_CHECKED : 0u);
    info.wID = item.Id;
    if (item.Separator) {
        info.fType = MFT_SEPARATOR;
    } else {
        info.fType = MFT_STRING;
        info.dwTypeData = const_cast<char*>(item.Text != nullptr ? item.Text : "");
        info.cch = static_cast<UINT>(lstrlenA(info.dwTypeData));
    }
    if (item.Submenu != 0) {
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = reinterpret_cast<HMENU>(item.Submenu);
    }
    return InsertMenuItemA(target, static_cast<UINT>(count), TRUE, &info) != FALSE;
}

void SetWindowMenuBar(WindowHandle window, MenuHandle menu) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    // SetMenu does not destroy the bar it replaces; that menu remains the caller's to free.
    SetMenu(hwnd, reinterpret_cast<HMENU>(menu));
    DrawMenuBar(hwnd);
}

}  // namespace platform

namespace platform {

int32_t WindowMenuBarHeight(WindowHandle window) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (GetMenu(hwnd) == nullptr) return 0;
    MENUBARINFO info{};
    info.cbSize = sizeof info;
    // The measured bar covers a menu that wraps onto several rows, while the fallback metric knows
    // a single row. A bar from 30 to 50 is 20 high.
    if (GetMenuBarInfo(hwnd, OBJID_MENU, 0, &info)) return info.rcBar.bottom - info.rcBar.top;
    return GetSystemMetrics(SM_CYMENU);
}

}  // namespace platform
