// The machine probes and the command line against the real system (Wine in
// the test environment: a 1280x1024 virtual desktop, default Windows version).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "platform/probe_api.h"

namespace {

// Gives the folder of the test executable, where args_echo.exe is looked for even while a scratch
// folder is current.
std::filesystem::path ThisFolder() {
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    return std::filesystem::path(std::string(module, n)).parent_path();
}

// A fresh folder that becomes the current folder while the test runs.
class ScratchFolder {
public:
    // The old current folder is remembered before the move. Process id and counter together make
    // the name differ between processes and between objects of one process.
    ScratchFolder() {
        char previous[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        path_ = std::filesystem::temp_directory_path() /
                ("vt-probe-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
        SetCurrentDirectoryA(path_.string().c_str());
    }
    ~ScratchFolder() {
        // The current folder is moved away first, because Windows refuses to delete it while the
        // process stands in it. A failed removal is ignored, as a destructor must not throw.
        SetCurrentDirectoryA(previous_.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    // Shared by all objects, so two of them in one process never get the same folder.
    static inline int counter_ = 0;
    std::string previous_;
    std::filesystem::path path_;
};

TEST(MachineProbes, DisplayCapsArePlausible) {
    ResetPlatformProbes();
    ASSERT_EQ(ProbeDisplayCaps(), 0);
    EXPECT_GE(ProcessorCount, 1);
    EXPECT_GE(WorkerCount, 1);
    EXPECT_LE(WorkerCount, 4);
    // The worker count follows the processor count up to four: 2 processors give 2 workers, 8 give
    // 4.
    EXPECT_EQ(WorkerCount, ProcessorCount < 4 ? ProcessorCount : 4);
    EXPECT_EQ(DesktopMetrics.width, 1280);
    EXPECT_EQ(DesktopMetrics.height, 1024);
    EXPECT_EQ(DesktopMetrics.bitsPerPixel, 32);
    // A refresh rate of -1 is accepted besides real rates, so the test does not depend on the
    // display reporting one.
    EXPECT_TRUE(DesktopMetrics.refreshRate == -1 || DesktopMetrics.refreshRate >= 60) << DesktopMetrics.refreshRate;
    // The default system version here is Windows 7 SP1, a build the table does not hold.
    EXPECT_EQ(OsVersionCode, kOsVersionNewest);
    EXPECT_FALSE(RefuseOldSystem());
}

TEST(MachineProbes, FileVersionsOfSystemLibraries) {
    char system[MAX_PATH];
    ASSERT_TRUE(platform::GetSystemFolder(system, sizeof system));
    uint64_t kernel = 0;
    ASSERT_EQ(GetFileVersion((std::string(system) + "\\kernel32.dll").c_str(), &kernel), 0);
    EXPECT_GE(CompareFileVersions(kernel, PackFileVersion(5, 0, 0, 0)), 0);
    uint64_t none = 0;
    EXPECT_EQ(GetFileVersion((std::string(system) + "\\no-such-library.dll").c_str(), &none), -1);

    uint32_t major = 0, minor = 0;
    // The letter starts as a value the probe is not expected to give, so the blank checked below
    // must have been written by it.
    char letter = '?';
    ASSERT_EQ(DetectDirectXVersion(&major, &minor, &letter), 0);
    EXPECT_EQ(major, 9u) << "d3d9.dll is present";
    EXPECT_EQ(letter, ' ');
}

TEST(MachineProbes, CpuidKnowsThisProcessor) {
    CpuidInfo cpu;
    ASSERT_TRUE(DetectCpuid(&cpu));
    EXPECT_GT(std::string(cpu.vendor).size(), 0u);
    EXPECT_GE(cpu.family, 3u);
    // Every processor that runs 64-bit code has SSE2.
    EXPECT_TRUE(cpu.mmx && cpu.sse && cpu.sse2);
}

// The sink is a plain function without state of its own, so the lines it gathers live in this
// static list. A test clears the list before it listens.
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}
void KeepLine(const char* line) { Lines().push_back(line); }

TEST(MachineProbes, SystemInfoDeletesInfoTxtInTheCurrentFolderOnly) {
    ScratchFolder folder;
    // Two files of the same name, one in the current folder and one below it, show how far the
    // deletion reaches.
    std::filesystem::create_directories(folder.path() / "sub");
    std::ofstream(folder.path() / "info.txt") << "left by a game";
    std::ofstream(folder.path() / "sub" / "info.txt") << "elsewhere";
    ResetPlatformProbes();
    // The display probe runs first because the screen line checked below is compared with the
    // DesktopMetrics it fills.
    ProbeDisplayCaps();
    Lines().clear();
    ProbeDiagnosticSink = KeepLine;
    ProbeSystemInfo();
    // The sink is removed right after the call, so later tests do not add lines here.
    ProbeDiagnosticSink = nullptr;

    EXPECT_FALSE(std::filesystem::exists(folder.path() / "info.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "sub" / "info.txt"));
    // Nothing is written in its place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    // This has to stop the test when lines are lacking, since index 10 is read below.
    ASSERT_GE(Lines().size(), 12u);
    EXPECT_EQ(Lines()[0], "OS_VER = 255");
    // The refresh rate is taken from the probe's own result, as it may be -1 on this system.
    EXPECT_EQ(Lines()[10], "SCREEN = 1280 x 1024 x 32 bit (" + std::to_string(DesktopMetrics.refreshRate) + "Hz)");
}

TEST(MachineProbes, AdapterModesOfTheDesktopFormat) {
    // X8R8G8B8, the format of a 32-bit desktop, has at least the desktop's mode.
    int32_t modes = platform::EnumAdapterModes(0, 22, nullptr);
    EXPECT_GE(modes, 1);
    // The full listing must give at least as many modes as this one format has.
    EXPECT_GE(ListAdapterModes(0), modes);
}

// Runs the windowed helper with a raw command line; returns its args.txt.
std::vector<std::string> EchoArgs(const std::string& arguments, const ScratchFolder& folder) {
    std::string exe = (ThisFolder() / "args_echo.exe").string();
    // The program path is quoted because it may contain blanks. The arguments follow without a
    // separator, so a caller starts them with a blank.
    std::string commandLine = "\"" + exe + "\"" + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a writable, null-terminated command line, so the text is copied into a
    // buffer of its own.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.path().string().c_str(), &startup, &process))
        return {"CreateProcess failed"};
    // The helper must have ended before its args.txt is read. The wait gives up after 15 seconds,
    // and a missing file then gives an empty list that matches no case.
    WaitForSingleObject(process.hProcess, 15000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ifstream in(folder.path() / "args.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(CommandLine, SplitAsTheRuntimeDoes) {
    ScratchFolder folder;
    std::string exe = (ThisFolder() / "args_echo.exe").string();
    // Entry 0 is the program's path and is not counted, so no arguments give "0". In the second
    // case the two blanks before c add nothing while the empty quotes count as an argument, which
    // makes four. Unused entries are empty.
    const struct {
        const char* what;
        std::string arguments;
        std::vector<std::string> expected;  // count, then the nine entries
    } cases[] = {
        {"none", "", {"0", exe, "", "", "", "", "", "", "", ""}},
        {"quoted blanks stay in one argument",
         " \"a b\"  c \"\" /VTCFG",
         {"4", exe, "a b", "c", "", "/VTCFG", "", "", "", ""}},
        {"ten arguments show eight",
         " 1 2 3 4 5 6 7 8 9 10",
         {"8", exe, "1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const auto& c : cases) {
        // The previous case's file is removed, so a helper that fails to write cannot pass on old
        // output.
        std::filesystem::remove(folder.path() / "args.txt");
        EXPECT_EQ(EchoArgs(c.arguments, folder), c.expected) << c.what;
    }
}

}  // namespace
