/*
 * Checks the text log that the engine writes beside its executable, using fake files, a fixed
 * clock and recorded message boxes. A write adds one line; the first write of a run puts a dated
 * header in front and may replace the old file. AppendDebugLog adds the bytes of each write to
 * LogBytesWritten and so knows how much of the budget is left, while WriteDebugLog is given that
 * remainder directly. Once nothing is left, writes still go through, but each also logs a warning
 * and shows it in a box.
 */
#include "core/errors/debug_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "core/files/paths.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_spine.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// ExeFolder ends in '\' and the log path adds one more: the system reads "\\" as one.
const std::string kLogPath = "c:\\game\\\\debuglog.txt";
const std::string kRule = "//----------------------------------------------------------------------------";

// The header for the clock set in SetUp. It is three lines, and its size enters the byte counts
// that the tests expect.
std::string Header() { return kRule + "\n" + Cp932("//■24/03/09 time=07:05:02") + "\n" + kRule + "\n"; }

std::string Warning() {
    return Cp932("log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n"
                 "\t\t\t\t\t\t\t\t\tdebuglog.txt を削除していただくか、\n別の場所に待避させてください。");
}

std::string LogContent() {
    auto it = FakeFiles().find(kLogPath);
    return it == FakeFiles().end() ? "<none>" : it->second;
}

class DebugLog : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineState();
        ResetDebugLogState();
        ResetErrorFake();
        ResetFakeSpine();
        // The third field is the day of the week, so the 9 after it is the day of the month and
        // the header reads 24/03/09.
        Spine().localTime = {2024, 3, 6, 9, 7, 5, 2, 0};
        ResetRecordedBoxes();
        // The path is given in mixed case, while kLogPath is lower case as the engine builds it.
        BuildEnginePaths("C:\\Game\\vantor.exe");
        EngineLock = platform::CreateEngineLockObject();
    }
    void TearDown() override { platform::DeleteEngineLockObject(EngineLock); }
};

TEST_F(DebugLog, FirstWriteOfARunReplacesTheOldLogWithTheHeader) {
    ErrorFake().files[kLogPath] = "last run\n";
    int32_t first = AppendDebugLog(kDebugLogName, 1, "%s", "hello");
    // The percent signs are in an argument, not in the format, and must come out unchanged.
    int32_t second = AppendDebugLog(kDebugLogName, 1, "%s", "50%off %s");
    EXPECT_EQ(LogContent(), Header() + "hello\n50%off %s\n");
    // The first write counts the header as well as the six bytes of "hello" and its line feed.
    EXPECT_EQ(first, static_cast<int32_t>(Header().size() + 6));
    // Nine characters and the line feed. The header is not written again.
    EXPECT_EQ(second, 10);
    EXPECT_EQ(LogBytesWritten, first + second);
    EXPECT_EQ(FirstLogWrite, 0);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(DebugLog, WithoutDeleteFirstTheHeaderFollowsTheOldLog) {
    ErrorFake().files[kLogPath] = "last run\n";
    WriteDebugLog(kDebugLogName, 0, kDebugLogBudget, "%d", 5);
    // With 0 as the second argument the old text stays, but the first write still adds its header.
    EXPECT_EQ(LogContent(), "last run\n" + Header() + "5\n");
}

TEST_F(DebugLog, HeaderDateHasTwoDigitFields) {
    // The year is cut to two digits and small values are padded: 2009 gives 09 and 8 seconds give
    // 08.
    Spine().localTime = {2009, 12, 4, 31, 23, 59, 8, 0};
    WriteDebugLog(kDebugLogName, 1, kDebugLogBudget, "x");
    EXPECT_EQ(LogContent(), kRule + "\n" + Cp932("//■09/12/31 time=23:59:08") + "\n" + kRule + "\nx\n");
}

TEST_F(DebugLog, LongLinesKeep2046Bytes) {
    std::string line(5000, 'y');
    // The line is cut to 2046 bytes before the line feed is added, so even an overlong line ends
    // properly.
    WriteDebugLog(kDebugLogName, 1, kDebugLogBudget, "%s", line);
    EXPECT_EQ(LogContent(), Header() + std::string(2046, 'y') + "\n");
}

TEST_F(DebugLog, EveryWritePastTheBudgetWarns) {
    struct Row {
        int32_t budget;
        bool warns;
    };
    // What counts is whether the budget is above zero before the write, not whether the line fits:
    // a budget of 1 takes the five bytes of "line" and its line feed without a warning, while 0
    // warns.
    const Row rows[] = {{kDebugLogBudget, false}, {1, false}, {0, true}, {-500, true}};
    for (const Row& row : rows) {
        ResetDebugLogState();
        ResetErrorFake();
        ResetRecordedBoxes();
        int32_t n = WriteDebugLog(kDebugLogName, 1, row.budget, "%s", "line");
        std::string expected = Header() + "line\n" + (row.warns ? Warning() + "\n" : "");
        EXPECT_EQ(LogContent(), expected) << "budget " << row.budget;
        // The returned count includes the warning text, so the warnings use up the run's total
        // too.
        EXPECT_EQ(n, static_cast<int32_t>(expected.size()));
        ASSERT_EQ(RecordedBoxes().size(), row.warns ? 1u : 0u) << "budget " << row.budget;
        if (row.warns) {
            EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
            EXPECT_EQ(RecordedBoxes()[0].caption, "") << "an empty caption, not none";
            EXPECT_EQ(RecordedBoxes()[0].text, Warning());
        }
    }
}

TEST_F(DebugLog, AppendDebugLogCountsTheTenMegabytesOfTheRun) {
    // Starts the run three bytes short of the limit with the header already spent, which avoids
    // writing ten megabytes.
    LogBytesWritten = kDebugLogBudget - 3;
    FirstLogWrite = 0;
    AppendDebugLog(kDebugLogName, 1, "%s", "abc");  // 3 bytes were left: no warning yet
    EXPECT_TRUE(RecordedBoxes().empty());
    // "abc" and its line feed are four bytes, one more than was left. The overrun is noticed by
    // the next write.
    EXPECT_EQ(LogBytesWritten, kDebugLogBudget + 1);
    AppendDebugLog(kDebugLogName, 1, "%s", "d");
    AppendDebugLog(kDebugLogName, 1, "%s", "e");
    EXPECT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(LogContent(), "abc\nd\n" + Warning() + "\ne\n" + Warning() + "\n");
}

TEST_F(DebugLog, AnUnwritableLogLosesTheLineQuietly) {
    ErrorFake().unwritable.insert(kLogPath);
    // A failed write returns 0 and adds nothing to the total, yet it still clears FirstLogWrite,
    // which is why the later line comes without a header.
    EXPECT_EQ(AppendDebugLog(kDebugLogName, 1, "%s", "lost"), 0);
    EXPECT_EQ(LogBytesWritten, 0);
    EXPECT_EQ(LogContent(), "<none>");
    ErrorFake().unwritable.clear();
    AppendDebugLog(kDebugLogName, 1, "%s", "kept");
    EXPECT_EQ(LogContent(), "kept\n") << "the header was spent on the lost write";
}

TEST_F(DebugLog, DeleteDebugLogRemovesTheFileInTheExecutablesFolder) {
    ErrorFake().files[kLogPath] = "old\n";
    DeleteDebugLog();
    EXPECT_EQ(Machine().deleteRequests.back(), kLogPath);
    EXPECT_EQ(LogContent(), "<none>");
}

TEST_F(DebugLog, AppendLogLineAddsALineFeed) {
    // The result is the number of bytes written, line feed included, so an empty line gives 1.
    EXPECT_EQ(AppendLogLine("c:\\x.txt", "a"), 2u);
    EXPECT_EQ(AppendLogLine("c:\\x.txt", ""), 1u);
    EXPECT_EQ(FakeFiles().at("c:\\x.txt"), "a\n\n");
}

}  // namespace
