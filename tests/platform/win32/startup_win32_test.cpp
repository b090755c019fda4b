// The start-up services under the real system.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/startup_api.h"

namespace {

// The result keeps its last separator, so a file name can be appended directly. With no separator,
// find_last_of gives npos, npos + 1 wraps to 0 and the folder is empty.
std::string ProgramFolder() {
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

// A file that does not exist yet reads as empty text, which lets a caller poll for it. Binary mode
// keeps line ends as they were written.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A path with blanks would start "c:\...\vantor" with the rest as arguments
// if it were not quoted; the started program must see its whole path and no
// argument.
TEST(Relaunch, PathWithBlanksStartsTheProgramItselfWithoutArguments) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder =
        std::string(temp) + "vantor relaunch " + std::to_string(GetCurrentProcessId()) + "\\";
    std::filesystem::create_directories(folder);
    const std::string exe = folder + "args echo.exe";
    std::filesystem::copy_file(ProgramFolder() + "args_echo.exe", exe,
                               std::filesystem::copy_options::overwrite_existing);
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));

    const bool started = platform::RelaunchExecutable(exe.c_str());
    // The directory belongs to the whole process and must be restored before the assertion, which
    // leaves the test on failure. Windows also refuses to remove a folder that is still current.
    SetCurrentDirectoryA(previous);
    ASSERT_TRUE(started);

    const std::string expected = "0\n" + exe + "\n\n\n\n\n\n\n\n\n";
    std::string got;
    // Waits at most 150 * 100 ms = 15 s. Comparing the whole text means a half-written file is
    // simply read again.
    for (int i = 0; i < 150 && got != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        got = ReadWholeFile(folder + "args.txt");
    }
    EXPECT_EQ(got, expected);
    // With an error code remove_all does not throw, so a copy that is still running and cannot be
    // deleted does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(Relaunch, MissingProgramIsAFailureNotACrash) {
    EXPECT_FALSE(platform::RelaunchExecutable("c:\\no such folder\\no such program.exe"));
}

TEST(LocalTime, StartTimeIsTheLocalDate) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    platform::LocalDateTime now = platform::QueryLocalDateTime();
    EXPECT_EQ(now.year, before.wYear);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

}  // namespace
