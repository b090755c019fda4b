// The start-up probes of the machine: the system's version class, the
// processors and the drawing worker count, the desktop's metrics, the
// DirectX version from system file versions, and the diagnostic survey.
#pragma once

#include <cstddef>
#include <cstdint>

// Class of the running Windows by its build number: 1..4 the Windows 95
// builds, 12 NT 3.51, 13 NT 4.0, 20/21 Windows 98 (SE), 30 Me, 40 2000,
// 45 the Whistler betas, 50 XP, 60 Server 2003, 65 the Vista betas, 70 Vista,
// 80 Windows 7 and its betas, 90 Windows 8, 91 Windows 8.1. Unknown builds
// count as the newest system.
extern uint8_t OsVersionCode;
inline constexpr uint8_t kOsVersionNewest = 255;
// Codes from here up to 19 are systems the engine cannot run on.
inline constexpr uint8_t kOsVersionRefusedFirst = 1;
inline constexpr uint8_t kOsVersionRefusedLast = 19;

extern uint8_t ProcessorCount;
// Drawing worker threads: ProcessorCount within [WorkerMin, WorkerMax].
extern int8_t WorkerCount;
inline constexpr int8_t WorkerMin = 1;
inline constexpr int8_t kWorkerMaxDefault = 4;
// 4, or 1 when the player's settings ask for a single worker.
extern int8_t WorkerMax;

struct DesktopMetricsRecord {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t refreshRate;  // -1 below 60 Hz
};
extern DesktopMetricsRecord DesktopMetrics;

// Major version of the installed DirectX, kept by the engine's initialisation.
extern int32_t DirectXVersion;

// The class of a build number as GetVersionEx reports it on `platformId`.
uint8_t OsVersionCodeForBuild(uint32_t platformId, uint32_t buildNumber);
// The class of the running system; kOsVersionNewest when it cannot be read.
uint8_t GetOsVersionCode();
int8_t WorkerCountFor(uint32_t processors);
// Refresh rates below 60 Hz, and the 0 and 1 that mean "hardware default",
// are kept as -1.
int32_t StoredRefreshRate(int32_t reported);

// Sets OsVersionCode, ProcessorCount, WorkerCount and DesktopMetrics.
// Returns 0.
int32_t ProbeDisplayCaps();

// On the systems the engine cannot run on, tells the player so and returns
// true: start-up must stop. Otherwise returns false without a word.
bool RefuseOldSystem();

// A file version as one number: major in the top 16 bits, then minor,
// build and revision.
constexpr uint64_t PackFileVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    return uint64_t{major} << 48 | uint64_t{minor} << 32 | uint64_t{build} << 16 | revision;
}
// -1, 0 or 1 as a is older than, the same as or newer than b.
int32_t CompareFileVersions(uint64_t a, uint64_t b);
// The packed version of a file's version resource. 0, or -1 when the file
// has none.
int32_t GetFileVersion(const char* path, uint64_t* packed);

// The DirectX version from the versions of the system's DirectX files:
// major, minor and a letter (' ', 'a' or 'b'). 0, or -1 when the system
// folder is unknown or no DirectX file is found (then 0, 0, ' ').
int32_t DetectDirectXVersion(uint32_t* major, uint32_t* minor, char* letter);

struct CpuidInfo {
    char vendor[13];
    char brand[49];  // leading blanks removed; empty when the processor has none
    uint32_t family;
    uint32_t model;
    uint32_t stepping;
    uint32_t featuresEdx;
    uint32_t featuresEcx;
    bool mmx;
    bool sse;
    bool sse2;
};
// False (and a zeroed record) when the processor cannot be identified.
bool DetectCpuid(CpuidInfo* info);

// The best sample format of a WAVE_FORMAT bit mask, e.g. "96kHz 16bit stereo";
// "none" for an empty mask.
const char* FormatWaveCaps(uint32_t formats);

// Lists the default adapter's display modes for the six back-buffer formats
// as diagnostic lines. `direct3d` is an IDirect3D9, or 0 for one made here.
// Returns the number of modes.
int32_t ListAdapterModes(uintptr_t direct3d);

// Deletes ".\info.txt" in the current folder, then surveys the machine into
// diagnostic lines.
void ProbeSystemInfo();

// Where the diagnostic lines go; none by default, since the engine keeps no
// log of them.
using DiagnosticLineSink = void (*)(const char* line);
extern DiagnosticLineSink ProbeDiagnosticSink;

// Back to the state of a fresh process.
void ResetPlatformProbes();
