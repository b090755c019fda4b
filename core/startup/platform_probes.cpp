/*
 * Sorts the running Windows into a version class, picks the number of drawing workers, reads the
 * desktop's metrics and surveys the machine as text lines. ProbeDisplayCaps fills the shared
 * globals that RefuseOldSystem and ProbeSystemInfo later read, so it has to run before them.
 * DirectX detection stands apart: it walks a table of system files and hands its answer back
 * through pointers. Survey lines all pass through Diagnostic to ProbeDiagnosticSink and are
 * dropped while no sink is set.
 */
#include "core/startup/platform_probes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/errors/message_box.h"
#include "platform/file_api.h"
#include "platform/probe_api.h"

// 0 means not probed yet; no row of the build table yields it.
uint8_t OsVersionCode = 0;
uint8_t ProcessorCount = 0;
int8_t WorkerCount = WorkerMin;
int8_t WorkerMax = kWorkerMaxDefault;
DesktopMetricsRecord DesktopMetrics = {};
int32_t DirectXVersion = 0;
DiagnosticLineSink ProbeDiagnosticSink = nullptr;

namespace {

struct BuildClass {
    uint16_t build;
    uint8_t code;
};

// Builds are matched exactly, so row order is free and no nearest class is sought: 10240 has no
// row and becomes kOsVersionNewest.
constexpr BuildClass kBuildClasses[] = {
    {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20}, {2222, 21},
    {3000, 30}, {2195, 40}, {2211, 45}, {2223, 45}, {2239, 45}, {2247, 45}, {2250, 45}, {2257, 45},
    {2600, 50}, {3790, 60}, {5219, 65}, {5260, 65}, {5270, 65}, {5381, 65}, {5384, 65}, {5536, 65},
    {5568, 65}, {5600, 65}, {5743, 65}, {6000, 70}, {6001, 70}, {6002, 70}, {6801, 80}, {7000, 80},
    {7100, 80}, {7600, 80}, {8158, 90}, {8250, 90}, {8375, 90}, {9200, 90}, {9374, 91}, {9600, 91},
};

// "\x82\xC5..." spelled out: the engine's texts are Shift-JIS whatever the
// source file's encoding.
constexpr const char* kRefusalCaption = "\x83\x47\x83\x89\x81\x5B";  // エラー
constexpr const char* kRefusalText =
    "Windows95/NT3.5/NT4 "
    "\x82\xC5\x82\xCD\x8B\x4E\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";  // では起動できません。

// The attribute lets the compiler check arguments against the format. GCC does not accept it after
// the declarator of a definition, hence the separate declaration.
void Diagnostic(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void Diagnostic(const char* format, ...) {
    // Without a sink nothing is formatted, so the survey's lines cost little more than the probes
    // behind them.
    if (ProbeDiagnosticSink == nullptr) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and a terminator. The buffer lives on this stack frame,
    // so a sink that keeps the line has to copy it.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ProbeDiagnosticSink(line);
}

// One step of the DirectX ladder: a system file at or above its threshold
// proves at least this DirectX. Files of the NT family carry major version
// 5, those of the 9x family 4; a row with an NT threshold compares each
// file only with the threshold of its own family.
struct DirectXStep {
    const char* file;
    uint64_t threshold;    // 9x family, or any file when ntThreshold is 0
    uint64_t ntThreshold;  // 0: none
    bool anyVersion;       // the file's presence is enough
    uint32_t major;
    uint32_t minor;
    char letter;
};

// Rows run from the oldest DirectX to the newest because DetectDirectXVersion keeps the last row
// reached. A new row belongs at its place in that order; put after d3d9.dll, an older step would
// override 9.0.
constexpr DirectXStep kDirectXSteps[] = {
    {"ddraw.dll", PackFileVersion(4, 2, 0, 95), 0, false, 1, 0, ' '},
    {"ddraw.dll", PackFileVersion(4, 3, 0, 1096), 0, false, 2, 0, ' '},
    {"ddraw.dll", PackFileVersion(4, 4, 0, 68), 0, false, 3, 0, ' '},
    {"d3drg8x.dll", PackFileVersion(4, 4, 0, 70), 0, false, 3, 0, 'a'},
    {"ddraw.dll", PackFileVersion(4, 5, 0, 155), 0, false, 5, 0, ' '},
    {"ddraw.dll", PackFileVersion(4, 6, 0, 318), 0, false, 6, 0, ' '},
    {"ddraw.dll", PackFileVersion(4, 6, 0, 436), 0, false, 6, 1, ' '},
    {"dplayx.dll", PackFileVersion(4, 6, 3, 518), 0, false, 6, 1, 'a'},
    {"ddraw.dll", PackFileVersion(4, 7, 0, 700), 0, false, 7, 0, ' '},
    {"dinput.dll", PackFileVersion(4, 7, 0, 716), 0, false, 7, 0, 'a'},
    {"ddraw.dll", PackFileVersion(4, 8, 0, 400), PackFileVersion(5, 1, 2258, 400), false, 8, 0, ' '},
    {"d3d8.dll", PackFileVersion(4, 8, 1, 881), PackFileVersion(5, 1, 2600, 881), false, 8, 1, ' '},
    {"d3d8.dll", PackFileVersion(4, 8, 1, 901), PackFileVersion(5, 1, 2600, 901), false, 8, 1, 'a'},
    {"mpg2splt.ax", PackFileVersion(6, 3, 1, 885), 0, false, 8, 1, 'b'},
    {"dpnet.dll", PackFileVersion(4, 9, 0, 134), PackFileVersion(5, 2, 3677, 134), false, 8, 2, ' '},
    {"d3d9.dll", 0, 0, true, 9, 0, ' '},
};

bool StepReached(const DirectXStep& step, uint64_t version) {
    if (step.anyVersion) return true;
    if (step.ntThreshold == 0) return CompareFileVersions(version, step.threshold) >= 0;
    uint64_t family = version >> 48;
    if (family == 4) return CompareFileVersions(version, step.threshold) >= 0;
    if (family == 5) return CompareFileVersions(version, step.ntThreshold) >= 0;
    // Other major versions never satisfy a row with two thresholds, however high they are.
    return false;
}

// The best format first: rate, then channels, then sample size.
struct WaveFormatName {
    uint32_t bit;
    const char* name;
};

constexpr WaveFormatName kWaveFormats[] = {
    {0x80000, "96kHz 16bit stereo"}, {0x40000, "96kHz 16bit mono"}, {0x20000, "96kHz 8bit stereo"},
    {0x10000, "96kHz 8bit mono"},    {0x8000, "48kHz 16bit stereo"}, {0x4000, "48kHz 16bit mono"},
    {0x2000, "48kHz 8bit stereo"},   {0x1000, "48kHz 8bit mono"},    {0x800, "44.1kHz 16bit stereo"},
    {0x400, "44.1kHz 16bit mono"},   {0x200, "44.1kHz 8bit stereo"}, {0x100, "44.1kHz 8bit mono"},
    {0x80, "22.05kHz 16bit stereo"}, {0x40, "22.05kHz 16bit mono"}, {0x20, "22.05kHz 8bit stereo"},
    {0x10, "22.05kHz 8bit mono"},    {0x8, "11.025kHz 16bit stereo"}, {0x4, "11.025kHz 16bit mono"},
    {0x2, "11.025kHz 8bit stereo"},  {0x1, "11.025kHz 8bit mono"},
};

// The back-buffer formats a game might ask for: X8R8G8B8, A8R8G8B8,
// A2R10G10B10, R5G6B5, X1R5G5B5, A1R5G5B5.
constexpr uint32_t kAdapterModeFormats[] = {22, 21, 35, 23, 24, 25};

void DiagnoseAdapterMode(uint32_t format, uint32_t width, uint32_t height, uint32_t refreshRate) {
    Diagnostic("MODE(%u) = %u x %u (%uHz)", format, width, height, refreshRate);
}

// The out buffer needs count * 4 + 1 bytes: 13 for the three vendor registers, 49 for the twelve
// brand registers.
void CopyRegisterText(char* out, const uint32_t* regs, size_t count) {
    std::memcpy(out, regs, count * 4);  // the processor's own byte order: little-endian text
    out[count * 4] = '\0';
}

}  // namespace

// On the 9x family 0x040A08AE is cut to 0x08AE, which is 2222 and gives class 21; uncut it would
// match no row and count as the newest system.
uint8_t OsVersionCodeForBuild(uint32_t platformId, uint32_t buildNumber) {
    // The 9x family keeps major and minor version in the high word.
    uint32_t build = platformId == platform::kPlatformWin9x ? (buildNumber & 0xFFFF) : buildNumber;
    for (const BuildClass& entry : kBuildClasses)
        if (entry.build == build) return entry.code;
    return kOsVersionNewest;
}

uint8_t GetOsVersionCode() {
    platform::OsVersionInfo version;
    // An unreadable version gives 255, outside the refused range, so start-up goes on.
    if (!platform::ReadOsVersion(&version)) return kOsVersionNewest;
    return OsVersionCodeForBuild(version.platformId, version.buildNumber);
}

// With the default WorkerMax of 4, 0 processors give 1 worker, 3 give 3 and 12 give 4. WorkerMax
// is read at the time of the call, so a changed limit affects WorkerCount only if it is set before
// ProbeDisplayCaps runs.
int8_t WorkerCountFor(uint32_t processors) {
    if (processors < static_cast<uint32_t>(WorkerMin)) return WorkerMin;
    if (processors > static_cast<uint32_t>(WorkerMax)) return WorkerMax;
    return static_cast<int8_t>(processors);
}

int32_t StoredRefreshRate(int32_t reported) { return reported < 60 ? -1 : reported; }

int32_t ProbeDisplayCaps() {
    OsVersionCode = GetOsVersionCode();
    uint32_t processors = platform::ReadProcessorCount();
    // Capped before narrowing, since 256 would otherwise wrap to 0 in the byte.
    ProcessorCount = static_cast<uint8_t>(processors > 255 ? 255 : processors);
    WorkerCount = WorkerCountFor(ProcessorCount);
    platform::ScreenCaps screen = platform::ReadScreenCaps();
    DesktopMetrics.width = screen.width;
    DesktopMetrics.height = screen.height;
    DesktopMetrics.bitsPerPixel = screen.bitsPerPixel;
    DesktopMetrics.refreshRate = StoredRefreshRate(screen.refreshRate);
    return 0;
}

// Before ProbeDisplayCaps has run the code is 0, below the refused range, so a call made too early
// refuses nothing.
bool RefuseOldSystem() {
    if (OsVersionCode < kOsVersionRefusedFirst || OsVersionCode > kOsVersionRefusedLast) return false;
    ShowMessageBoxText(kRefusalCaption, kRefusalText);
    return true;
}

int32_t CompareFileVersions(uint64_t a, uint64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// The two words join in the layout of PackFileVersion: high 0x00040008 and low 0x00000190 make
// 4.8.0.400. On failure *packed is left as it was.
int32_t GetFileVersion(const char* path, uint64_t* packed) {
    uint32_t high = 0, low = 0;
    if (path == nullptr || packed == nullptr || !platform::ReadFileVersionWords(path, &high, &low)) return -1;
    *packed = uint64_t{high} << 32 | low;
    return 0;
}

// Any of the three pointers may be null when the caller does not want that part. The global
// DirectXVersion is not set here.
int32_t DetectDirectXVersion(uint32_t* major, uint32_t* minor, char* letter) {
    uint32_t foundMajor = 0, foundMinor = 0;
    char foundLetter = ' ';
    bool found = false;
    char folder[272];
    if (platform::GetSystemFolder(folder, sizeof folder)) {
        // The walk does not stop at the first match or the first miss: each reached row overwrites
        // the one before. A d3d8.dll of 5.1.2600.901 reaches both 8.1 rows and ends with letter
        // 'a'.
        for (const DirectXStep& step : kDirectXSteps) {
            char path[300];
            std::snprintf(path, sizeof path, "%s\\%s", folder, step.file);
            uint64_t version = 0;
            // A file whose version cannot be read is skipped before StepReached is asked, so even
            // an anyVersion row needs a readable version.
            if (GetFileVersion(path, &version) != 0 || !StepReached(step, version)) continue;
            foundMajor = step.major;
            foundMinor = step.minor;
            foundLetter = step.letter;
            found = true;
        }
    }
    if (major != nullptr) *major = foundMajor;
    if (minor != nullptr) *minor = foundMinor;
    if (letter != nullptr) *letter = foundLetter;
    return found ? 0 : -1;
}

// Only a failing leaf 0 returns false. Missing later leaves just keep their fields zero or empty,
// so callers must accept an empty brand beside a valid vendor.
bool DetectCpuid(CpuidInfo* info) {
    *info = CpuidInfo{};
    uint32_t regs[4];
    if (!platform::RunCpuid(0, regs)) return false;
    uint32_t maxLeaf = regs[0];
    // The vendor text lies in ebx, edx, ecx, while regs holds eax, ebx, ecx, edx; copying regs
    // straight would swap its last two parts.
    const uint32_t vendor[3] = {regs[1], regs[3], regs[2]};  // ebx, edx, ecx
    CopyRegisterText(info->vendor, vendor, 3);
    if (maxLeaf >= 1 && platform::RunCpuid(1, regs)) {
        uint32_t signature = regs[0];
        uint32_t family = (signature >> 8) & 0xF;
        uint32_t model = (signature >> 4) & 0xF;
        info->stepping = signature & 0xF;
        // The extended family counts only when the base family is 15, the extended model only for
        // families 6 and 15. Signature 0x000306A9 gives family 6, model 10 + (3 << 4) = 58 and
        // stepping 9.
        info->family = family == 0xF ? family + ((signature >> 20) & 0xFF) : family;
        info->model = (family == 0x6 || family == 0xF) ? model + (((signature >> 16) & 0xF) << 4) : model;
        info->featuresEcx = regs[2];
        info->featuresEdx = regs[3];
        info->mmx = (regs[3] >> 23) & 1;
        info->sse = (regs[3] >> 25) & 1;
        info->sse2 = (regs[3] >> 26) & 1;
    }
    // This leaf reports the highest extended leaf; the brand text needs 0x80000002 to 0x80000004,
    // 16 bytes from each.
    if (platform::RunCpuid(0x80000000u, regs) && regs[0] >= 0x80000004u) {
        uint32_t brand[12];
        for (uint32_t i = 0; i < 3; ++i) {
            // The text is assembled apart from info, so a leaf failing midway leaves the brand
            // empty instead of half filled.
            if (!platform::RunCpuid(0x80000002u + i, regs)) return true;
            std::memcpy(brand + i * 4, regs, sizeof regs);
        }
        char text[49];
        CopyRegisterText(text, brand, 12);
        const char* start = text;
        while (*start == ' ') ++start;
        std::snprintf(info->brand, sizeof info->brand, "%s", start);
    }
    return true;
}

// The first row whose bit is set wins, so mask 0xC gives "11.025kHz 16bit stereo". Bits without a
// row are ignored, and a mask holding only those also gives "none".
const char* FormatWaveCaps(uint32_t formats) {
    for (const WaveFormatName& format : kWaveFormats)
        if (formats & format.bit) return format.name;
    return "none";
}

int32_t ListAdapterModes(uintptr_t direct3d) {
    int32_t total = 0;
    for (uint32_t format : kAdapterModeFormats) {
        int32_t n = platform::EnumAdapterModes(direct3d, format, DiagnoseAdapterMode);
        // A negative count ends the listing; the modes of the formats already done stay in the
        // total.
        if (n < 0) return total;
        total += n;
    }
    return total;
}

// Reports the globals as they stand and does not probe them again: without an earlier
// ProbeDisplayCaps the system, core and screen lines show their initial values.
void ProbeSystemInfo() {
    platform::DeleteFileAt(".\\info.txt");

    Diagnostic("OS_VER = %d", OsVersionCode);
    CpuidInfo cpu;
    // The result can be ignored because a failure leaves a zeroed record, which prints as an empty
    // name and zero flags.
    DetectCpuid(&cpu);
    Diagnostic("CPU_NAME = %s", cpu.brand[0] != '\0' ? cpu.brand : cpu.vendor);
    Diagnostic("CPU_MMX = %d", cpu.mmx ? 1 : 0);
    Diagnostic("CPU_SSE = %d", cpu.sse ? 1 : 0);
    Diagnostic("CPU_SSE2 = %d", cpu.sse2 ? 1 : 0);
    Diagnostic("CPU_CORENUM = %d", ProcessorCount);
    Diagnostic("CPU_COREUSE = %d", WorkerCount);
    Diagnostic("DirectX_VER = %d", DirectXVersion);
    platform::MemoryStatus memory;
    if (platform::ReadMemoryStatus(&memory)) {
        constexpr uint64_t kMb = 1024 * 1024;
        // The quotient is narrowed to match %u, which a 64-bit argument would not.
        Diagnostic("MEM_TOTAL = %u MB", static_cast<unsigned>(memory.totalBytes / kMb));
        Diagnostic("MEM_AVAIL = %u MB", static_cast<unsigned>(memory.availableBytes / kMb));
    }
    Diagnostic("SCREEN = %d x %d x %d bit (%dHz)", DesktopMetrics.width, DesktopMetrics.height,
               DesktopMetrics.bitsPerPixel, DesktopMetrics.refreshRate);
    Diagnostic("ADMIN = %d", platform::IsUserAdministrator() ? 1 : 0);

    char name[256], description[256];
    // There is no device count to ask for; the first index that cannot be read ends the list.
    for (uint32_t i = 0; platform::ReadDisplayDevice(i, name, sizeof name, description, sizeof description); ++i)
        Diagnostic("DISPLAY%u = %s (%s)", i, description, name);

    const struct {
        platform::WaveDirection direction;
        const char* label;
    } kWaveDirections[] = {{platform::WaveDirection::Output, "WAVE_OUT"}, {platform::WaveDirection::Input, "WAVE_IN"}};
    for (const auto& wave : kWaveDirections) {
        uint32_t count = platform::WaveDeviceCount(wave.direction);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t formats = 0;
            // A device that cannot be read is left out but keeps its index, so the printed numbers
            // may have gaps.
            if (platform::ReadWaveDeviceCaps(wave.direction, i, name, sizeof name, &formats))
                Diagnostic("%s%u = %s [%s]", wave.label, i, name, FormatWaveCaps(formats));
        }
    }

    ListAdapterModes(0);
}

// WorkerMax and the sink are reset too, so a single-worker setting or a diagnostic sink must be
// applied again afterwards.
void ResetPlatformProbes() {
    OsVersionCode = 0;
    ProcessorCount = 0;
    WorkerCount = WorkerMin;
    WorkerMax = kWorkerMaxDefault;
    DesktopMetrics = {};
    DirectXVersion = 0;
    ProbeDiagnosticSink = nullptr;
}
