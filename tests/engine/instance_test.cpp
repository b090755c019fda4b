// Single instance and the executable's own resource check, seen from outside.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

using vtdriver::WindowFilter;

// The class name follows from the executable's path, so pass the same path that was launched. The
// caption plays no part in the match; the first test below checks it separately.
WindowFilter MainWindowOf(const std::wstring& exe) {
    WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    return filter;
}

// What the system writes in a message box given no caption ("Error" in an
// English system, "エラー" under code page 932).
std::string SystemDefaultBoxCaption() {
    wchar_t text[64];
    // String 2 of user32.dll is the word itself, read in this process so that the expected caption
    // follows the language of the system the test runs on. LoadStringW returns the number of
    // characters copied and 0 on failure, in which case the result is an empty string and the
    // buffer is not read.
    int n = LoadStringW(GetModuleHandleW(L"user32.dll"), 2, text, 64);
    return vtdriver::ToUtf8(std::wstring(text, n > 0 ? n : 0));
}

// Closes the engine's main window (answering Yes when it asks) and expects a
// clean exit.
void CloseAndExpectExit(const vtdriver::Process& engine, HWND window) {
    // The request may be answered by a question instead of an exit, and the short wait tells the
    // two apart: an engine still running after 3 seconds is taken to be showing its box. A failed
    // ASSERT here leaves this helper but not the test that called it, which is why the tests call
    // it as their last step.
    ASSERT_TRUE(vtdriver::RequestClose(window));
    vtdriver::ExitResult exit = vtdriver::WaitExit(engine, 3000);
    if (!exit.exited()) {
        auto box = vtdriver::WaitForDialog(engine, kStartTimeoutMs);
        ASSERT_TRUE(box) << "the window neither closed nor asked";
        ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
        exit = vtdriver::WaitExit(engine, kStartTimeoutMs);
    }
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

// A game that keeps running until its window is closed (built beside the test
// program from tests/engine/games/window).
void AddRunningGame(const GameFolder& game) {
    // copy_file throws when the target exists, so call this once per folder, and before the
    // launch.
    std::filesystem::copy_file(BuildFolder() + L"boot_window.vpf", game.path() + L"boot_window.vpf");
}

TEST(EngineStart, MainWindowIsNamedAfterTheExecutablePath) {
    GameFolder game;
    // The program is installed under another name than it was built with, so a class name fixed to
    // "vantor.exe" would not be found.
    std::wstring exe = game.AddExecutable(L"vantor.exe", L"Game.exe");
    AddRunningGame(game);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    auto window = vtdriver::WaitForWindow(*engine, MainWindowOf(exe), kStartTimeoutMs);
    ASSERT_TRUE(window) << "no main window of class " << InstanceClassName(exe);
    EXPECT_EQ(window->caption, "vantor window");
    EXPECT_EQ(window->client_width, 640);
    EXPECT_EQ(window->client_height, 480);
    EXPECT_TRUE(vtdriver::ListDialogs(*engine).empty());
    CloseAndExpectExit(*engine, window->hwnd);
}

TEST(EngineStart, SecondStartBringsTheFirstForwardAndEnds) {
    GameFolder game;
    std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    AddRunningGame(game);
    auto first = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(first);
    auto window = vtdriver::WaitForWindow(*first, MainWindowOf(exe), kStartTimeoutMs);
    ASSERT_TRUE(window);
    // Minimising first gives the second start something visible to undo. The wait below matters:
    // without it the later "not minimised" check could pass before the window had gone down at
    // all.
    ASSERT_TRUE(vtdriver::MinimizeWindow(window->hwnd));
    ASSERT_TRUE(vtdriver::WaitUntil([&] { return vtdriver::IsMinimized(window->hwnd); }, 5000));

    auto second = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(second);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*second, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);

    // Polled, because the window may finish restoring after the second process has already ended.
    EXPECT_TRUE(vtdriver::WaitUntil([&] { return !vtdriver::IsMinimized(window->hwnd); }, 5000))
        << "the running copy was not restored";
    EXPECT_TRUE(first->running());
    CloseAndExpectExit(*first, window->hwnd);
}

TEST(EngineStart, AnotherExecutableInTheSameFolderEndsAndLeavesTheFirstAlone) {
    GameFolder game;
    std::wstring first = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    // Both programs are copies of the same build in the same folder; the file name is the one
    // difference, so it alone decides whether the window is brought forward.
    std::wstring second = game.AddExecutable(L"vantor.exe", L"other.exe");
    AddRunningGame(game);
    auto running = vtdriver::Launch(first, game.path(), L"");
    ASSERT_TRUE(running);
    auto window = vtdriver::WaitForWindow(*running, MainWindowOf(first), kStartTimeoutMs);
    ASSERT_TRUE(window);
    ASSERT_TRUE(vtdriver::MinimizeWindow(window->hwnd));
    ASSERT_TRUE(vtdriver::WaitUntil([&] { return vtdriver::IsMinimized(window->hwnd); }, 5000));

    auto other = vtdriver::Launch(second, game.path(), L"");
    ASSERT_TRUE(other);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*other, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited()) << "the second game of the folder did not end";
    EXPECT_EQ(exit.code, 0u);
    // Looked at once, after the other process has ended, since no change is expected. The test
    // then undoes its own minimise before closing the game.
    EXPECT_TRUE(vtdriver::IsMinimized(window->hwnd)) << "another executable's window is not brought forward";
    EXPECT_TRUE(running->running());
    ASSERT_TRUE(vtdriver::RestoreWindow(window->hwnd));
    CloseAndExpectExit(*running, window->hwnd);
}

TEST(EngineStart, CopyStartingAtTheSameMomentEndsSilently) {
    // Holding the start-up mutex is what a copy between its two checks does.
    HANDLE starting = CreateMutexA(nullptr, FALSE, "vantor1");
    // The mutex is created unowned, so its mere existence has to be enough to end the copy. No
    // pack is added, as the copy should end before it needs one.
    ASSERT_NE(starting, nullptr);
    GameFolder game;
    std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    // Held until the wait is over so that the name exists during the whole start, and released
    // before the checks below so that a failure there does not keep it for later tests.
    CloseHandle(starting);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

TEST(EngineStart, ExecutableWithoutItsResourceShowsFsAndEnds) {
    GameFolder game;
    // The build without the resource takes the usual file name, so the name cannot be what the
    // engine objects to.
    std::wstring exe = game.AddExecutable(L"vantor_nores.exe", L"vantor.exe");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box);
    // No caption: the system shows its own default word, never an empty caption.
    EXPECT_EQ(box->caption(), SystemDefaultBoxCaption());
    EXPECT_EQ(box->message, "FS");
    EXPECT_EQ(box->ButtonList(), "1:OK");
    // The box has to come up alone, with no main window shown behind it.
    ExpectOnlyDialogsVisible(*engine);
    PressOkAndExpectCleanExit(*engine, box->hwnd());
}

}  // namespace
}  // namespace engine_test
