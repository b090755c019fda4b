/*
 * Drives an engine from outside the way a player would: copies it into a throwaway folder,
 * launches it there through vtdriver, then judges it by its windows, boxes and exit code. The path
 * AddExecutable returns is used twice, to launch the engine and to derive the class name that
 * finds its main window. The GameFolder has to outlive the process, since its destructor deletes
 * the files the engine runs from. Void helpers use ASSERT, which leaves only the helper, so a test
 * carries on after one fails.
 */
#include "tests/engine/engine_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace engine_test {

INPUT MouseInputAt(POINT screen, DWORD flags, DWORD data) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Rounds up, so that scaling back with truncation gives the same pixel. At width 1920, x = 100
    // becomes 3414, and 3414 * 1920 / 65536 is 100; rounding down would give 3413 and land on 99.
    in.mi.dx = static_cast<LONG>((static_cast<long long>(screen.x) * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((static_cast<long long>(screen.y) * 65536 + h - 1) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    in.mi.mouseData = data;
    return in;
}

::testing::AssertionResult NearColour(uint32_t seen, uint32_t expected, int tolerance) {
    // Compares blue, green and red in turn and ignores the top byte. The limit is inclusive: with
    // tolerance 2, blue 0x30 passes against 0x32 and fails against 0x33.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((seen >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "%06X is not %06X", seen, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

std::wstring BuildFolder() {
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module, n);
    // Keeps the separator, so callers append a bare file name: C:\build\tests.exe gives C:\build\.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

GameFolder::GameFolder() {
    // The process id separates test programs running at once, and the counter separates fixtures
    // within one program, so no two share a folder.
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"vantor-game-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++) + L"\\";
    std::filesystem::create_directories(path_);
}

GameFolder::~GameFolder() {
    // The error_code overload keeps a failed removal, such as of a file still in use, from
    // throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::wstring GameFolder::AddExecutable(const std::wstring& builtName, const std::wstring& nameInFolder) {
    std::wstring target = path_ + nameInFolder;
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    // Throws when the built file is missing, which fails the test at once. Overwriting lets a
    // second executable join the same folder, although the libraries are already there.
    std::filesystem::copy_file(BuildFolder() + builtName, target, overwrite);
    // The helper libraries a game ships beside the engine.
    for (const wchar_t* library : {L"RAVOD.DLL", L"ZADOV.DLL", L"VUROZ.DLL", L"REDID.DLL", L"vttch.dll"})
        std::filesystem::copy_file(BuildFolder() + library, path_ + library, overwrite);
    return target;
}

void GameFolder::AddScriptCompiler(const std::string& switches) {
    const std::wstring folder = path_ + L"system\\DORuv\\";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(BuildFolder() + L"DORuv.exe", folder + L"DORuv.exe",
                               std::filesystem::copy_options::overwrite_existing);
    // Binary mode writes the switches' line ends unchanged. The temporary stream closes at the end
    // of the statement, so the file is complete before an engine can be launched.
    std::ofstream(std::filesystem::path(folder + L"DORuv.txt"), std::ios::binary) << switches;
}

void ExpectOnlyDialogsVisible(const vtdriver::Process& engine) {
    for (const vtdriver::WindowInfo& w : vtdriver::ListWindows(engine)) {
        if (w.visible) {
            EXPECT_EQ(w.class_name, vtdriver::kDialogClass) << "a window besides the box";
        }
    }
}

void PressOkAndExpectCleanExit(const vtdriver::Process& engine, HWND box) {
    ASSERT_TRUE(vtdriver::PressButton(box, IDOK));
    vtdriver::ExitResult exit = vtdriver::WaitExit(engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

void ReportOpenDialogs(const vtdriver::Process& engine) {
    // An ordinary message box has its text in message, while the engine's error dialog keeps it in
    // the edit control 1032; a box without that control adds nothing.
    for (const vtdriver::DialogInfo& dialog : vtdriver::ListDialogs(engine))
        ADD_FAILURE() << "left open: " << dialog.caption() << ": " << dialog.message
                      << vtdriver::ControlText(dialog.hwnd(), 1032).value_or("");
}

std::optional<vtdriver::DialogInfo> NextBox(const vtdriver::Process& engine, const std::string& caption,
                                            DWORD timeoutMs) {
    std::optional<vtdriver::DialogInfo> box = vtdriver::WaitForDialog(engine, timeoutMs);
    // A wrong box stays open and gives the same empty result as a timeout. Both failures are
    // non-fatal, so the caller must check the result before using it.
    if (box && box->caption() != caption) {
        ADD_FAILURE() << "expected the box \"" << caption << "\", the game shows \"" << box->caption() << "\": "
                      << box->message;
        return std::nullopt;
    }
    if (!box) ADD_FAILURE() << "no box \"" << caption << "\"";
    return box;
}

void PressAndWaitClosed(const vtdriver::Process& engine, HWND box, int button, DWORD timeoutMs) {
    ASSERT_TRUE(vtdriver::PressButton(box, button));
    // Matches by handle rather than caption, so a following box with the same caption does not
    // count as the old one still open.
    ASSERT_TRUE(vtdriver::WaitForNoWindow(
        engine, [&](const vtdriver::WindowInfo& w) { return w.hwnd == box; }, timeoutMs));
}

void RunPackToItsEnd(const wchar_t* pack) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + pack, game.path() + L"game.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    // Has to come before the ASSERT, which would leave the function without showing what held the
    // engine up.
    if (!exit.exited()) ReportOpenDialogs(*engine);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

std::optional<vtdriver::Image> ShotAfterAFewFrames(const wchar_t* pack) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + pack, game.path() + pack);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    EXPECT_TRUE(engine);
    // ASSERT cannot be used in a function that returns a value, so the check is an EXPECT followed
    // by an explicit return.
    if (!engine) return std::nullopt;
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto main = vtdriver::WaitForWindow(*engine, filter, kStartTimeoutMs);
    EXPECT_TRUE(main);
    std::optional<vtdriver::Image> shot;
    if (main) {
        Sleep(500);  // a few frames
        EXPECT_FALSE(vtdriver::WaitForDialog(*engine, 0)) << "the game found a wrong result";
        shot = vtdriver::CaptureClient(main->hwnd);
    }
    // Runs even if no window came. The wait lets the process release its files before the
    // GameFolder is removed.
    vtdriver::Kill(*engine);
    vtdriver::WaitExit(*engine, kStartTimeoutMs);
    return shot;
}

std::string InstanceClassName(const std::wstring& exePath) {
    std::string name = vtdriver::ToUtf8(exePath);
    for (char& c : name) {
        // Only ASCII letters change; the bytes of other UTF-8 characters stay as they are.
        // C:\Temp\Vantor.exe becomes c::temp:vantor.exe.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\') c = ':';
    }
    return name;
}

std::optional<vtdriver::WindowInfo> WaitForMainWindow(const vtdriver::Process& engine, const std::wstring& exePath) {
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exePath);
    std::optional<vtdriver::WindowInfo> main = vtdriver::WaitForWindow(engine, filter, kStartTimeoutMs);
    // Records a failure only if a box is open, so callers still have to check the result.
    if (!main) ReportOpenDialogs(engine);
    return main;
}

bool PressKeys(const std::vector<WORD>& keys) {
    for (WORD vk : keys) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = vk;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        // Sending press and release in one call keeps other input from falling between them. A
        // count below 2 means the input was not accepted; keys sent earlier are not undone.
        if (SendInput(2, in, sizeof(INPUT)) != 2) return false;
        Sleep(100);
    }
    return true;
}

bool PopupShown(const vtdriver::Process& engine) {
    // #32768 is the system's window class for popup menus.
    for (const auto& w : vtdriver::ListWindows(engine))
        if (w.class_name == "#32768" && w.visible) return true;
    return false;
}

}  // namespace engine_test
