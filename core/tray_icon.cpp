/*
 * Takes down the notification-area icon; the shared Present flag makes a repeated call do nothing.
 */
#include "core/tray_icon.h"

#include "platform/system_settings_api.h"
#include "render/window_records.h"

TrayIconState TrayIcon;

void RemoveTrayIcon() {
    if (TrayIcon.Present == 0) return;
    TrayIcon.Present = 0;
    platform::TrayIconRequest request;
    request.owner = WindowRecords[0].Window;
    request.tip = TrayIcon.Tooltip;
    platform::NotifyTrayIcon(platform::TrayAction::kDelete, request);
    // Destroyed only after the delete request, so the icon on show keeps its handle.
    platform::DestroyIconHandle(TrayIcon.CreatedIcon);
    TrayIcon.CreatedIcon = 0;
}
