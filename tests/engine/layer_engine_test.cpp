// Layers in released games: a fixture game that builds layered scenes from
// the pictures of its pack and checks them itself, and the engine's own box
// for a mask of another size. (The demo's scene is run by the script game
// tests, which see it on the screen.)
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// Built beside the test program from tests/engine/games.
constexpr wchar_t kLayersPack[] = L"boot_layers.vpf";
constexpr wchar_t kMaskSizePack[] = L"boot_layer_mask_size.vpf";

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

}  // namespace
}  // namespace engine_test
