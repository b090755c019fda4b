// Commands 7, 8 and 98 from scripts: tables and lines of project files into
// string arrays, the field count, the array's end, the message text reset
// and a missing file.
#include <gtest/gtest.h>

#include <cstring>

#include "script/text/message_text.h"
#include "tests/script/files_and_dialogs/files_fixture.h"

namespace {

// Words of the built-in text of 104060 ("存在しません").
constexpr const char* kMissing = "\x91\xb6\x8d\xdd";

class TextFileCommands : public FileScripts {};

TEST_F(TextFileCommands, CsvFieldsFillTheArrayFromElementZeroAndAreCounted) {
    // Shift-JIS with a trail byte that is a comma, quotes, blanks, and a
    // field longer than the field buffer.
    WriteGameFile("data\\table.csv", "a, \"x,y\" ,\x81\x2C\r\n" + std::string(5000, 'w') + ",end");
    Run("  @csvread file=\"DATA/Table.csv\" result=&$s\n"
        "  @csvcount file=\"data/table.csv\" result=$r[5]\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(S(0), "a");
    EXPECT_EQ(S(1), "\"x,y\" ");
    EXPECT_EQ(S(2), "\x81\x2C");
    EXPECT_EQ(S(3), std::string(4095, 'w'));
    EXPECT_EQ(S(4), "end");
    EXPECT_EQ(S(5), "");
    EXPECT_EQ(R(5), 5);
}

TEST_F(TextFileCommands, LinesEndInCrAndStopAtTheArraysEnd) {
    WriteGameFile("lines.txt", "one\r\n\r\nthree\nfour\nfive\n");
    Run("  @readlines file=\"lines.txt\" result=&$t\n"
        "  @readlines file=\"lines.txt\" result=&$s\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(T(0), "one\r");
    EXPECT_EQ(T(1), "\r");
    EXPECT_EQ(T(2), "three\r");
    // Eight elements: five lines, the empty line behind the appended line
    // end, then what the buffer holds and the empty string.
    EXPECT_EQ(S(4), "five\r");
    EXPECT_EQ(S(5), "\r");
    EXPECT_EQ(S(6), "");
    EXPECT_EQ(S(7), "");
}

TEST_F(TextFileCommands, ClearTextEmptiesTheMessageTextAlsoWithoutAFile) {
    ASSERT_EQ(CreateTextState(), 0);
    std::strcpy(TextState->Text, "said");
    TextState->TextLength = 4;
    Run("  @readlines cleartext=1\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(TextState->TextLength, 0u);
    EXPECT_STREQ(TextState->Text, "");
    ReleaseTextState();
}

TEST_F(TextFileCommands, AMissingFileIsReportedWithItsName) {
    Run("  @csvread file=\"nothing.csv\" result=&$s\n");
    EXPECT_NE(ReportedText().find(kMissing), std::string::npos) << ReportedText();
    EXPECT_NE(ReportedText().find("[nothing.csv]"), std::string::npos) << ReportedText();
}

}  // namespace
