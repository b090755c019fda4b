/*
 * Checks tone and saturation on packed pixels, the alpha table built from a layer's mask settings,
 * and the clipping of a placed rectangle, all against values worked out by hand. The colour tests
 * send pixels through the region functions, mostly as a region of one pixel. The mask tests share
 * the global MaskAlphaTable, which the next build overwrites, so its entries must be checked
 * before building again. The clipping test fills a record's inputs and reads the results from the
 * same record.
 */
#include "render/compositor/colour_adjust.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/blend_kernels.h"
#include "image/layer_image.h"
#include "render/compositor/clip_blit.h"

namespace {

// Region bounds are inclusive, so 0, 0, 0, 0 is one pixel; the two 1s are the source and
// destination row widths. Both steps work in place, saturation on the toned value, and a neutral
// setting skips its call.
uint32_t AdjustOne(uint32_t pixel, uint32_t tone, int32_t saturation) {
    uint8_t block[8] = {};
    std::memcpy(block, &pixel, 4);
    if (tone != kNeutralTone) ApplyToneRgb(block, block, 0, 0, 0, 0, 1, 1, tone);
    if (saturation != kNeutralSaturation) ApplySaturation(block, block, 0, 0, 0, 0, 1, 1, saturation);
    std::memcpy(&pixel, block, 4);
    return pixel;
}

TEST(ColourAdjustTest, ToneScalesTowardBlackOrWhitePerChannel) {
    struct Case {
        uint32_t tone, pixel, expected;
    } cases[] = {
        {0x404040, 0x7FC8C8C8, 0x7F646464},  // 64: 200 -> 100, alpha kept
        {0xC0C0C0, 0x00C8C8C8, 0x00E3E3E3},  // 192: 200 -> 200 + (64 * 55 >> 7) = 227
        {0x808080, 0x12345678, 0x12345678},
        {0x000000, 0xFFFFFFFF, 0xFF000000},  // 0 is black
        {0xFFFFFF, 0x00000000, 0x00FDFDFD},  // 255 lifts 0 by 127 * 255 >> 7
        {0xFF8000, 0x80808080, 0x80FE8000},  // red up, green kept, blue down
    };
    // In the last case red is 128 + (127 * 127 >> 7) = 254, or FE: above 128 the tone closes only
    // part of the gap to 255.
    for (const Case& c : cases) EXPECT_EQ(AdjustOne(c.pixel, c.tone, 128), c.expected) << std::hex << c.tone;
}

TEST(ColourAdjustTest, SaturationMovesChannelsFromTheirMeanWithinRange) {
    struct Case {
        uint32_t pixel;
        int32_t saturation;
        uint32_t expected;
    } cases[] = {
        {0xAA5A3C1E, 0, 0xAA3C3C3C},    // (30, 60, 90) -> grey 60
        {0x005A3C1E, 64, 0x004B3C2D},   // half way: 30 + (30 * 64 >> 7) = 45
        {0x005A3C1E, 128, 0x005A3C1E},
        {0x005A3C1E, 256, 0x00783C00},  // doubled: 60 -/+ 60, blue lands on 0
        // (80, 140, 240), mean 153: red would pass 255, so the factor is
        // limited to (255 - 240) * 128 / 87 = 22 for every channel.
        {0x00F08C50, 256, 0x00FE8943},
    };
    // Each channel moves by its distance from the mean times (saturation - 128) >> 7, and the
    // shift rounds down for negatives too. With the factor limited to 22, 240 gains 1914 >> 7 =
    // 14, while 80 moves by -1606 >> 7 = -13 to 67.
    for (const Case& c : cases)
        EXPECT_EQ(AdjustOne(c.pixel, 0x808080, c.saturation), c.expected)
            << std::hex << c.pixel << " " << std::dec << c.saturation;
    // Tone first, then saturation on the toned value.
    EXPECT_EQ(AdjustOne(0x00C8C8C8, 0x404040, 0), 0x00646464u);
}

TEST(ColourAdjustTest, RegionLandsAtTheDestinationsFirstPixel) {
    // 3 x 2 source; pixels (1..2, 1) to a 2-wide destination.
    const uint32_t source[6] = {1, 2, 3, 0x10101010, 0x20202020, 0x30303030};
    uint32_t out[4] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
    ApplyToneRgb(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(source), 1, 1, 2, 1, 3, 2,
                 0x808080);
    EXPECT_EQ(out[0], 0x20202020u);
    EXPECT_EQ(out[1], 0x30303030u);
    EXPECT_EQ(out[2], 0xAAAAAAAAu);
    // Column 0 of both rows is taken. The second row lands in out[2], not out[1], because the
    // destination's rows are 2 pixels wide.
    ApplySaturation(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(source), 0, 0, 0, 1, 3, 2, 0);
    // Pixel 1 has channels (0, 0, 1), whose mean rounds down to 0.
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 0x10101010u);
}

LayerImage MaskLayer(int16_t vagueness, int16_t threshold, int16_t opacity) {
    LayerImage image{};
    image.MaskVagueness = vagueness;
    image.MaskThreshold = threshold;
    image.Opacity = opacity;
    return image;
}

// At vagueness 256 the last `threshold` entries hold the opacity and the rest 0: threshold 100
// opens 156 to 255. Threshold 256 opens the whole table and 0 none of it.
TEST(MaskAlphaTableTest, HardEdgeSplitsAtTheThreshold) {
    LayerImage image = MaskLayer(256, 100, 128);
    BuildMaskAlphaTable(&image);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(MaskAlphaTable[k], k <= 155 ? 0 : 128) << k;
    image = MaskLayer(256, 256, 256);
    BuildMaskAlphaTable(&image);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(MaskAlphaTable[k], 256) << k;
    image = MaskLayer(256, 0, 256);
    BuildMaskAlphaTable(&image);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(MaskAlphaTable[k], 0) << k;
}

TEST(MaskAlphaTableTest, SoftEdgeRampsByTheVagueness) {
    // v 128, t 128: D = 64 * 128 - 128 * 128 + 128 = -8064; entry k is
    // min(64k - 8064, 255) + 1, with no lower limit.
    LayerImage image = MaskLayer(128, 128, 256);
    BuildMaskAlphaTable(&image);
    const int32_t expected128[][2] = {{0, -8063}, {125, -63}, {126, 1}, {127, 65}, {128, 129}, {129, 193},
                                      {130, 256}, {255, 256}};
    for (const auto& e : expected128) EXPECT_EQ(MaskAlphaTable[e[0]], e[1]) << e[0];
    // v 2, t 200, opacity 128: D = 200 - 256 + 200 = 144; entry = (min(k + 144, 255) + 1) * 128 >> 8.
    image = MaskLayer(2, 200, 128);
    BuildMaskAlphaTable(&image);
    const int32_t expected2[][2] = {{0, 72}, {1, 73}, {100, 122}, {111, 128}, {255, 128}};
    // The cap is reached at k = 111, where 111 + 144 = 255 gives 256 * 128 >> 8 = 128. Entry 0 is
    // already 145 * 128 >> 8 = 72, so this ramp never gets down to 0.
    for (const auto& e : expected2) EXPECT_EQ(MaskAlphaTable[e[0]], e[1]) << e[0];
}

// Bit 1 marks a source running past the clip's end, bit 2 one starting before it. The size is then
// the clip's end less the start, the source less the offset, or the whole clip when both are set.
// Without overlap it goes negative, 100 - 150 = -50, so a caller must check it before copying.
TEST(ClipBlitTest, OverlapCasesGiveOffsetDestinationAndSize) {
    struct Case {
        int64_t a;
        int32_t sourceSize;
        int64_t b;
        int32_t clipSize;
        uint8_t caseBits;
        uint32_t offset, destination;
        int32_t size;
    } cases[] = {
        {10, 20, 0, 100, 0, 0, 10, 20},   // inside the clip
        {90, 20, 0, 100, 1, 0, 90, 10},   // runs past the clip's end
        {-5, 20, 0, 100, 2, 5, 0, 15},    // starts before the clip
        {-5, 200, 0, 100, 3, 5, 0, 100},  // covers the clip
        {150, 20, 0, 100, 1, 0, 150, -50},  // no overlap: size below 1
        {-50, 20, 0, 100, 2, 50, 0, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        ClipBlitRect r{};
        r.PlacedX = c.a;
        r.SourceWidth = c.sourceSize;
        r.ClipX = c.b;
        r.ClipWidth = c.clipSize;
        // Shifting placement and clip together by one leaves offset and size alone but moves the
        // destination, which shows that it is in the clip's own coordinates and not relative to
        // its corner.
        r.PlacedY = c.a + 1;
        r.SourceHeight = c.sourceSize;
        r.ClipY = c.b + 1;
        r.ClipHeight = c.clipSize;
        ClipBlit(&r);
        EXPECT_EQ(r.HorizontalCase, c.caseBits);
        EXPECT_EQ(r.VerticalCase, c.caseBits);
        EXPECT_EQ(r.SourceOffsetX, c.offset);
        EXPECT_EQ(r.SourceOffsetY, c.offset);
        EXPECT_EQ(r.DestinationX, c.destination);
        EXPECT_EQ(r.DestinationY, c.destination + 1);
        EXPECT_EQ(r.Width, c.size);
        EXPECT_EQ(r.Height, c.size);
    }
}

}  // namespace
