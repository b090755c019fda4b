/*
 * Stands in for the preview window and its message loop, keeping what the engine passed in so that
 * a test can call the picture source itself.
 */
#include "tests/fakes/fake_screen_saver.h"

FakeScreenSaver& ScreenSaverFake() {
    static FakeScreenSaver fake;
    return fake;
}

void ResetScreenSaverFake() { ScreenSaverFake() = FakeScreenSaver{}; }

namespace platform {

WindowHandle CreatePreviewWindow(uintptr_t, WindowHandle parent, PreviewCreateHandler onCreate,
                                 PreviewPictureSource picture) {
    FakeScreenSaver& fake = ScreenSaverFake();
    fake.parent = parent;
    if (fake.creationFails) return 0;
    ++fake.windowsCreated;
    // Stored before the creation handler runs, so the handler already finds the picture source in
    // place.
    fake.picture = picture;
    if (onCreate != nullptr) onCreate();
    return 0xA000;
}

void RunMessageLoopUntilQuit() { ++ScreenSaverFake().messageLoops; }

}  // namespace platform
