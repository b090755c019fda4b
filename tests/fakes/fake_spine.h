// The system services of start-up, the engine thread and shut-down,
// scripted for native tests: what the engine started, showed, asked for and
// destroyed, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/startup_api.h"

struct FakePopup {
    uintptr_t menu;
    int32_t x, y;
    uintptr_t owner;
};

struct FakeSpine {
    bool comFails = false;
    int comInits = 0;
    int comUninits = 0;
    int commonControlsInits = 0;
    std::vector<bool> cursorShows;           // every ShowCursor, true = show
    std::vector<uintptr_t> inputMethodDetached;
    bool relaunchFails = false;
    std::vector<std::string> relaunches;
    std::vector<size_t> mutexesOpenAtRelaunch;  // instance mutexes still open then
    int sentMessageServes = 0;
    platform::LocalDateTime localTime = {2026, 12, 6, 12, 18, 30, 45, 123};
    uint32_t joystickSlots = 16;  // what Wine reports with no device attached

    uint32_t popupChoice = 0;
    std::vector<FakePopup> popups;
    std::vector<std::pair<uintptr_t, uint32_t>> menuCommands;  // window, item id
    std::vector<uintptr_t> menusDestroyed;
};

FakeSpine& Spine();
void ResetFakeSpine();
