/*
 * Checks how the engine surveys the computer it starts on: system version, processors, screen,
 * DirectX, sound formats and display modes. Each test fills in the fake machine, calls a probe and
 * compares its return value, output arguments or the globals it sets. Some probes build on others:
 * ProbeDisplayCaps stores OsVersionCode, which RefuseOldSystem judges and ProbeSystemInfo reports.
 * Because the fake machine and those globals are shared, tests that loop over whole machines reset
 * them for each row.
 */
#include "core/startup/platform_probes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/startup/user_settings.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/recording_message_box.h"

namespace {

using platform::kPlatformNt;
using platform::kPlatformWin9x;

class Probes : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMachine();
        ResetPlatformProbes();
        ResetUserSettings();
        ResetRecordedBoxes();
    }
    // Runs the same resets again, so no faked machine or recorded box reaches a later test.
    void TearDown() override { SetUp(); }
};

// The lookup goes by exact build, not by range: 7600 belongs to class 80 here, while 7601 in the
// next test does not. Several builds may share one class.
TEST_F(Probes, EveryKnownBuildHasItsClass) {
    const struct {
        uint32_t code;
        std::vector<uint32_t> builds;
    } table[] = {
        {1, {950}},
        {2, {1111}},
        {3, {1212}},
        {4, {1214}},
        {12, {1057}},
        {13, {1381}},
        {20, {1998}},
        {21, {2222}},
        {30, {3000}},
        {40, {2195}},
        {45, {2211, 2223, 2239, 2247, 2250, 2257}},
        {50, {2600}},
        {60, {3790}},
        {65, {5219, 5260, 5270, 5381, 5384, 5536, 5568, 5600, 5743}},
        {70, {6000, 6001, 6002}},
        {80, {6801, 7000, 7100, 7600}},
        {90, {8158, 8250, 8375, 9200}},
        {91, {9374, 9600}},
    };
    for (const auto& row : table)
        for (uint32_t build : row.builds) EXPECT_EQ(OsVersionCodeForBuild(kPlatformNt, build), row.code) << build;
}

TEST_F(Probes, UnknownBuildsCountAsTheNewestSystem) {
    // Windows 7 SP1, Windows 10 22H2, Windows 11, nonsense.
    for (uint32_t build : {7601u, 19045u, 22631u, 0u, 1u, 0xFFFFFFFFu})
        EXPECT_EQ(OsVersionCodeForBuild(kPlatformNt, build), kOsVersionNewest) << build;
}

TEST_F(Probes, NineXBuildNumbersAreReadFromTheLowWord) {
    // What Windows 95 and 98 SE put in dwBuildNumber: version in the high word.
    EXPECT_EQ(OsVersionCodeForBuild(kPlatformWin9x, 0x040003B6), 1);
    // The low word 0x08AE is 2222, which is class 21 in the table above; the high word 0x040A is
    // version 4.10. Looked up whole, the number would match no build.
    EXPECT_EQ(OsVersionCodeForBuild(kPlatformWin9x, 0x040A08AE), 21);
    EXPECT_EQ(OsVersionCodeForBuild(kPlatformWin9x, 0x045A0BB8), 30);
    // On the NT family the whole value is the build.
    EXPECT_EQ(OsVersionCodeForBuild(kPlatformNt, 0x040003B6), kOsVersionNewest);
}

// Each row fakes one machine and lists what ProbeDisplayCaps must store. Workers follow the
// processor count but stay between 1 and 4, and a zero in settings field 4 forces a single worker.
// The stored processor count stops at 255 instead of wrapping, so 300 does not become 44. Refresh
// rates of 0, 1 and 59 are stored as -1, while 60 and above are kept. A missing version answer
// gives the same code, 255, as an unknown build.
TEST_F(Probes, ProbeDisplayCapsReadsTheMachine) {
    const struct {
        const char* what;
        std::optional<platform::OsVersionInfo> os;
        uint32_t processors;
        bool singleWorker;  // vtcfg.dat field 4 = 0
        int32_t refresh;
        uint8_t code;
        uint8_t processorCount;
        int8_t workers;
        int32_t storedRefresh;
    } cases[] = {
        {"nt4, one processor", platform::OsVersionInfo{4, 0, 1381, kPlatformNt}, 1, false, 60, 13, 1, 1, 60},
        {"xp, two", platform::OsVersionInfo{5, 1, 2600, kPlatformNt}, 2, false, 59, 50, 2, 2, -1},
        {"7 sp1, four", platform::OsVersionInfo{6, 1, 7601, kPlatformNt}, 4, false, 75, 255, 4, 4, 75},
        {"eight processors use four workers", platform::OsVersionInfo{6, 2, 9200, kPlatformNt}, 8, false, 1, 90, 8, 4,
         -1},
        {"single worker asked for", platform::OsVersionInfo{6, 2, 9200, kPlatformNt}, 8, true, 0, 90, 8, 1, -1},
        {"no version answer", std::nullopt, 3, false, 144, 255, 3, 3, 144},
        {"more processors than a byte holds", platform::OsVersionInfo{6, 3, 9600, kPlatformNt}, 300, false, 60, 91,
         255, 4, 60},
        {"no processor reported", platform::OsVersionInfo{6, 3, 9600, kPlatformNt}, 0, false, 60, 91, 0, 1, 60},
    };
    for (const auto& c : cases) {
        ResetMachine();
        ResetPlatformProbes();
        if (c.singleWorker) {
            // All other settings are 1, so only field 4 can cause the single worker.
            std::vector<uint32_t> values(kUserSettingsValues, 1);
            values[4] = 0;
            ApplyUserSettings(values.data());
        }
        Machine().osVersion = c.os;
        Machine().processors = c.processors;
        Machine().screen = {1280, 1024, 32, c.refresh};
        EXPECT_EQ(ProbeDisplayCaps(), 0);
        EXPECT_EQ(OsVersionCode, c.code) << c.what;
        EXPECT_EQ(ProcessorCount, c.processorCount) << c.what;
        EXPECT_EQ(WorkerCount, c.workers) << c.what;
        EXPECT_EQ(DesktopMetrics.width, 1280) << c.what;
        EXPECT_EQ(DesktopMetrics.height, 1024) << c.what;
        EXPECT_EQ(DesktopMetrics.bitsPerPixel, 32) << c.what;
        EXPECT_EQ(DesktopMetrics.refreshRate, c.storedRefresh) << c.what;
    }
}

// The codes are chosen around the edges of the refused range: 0 passes, 1 and 19 are refused, 20
// passes again. 19 is no class of the build table, which shows that the check compares numbers and
// not known classes. 255, the code for unknown builds, must pass so that newer systems can start
// the game.
TEST_F(Probes, OnlyWindows95AndNtBefore2000AreRefused) {
    // The message is compared byte for byte; the escapes keep the expected bytes independent of
    // the encoding this source is saved in.
    const std::string caption = "\x83\x47\x83\x89\x81\x5B";
    const std::string text =
        "Windows95/NT3.5/NT4 \x82\xC5\x82\xCD\x8B\x4E\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";
    const struct {
        uint8_t code;
        bool refused;
    } cases[] = {{0, false}, {1, true}, {4, true}, {12, true}, {13, true}, {19, true},
                 {20, false}, {21, false}, {30, false}, {40, false}, {255, false}};
    for (const auto& c : cases) {
        ResetRecordedBoxes();
        OsVersionCode = c.code;
        EXPECT_EQ(RefuseOldSystem(), c.refused) << int{c.code};
        if (!c.refused) {
            EXPECT_TRUE(RecordedBoxes().empty()) << int{c.code};
            continue;
        }
        // An ASSERT, because the next line indexes the first box and must not run on an empty
        // list.
        ASSERT_EQ(RecordedBoxes().size(), 1u) << int{c.code};
        const RecordedBox& box = RecordedBoxes()[0];
        EXPECT_TRUE(box.hasCaption);
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.style, 0x1000u) << "a plain system-modal OK box";
    }
}

// Four 16-bit fields are packed with the first one on top, so comparing versions is a single
// unsigned comparison. In 5.1.2600.881 the fields become 0005, 0001, 0A28 and 0371.
TEST_F(Probes, FileVersionsPackAndCompareAsOneNumber) {
    EXPECT_EQ(PackFileVersion(4, 2, 0, 95), 0x000400020000005Full);
    EXPECT_EQ(PackFileVersion(0xFFFF, 0, 0, 1), 0xFFFF000000000001ull);
    EXPECT_EQ(PackFileVersion(5, 1, 2600, 881), 0x000500010A280371ull);
    const struct {
        uint64_t a, b;
        int32_t result;
    } comparisons[] = {
        {PackFileVersion(4, 2, 0, 95), PackFileVersion(4, 2, 0, 95), 0},
        {PackFileVersion(4, 2, 0, 96), PackFileVersion(4, 2, 0, 95), 1},
        {PackFileVersion(4, 2, 0, 95), PackFileVersion(4, 3, 0, 0), -1},
        // A later field never outweighs an earlier one.
        {PackFileVersion(4, 2, 0xFFFF, 0xFFFF), PackFileVersion(4, 3, 0, 0), -1},
        {PackFileVersion(5, 0, 0, 0), PackFileVersion(4, 0xFFFF, 0xFFFF, 0xFFFF), 1},
        // The top bit set is still the newest, not negative.
        {PackFileVersion(0x8000, 0, 0, 0), PackFileVersion(0x7FFF, 0, 0, 0), 1},
    };
    for (const auto& c : comparisons) EXPECT_EQ(CompareFileVersions(c.a, c.b), c.result) << std::hex << c.a;

    uint64_t packed = 0;
    SetFakeFileVersion("C:\\windows\\system32\\d3d9.dll", 6, 1, 7601, 17514);
    EXPECT_EQ(GetFileVersion("C:\\windows\\system32\\d3d9.dll", &packed), 0);
    EXPECT_EQ(packed, PackFileVersion(6, 1, 7601, 17514));
    // A file without version data is reported through the return value, so callers must check it
    // before using the packed number.
    EXPECT_EQ(GetFileVersion("C:\\windows\\system32\\none.dll", &packed), -1);
}

// One set of system files, each with its four version fields, and the answer expected for it. A
// blank letter means a release without one; a result of -1 goes with version 0.0.
struct DirectXCase {
    const char* what;
    std::vector<std::pair<const char*, std::array<uint16_t, 4>>> files;
    int32_t result;
    uint32_t major, minor;
    char letter;
};

TEST_F(Probes, DirectXVersionFromSystemFileVersions) {
    const DirectXCase cases[] = {
        {"no DirectX files", {}, -1, 0, 0, ' '},
        {"ddraw below 1.0", {{"ddraw.dll", {4, 2, 0, 94}}}, -1, 0, 0, ' '},
        {"1.0", {{"ddraw.dll", {4, 2, 0, 95}}}, 0, 1, 0, ' '},
        {"2.0", {{"ddraw.dll", {4, 3, 0, 1096}}}, 0, 2, 0, ' '},
        {"3.0a", {{"ddraw.dll", {4, 4, 0, 68}}, {"d3drg8x.dll", {4, 4, 0, 70}}}, 0, 3, 0, 'a'},
        {"5.0", {{"ddraw.dll", {4, 5, 0, 155}}}, 0, 5, 0, ' '},
        {"6.1a", {{"ddraw.dll", {4, 6, 0, 436}}, {"dplayx.dll", {4, 6, 3, 518}}}, 0, 6, 1, 'a'},
        {"7.0a", {{"ddraw.dll", {4, 7, 0, 700}}, {"dinput.dll", {4, 7, 0, 716}}}, 0, 7, 0, 'a'},
        {"8.0 on 9x", {{"ddraw.dll", {4, 8, 0, 400}}}, 0, 8, 0, ' '},
        {"8.0 on 2000", {{"ddraw.dll", {5, 1, 2258, 400}}}, 0, 8, 0, ' '},
        {"an NT ddraw below its 8.0 build", {{"ddraw.dll", {5, 1, 2258, 399}}}, 0, 7, 0, ' '},
        {"a ddraw of another family stops before 8.0", {{"ddraw.dll", {6, 0, 0, 0}}}, 0, 7, 0, ' '},
        {"8.1a", {{"ddraw.dll", {5, 1, 2600, 0}}, {"d3d8.dll", {5, 1, 2600, 901}}}, 0, 8, 1, 'a'},
        {"8.1b", {{"mpg2splt.ax", {6, 3, 1, 885}}}, 0, 8, 1, 'b'},
        {"8.2", {{"ddraw.dll", {5, 1, 2600, 0}}, {"dpnet.dll", {5, 2, 3677, 134}}}, 0, 8, 2, ' '},
        {"9 whatever d3d9's version", {{"d3d9.dll", {0, 0, 0, 0}}}, 0, 9, 0, ' '},
        {"9 on a modern system", {{"ddraw.dll", {6, 1, 7600, 16385}}, {"d3d9.dll", {6, 1, 7601, 17514}}}, 0, 9, 0,
         ' '},
    };
    for (const DirectXCase& c : cases) {
        // Without this, files from earlier rows would remain and could raise the version found.
        ResetMachine();
        for (const auto& [file, v] : c.files)
            SetFakeFileVersion(std::string("C:\\windows\\system32\\") + file, v[0], v[1], v[2], v[3]);
        // Values no case expects, so the comparisons also prove that a failed detection overwrites
        // all three outputs.
        uint32_t major = 77, minor = 77;
        char letter = '?';
        EXPECT_EQ(DetectDirectXVersion(&major, &minor, &letter), c.result) << c.what;
        EXPECT_EQ(major, c.major) << c.what;
        EXPECT_EQ(minor, c.minor) << c.what;
        EXPECT_EQ(letter, c.letter) << c.what;
    }

    ResetMachine();
    SetFakeFileVersion("C:\\windows\\system32\\d3d9.dll", 6, 1, 7601, 0);
    // d3d9.dll is still registered, so the failure comes from the missing folder alone. The call
    // also shows that null is accepted for outputs the caller does not want, and that major is
    // still cleared.
    Machine().systemFolder.reset();
    uint32_t major = 77;
    EXPECT_EQ(DetectDirectXVersion(&major, nullptr, nullptr), -1) << "no system folder";
    EXPECT_EQ(major, 0u);
}

// Fills eax, ebx, ecx and edx, in that order, with the 16 bytes of one brand leaf. The copy does
// not stop at a zero, so the argument must have 16 readable bytes.
void SetCpuidText(uint32_t leaf, const char* sixteen) {
    std::array<uint32_t, 4> regs;
    std::memcpy(regs.data(), sixteen, 16);
    Machine().cpuid[leaf] = regs;
}

TEST_F(Probes, CpuidIdentifiesTheProcessor) {
    // "GenuineIntel" comes in ebx, edx, ecx.
    uint32_t vendor[3];
    std::memcpy(vendor, "GenuineIntel", 12);
    // The array is ordered eax, ebx, ecx, edx, so the last two parts of the name change places.
    Machine().cpuid[0] = {0x16, vendor[0], vendor[2], vendor[1]};
    // Family 6 model 0x9E stepping 10, MMX, SSE and SSE2, SSE3 in ecx.
    Machine().cpuid[1] = {0x000906EA, 0, 0x1, (1u << 23) | (1u << 25) | (1u << 26)};
    // The highest extended leaf on offer. It has to reach 0x80000004 for the three brand leaves
    // below to count as present.
    Machine().cpuid[0x80000000u] = {0x80000008u, 0, 0, 0};
    SetCpuidText(0x80000002u, "   Intel(R) Core");
    SetCpuidText(0x80000003u, "(TM) i7-8700 CPU");
    // The explicit length keeps the six zeros that pad the text to 16 bytes; without it the string
    // would end after 10.
    SetCpuidText(0x80000004u, std::string(" @ 3.20GHz\0\0\0\0\0\0", 16).c_str());

    CpuidInfo info;
    ASSERT_TRUE(DetectCpuid(&info));
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    // The leaves are joined in order and the leading spaces of the first are dropped.
    EXPECT_STREQ(info.brand, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(info.family, 6u);
    // Signature 0x000906EA has model E and extended model 9, which combine to 0x9E; the lowest
    // digit A is stepping 10.
    EXPECT_EQ(info.model, 0x9Eu);
    EXPECT_EQ(info.stepping, 10u);
    EXPECT_TRUE(info.mmx && info.sse && info.sse2);
    EXPECT_EQ(info.featuresEcx, 1u);

    // Extended family 8 on base family 15 (AMD Zen), no brand leaves, no SSE.
    ResetMachine();
    std::memcpy(vendor, "AuthenticAMD", 12);
    Machine().cpuid[0] = {0xD, vendor[0], vendor[2], vendor[1]};
    Machine().cpuid[1] = {0x00810F81, 0, 0, 1u << 23};
    ASSERT_TRUE(DetectCpuid(&info));
    EXPECT_STREQ(info.vendor, "AuthenticAMD");
    // The same info object held the Intel brand a moment ago, so this also shows that old text is
    // cleared.
    EXPECT_STREQ(info.brand, "");
    // Signature 0x00810F81 has base family F and extended family 8, which are added: 15 + 8 =
    // 0x17. Extended model 1 and model 8 make 0x18.
    EXPECT_EQ(info.family, 0x17u);
    EXPECT_EQ(info.model, 0x18u);
    EXPECT_EQ(info.stepping, 1u);
    EXPECT_TRUE(info.mmx);
    EXPECT_FALSE(info.sse || info.sse2);

    ResetMachine();
    EXPECT_FALSE(DetectCpuid(&info)) << "no identification instruction";
    EXPECT_STREQ(info.vendor, "");
}

// The highest known bit wins. 0x2 | 0x4 gives the name for 0x4, and 0x100 | 0x80 the one for
// 0x100, although 8 bit mono is the plainer format of the two. Only the low 20 bits name formats.
TEST_F(Probes, WaveCapsNameTheBestFormat) {
    const struct {
        uint32_t formats;
        const char* name;
    } cases[] = {
        {0, "none"},
        {0x1, "11.025kHz 8bit mono"},
        {0x2 | 0x4, "11.025kHz 16bit mono"},
        {0xFFF, "44.1kHz 16bit stereo"},
        {0x100 | 0x80, "44.1kHz 8bit mono"},
        {0xFFFFF, "96kHz 16bit stereo"},
        {0x1000 | 0x800, "48kHz 8bit mono"},
        {0xFFF00000, "none"},  // bits no format has
    };
    for (const auto& c : cases) EXPECT_STREQ(FormatWaveCaps(c.formats), c.name) << std::hex << c.formats;
}

// The sink is a plain function pointer and cannot carry a list with it, so the lines go to a
// static one that each use must clear first.
std::vector<std::string>& CapturedLines() {
    static std::vector<std::string> lines;
    return lines;
}
void CaptureLine(const char* line) { CapturedLines().push_back(line); }

TEST_F(Probes, SystemInfoDeletesInfoTxtAndOnlySurveys) {
    Machine().screen = {1280, 1024, 32, 60};
    // Must run before the survey, which reports the version, processor and screen values this call
    // stores.
    ProbeDisplayCaps();
    // Set by hand: the fake machine has no DirectX files, so the 9 in the expected lines can only
    // come from this variable.
    DirectXVersion = 9;
    // Sizes are reported in whole megabytes: 8 << 30 bytes is 8192 MB, and the extra 12345 bytes
    // do not show in 3072 MB.
    Machine().memory = platform::MemoryStatus{8ull << 30, (3ull << 30) + 12345};
    Machine().administrator = true;
    Machine().displayDevices = {{"\\\\.\\DISPLAY1", "Wine Display"}};
    Machine().waveOut = {{"Speakers", 0xFFFFF}};
    Machine().waveIn = {{"Microphone", 0x4}};
    Machine().adapterModes[22] = {{640, 480, 60}, {1280, 1024, 60}};
    Machine().adapterModes[23] = {{800, 600, 75}};
    CapturedLines().clear();
    ProbeDiagnosticSink = CaptureLine;

    ProbeSystemInfo();

    EXPECT_EQ(Machine().deleteRequests, std::vector<std::string>{".\\info.txt"});
    // The order of lines counts too. No cpuid leaves are set, so the name is empty and the feature
    // flags are 0, but the lines still appear; formats without modes add no line.
    const std::vector<std::string> expected = {
        "OS_VER = 255",
        "CPU_NAME = ",
        "CPU_MMX = 0",
        "CPU_SSE = 0",
        "CPU_SSE2 = 0",
        "CPU_CORENUM = 8",
        "CPU_COREUSE = 4",
        "DirectX_VER = 9",
        "MEM_TOTAL = 8192 MB",
        "MEM_AVAIL = 3072 MB",
        "SCREEN = 1280 x 1024 x 32 bit (60Hz)",
        "ADMIN = 1",
        "DISPLAY0 = Wine Display (\\\\.\\DISPLAY1)",
        "WAVE_OUT0 = Speakers [96kHz 16bit stereo]",
        "WAVE_IN0 = Microphone [11.025kHz 16bit mono]",
        "MODE(22) = 640 x 480 (60Hz)",
        "MODE(22) = 1280 x 1024 (60Hz)",
        "MODE(23) = 800 x 600 (75Hz)",
    };
    EXPECT_EQ(CapturedLines(), expected);

    // Without anyone listening, the survey still deletes the file and says nothing.
    ResetMachine();
    // The reset above emptied the delete requests, so the one found below belongs to this second
    // run.
    ProbeDiagnosticSink = nullptr;
    ResetRecordedBoxes();
    ProbeSystemInfo();
    EXPECT_EQ(Machine().deleteRequests, std::vector<std::string>{".\\info.txt"});
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(Probes, AdapterModesCoverSixFormats) {
    for (uint32_t format : {21u, 22u, 23u, 24u, 25u, 35u}) Machine().adapterModes[format] = {{640, 480, 60}};
    Machine().adapterModes[20] = {{640, 480, 60}};  // R8G8B8 is not one of them
    EXPECT_EQ(ListAdapterModes(0), 6);
    // The modes set above are still there; without Direct3D none of them may be counted.
    Machine().direct3dAvailable = false;
    EXPECT_EQ(ListAdapterModes(0), 0);
}

}  // namespace
