// Commands 7, 8 and 98 from scripts: tables and lines of project files into
// string arrays, the field count, the array's end, the message text reset,
// a missing file and sources that fail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/errors/error_report.h"
#include "core/files/pack_archive.h"
#include "script/text/message_text.h"
#include "tests/script/files_and_dialogs/files_fixture.h"
#include "tools/vtpack/pack_writer.h"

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

namespace {

// A file that is there but cannot be read, and a pack that is gone since
// its directory was read: each command reports the source's error without
// the script location, stores nothing and stops the game.
TEST_F(TextFileCommands, SourcesThatFailAreReportedAndStoreNothing) {
    // "読み込めません" of 104010 and "オープンできません" of 901040.
    const std::string unreadable = "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf";
    const std::string packGone = "\x83I\x81[\x83v\x83\x93";
    const char* lines[] = {
        "  @csvread file=\"table.csv\" result=&$s\n",
        "  @csvcount file=\"table.csv\" result=$r[5]\n",
        "  @readlines file=\"table.csv\" result=&$s\n",
    };
    for (const char* line : lines) {
        for (const bool fromPack : {false, true}) {
            SCOPED_TRACE(std::string(line) + (fromPack ? " from a pack" : " loose"));
            ClearReport();
            ResetPackArchiveState();
            std::filesystem::remove(FakeDiskPath(std::string(kGame) + "table.csv"));
            if (fromPack) {
                vtpack::EntryInput entry;
                entry.name = "table.csv";
                entry.data = "a,b\r\n";
                WriteGameFile("data.vpf", vtpack::BuildPack({entry}, {}, nullptr, true));
                ASSERT_EQ(BuildPackDirectory(), 0);
                std::filesystem::remove(FakeDiskPath(std::string(kGame) + "data.vpf"));
            } else {
                WriteGameFile("table.csv", "a,b\r\n");
                FakeDiskState().readsStopShort = true;
            }
            Run(std::string(line) + "  $r[6] = 1\n");
            FakeDiskState().readsStopShort = false;
            // Both codes have built-in texts: known by their words.
            EXPECT_EQ(ReportedCode(), 1u);
            EXPECT_NE(ReportedText().find(fromPack ? packGone : unreadable), std::string::npos) << ReportedText();
            if (!fromPack) EXPECT_EQ(ReportedText().find("[table.csv]"), 0u) << ReportedText();
            EXPECT_STREQ(ErrorFile, "") << "reported without the script's location";
            EXPECT_EQ(HaltFlag, 1);
            EXPECT_EQ(S(0), "");
            EXPECT_EQ(R(5), 0);
            EXPECT_EQ(R(6), 0) << "the game stops at the command";
        }
    }
}

}  // namespace
