// Blurs, scaling and rotation in a released game: the player sees a square
// turned half a turn, the same square stretched to twice its width, a soft
// black shadow with grey edges, and a quarter turn into a layer of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST(TransformGame, TurnedScaledAndShadowedPicturesShow) {
    auto shot = ShotAfterAFewFrames(L"boot_transform.vpf");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 160);
    ASSERT_EQ(shot->height, 120);
    struct Spot {
        int x, y;
        uint32_t rgb;
        int tolerance;
        const char* what;
    };
    // The shadow's edge pixel (4, 10) of the dot: the row window 2..6 holds
    // two of the square's pixels (alpha 102), so does the column: black at
    // 102 / 255 over white leaves 153.
    const Spot spots[] = {
        {5, 20, 0x0000FF, 0, "the half turn's left half"},
        {35, 20, 0xFF0000, 0, "the half turn's right half"},
        {45, 20, 0xFF0000, 0, "the stretched square's red half"},
        {79, 20, 0xFF0000, 0, "the stretched red half's last column"},
        {80, 20, 0x0000FF, 0, "the stretched blue half"},
        {119, 39, 0x0000FF, 0, "the stretched square's last pixel"},
        {10, 70, 0x000000, 0, "the shadow's middle"},
        {4, 70, 0x999999, 2, "the shadow's edge"},
        {0, 62, 0xFFFFFF, 0, "outside the shadow"},
        {80, 65, 0x0000FF, 0, "the quarter turn's top (the blue half)"},
        {80, 95, 0xFF0000, 0, "the quarter turn's bottom (the red half)"},
    };
    for (const Spot& s : spots)
        EXPECT_TRUE(Near(shot->Rgb(s.x, s.y), s.rgb, s.tolerance))
            << s.what << " at " << s.x << "," << s.y << std::hex << ": " << shot->Rgb(s.x, s.y);
}

}  // namespace
}  // namespace engine_test
