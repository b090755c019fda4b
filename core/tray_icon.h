// The notification-area icon of the main window: whether it is shown, the
// icon made for it and its tooltip.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kTrayTooltipBytes = 64;  // at most 63 bytes shown

struct TrayIconState {
    uint8_t Present = 0;
    uintptr_t CreatedIcon = 0;  // made from a layer; destroyed when replaced or removed
    char Tooltip[kTrayTooltipBytes] = {};
};

extern TrayIconState TrayIcon;

// Removes the icon when one is shown (and frees the icon made for it).
void RemoveTrayIcon();
