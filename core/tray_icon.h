// The notification-area icon of the main window.
#pragma once

// Removes the icon when one is shown. No icon exists until the tray-icon
// command is built, so there is nothing to remove yet.
void RemoveTrayIcon();
