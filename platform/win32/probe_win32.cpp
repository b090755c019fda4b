/*
 * Answers questions about the machine: Windows version, processor, memory, screen, display and
 * wave devices, file versions and Direct3D 9 modes. The functions keep no state between calls and
 * need no set order. They copy what the system reports into plain types, so no Windows type
 * reaches the caller. Those that fill outputs and return bool write them only once the query has
 * succeeded.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <d3d9.h>
#include <mmsystem.h>
#include <shlobj.h>

#include <cpuid.h>

#include <cstring>
#include <vector>

#include "platform/probe_api.h"

namespace platform {
namespace {

// strncpy leaves no terminator when the text fills the space, so the last byte is set by hand:
// with cap 4, "abcdef" becomes "abc". With cap 0 there is no byte to write and out stays
// untouched.
void CopyText(char* out, size_t cap, const char* text) {
    if (cap == 0) return;
    std::strncpy(out, text, cap - 1);
    out[cap - 1] = '\0';
}

using Direct3DCreate9Function = IDirect3D9*(WINAPI*)(UINT);

}  // namespace

bool ReadOsVersion(OsVersionInfo* out) {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    // The reported version is the point: the system's compatibility setting
    // for this program decides it, and the engine honours that.
    BOOL ok = GetVersionExA(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (!ok) return false;
    out->major = info.dwMajorVersion;
    out->minor = info.dwMinorVersion;
    out->buildNumber = info.dwBuildNumber;
    out->platformId = info.dwPlatformId;
    return true;
}

uint32_t ReadProcessorCount() {
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

ScreenCaps ReadScreenCaps() {
    ScreenCaps caps;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return caps;
    caps.width = GetDeviceCaps(screen, HORZRES);
    caps.height = GetDeviceCaps(screen, VERTRES);
    caps.bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
    caps.refreshRate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    return caps;
}

bool ReadFileVersionWords(const char* path, uint32_t* high, uint32_t* low) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    *high = fixed->dwFileVersionMS;
    *low = fixed->dwFileVersionLS;
    return true;
}

bool GetSystemFolder(char* out, size_t cap) {
    char path[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    // A buffer that is too small makes the call return the size it needs instead of a length,
    // hence the upper test beside the one for 0.
    if (n == 0 || n >= MAX_PATH) return false;
    CopyText(out, cap, path);
    return true;
}

bool RunCpuid(uint32_t leaf, uint32_t regs[4]) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Checks the highest leaf of the leaf's range (and, on 32-bit, that the
    // instruction exists at all).
    if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
    // The order is EAX, EBX, ECX, EDX. The vendor string of leaf 0 runs EBX, EDX, ECX, so it is
    // read from indexes 1, 3, 2.
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
    return true;
}

bool ReadMemoryStatus(MemoryStatus* out) {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return false;
    out->totalBytes = status.ullTotalPhys;
    out->availableBytes = status.ullAvailPhys;
    out->loadPercent = status.dwMemoryLoad;
    return true;
}

bool IsUserAdministrator() { return IsUserAnAdmin() != FALSE; }

bool ReadDisplayDevice(uint32_t index, char* name, size_t nameCap, char* description, size_t descriptionCap) {
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesA(nullptr, index, &device, 0)) return false;
    CopyText(name, nameCap, device.DeviceName);
    CopyText(description, descriptionCap, device.DeviceString);
    return true;
}

uint32_t WaveDeviceCount(WaveDirection direction) {
    return direction == WaveDirection::Output ? waveOutGetNumDevs() : waveInGetNumDevs();
}

bool ReadWaveDeviceCaps(WaveDirection direction, uint32_t index, char* name, size_t nameCap, uint32_t* formats) {
    if (direction == WaveDirection::Output) {
        WAVEOUTCAPSA caps = {};
        if (waveOutGetDevCapsA(index, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
        CopyText(name, nameCap, caps.szPname);
        *formats = caps.dwFormats;
    } else {
        WAVEINCAPSA caps = {};
        if (waveInGetDevCapsA(index, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
        CopyText(name, nameCap, caps.szPname);
        *formats = caps.dwFormats;
    }
    return true;
}

// Returns how many modes of the default adapter could be read in the given format, or -1 if
// Direct3D 9 cannot be had. A direct3d other than 0 is the caller's object and is only borrowed;
// for 0 the function makes its own for the length of the call. A null sink still counts.
int32_t EnumAdapterModes(uintptr_t direct3d, uint32_t format, AdapterModeSink mode) {
    IDirect3D9* d3d = reinterpret_cast<IDirect3D9*>(direct3d);
    HMODULE library = nullptr;
    if (d3d == nullptr) {
        // Looked up at run time, so that the engine starts on a system
        // without Direct3D 9 and only this survey goes without.
        library = LoadLibraryA("d3d9.dll");
        if (library == nullptr) return -1;
        auto create = reinterpret_cast<Direct3DCreate9Function>(
            reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9")));
        d3d = create != nullptr ? create(D3D_SDK_VERSION) : nullptr;
        if (d3d == nullptr) {
            FreeLibrary(library);
            return -1;
        }
    }
    D3DFORMAT d3dFormat = static_cast<D3DFORMAT>(format);
    UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, d3dFormat);
    int32_t listed = 0;
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE displayMode = {};
        if (FAILED(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, d3dFormat, i, &displayMode))) continue;
        if (mode != nullptr) mode(format, displayMode.Width, displayMode.Height, displayMode.RefreshRate);
        ++listed;
    }
    // library is set only where this function made the object itself, so a borrowed one is not
    // released. Release comes before FreeLibrary because the object's code lives in that DLL.
    if (library != nullptr) {
        d3d->Release();
        FreeLibrary(library);
    }
    return listed;
}


}  // namespace platform
