#include "core/tray_icon.h"

void RemoveTrayIcon() {}
