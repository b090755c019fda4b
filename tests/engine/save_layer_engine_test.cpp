// Layer pictures in released games, each beside an untouched copy of the
// same picture on its right. A layer saved with the save command, blacked
// out for a few frames and loaded with the load command; a layer toned for a
// few frames and set back to neutral, then saved and loaded back. Each game
// checks a few answers itself; the player must then see, pixel for pixel,
// what the copy beside the layer shows.
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// The left half of a 320 x 120 picture against its right half.
void ExpectLeftAsRight(const vtdriver::Image& shot, const char* left) {
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 120);
    int differing = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            if (shot.Rgb(x, y) == shot.Rgb(x + 160, y)) continue;
            if (++differing <= 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << left << " " << shot.Rgb(x, y)
                              << ", copy " << shot.Rgb(x + 160, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(SaveLayerGame, ALoadedLayerShowsTheSavedPixelsWhereItStands) {
    auto shot = ShotAfterAFewFrames(L"boot_save_layer.vpf");
    ASSERT_TRUE(shot);
    ExpectLeftAsRight(*shot, "loaded");
    // Not black, and not opaque where the picture is not.
    EXPECT_EQ(shot->Rgb(40, 60), 0xFFFFFFu) << "the white disc";
    EXPECT_EQ(shot->Rgb(155, 10), 0x808080u) << "the transparent strip shows the backdrop";
    EXPECT_NE(shot->Rgb(120, 50), shot->Rgb(120, 10)) << "the half-transparent disc";
}

TEST(SaveLayerGame, ANeutralToneShowsAndSavesThePictureAsLoaded) {
    auto shot = ShotAfterAFewFrames(L"boot_tone_reset.vpf");
    ASSERT_TRUE(shot);
    ExpectLeftAsRight(*shot, "reset");
    EXPECT_EQ(shot->Rgb(40, 60), 0xFFFFFFu) << "the white disc, not toned";
}

}  // namespace
}  // namespace engine_test
