// The tools' code page conversions keep their converters from call to call:
// a conversion that fails part-way must leave nothing behind for the next.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/text_encoding.h"

namespace {

TEST(TextEncoding, ConversionsAfterFailuresGiveTheSameResults) {
    // "\xE3\x81\x82" is HIRAGANA A, "\x82\xA0" in code page 932.
    struct Case {
        const char* utf8;
        bool converts;
        const char* cp932;
    };
    const Case cases[] = {
        {"plain", true, "plain"},
        {"\xE3\x81\x82", true, "\x82\xA0"},
        {"a\xE3\x81", false, ""},          // cut inside a character
        {"\xF0\x9F\x98\x80", false, ""},    // a character code page 932 lacks
        {"x\xE3\x81\x82y", true, "x\x82\xA0y"},
    };
    // Twice round, so that every case follows a failure once.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            std::string out;
            EXPECT_EQ(vttools::Utf8ToCp932(c.utf8, &out), c.converts) << c.utf8;
            if (c.converts) EXPECT_EQ(out, c.cp932);
        }
    }
}

TEST(TextEncoding, DisplayOfShiftJisAfterUndecodableBytes) {
    // "\x82\xA0" decodes; "\x85\x40" is an unassigned pair; "\xFF" never decodes.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(vttools::Cp932ToUtf8Display("\x85\x40"
                                              "a\x82\xA0\xFF\"\n"),
                  "\\x85\\x40a\xE3\x81\x82\\xFF\\\"\\n");
        EXPECT_EQ(vttools::Cp932ToUtf8Name("\x82\xA0\x81"), "\xE3\x81\x82\\x81");
        EXPECT_FALSE(vttools::IsCp932("\x82"));
        EXPECT_TRUE(vttools::IsCp932("\x82\xA0"));
    }
}

}  // namespace
