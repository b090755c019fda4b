// The script machine in whole released games: computations that end with
// the stop command, the demo game, the stop command's relaunch option and
// the debug-mode escape through the desktop's corners.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Built beside the test program from tests/engine/games (and demo/).
constexpr wchar_t kComputePack[] = L"boot_script_demo_stop.vpf";
constexpr wchar_t kSievePack[] = L"boot_script_sieve.vpf";
constexpr wchar_t kDemoPack[] = L"boot_script_demo.vpf";
constexpr wchar_t kTasksPack[] = L"boot_script_tasks.vpf";
constexpr wchar_t kMathPack[] = L"boot_script_math.vpf";
constexpr wchar_t kVarOpsPack[] = L"boot_script_varops.vpf";
constexpr wchar_t kDebugCornersPack[] = L"boot_debug_corners.vpf";
constexpr wchar_t kRelaunchPack[] = L"boot_relaunch.vpf";
constexpr wchar_t kRelaunchSecondPack[] = L"boot_relaunch_second.vpf";
constexpr wchar_t kMessageTextPack[] = L"boot_message_text.vpf";

// The demo game's computation (a prime sieve, texts built through nested
// calls) runs in the released engine; a wrong answer would stop it with an
// error box naming the answer. It ends with the stop command: exit code 0.
TEST(ScriptGame, DemoComputationEndsWithTheStopCommand) {
    RunPackToItsEnd(kComputePack);
}

// Message text collected and handed over, and the system's fonts seen
// through the font query, checked by the game itself.
TEST(ScriptGame, MessageTextAndFontsAnswerInAReleasedGame) {
    RunPackToItsEnd(kMessageTextPack);
}

// The demo's scene as the player sees it: a JPEG sky, a bitmap panel faded
// in by its mask, balls of one PNG at three opacities, and a group holding a
// GIF star. The scene checks its layers itself through the layer
// information command.
void ExpectDemoScene(const vtdriver::Image& picture) {
    bool anyPixel = false;
    for (int y = 0; y < picture.height && !anyPixel; y += 8)
        for (int x = 0; x < picture.width && !anyPixel; x += 8) anyPixel = picture.Rgb(x, y) != 0;
    ASSERT_TRUE(anyPixel) << "the window shows nothing";
    EXPECT_TRUE(NearColour(picture.Rgb(5, 5), 0x203E7A, 12)) << "the sky's top";
    EXPECT_TRUE(NearColour(picture.Rgb(5, 350), 0x3C8C3C, 12)) << "the ground";
    EXPECT_TRUE(NearColour(picture.Rgb(595, 35), 0x304070, 12)) << "the panel's opaque right edge";
    EXPECT_TRUE(NearColour(picture.Rgb(402, 35), picture.Rgb(398, 35), 12)) << "the panel's faded left edge";
    EXPECT_TRUE(NearColour(picture.Rgb(500, 70), 0x4467A3, 12)) << "the panel's middle, half faded over the sky";
    EXPECT_TRUE(NearColour(picture.Rgb(60, 290), 0xFFE080, 4)) << "the star's centre, in the group";
    EXPECT_TRUE(NearColour(picture.Rgb(201, 289), 0xF0C828, 4)) << "the group's ball";
    EXPECT_TRUE(NearColour(picture.Rgb(171, 151), 0xB7B05E, 12)) << "a ball at opacity 160 over the sky";
}

// The demo game: its system script checks the same computation, then keeps
// running frames (spelling the frame count each second, moving a ball, and
// deleting and making anew a layer of its scene) with no error until the
// player closes the window.
TEST(ScriptGame, DemoGameRunsUntilThePlayerClosesIt) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kDemoPack, game.path() + L"demo.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto main = vtdriver::WaitForWindow(*engine, filter, kStartTimeoutMs);
    if (!main) ReportOpenDialogs(*engine);
    ASSERT_TRUE(main) << "the main window was never shown";
    EXPECT_EQ(main->client_width, 640);
    EXPECT_EQ(main->client_height, 360);
    // Long enough for the per-second work to run twice.
    EXPECT_EQ(vtdriver::WaitExit(*engine, 2500).status, vtdriver::ExitResult::Status::TimedOut)
        << "the demo ended on its own";
    ReportOpenDialogs(*engine);
    auto picture = vtdriver::CaptureClient(main->hwnd);
    ASSERT_TRUE(PostMessageW(main->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "closing did not ask";
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
    ASSERT_TRUE(picture) << "the window could not be captured";
    ExpectDemoScene(*picture);
}

// The script machine's whole sieve program (tests/script/programs/sieve,
// whose results the native tests read): two script files, loops, calls with
// all three kinds of values, long texts and jumps across files, ending with
// the stop command. In the released engine it runs to its end without an
// error: exit code 0.
TEST(ScriptGame, SieveProgramRunsToItsStopCommand) {
    RunPackToItsEnd(kSievePack);
}

// The programs of tests/script/programs for the task, math and variable
// commands: each checks its own results (tasks of several priorities taking
// turns, deleted, rerun and carried into a new task by their position text;
// math functions and random ranges in the C runtime of the released engine;
// Shift-JIS texts and arrays) and stops with an error box naming a wrong
// one. Each ends with the stop command: exit code 0.
TEST(ScriptGame, TaskProgramRunsToItsStopCommand) { RunPackToItsEnd(kTasksPack); }
TEST(ScriptGame, MathProgramRunsToItsStopCommand) { RunPackToItsEnd(kMathPack); }
TEST(ScriptGame, VariableOperationProgramRunsToItsStopCommand) { RunPackToItsEnd(kVarOpsPack); }

// The stop command with its relaunch option ends the engine cleanly and
// starts it once more, with no arguments. The first run is laid out with an
// update pack beside it once it has booted, so the second run boots another
// game (its own title, no relaunch) and the chain ends there.
TEST(ScriptGame, StopWithRelaunchStartsTheEngineOnceMoreWithoutArguments) {
    // The titles are Shift-JIS: they read back only under code page 932.
    const bool titlesReadable = GetACP() == 932;
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kRelaunchPack, game.path() + L"game.vpf");
    auto first = vtdriver::Launch(exe, game.path(), L"first second");
    ASSERT_TRUE(first);
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto firstWindow = vtdriver::WaitForWindow(*first, filter, kStartTimeoutMs);
    ASSERT_TRUE(firstWindow) << "the first run never showed its window";
    if (titlesReadable) {
        EXPECT_EQ(firstWindow->caption, "再起動試験");
    }
    // The first run has read its packs before its window shows.
    std::filesystem::copy_file(BuildFolder() + kRelaunchSecondPack, game.path() + L"update1.vpf");

    vtdriver::ExitResult exit = vtdriver::WaitExit(*first, kStartTimeoutMs);
    if (!exit.exited()) ReportOpenDialogs(*first);
    ASSERT_TRUE(exit.exited()) << "the stop command did not end the first run";
    EXPECT_EQ(exit.code, 0u);

    auto secondWindow = vtdriver::WaitForWindowOfAnyProcess(*filter.class_name, first->pid(), kStartTimeoutMs);
    ASSERT_TRUE(secondWindow) << "no second run showed its window";
    // Ended with the test, whatever happens.
    std::optional<vtdriver::Process> attached = vtdriver::AttachProcess(secondWindow->pid);
    ASSERT_TRUE(attached);
    vtdriver::Process& second = *attached;
    if (titlesReadable) {
        EXPECT_EQ(secondWindow->caption, "再起動後") << "the second run boots the game it finds then";
    }
    EXPECT_EQ(vtdriver::ParentProcessId(second.pid()), first->pid()) << "started by the first run";

    auto words = vtdriver::ProcessArguments(second);
    ASSERT_TRUE(words) << "the second run's command line could not be read";
    ASSERT_EQ(words->size(), 1u) << "no arguments";
    EXPECT_EQ(std::filesystem::path(words->front()).filename().wstring(), L"vantor.exe");

    // The second run keeps going until the player closes it.
    Sleep(500);
    EXPECT_TRUE(second.running());
    ASSERT_TRUE(PostMessageW(secondWindow->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    auto box = vtdriver::WaitForDialog(second, kStartTimeoutMs);
    ASSERT_TRUE(box) << "closing did not ask";
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
    exit = vtdriver::WaitExit(second, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
    EXPECT_FALSE(vtdriver::WaitForWindowOfAnyProcess(*filter.class_name, second.pid(), 1000))
        << "a closed game starts no third run";
}

// Moves the mouse through the desktop's four corners, in an order of its
// own, resting in each long enough for the script machine to sample it.
void VisitTheFourCorners() {
    const int right = GetSystemMetrics(SM_CXSCREEN) - 1, bottom = GetSystemMetrics(SM_CYSCREEN) - 1;
    const POINT corners[] = {{right, bottom}, {0, 0}, {right, 0}, {0, bottom}};
    for (const POINT& corner : corners) {
        SetCursorPos(corner.x, corner.y);
        Sleep(300);
    }
    SetCursorPos((right + 1) / 2, (bottom + 1) / 2);
}

// In debug mode the mouse's visit to the four corners of the desktop asks,
// over the main window, whether to stop the engine: No goes on (and the
// corners must be visited anew), Yes ends the engine cleanly.
TEST(ScriptGame, DebugModeCornerEscapeAsksAndYesStopsTheEngine) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kDebugCornersPack, game.path() + L"game.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto main = vtdriver::WaitForWindow(*engine, filter, kStartTimeoutMs);
    ASSERT_TRUE(main) << "the main window was never shown";
    ReportOpenDialogs(*engine);

    VisitTheFourCorners();
    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "the four corners did not ask";
    if (GetACP() == 932) {
        EXPECT_EQ(box->caption(), "[デバッグ機能]");
        EXPECT_EQ(box->message,
                  "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？");
    }
    EXPECT_EQ(GetWindow(box->hwnd(), GW_OWNER), main->hwnd) << "the box belongs to the main window";
    ASSERT_EQ(box->buttons.size(), 2u) << box->ButtonList();
    EXPECT_EQ(box->buttons[0].id, IDYES);
    EXPECT_EQ(box->buttons[1].id, IDNO);
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDNO));
    ASSERT_TRUE(vtdriver::WaitUntil([&] { return vtdriver::ListDialogs(*engine).empty(); }, kStartTimeoutMs));
    EXPECT_EQ(vtdriver::WaitExit(*engine, 1000).status, vtdriver::ExitResult::Status::TimedOut)
        << "No goes on, and the corners seen before count no more";
    EXPECT_TRUE(vtdriver::ListDialogs(*engine).empty());

    VisitTheFourCorners();
    box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "the corners visited anew did not ask again";
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    if (!exit.exited()) ReportOpenDialogs(*engine);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace engine_test
