// The Direct3D pass in a released game: the engine starts its device when
// the E-mote library is beside it, draws a texture layer into the capture
// layer, and survives device rebuilds from the system menu and maximise.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

TEST(Direct3DGame, TextureLayerIsCapturedAcrossDeviceRebuilds) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + L"boot_direct3d.vpf", game.path() + L"game.vpf");
    // Any loadable pair under the E-mote library's names turns Direct3D on.
    for (const wchar_t* dll : {L"emotedriver.dll", L"VTEmote.dll"})
        std::filesystem::copy_file(std::filesystem::path(VT_EMOTE_FIXTURE_FOLDER) / dll, game.path() + dll);
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto main = vtdriver::WaitForWindow(*engine, filter, kStartTimeoutMs);
    ASSERT_TRUE(main) << "no main window";
    Sleep(500);
    // "ウィンドウサイズ初期化", then the maximise button: each asks for a new device.
    PostMessageW(main->hwnd, WM_SYSCOMMAND, 30001, 0);
    Sleep(500);
    PostMessageW(main->hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, 30000);
    if (!exit.exited()) ReportOpenDialogs(*engine);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

}  // namespace
}  // namespace engine_test
