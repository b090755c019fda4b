/*
 * Plays the system's library loader from a scripted record: a name in `available` loads, and its
 * handle then leads through `open` back to that name and so to its entries. Load attempts and
 * frees are logged in order. The handle counter lives outside the record, so a reset does not hand
 * out old numbers again.
 */
#include "tests/fakes/fake_library.h"

#include <cstring>

namespace {
uintptr_t nextLibrary = 0x7000;
}

FakeLibraries& FakeLibs() {
    static FakeLibraries libraries;
    return libraries;
}

void ResetFakeLibraries() { FakeLibs() = FakeLibraries{}; }

std::string FakeSystemErrorText(uint32_t error) { return "system text " + std::to_string(error) + "\r\n"; }

namespace platform {

LibraryHandle LoadLibraryByName(const char* name, uint32_t* error) {
    FakeLibs().loads.push_back(name);
    if (FakeLibs().available.count(name) == 0) {
        *error = FakeLibs().loadError;
        return 0;
    }
    *error = 0;
    LibraryHandle handle = nextLibrary++;
    // Loading a name twice gives two handles, each needing its own free.
    FakeLibs().open[handle] = name;
    return handle;
}

LibraryEntry GetLibraryEntryByOrdinal(LibraryHandle library, uint16_t ordinal) {
    auto open = FakeLibs().open.find(library);
    if (open == FakeLibs().open.end()) return nullptr;
    // Throws if the name was taken out of `available` while its handle is open.
    const FakeLibrary& fake = FakeLibs().available.at(open->second);
    auto entry = fake.ordinals.find(ordinal);
    return entry == fake.ordinals.end() ? nullptr : entry->second;
}

LibraryEntry GetLibraryEntryByName(LibraryHandle library, const char* name) {
    auto open = FakeLibs().open.find(library);
    if (open == FakeLibs().open.end()) return nullptr;
    const FakeLibrary& fake = FakeLibs().available.at(open->second);
    auto entry = fake.names.find(name);
    return entry == fake.names.end() ? nullptr : entry->second;
}

void FreeLibraryHandle(LibraryHandle library) {
    auto open = FakeLibs().open.find(library);
    if (open == FakeLibs().open.end()) {
        // A second free of the same handle leaves this mark in the log.
        FakeLibs().frees.push_back("<not open>");
        return;
    }
    FakeLibs().frees.push_back(open->second);
    FakeLibs().open.erase(open);
}

void FormatSystemErrorText(uint32_t error, char* out, size_t cap) {
    if (cap == 0) return;
    std::string text = FakeSystemErrorText(error);
    std::strncpy(out, text.c_str(), cap - 1);
    // strncpy does not end a text it cuts: with cap 8 the result is "system " and this zero.
    out[cap - 1] = '\0';
}

}  // namespace platform
