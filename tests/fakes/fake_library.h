// Libraries loaded at run time, scripted for native tests: which names load,
// which entries each one has, and a record of every load and free.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/library_api.h"

struct FakeLibrary {
    std::map<uint16_t, platform::LibraryEntry> ordinals;
    std::map<std::string, platform::LibraryEntry> names;
};

struct FakeLibraries {
    // Libraries that load, by name as the engine asks for it.
    std::map<std::string, FakeLibrary> available;
    // The system error number of a failed load.
    uint32_t loadError = 126;
    std::vector<std::string> loads;  // every name asked for, in order
    std::vector<std::string> frees;  // every library freed, in order
    std::map<uintptr_t, std::string> open;
};

FakeLibraries& FakeLibs();
void ResetFakeLibraries();
// The text FormatSystemErrorText gives for an error number.
std::string FakeSystemErrorText(uint32_t error);
