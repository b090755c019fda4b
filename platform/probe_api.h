// What the engine learns about the machine it runs on: the system version,
// processors, the screen, file versions of system libraries, memory, display
// and sound devices, display modes. Plain values only, so that the
// classification built on them is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// VER_PLATFORM_WIN32_WINDOWS: the Windows 95/98/Me family.
inline constexpr uint32_t kPlatformWin9x = 1;
inline constexpr uint32_t kPlatformNt = 2;

struct OsVersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t buildNumber = 0;  // as reported: the 9x family keeps the version in the high word
    uint32_t platformId = 0;
};
// GetVersionEx. False when the system does not answer.
bool ReadOsVersion(OsVersionInfo* out);

// GetSystemInfo: the number of processors.
uint32_t ReadProcessorCount();

struct ScreenCaps {
    int32_t width = 0;         // HORZRES
    int32_t height = 0;        // VERTRES
    int32_t bitsPerPixel = 0;  // BITSPIXEL
    int32_t refreshRate = 0;   // VREFRESH, as the device reports it
};
// The screen device context's metrics; all zero when it cannot be had.
ScreenCaps ReadScreenCaps();

// The fixed file version of a file's version resource: the high and low
// double words (major.minor, build.revision). False when the file has none.
bool ReadFileVersionWords(const char* path, uint32_t* high, uint32_t* low);

// The system folder without a closing separator; false when unknown.
bool GetSystemFolder(char* out, size_t cap);

// The processor's identification instruction. False when the processor or
// the build has none; regs are eax, ebx, ecx, edx.
bool RunCpuid(uint32_t leaf, uint32_t regs[4]);

struct MemoryStatus {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    uint32_t loadPercent = 0;  // dwMemoryLoad
};
bool ReadMemoryStatus(MemoryStatus* out);

bool IsUserAdministrator();

// Display device `index` (0, 1, ...): its name and description. False past
// the last device.
bool ReadDisplayDevice(uint32_t index, char* name, size_t nameCap, char* description, size_t descriptionCap);

enum class WaveDirection { Output, Input };
uint32_t WaveDeviceCount(WaveDirection direction);
// The device's name and its WAVE_FORMAT bit mask; false when it cannot be read.
bool ReadWaveDeviceCaps(WaveDirection direction, uint32_t index, char* name, size_t nameCap, uint32_t* formats);

// The display modes of the default Direct3D adapter for one back-buffer
// format (a D3DFORMAT value), each passed to `mode` with its size and
// refresh rate. `direct3d` is an IDirect3D9 the caller owns, or 0 for one
// made and released here. Returns the number of modes, -1 when Direct3D is
// not available.
using AdapterModeSink = void (*)(uint32_t format, uint32_t width, uint32_t height, uint32_t refreshRate);
int32_t EnumAdapterModes(uintptr_t direct3d, uint32_t format, AdapterModeSink mode);


}  // namespace platform
