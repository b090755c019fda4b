// A layer's picture through a save file in a released game: the game saves
// its layer with the save command, blacks it out for a few frames, loads it
// with the load command and checks a few pixels itself; the player must then
// see, pixel for pixel, what the untouched copy beside it shows, over a grey
// backdrop that shows every pixel's alpha.
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

TEST(SaveLayerGame, ALoadedLayerShowsTheSavedPixelsWhereItStands) {
    auto shot = ShotAfterAFewFrames(L"boot_save_layer.vpf");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 320);
    ASSERT_EQ(shot->height, 120);
    int differing = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            if (shot->Rgb(x, y) == shot->Rgb(x + 160, y)) continue;
            if (++differing <= 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << ": loaded " << shot->Rgb(x, y) << ", copy "
                              << shot->Rgb(x + 160, y);
        }
    }
    EXPECT_EQ(differing, 0);
    // Not black, and not opaque where the picture is not.
    EXPECT_EQ(shot->Rgb(40, 60), 0xFFFFFFu) << "the white disc";
    EXPECT_EQ(shot->Rgb(155, 10), 0x808080u) << "the transparent strip shows the backdrop";
    EXPECT_NE(shot->Rgb(120, 50), shot->Rgb(120, 10)) << "the half-transparent disc";
}

}  // namespace
}  // namespace engine_test
