#include "core/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LeadByteTable, CoversBothShiftJisRanges) {
    for (int b = 0; b < 256; ++b) {
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsLeadByte(static_cast<uint8_t>(b)), lead) << "byte " << b;
    }
}

struct TransformCase {
    const char* input;
    const char* lowered;
    const char* backslashToColon;
};

// "\x83\x41" is katakana A (trail byte 'A'); "\x95\x5C" is a kanji whose trail
// byte is '\'; a lead byte just before the end must not swallow the terminator.
const TransformCase kTransforms[] = {
    {"C:\\Games\\Demo.EXE", "c:\\games\\demo.exe", "C::Games:Demo.EXE"},
    {"X\x83\x41Y", "x\x83\x41y", "X\x83\x41Y"},
    {"D:\\\x95\x5C\\A", "d:\\\x95\x5C\\a", "D::\x95\x5C:A"},
    {"AB\x83", "ab\x83", "AB\x83"},
    {"", "", ""},
};

TEST(SjisTransforms, LowerAndReplaceSkipTwoByteCharacters) {
    for (const TransformCase& c : kTransforms) {
        std::string lowered = c.input;
        LowerAsciiSjis(lowered.data());
        EXPECT_EQ(lowered, c.lowered) << c.input;
        std::string replaced = c.input;
        ReplaceByteSjis(replaced.data(), '\\', ':');
        EXPECT_EQ(replaced, c.backslashToColon) << c.input;
    }
}

TEST(SjisTransforms, LastCharacterIsWhole) {
    EXPECT_EQ(LastSjisChar(""), nullptr);
    const char* kanjiLast = "a\\\x95\x5C";
    EXPECT_EQ(LastSjisChar(kanjiLast), kanjiLast + 2);
    const char* separatorLast = "a\x95\x5C\\";
    EXPECT_EQ(LastSjisChar(separatorLast), separatorLast + 3);
}

TEST(SjisTransforms, BoundedCopyNeverSplitsAPair) {
    char out[4];
    EXPECT_EQ(CopySjisBounded(out, sizeof out, "ab\x83\x41", 4), 2u);  // the pair would need bytes 3 and 4
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(CopySjisBounded(out, sizeof out, "a\x83\x41zz", 5), 3u);
    EXPECT_STREQ(out, "a\x83\x41");
    EXPECT_EQ(CopySjisBounded(out, sizeof out, "abcdef", 2), 2u);
    EXPECT_STREQ(out, "ab");
}

// Texts that fit are copied up to their end or their first zero byte, a
// lead byte with nothing after it included; one byte longer, the cut comes.
TEST(SjisTransforms, BoundedCopyOfATextThatFits) {
    struct Case {
        const char* text;
        size_t length;
        size_t copied;
    };
    for (Case c : {Case{"abc", 3, 3}, Case{"ab\x83", 3, 3}, Case{"a\x83\x41", 3, 3}, Case{"a\0bc", 4, 1},
                   Case{"\x83\x41\x83", 3, 3}, Case{"abcd", 4, 3}, Case{"a\x83\x41x", 4, 3},
                   Case{"ab\x83\x41", 4, 2}, Case{"", 0, 0}}) {
        SCOPED_TRACE(c.copied);
        char out[4] = {'?', '?', '?', '?'};
        EXPECT_EQ(CopySjisBounded(out, sizeof out, c.text, c.length), c.copied);
        EXPECT_EQ(std::string(out), std::string(c.text, c.copied));
    }
}

}  // namespace
