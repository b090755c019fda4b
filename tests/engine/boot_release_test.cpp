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

}  // namespace
}  // namespace engine_test
