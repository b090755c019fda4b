// Released games: their compiled files assembled by vtasm from
// tests/engine/games and packed by vtpack, the pack beside the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Built beside the test program from tests/engine/games/<name>.
constexpr wchar_t kFramesPack[] = L"boot_frames.vpf";
constexpr wchar_t kStopPack[] = L"boot_stop.vpf";
constexpr wchar_t kEmptyPack[] = L"boot_empty.vpf";
constexpr wchar_t kNoInstructionsPack[] = L"boot_no_instructions.vpf";
constexpr wchar_t kUnknownCommandPack[] = L"boot_unknown_command.vpf";

// The whole boot reads its files from the pack, the system script loads and
// its stop command ends the engine at the first frame: no error, exit code 0.
TEST(BootRelease, SystemScriptFromThePackStopsTheEngineCleanly) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kStopPack, game.path() + kStopPack);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    if (!exit.exited()) {
        for (const vtdriver::DialogInfo& dialog : vtdriver::ListDialogs(*engine))
            ADD_FAILURE() << "left open: " << dialog.caption() << ": " << dialog.message
                          << vtdriver::ControlText(dialog.hwnd(), 1032).value_or("");
    }
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

// A system script without a single instruction gives the system task
// nothing it could run: the boot refuses it with the damaged-script error
// (the project's own text) instead of running past the script's end, and
// the engine ends cleanly once the player has read it.
TEST(BootRelease, ASystemScriptWithoutInstructionsIsRefusedAtBoot) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kNoInstructionsPack, game.path() + kNoInstructionsPack);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    auto dialog = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(dialog) << "no error was shown";
    EXPECT_EQ(vtdriver::ControlText(dialog->hwnd(), 1032).value_or(""), "[internal error] damaged compiled script.");
    ASSERT_TRUE(vtdriver::PressButton(dialog->hwnd(), 1034));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

// A command number beyond the command list (a damaged or foreign script)
// runs the unknown-command handler instead of a call through a slot past
// the table: its fatal error is shown, and the engine ends cleanly once the
// player has read it.
TEST(BootRelease, ACommandNumberBeyondTheListReportsTheUnknownCommand) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kUnknownCommandPack, game.path() + kUnknownCommandPack);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    auto dialog = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(dialog) << "no error was shown";
    EXPECT_EQ(vtdriver::ControlText(dialog->hwnd(), 1032).value_or(""), "[internal error] unknown command.");
    ASSERT_TRUE(vtdriver::PressButton(dialog->hwnd(), 1034));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

// Starts the frames game and waits for its main window to be shown.
class FramesGame : public ::testing::Test {
protected:
    void SetUp() override {
        if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
        exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + kFramesPack, game_.path() + kFramesPack);
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
        ASSERT_TRUE(engine_);
        vtdriver::WindowFilter filter;
        filter.class_name = InstanceClassName(exe_);
        main_ = vtdriver::WaitForWindow(*engine_, filter, kStartTimeoutMs);
        ASSERT_TRUE(main_) << "the main window was never shown";
    }

    GameFolder game_;
    std::wstring exe_;
    std::optional<vtdriver::Process> engine_;
    std::optional<vtdriver::WindowInfo> main_;
};

// The first frame shows the main window with the project's size and title;
// the system script's wait-and-jump loop then keeps the frames running
// without an error.
TEST_F(FramesGame, MainWindowIsShownWithTheProjectsSizeAndTitle) {
    EXPECT_EQ(main_->caption, "フレーム試験");
    EXPECT_EQ(main_->client_width, 400);
    EXPECT_EQ(main_->client_height, 300);
    auto picture = vtdriver::CaptureClient(main_->hwnd);
    ASSERT_TRUE(picture) << "the shown window could not be captured";
    EXPECT_EQ(picture->width, 400);
    EXPECT_EQ(picture->height, 300);
    Sleep(500);
    EXPECT_TRUE(engine_->running());
    EXPECT_TRUE(vtdriver::ListDialogs(*engine_).empty()) << "no error while the frames run";
}

// The title bar's close button (the system command SC_CLOSE) asks first;
// Yes ends the engine with exit code 0.
TEST_F(FramesGame, ClosingAsksAndYesEndsTheEngine) {
    ASSERT_TRUE(PostMessageW(main_->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    auto box = vtdriver::WaitForDialog(*engine_, kStartTimeoutMs);
    ASSERT_TRUE(box) << "closing did not ask";
    EXPECT_EQ(box->message, "終了します。よろしいですか？");
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine_, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

// A system script that does nothing but give up its turn each frame: the
// engine never ends on its own; the player's close asks, No keeps every
// frame running, and only Yes ends the engine, with exit code 0.
TEST(BootRelease, EmptySystemScriptRunsUntilThePlayerClosesTheWindow) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kEmptyPack, game.path() + kEmptyPack);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto main = vtdriver::WaitForWindow(*engine, filter, kStartTimeoutMs);
    ASSERT_TRUE(main) << "the main window was never shown";
    EXPECT_EQ(vtdriver::WaitExit(*engine, 1500).status, vtdriver::ExitResult::Status::TimedOut)
        << "the engine ended on its own";
    EXPECT_TRUE(vtdriver::ListDialogs(*engine).empty()) << "no error while the frames run";

    ASSERT_TRUE(PostMessageW(main->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "closing did not ask";
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDNO));
    ASSERT_TRUE(vtdriver::WaitUntil([&] { return vtdriver::ListDialogs(*engine).empty(); }, kStartTimeoutMs));
    EXPECT_EQ(vtdriver::WaitExit(*engine, 1000).status, vtdriver::ExitResult::Status::TimedOut)
        << "No keeps the game running";
    EXPECT_TRUE(IsWindowVisible(main->hwnd));

    ASSERT_TRUE(PostMessageW(main->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "closing did not ask again";
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace engine_test
