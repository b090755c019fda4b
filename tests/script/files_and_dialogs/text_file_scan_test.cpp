// The scans behind the text file commands over byte strings: fields with
// quotes, blanks and Shift-JIS trail bytes, the field count, lines, and the
// buffers' limits on over-long fields and lines.
#include "script/text_files/text_file_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Fields(std::string text) {
    text += "\r\n";  // as the reader appends
    std::vector<std::string> out;
    ScanCsvFields(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                  [&](std::string_view f) { out.emplace_back(f); });
    return out;
}

int64_t Count(const std::string& text) {
    return CountCsvFields(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

using V = std::vector<std::string>;

TEST(CsvScan, FieldsStandAsWrittenBetweenCommasAndLineEnds) {
    const struct {
        std::string text;
        V fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"abc", {"abc"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"\"x,y\",z", {"\"x,y\"", "z"}},
        {"  a ,\tb", {"a ", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        // 0x81 0x2C is one character: its trail byte is no comma.
        {"\x81\x2C,x", {"\x81\x2C", "x"}},
        // An apostrophe keeps commas from splitting, across lines too.
        {"it's,x\r\ny,z", {"it's,x", "y,z"}},
        {"'a',b", {"'a'", "b"}},
        // A double quote left open ends with its line.
        {"\"a,b\r\nc,d", {"\"a,b", "c", "d"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Fields(c.text), c.fields) << c.text;
}

TEST(CsvScan, AnOverLongFieldIsCutOnAWholeCharacterAndTheScanGoesOn) {
    const std::string longField = std::string(6000, 'q');
    EXPECT_EQ(Fields(longField + ",next"), (V{std::string(kLongestField, 'q'), "next"}));
    // Two-byte characters from the start: 4,095 bytes would split one.
    std::string kanji;
    for (int i = 0; i < 3000; ++i) kanji += "\x88\x9F";
    const V fields = Fields(kanji + ",z");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].size(), kLongestField - 1);
    EXPECT_EQ(fields[1], "z");
}

TEST(CsvScan, CountIsCommasOutsideQuotesPlusEveryLineThatHeldSomething) {
    const struct {
        std::string text;
        int64_t count;
    } cases[] = {
        {"a,b\r\nc", 3},  {"a,b\r\nc\r\n", 3}, {"\r\n\r\n", 0},      {"", 0},
        {"  \t\r\n", 0},  {",\r\n", 2},       {"\"x,y\",z", 2},    {"it's,x\r\ny,z", 2},
        {"a\rb\nc", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Count(c.text), c.count) << c.text;
    // A lead byte as the very last byte of the data is read alone.
    std::string lead = "a,\x88";
    EXPECT_EQ(CountCsvFields(reinterpret_cast<const uint8_t*>(lead.data()), lead.size()), 2);
}

TEST(TextLines, LinesComeWithoutTheirEndsAndLongOnesAreCut) {
    std::string text = "one\r\n\r\ntwo\rthree\n" + std::string(5000, 'L') + "\r\n\x88\x9F\r\n";
    std::vector<std::string> lines;
    std::string rest;
    ScanTextLines(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                  [&](std::string_view line) {
                      lines.emplace_back(line);
                      return true;
                  },
                  &rest);
    EXPECT_EQ(lines, (V{"one", "", "two", "three", std::string(kLongestLine, 'L'), "\x88\x9F"}));
    EXPECT_EQ(rest, "");

    // A stop keeps the line that was not taken.
    lines.clear();
    ScanTextLines(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                  [&](std::string_view line) {
                      lines.emplace_back(line);
                      return lines.size() < 3;
                  },
                  &rest);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(rest, "two");
}

}  // namespace
