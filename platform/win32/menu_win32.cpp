#include <windows.h>

#include "platform/menu_api.h"

namespace platform {

uint32_t TrackPopupSubmenu(MenuHandle menu, int32_t x, int32_t y, WindowHandle owner) {
    HMENU popup = menu != 0 ? GetSubMenu(reinterpret_cast<HMENU>(menu), 0) : nullptr;
    if (popup == nullptr) return 0;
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

}  // namespace platform
