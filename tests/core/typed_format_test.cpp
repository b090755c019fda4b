/*
 * Checks the typed formatter and the message box built on it, by comparing finished text byte for
 * byte. Format strings and arguments go through FormatText into a local buffer, where the
 * argument's real type, not the length modifier, decides how a value is read. Separate tests cover
 * the cut at the end of a buffer, which must keep Shift-JIS pairs whole. The message box tests
 * send text through ShowMessageBox and read it back from the recorded boxes, a shared list that
 * has to be emptied before each test.
 */
#include "core/errors/typed_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "core/errors/message_box.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// Beside returning the text, this checks that the reported length equals the length of the string
// written, so each table row that uses it tests the return value too. The buffer is far larger
// than the longest result in the table, 1024 bytes, so nothing is cut here.
template <typename... Args>
std::string Format(const char* format, const Args&... args) {
    char out[4096];
    size_t n = FormatText(out, sizeof out, format, args...);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

// The call is stored as a function because each row passes different argument types, which a plain
// table of arguments could not hold.
struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
};

TEST(TypedFormat, ConversionsFollowTheArgumentTypes) {
    const Case cases[] = {
        {"plain text", [] { return Format("abc"); }, "abc"},
        {"percent", [] { return Format("100%% sure"); }, "100% sure"},
        {"int", [] { return Format("%d", 42); }, "42"},
        {"width and flags", [] { return Format("[%5d|%-5d|%05d|%+d]", 42, 42, 42, 42); }, "[   42|42   |00042|+42]"},
        {"unsigned int read as signed", [] { return Format("%d", uint32_t{0xFFFFFFFF}); }, "-1"},
        {"negative int read as unsigned", [] { return Format("%u %x", -1, int8_t{-1}); }, "4294967295 ffffffff"},
        {"small unsigned promoted", [] { return Format("%d", uint8_t{200}); }, "200"},
        {"64-bit", [] { return Format("%lld %llu", INT64_MIN, UINT64_MAX); },
         "-9223372036854775808 18446744073709551615"},
        {"length modifiers ignored", [] { return Format("%ld %I64d %hd %zu", 5, 6, 7, size_t{8}); }, "5 6 7 8"},
        {"hex", [] { return Format("%08X", 0xBEEFu); }, "0000BEEF"},
        {"char", [] { return Format("%c%c", 'A', 66); }, "AB"},
        {"float", [] { return Format("%.3f %g", 1.5, 0.25); }, "1.500 0.25"},
        {"integer into a float conversion", [] { return Format("%.1f", 2); }, "2.0"},
        {"NaN has no sign, whatever its bits", [] { return Format("%f %f %F", std::nan(""), -std::nan(""), -std::nan("")); },
         "nan nan NAN"},
        {"text", [] { return Format("[%s]", "abc"); }, "[abc]"},
        {"text precision and width", [] { return Format("[%.2s|%5s|%-5s]", "abc", "abc", "abc"); }, "[ab|  abc|abc  ]"},
        {"std::string", [] { return Format("%s", std::string("xyz")); }, "xyz"},
        {"string_view stops at its length", [] { return Format("%s", std::string_view("abcdef", 3)); }, "abc"},
        {"null text", [] { return Format("%s", static_cast<const char*>(nullptr)); }, "(null)"},
        {"star width and precision", [] { return Format("[%*d|%-*d|%.*s]", 4, 7, 3, 8, 2, "abcdef"); },
         "[   7|8  |ab]"},
        {"negative star width left-aligns", [] { return Format("[%*d]", -3, 1); }, "[1  ]"},
        {"missing arguments", [] { return Format("%s %s %d", "a"); }, "a (?) (?)"},
        {"text for a number", [] { return Format("%d", "text"); }, "(?)"},
        {"number for a text", [] { return Format("%s", 5); }, "(?)"},
        {"float for a char", [] { return Format("%c", 1.0); }, "(?)"},
        {"star given a text", [] { return Format("%*d|%d", "x", 7, 9); }, "(?)|9"},
        {"%n writes nothing", [] {
             // The pointer is consumed but never written through: the text loses only the "%n" and
             // target stays 5, giving "ab" followed by "5".
             int target = 5;
             std::string s = Format("a%nb", &target);
             return s + std::to_string(target);
         },
         "ab5"},
        {"unknown conversion shown as written", [] { return Format("%q %y", 1); }, "%q %y"},
        {"lone percent at the end", [] { return Format("abc%"); }, "abc%"},
        {"huge width is limited", [] { return std::to_string(Format("%99999999999d", 1).size()); }, "1024"},
        {"bool and enum", [] {
             // An enum prints as its underlying number, and bool as 1 or 0, so the two conversions
             // run together to "19".
             enum class E : int16_t { Nine = 9 };
             return Format("%d%d", true, E::Nine);
         },
         "19"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST(TypedFormat, PointerPrintsTheAddress) {
    int value = 0;
    char expected[64];
    // The C library supplies the expected text because the form of %p differs between
    // implementations.
    std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&value));
    EXPECT_EQ(Format("%p", &value), expected);
}

// The capacity includes the terminator. With cap 3 there is room for two bytes, so "a" fits but
// the two-byte character after it would need a third and is dropped whole; with cap 4 it fits.
TEST(TypedFormat, OutputIsCutWithoutSplittingAShiftJisPair) {
    struct Cut {
        size_t cap;
        const char* text;
        std::string expected;
    };
    // 0x82 0x81 is one character whose trail byte is also a lead byte value.
    const Cut cuts[] = {
        {8, "abcdefghij", "abcdefg"},
        {4, "a\x82\xa0\x82\xa0", "a\x82\xa0"},
        {3, "a\x82\xa0", "a"},
        {4, "\x82\x81\x82\xa0", "\x82\x81"},
        {5, "\x82\x81\x82\xa0", "\x82\x81\x82\xa0"},
        {1, "abc", ""},
    };
    for (const Cut& c : cuts) {
        char out[16];
        // The fill makes a stray write visible. Each cap is below 16, so out[c.cap], the first
        // byte past the permitted space, can be read.
        std::memset(out, 'Z', sizeof out);
        size_t n = FormatText(out, c.cap, "%s", c.text);
        EXPECT_EQ(std::string(out), c.expected) << "cap " << c.cap;
        EXPECT_EQ(n, c.expected.size());
        EXPECT_EQ(out[c.cap], 'Z') << "wrote past the buffer";
    }
    // With capacity 0 there is no room even for a terminator, so the byte must stay as it was.
    char untouched = 'Z';
    EXPECT_EQ(FormatText(&untouched, 0, "abc"), 0u);
    EXPECT_EQ(untouched, 'Z');
}

// The pair stands in the format string itself as well as in the argument, so neither path may
// treat the 0x5C byte as a character of its own.
TEST(TypedFormat, ShiftJisTextPassesUnchanged) {
    // "表" is 0x95 0x5C: its trail byte is a backslash.
    EXPECT_EQ(Format("\x95\x5c%s\x95\x5c", "\x82\xa0"), "\x95\x5c\x82\xa0\x95\x5c");
}

class MessageBoxFormatting : public ::testing::Test {
protected:
    void SetUp() override { ResetRecordedBoxes(); }
};

TEST_F(MessageBoxFormatting, SystemModalOkBoxWithTheFormattedText) {
    EXPECT_EQ(ShowMessageBox("Cap", "%s=%d", "n", 3), 1);
    ShowMessageBox(nullptr, "plain");
    // The percent signs in the argument would be conversions if the finished text were formatted a
    // second time.
    ShowMessageBox("", "100%% %s", "50%off%s");
    ASSERT_EQ(RecordedBoxes().size(), 3u);
    EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].caption, "Cap");
    EXPECT_EQ(RecordedBoxes()[0].text, "n=3");
    EXPECT_EQ(RecordedBoxes()[0].style, 0x1000u) << "MB_SYSTEMMODAL | MB_OK";
    EXPECT_EQ(RecordedBoxes()[0].owner, 0u);
    EXPECT_FALSE(RecordedBoxes()[1].hasCaption) << "no caption stays no caption";
    EXPECT_TRUE(RecordedBoxes()[2].hasCaption);
    EXPECT_EQ(RecordedBoxes()[2].caption, "");
    EXPECT_EQ(RecordedBoxes()[2].text, "100% 50%off%s") << "an argument is never a format";
}

// The first argument alone is longer than the limit, so nothing of "tail" may appear and the box
// still has to be shown.
TEST_F(MessageBoxFormatting, TextIsCutAt1023Bytes) {
    std::string longText(3000, 'x');
    ShowMessageBox("c", "%s%s", longText, "tail");
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, std::string(1023, 'x'));
}

}  // namespace
