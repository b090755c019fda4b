/*
 * Records the start-up, menu and shut-down calls in one shared state and answers them with
 * scripted results. Most calls only add to a counter or list, so a test checks afterwards what was
 * asked for and in which order within each list.
 */
#include "tests/fakes/fake_spine.h"

#include "platform/joystick_api.h"
#include "tests/fakes/fake_platform.h"
#include "platform/menu_api.h"

FakeSpine& Spine() {
    static FakeSpine spine;
    return spine;
}

void ResetFakeSpine() { Spine() = FakeSpine{}; }

namespace platform {

bool InitComMultithreaded() {
    ++Spine().comInits;
    return !Spine().comFails;
}

void UninitCom() { ++Spine().comUninits; }

void InitCommonControlsOnce() { ++Spine().commonControlsInits; }

void ShowCursorOnce(bool show) { Spine().cursorShows.push_back(show); }

void DetachInputMethod(WindowHandle window) { Spine().inputMethodDetached.push_back(window); }

bool RelaunchExecutable(const char* path) {
    if (Spine().relaunchFails) return false;
    Spine().relaunches.push_back(path);
    // This count comes from the other fake, Fake(), which ResetFakeSpine() does not reset. It
    // shows whether the instance mutex was released before the new process started.
    Spine().mutexesOpenAtRelaunch.push_back(Fake().openMutexes.size());
    return true;
}

void ServeSentMessages() { ++Spine().sentMessageServes; }

LocalDateTime QueryLocalDateTime() { return Spine().localTime; }

uint32_t JoystickDeviceSlots() { return Spine().joystickSlots; }

uint32_t TrackPopupSubmenu(MenuHandle menu, int32_t x, int32_t y, WindowHandle owner) {
    Spine().popups.push_back({menu, x, y, owner});
    // The choice is returned at once, whatever the menu holds.
    return Spine().popupChoice;
}

void PostMenuCommand(WindowHandle window, uint32_t itemId) { Spine().menuCommands.emplace_back(window, itemId); }

void DestroyMenuHandle(MenuHandle menu) { Spine().menusDestroyed.push_back(menu); }

}  // namespace platform
