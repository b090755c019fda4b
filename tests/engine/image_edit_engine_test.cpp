// The image edit command in a released game: the game edits the four
// quadrants of a picture (a negative and a sepia copy in layers of their
// own, a fill and a threshold where they stand), checks them itself, and
// the player sees each edit in its quadrant.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

TEST(ImageEditGame, EachQuadrantShowsItsEdit) {
    auto shot = ShotAfterAFewFrames(L"boot_image_edit.vpf");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 160);
    ASSERT_EQ(shot->height, 120);
    struct Spot {
        int x, y;
        uint32_t rgb;
        const char* what;
    };
    // Sepia of 0x50A050: L = 117 * 80 + 601 * 160 + 306 * 80 = 130000, so
    // blue (L * 1024 - 46347025) >> 20 = 82, green 126, red 144.
    const Spot spots[] = {
        {40, 30, 0x37CDEB, "the negative of 0xC83214"},
        {120, 30, 0x123456, "the fill"},
        {40, 90, 0x907E52, "the sepia copy"},
        {120, 90, 0xFFFFFF, "the threshold of light grey"},
        {79, 59, 0x37CDEB, "the negative's last pixel"},
        {0, 60, 0x907E52, "the sepia copy's first pixel"},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(shot->Rgb(s.x, s.y), s.rgb) << s.what << " at " << s.x << "," << s.y << std::hex << ": "
                                              << shot->Rgb(s.x, s.y);
}

}  // namespace
}  // namespace engine_test
