// Games whose frames run on the engine thread: the window still appears, the
// quit road still ends the process, whether the script or the player ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Built beside the test program from tests/engine/games/<name>.
constexpr wchar_t kFramesPack[] = L"boot_thread_frames.vpf";
constexpr wchar_t kStopPack[] = L"boot_thread_stop.vpf";

void ExpectNoDialogLeftOpen(const vtdriver::Process& engine) {
    for (const vtdriver::DialogInfo& dialog : vtdriver::ListDialogs(engine))
        ADD_FAILURE() << "left open: " << dialog.caption() << ": " << dialog.message
                      << vtdriver::ControlText(dialog.hwnd(), 1032).value_or("");
}

// The stop comes from the engine thread, whose last frame asks the main
// window to close: the main thread must still let that request through once
// the engine thread has ended, or the process would wait for ever.
TEST(EngineThread, StopInTheFirstFrameEndsTheProcess) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kStopPack, game.path() + kStopPack);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    if (!exit.exited()) {
        ExpectNoDialogLeftOpen(*engine);
        vtdriver::Kill(*engine);
    }
    ASSERT_TRUE(exit.exited()) << "the engine did not end after its stop";
    EXPECT_EQ(exit.code, 0u);
}

TEST(EngineThread, FramesRunUntilThePlayerClosesTheWindow) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kFramesPack, game.path() + kFramesPack);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);

    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto main = vtdriver::WaitForWindow(*engine, filter, kStartTimeoutMs);
    if (!main) ExpectNoDialogLeftOpen(*engine);
    ASSERT_TRUE(main) << "the engine thread's first frame did not show the window";
    EXPECT_EQ(main->caption, "engine thread");
    EXPECT_EQ(main->client_width, 320);
    EXPECT_EQ(main->client_height, 200);
    Sleep(300);  // some frames
    EXPECT_TRUE(engine->running());
    ExpectNoDialogLeftOpen(*engine);

    // Closing may ask first; the answer Yes ends the engine.
    ASSERT_TRUE(vtdriver::RequestClose(main->hwnd));
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, 3000);
    if (!exit.exited()) {
        auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
        ASSERT_TRUE(box) << "the window neither closed nor asked";
        ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
        exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    }
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace engine_test
