// The font list from an enumeration the test writes, the slots' first font
// entries among the preferred faces, the slot functions and the tables.
#include "image/text/font_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_fonts.h"

namespace {

// The tests write a list of installed fonts into the fake platform, build the font list from it
// with InitFontList, and check the entries, the slots that point into them and the lookup tables.
// The fixture only empties the fake and the list, so each test sets its fonts first and then calls
// InitFontList itself. That call also puts the slots back to their first entry and makes slot 0
// current, while the selecting functions later change whichever slot is current.
const std::string kJapanese = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語
// The names are spelled as bytes so that the comparison does not depend on the encoding of the
// source.
const std::string kMsGothic = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const std::string kStandardGothic = "\x95\x57\x8F\x80\x83\x53\x83\x56\x83\x62\x83\x4E";
const std::string kMsMincho = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
const std::string kStandardMincho = "\x95\x57\x8F\x80\x96\xBE\x92\xA9";

class FontSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeFonts();
        ReleaseFontList();
    }
    void TearDown() override { ReleaseFontList(); }
};

// The script flag is 0 for the Japanese script name alone; OEM/DOS counts as 1 like Western. Pitch
// 1 gives class 0, pitches 0 and 2 give class 1, and 0x33, whose low two bits are 3, gives 255. A
// face listed under two scripts keeps two entries.
TEST_F(FontSlotsTest, EntriesKeepTheEnumerationOrderFlagsAndPitchClasses) {
    FakeFonts().fonts = {{"Arial", "Western", 2}, {"IPAGothic", kJapanese, 1}, {"IPAGothic", "Western", 1},
                         {"Terminal", "OEM/DOS", 0}, {"Odd", "Western", 0x33}};
    ASSERT_EQ(InitFontList(), 0);
    ASSERT_EQ(GetFontCount(), 5);
    EXPECT_EQ(FakeFonts().enumerations, 2) << "one pass counts, one stores";
    const std::vector<std::string> names = {"Arial", "IPAGothic", "IPAGothic", "Terminal", "Odd"};
    const std::vector<uint8_t> flags = {1, 0, 1, 1, 1};
    const std::vector<uint8_t> pitches = {1, 0, 0, 1, 255};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(GetFontName(i), names[i]) << i;
        EXPECT_EQ(GetFontScriptFlag(i), flags[i]) << i;
        EXPECT_EQ(FontList.PitchClasses[i], pitches[i]) << i;
    }
    // An index one past the end or below zero gives an empty string, not a null pointer.
    EXPECT_STREQ(GetFontName(5), "");
    EXPECT_STREQ(GetFontName(-1), "");
}

// Rank among the preferred faces decides, not place in the list: standard gothic at entry 2 is
// taken although MS mincho stands before it at entry 1. Without a preferred face the slots fall
// back to entry 0, even when the list is empty.
TEST_F(FontSlotsTest, SlotsStartWithTheFirstPreferredFaceInstalled) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        int32_t entry;
    };
    const Case cases[] = {
        {"none of them", {"Arial", "IPAGothic"}, 0},
        {"standard gothic before MS mincho", {"Arial", kMsMincho, kStandardGothic}, 2},
        {"MS gothic first", {kStandardMincho, kStandardGothic, kMsGothic}, 2},
        {"only standard mincho", {"Arial", "Courier", kStandardMincho}, 2},
        {"an empty list", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakeFonts();
        for (const std::string& face : c.installed) FakeFonts().fonts.push_back({face, "Western", 2});
        InitFontList();
        for (int32_t slot = 0; slot < kFontSlotCount; ++slot) EXPECT_EQ(FontSlots[slot].FontEntry, c.entry) << slot;
        EXPECT_EQ(CurrentFontSlot, 0);
        EXPECT_STREQ(FontSlots[3].Description->FaceName, GetFontName(c.entry));
    }
}

// The first pass counts two fonts and the second meets four. Storing has to stop at the counted
// two, or it would write past the end of the list.
TEST_F(FontSlotsTest, FontsInstalledBetweenThePassesAreLeftOut) {
    FakeFonts().fonts = {{"A", "Western", 2}, {"B", "Western", 2}};
    FakeFonts().installedBetweenPasses = {{"C", "Western", 2}, {"D", "Western", 2}};
    InitFontList();
    EXPECT_EQ(GetFontCount(), 2);
    EXPECT_STREQ(GetFontName(1), "B");
}

// Entry 0 refers to no font here, so names come back empty and selecting fails with 0. An empty
// name does not count as a match either.
TEST_F(FontSlotsTest, AnEmptyListGivesAnEmptyFaceName) {
    InitFontList();
    EXPECT_EQ(GetFontCount(), 0);
    EXPECT_STREQ(GetSlotFontName(), "");
    EXPECT_EQ(SelectFontByIndex(0), 0);
    EXPECT_EQ(SelectFontByName(""), 0);
    EXPECT_STREQ(FontSlots[0].Description->FaceName, "");
}

// The two entries named B differ in pitch, which tells them apart, and "a" differs from "A" in
// case only.
TEST_F(FontSlotsTest, SlotFunctionsActOnTheCurrentSlotOnly) {
    FakeFonts().fonts = {{"A", "Western", 2}, {"B", "Western", 1}, {"a", "Western", 2}, {"B", "Western", 2}};
    InitFontList();
    SetFontSlot(6);
    EXPECT_EQ(CurrentFontSlot, 6);
    for (int32_t bad : {-1, 8, 1000}) {
        SetFontSlot(bad);
        EXPECT_EQ(CurrentFontSlot, 6) << bad;
    }
    EXPECT_EQ(SelectFontByName("B"), 1);
    EXPECT_EQ(GetSlotFontIndex(), 1) << "the first entry of that name";
    // Pitch 1 gives class 0; the second B, with pitch 2, would give 1.
    EXPECT_EQ(GetSlotFontPitchClass(), 0);
    EXPECT_EQ(SelectFontByName("b"), 0) << "names compare case-sensitively";
    EXPECT_EQ(GetSlotFontIndex(), 1);
    EXPECT_EQ(SelectFontByIndex(4), 0);
    EXPECT_EQ(SelectFontByIndex(-1), 0);
    // Only the index reaches the second B, as the name stops at the first.
    EXPECT_EQ(SelectFontByIndex(3), 1);
    EXPECT_STREQ(GetSlotFontName(), "B");
    EXPECT_EQ(FontSlots[0].FontEntry, 0u);
}

// The nibble table counts clear bits, the high nibble's in the upper byte and the low nibble's in
// the lower. 0x71 is 0111 0001: one clear bit above and three below, so 1 * 256 + 3.
TEST_F(FontSlotsTest, TablesAndSlotDefaults) {
    InitFontList();
    EXPECT_EQ(NibbleCoverageTable[0x00], 4u * 256 + 4);
    EXPECT_EQ(NibbleCoverageTable[0xFF], 0u);
    EXPECT_EQ(NibbleCoverageTable[0x0F], 4u * 256);
    EXPECT_EQ(NibbleCoverageTable[0xA5], 2u * 256 + 2);
    EXPECT_EQ(NibbleCoverageTable[0x71], 1u * 256 + 3);
    // Each inked pixel of sixteen adds 18 up to 14 * 18 = 252; 15 and 16 are held to 255.
    const uint8_t alphas[17] = {0, 18, 36, 54, 72, 90, 108, 126, 144, 162, 180, 198, 216, 234, 252, 255, 255};
    for (int n = 0; n <= 16; ++n) EXPECT_EQ(CoverageAlphaTable[n], alphas[n]) << n;
    EXPECT_EQ(GlyphCanvasSideTable[0], 64u);
    EXPECT_EQ(GlyphCanvasSideTable[7], 64u);
    EXPECT_EQ(GlyphCanvasSideTable[8], 96u);
    EXPECT_EQ(GlyphCanvasSideTable[20], 128u);
    EXPECT_EQ(GlyphCanvasSideTable[256], 1088u);
    // The side is 4 * s + 36 rounded up to a multiple of 32: size 256 needs 1060 and gets 1088. At
    // such a side a row of one-bit pixels fills whole 32-bit words and needs no padding.
    for (uint32_t s = 8; s <= 256; ++s) {
        EXPECT_EQ(GlyphCanvasSideTable[s] % 32, 0u);
        EXPECT_GE(GlyphCanvasSideTable[s], 4 * s + 36);
    }
    for (const FontSlot& slot : FontSlots) {
        EXPECT_EQ(slot.CharSize, 20u);
        EXPECT_EQ(slot.CharHeight, 20u);
        EXPECT_EQ(slot.TextColor, 0xFFFFFFu);
        EXPECT_EQ(slot.GradientColor, 0xFFFFFFu);
        EXPECT_EQ(slot.GradientDirection, 1);
        EXPECT_EQ(slot.Smooth, 1);
        EXPECT_EQ(slot.BitmapHeader.Size, 40u);
        EXPECT_EQ(slot.BitmapHeader.Planes, 1);
        EXPECT_EQ(slot.BitmapHeader.BitCount, 1);
        EXPECT_EQ(slot.BitmapHeader.Colors[1][0], 255);
        EXPECT_EQ(slot.BitmapHeader.Colors[0][2], 0);
        ASSERT_NE(slot.Description, nullptr);
        EXPECT_EQ(slot.Description->Weight, 400);
        EXPECT_EQ(slot.Description->CharSet, 1);
        // The measurements ask for bold 0 or 1, so a fresh slot's key matches none of them.
        EXPECT_EQ(slot.Key.Bold, 255);
    }
}

}  // namespace
