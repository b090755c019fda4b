// The stand-in E-mote library's data files: what vtemotegen writes reads
// back, and damaged files make no character.
#include <gtest/gtest.h>

#include "standins/vtemote/emote_data.h"

namespace {

// Checks the character file format by writing a small sample, parsing it back, and then parsing
// copies with one thing wrong. Sample has two motions, one with a non-ASCII name, and its sizes
// fix the byte offsets that the damage table uses, so a change to it moves those offsets.
vtemote::CharacterData Sample() {
    vtemote::CharacterData c;
    c.Width = 40;
    c.Height = 60;
    c.Colour = 0xFF808080;
    c.Motions.push_back({"walk", 120, 0xFF2060E0});
    c.Motions.push_back({"\xe5\xbe\x85\xe6\xa9\x9f", 30, 0xFF20C020});
    return c;
}

TEST(EmoteData, WrittenFilesReadBack) {
    const std::vector<uint8_t> bytes = vtemote::WriteCharacterData(Sample());
    vtemote::CharacterData back;
    ASSERT_TRUE(vtemote::ParseCharacterData(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.Width, 40u);
    EXPECT_EQ(back.Height, 60u);
    EXPECT_EQ(back.Colour, 0xFF808080u);
    ASSERT_EQ(back.Motions.size(), 2u);
    EXPECT_EQ(back.Motions[1].Name, "\xe5\xbe\x85\xe6\xa9\x9f");
    EXPECT_EQ(back.Motions[1].Frames, 30u);
    EXPECT_EQ(back.Motions[0].Colour, 0xFF2060E0u);
}

TEST(EmoteData, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = vtemote::WriteCharacterData(Sample());
    vtemote::CharacterData out;
    // Every shorter file, and one byte too many.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(vtemote::ParseCharacterData(good.data(), n, &out)) << n;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(vtemote::ParseCharacterData(longer.data(), longer.size(), &out));
    // The length is not zero, so the null pointer itself has to be the ground for refusal.
    EXPECT_FALSE(vtemote::ParseCharacterData(nullptr, 100, &out));
    struct Damage {
        size_t at;
        uint8_t value;
        const char* what;
    } cases[] = {{0, 'X', "magic"}, {8, 2, "version"}, {10, 3, "motion count"}, {12, 0, "width 0"},
                 {19, 1, "height beyond 4096"}, {24, 200, "name length"}, {37, 0, "second name length"}};
    // Fields are little-endian: a 1 in byte 19, the top byte of the height, makes 60 into
    // 16777276. The first motion record starts at 24 and takes 13 bytes with its four-letter name,
    // which puts the second name's length at 37.
    for (const Damage& d : cases) {
        std::vector<uint8_t> bad = good;
        // The table changes one byte a case, but a zero width needs the whole four-byte field
        // cleared.
        if (d.at == 12) bad[12] = bad[13] = bad[14] = bad[15] = 0;
        bad[d.at] = d.value;
        EXPECT_FALSE(vtemote::ParseCharacterData(bad.data(), bad.size(), &out)) << d.what;
    }
}

}  // namespace
