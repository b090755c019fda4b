/*
 * Answers the display calls from one static state: modes and devices are read from its lists,
 * while mode changes, restores and placement calls are recorded or counted there. Only the menu
 * strip goes further, to CreateNativeWindow.
 */
#include "tests/fakes/fake_display.h"

FakeDisplay& Display() {
    static FakeDisplay display;
    return display;
}

void ResetFakeDisplay() { Display() = FakeDisplay{}; }

namespace platform {

bool EnumDisplayMode(const char* device, uint32_t index, DisplayMode* mode) {
    // Index 0 marks the start of an enumeration, so a walk through the modes logs its device once.
    if (index == 0) Display().enumeratedDevices.push_back(device != nullptr ? device : "");
    if (index >= Display().modes.size()) return false;
    *mode = Display().modes[index];
    return true;
}

bool ChangeDisplayMode(const char*, const DisplayMode& mode) {
    // Logged before the answer, so refused changes are listed too.
    Display().changes.push_back(mode);
    return !Display().changeRefused;
}

void RestoreRegistryDisplayMode() { ++Display().registryRestores; }

bool FindDisplayDevice(const char* name, int32_t* index) {
    for (size_t i = 0; i < Display().devices.size(); ++i) {
        if (Display().devices[i] == name) {
            *index = static_cast<int32_t>(i);
            return true;
        }
    }
    // The caller's index is left untouched when no name matches exactly.
    return false;
}

void SaveOtherWindowPlacements() { ++Display().placementSaves; }
void RestoreOtherWindowPlacements() { ++Display().placementRestores; }

int32_t SystemMenuBarHeight() { return Display().menuBarHeight; }

WindowHandle CreateMenuStrip(uintptr_t instance, WindowHandle, int32_t width, int32_t height) {
    if (Display().stripFails) return 0;
    return CreateNativeWindow(0, "vtMncl", "vtMncl", kStylePopup, 0, 0, width, height, instance, nullptr);
}

}  // namespace platform
