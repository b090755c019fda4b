#include "sound/flash_host.h"

// No Flash control can be created yet, so there is nothing to release.
void ReleaseFlashControl() {}

void DestroyFlashWindow() {}
