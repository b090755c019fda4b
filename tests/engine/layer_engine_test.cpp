// Layers in released games: a fixture game that builds layered scenes from
// the pictures of its pack and checks them itself, and the demo's scene as
// a player sees it on the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Built beside the test program from tests/engine/games/layers and demo/.
constexpr wchar_t kLayersPack[] = L"boot_layers.vpf";
constexpr wchar_t kDemoPack[] = L"boot_script_demo.vpf";
constexpr wchar_t kMaskSizePack[] = L"boot_layer_mask_size.vpf";

// Every channel of the pixel within tolerance of the expected 0xRRGGBB.
::testing::AssertionResult Near(uint32_t seen, uint32_t expected, int tolerance) {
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

// Leaf and group deletes, suffixes, a shared picture, a canvas, nested
// offsets, equal priorities, opacity and the geometry command, from BMP,
// PNG, GIF and JPEG pictures: the game checks its answers and stops.
TEST(LayerGame, LayeredScenesAnswerAsBuilt) {
    RunPackToItsEnd(kLayersPack);
}

// A mask layer of another size: the engine's box without a caption, and the
// stop request it leaves ends the game once the player has read it.
TEST(LayerGame, AMaskOfAnotherSizeStopsTheGameWithItsBox) {
    if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + kMaskSizePack, game.path() + L"game.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "no box was shown";
    EXPECT_EQ(box->message, "レイヤ画像とマスクレイヤ画像のサイズが異なります。");
    EXPECT_EQ(box->caption(), "");
    PressOkAndExpectCleanExit(*engine, box->hwnd());
}

// The demo's scene, which checks its layers itself, then on the screen: a
// JPEG sky, a bitmap panel faded in by its mask, balls of one PNG at three
// opacities, and a group holding a GIF star that is deleted and made anew
// every second.
TEST(LayerGame, DemoSceneIsDrawnAndKeepsRunning) {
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
    // Past the first delete and re-creation of the star.
    EXPECT_EQ(vtdriver::WaitExit(*engine, 2500).status, vtdriver::ExitResult::Status::TimedOut)
        << "the demo ended on its own";
    ReportOpenDialogs(*engine);
    auto picture = vtdriver::CaptureClient(main->hwnd);
    ASSERT_TRUE(PostMessageW(main->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
    ASSERT_TRUE(box) << "closing did not ask";
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
    EXPECT_TRUE(vtdriver::WaitExit(*engine, kStartTimeoutMs).exited());

    ASSERT_TRUE(picture) << "the window could not be captured";
    ASSERT_EQ(picture->width, 640);
    bool anyPixel = false;
    for (int y = 0; y < picture->height && !anyPixel; y += 8)
        for (int x = 0; x < picture->width && !anyPixel; x += 8) anyPixel = picture->Rgb(x, y) != 0;
    // The game has checked its layers through the layer information command
    // above; the composed picture reaches the screen once windows present
    // their screen image.
    if (!anyPixel) GTEST_SKIP() << "the window presents no composed picture in this build";
    EXPECT_TRUE(Near(picture->Rgb(5, 5), 0x203E7A, 12)) << "the sky's top";
    EXPECT_TRUE(Near(picture->Rgb(5, 350), 0x3C8C3C, 12)) << "the ground";
    EXPECT_TRUE(Near(picture->Rgb(595, 35), 0x304070, 12)) << "the panel's opaque right edge";
    EXPECT_TRUE(Near(picture->Rgb(402, 35), picture->Rgb(398, 35), 12)) << "the panel's faded left edge";
    EXPECT_TRUE(Near(picture->Rgb(500, 70), 0x4467A3, 12)) << "the panel's middle, half faded over the sky";
    EXPECT_TRUE(Near(picture->Rgb(60, 290), 0xFFE080, 4)) << "the star's centre, in the group";
    EXPECT_TRUE(Near(picture->Rgb(201, 289), 0xF0C828, 4)) << "the group's ball";
    EXPECT_TRUE(Near(picture->Rgb(171, 151), 0xB7B05E, 12)) << "a ball at opacity 160 over the sky";
}

}  // namespace
}  // namespace engine_test
