/*
 * Answers the probe and command-line calls from one scripted machine state instead of asking the
 * system. A test fills that state through Machine(), then runs the engine code, which reaches it
 * through the functions in namespace platform. Unset optional values and missing map entries
 * become the failure results of the calls. The state lives as long as the process, so a test that
 * needs the defaults has to call ResetMachine() first.
 */
#include "tests/fakes/fake_probes.h"

#include <cstring>

#include "platform/command_line_api.h"

namespace {
// Cuts text to fit and still ends it with a null: "DISPLAY" with cap 4 becomes "DIS". With cap 0
// nothing is written, not even the null.
void CopyOut(char* out, size_t cap, const std::string& text) {
    if (cap == 0) return;
    size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

const std::vector<FakeWaveDevice>& WaveDevices(platform::WaveDirection direction) {
    return direction == platform::WaveDirection::Output ? Machine().waveOut : Machine().waveIn;
}
}  // namespace

FakeMachine& Machine() {
    static FakeMachine machine;
    return machine;
}

// Assigns over the one object, so references from Machine() stay good, but pointers into its
// strings and lists do not.
void ResetMachine() { Machine() = FakeMachine{}; }

void SetFakeFileVersion(const std::string& path, uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    // Packs two 16-bit parts into each word: 6.1.7601.5 gives high 0x00060001 and low 0x1DB10005.
    Machine().fileVersions[path] = {uint32_t{major} << 16 | minor, uint32_t{build} << 16 | revision};
}

namespace platform {

size_t CommandLineArgCount() { return Machine().commandLine.size(); }

const char* CommandLineArg(size_t index) {
    // The pointer belongs to the stored string and lasts only until the command line is changed or
    // reset.
    return index < Machine().commandLine.size() ? Machine().commandLine[index].c_str() : "";
}

bool ReadOsVersion(OsVersionInfo* out) {
    if (!Machine().osVersion) return false;
    *out = *Machine().osVersion;
    return true;
}

uint32_t ReadProcessorCount() { return Machine().processors; }

ScreenCaps ReadScreenCaps() { return Machine().screen; }

bool ReadFileVersionWords(const char* path, uint32_t* high, uint32_t* low) {
    auto it = Machine().fileVersions.find(path);
    if (it == Machine().fileVersions.end()) return false;
    *high = it->second.first;
    *low = it->second.second;
    return true;
}

bool GetSystemFolder(char* out, size_t cap) {
    if (!Machine().systemFolder) return false;
    CopyOut(out, cap, *Machine().systemFolder);
    return true;
}

bool RunCpuid(uint32_t leaf, uint32_t regs[4]) {
    auto it = Machine().cpuid.find(leaf);
    if (it == Machine().cpuid.end()) return false;
    // Reached only for a scripted leaf; for others the caller's registers keep their old contents.
    for (int i = 0; i < 4; ++i) regs[i] = it->second[i];
    return true;
}

bool ReadMemoryStatus(MemoryStatus* out) {
    if (!Machine().memory) return false;
    *out = *Machine().memory;
    return true;
}

bool IsUserAdministrator() { return Machine().administrator; }

bool ReadDisplayDevice(uint32_t index, char* name, size_t nameCap, char* description, size_t descriptionCap) {
    if (index >= Machine().displayDevices.size()) return false;
    CopyOut(name, nameCap, Machine().displayDevices[index].first);
    CopyOut(description, descriptionCap, Machine().displayDevices[index].second);
    return true;
}

uint32_t WaveDeviceCount(WaveDirection direction) { return static_cast<uint32_t>(WaveDevices(direction).size()); }

bool ReadWaveDeviceCaps(WaveDirection direction, uint32_t index, char* name, size_t nameCap, uint32_t* formats) {
    const auto& devices = WaveDevices(direction);
    if (index >= devices.size()) return false;
    CopyOut(name, nameCap, devices[index].name);
    *formats = devices[index].formats;
    return true;
}

int32_t EnumAdapterModes(uintptr_t, uint32_t format, AdapterModeSink mode) {
    // -1 means no Direct3D at all, unlike 0, which means a format without modes.
    if (!Machine().direct3dAvailable) return -1;
    int32_t n = 0;
    // Indexing the map adds an empty list for an unlisted format, so the count is then 0.
    for (const FakeAdapterMode& m : Machine().adapterModes[format]) {
        if (mode != nullptr) mode(format, m.width, m.height, m.refreshRate);
        ++n;
    }
    return n;
}

bool DeleteFileAt(const char* path) {
    // Only the request is recorded; no file is touched.
    Machine().deleteRequests.push_back(path);
    return true;
}

}  // namespace platform
