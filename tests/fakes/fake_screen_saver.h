// The screen saver's preview window for native tests: records its creation
// and runs its creation handler, and paints on request.
#pragma once

#include <cstdint>

#include "platform/screen_saver_api.h"

struct FakeScreenSaver {
    bool creationFails = false;
    int windowsCreated = 0;
    uintptr_t parent = 0;
    int messageLoops = 0;
    platform::PreviewPictureSource picture = nullptr;
};

FakeScreenSaver& ScreenSaverFake();
void ResetScreenSaverFake();
