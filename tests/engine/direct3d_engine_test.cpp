// The Direct3D pass in a released game: the engine starts its device when
// the E-mote library is beside it, draws a texture layer into the capture
// layer, survives device rebuilds from the system menu and maximise, and
// follows a logical size the script changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// The engine with the packed game and an E-mote pair beside it (any
// loadable pair under the library's names turns Direct3D on), started.
std::optional<vtdriver::Process> StartDirect3DGame(GameFolder& game, const std::wstring& exe, const wchar_t* pack) {
    std::filesystem::copy_file(BuildFolder() + pack, game.path() + L"game.vpf");
    for (const wchar_t* dll : {L"emotedriver.dll", L"VTEmote.dll"})
        std::filesystem::copy_file(std::filesystem::path(VT_EMOTE_FIXTURE_FOLDER) / dll, game.path() + dll);
    return vtdriver::Launch(exe, game.path(), L"");
}

void ExpectCleanExit(const vtdriver::Process& engine) {
    vtdriver::ExitResult exit = vtdriver::WaitExit(engine, 30000);
    if (!exit.exited()) ReportOpenDialogs(engine);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

TEST(Direct3DGame, TextureLayerIsCapturedAcrossDeviceRebuilds) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    auto engine = StartDirect3DGame(game, exe, L"boot_direct3d.vpf");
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
    ExpectCleanExit(*engine);
}

// The script changes the logical size after the device was made; the next
// Direct3D pass must read back a capture layer of the new size whole, the
// game checking its pixels.
TEST(Direct3DGame, ACaptureLayerOfANewLogicalSizeIsReadBackWhole) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    auto engine = StartDirect3DGame(game, exe, L"boot_direct3d_logical.vpf");
    ASSERT_TRUE(engine);
    ExpectCleanExit(*engine);
}

}  // namespace
}  // namespace engine_test
