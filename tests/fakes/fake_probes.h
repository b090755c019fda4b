// A scriptable machine for native tests of the probes and the command line:
// what the system reports about itself, and what the engine did to it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/probe_api.h"

struct FakeWaveDevice {
    std::string name;
    uint32_t formats = 0;
};

struct FakeAdapterMode {
    uint32_t width, height, refreshRate;
};

struct FakeMachine {
    std::vector<std::string> commandLine = {"C:\\Games\\Demo\\Vantor.exe"};

    // nullopt: GetVersionEx fails.
    std::optional<platform::OsVersionInfo> osVersion = platform::OsVersionInfo{6, 1, 7601, platform::kPlatformNt};
    uint32_t processors = 8;
    platform::ScreenCaps screen = {1280, 1024, 32, 60};

    std::optional<std::string> systemFolder = std::string("C:\\windows\\system32");
    // Full path -> fixed file version (high, low double word).
    std::map<std::string, std::pair<uint32_t, uint32_t>> fileVersions;

    // Leaf -> eax, ebx, ecx, edx; a leaf not here is not supported.
    std::map<uint32_t, std::array<uint32_t, 4>> cpuid;
    std::optional<platform::MemoryStatus> memory = platform::MemoryStatus{8ull << 30, 3ull << 30};
    bool administrator = false;
    std::vector<std::pair<std::string, std::string>> displayDevices;  // name, description
    std::vector<FakeWaveDevice> waveOut;
    std::vector<FakeWaveDevice> waveIn;
    bool direct3dAvailable = true;
    std::map<uint32_t, std::vector<FakeAdapterMode>> adapterModes;  // by D3DFORMAT

    std::vector<std::string> deleteRequests;
};

FakeMachine& Machine();
void ResetMachine();
// The fixed version words of a version as a Windows version resource holds it.
void SetFakeFileVersion(const std::string& path, uint16_t major, uint16_t minor, uint16_t build, uint16_t revision);
