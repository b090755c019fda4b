// Menus for native tests: the menus the engine makes, their items, and the
// menu bar each window carries. Destroyed menus are recorded by the spine
// fake (Spine().menusDestroyed).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FakeMenuItem {
    uint32_t id;
    bool separator, grayed, checked;
    std::string text;
    uintptr_t submenu;
};

struct FakeMenus {
    bool creationFails = false;
    uintptr_t nextMenu = 0x30001;
    std::map<uintptr_t, std::vector<FakeMenuItem>> menus;  // in order of creation
    std::map<uintptr_t, uintptr_t> bars;                   // window -> menu bar (0 = none)
    int barSets = 0;
    int32_t barHeight = 20;  // of every window that carries a bar
};

FakeMenus& Menus();
void ResetFakeMenus();
