// Display modes, display devices, other programs' window placements and the
// menu strip for native tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_api.h"

struct FakeDisplay {
    std::vector<platform::DisplayMode> modes = {{1280, 1024, 32}};
    std::vector<std::string> devices = {"\\\\.\\DISPLAY1"};
    std::vector<std::string> enumeratedDevices;  // the device asked for ("" = current) per enumeration start
    bool changeRefused = false;
    std::vector<platform::DisplayMode> changes;
    int registryRestores = 0;
    int placementSaves = 0;
    int placementRestores = 0;
    int32_t menuBarHeight = 19;
    bool stripFails = false;
};

FakeDisplay& Display();
void ResetFakeDisplay();
