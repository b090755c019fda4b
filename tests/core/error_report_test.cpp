/*
 * Drives the error reporting functions against a faked platform and compares the text, location,
 * stop flag and dialog that a report leaves behind. A test chooses the running script through
 * LocationFile and LocationLine, which TestLocation hands to the reporter, then reads globals such
 * as ErrorText, ErrorFile and HaltFlag or the dialogs recorded by ErrorFake(). Report state lasts
 * until ResetErrorReportState is called, and a later report opens no dialog before that, so a test
 * that expects several dialogs resets between them. Expected Japanese text goes through Cp932
 * because the reports hold Shift-JIS bytes.
 */
#include "core/errors/error_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "core/engine_state.h"
#include "core/files/paths.h"
#include "core/errors/script_location.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_spine.h"

namespace {

const char* LocationFile = nullptr;
int32_t LocationLine = 1;

// Returning false leaves the output untouched and yields a report without a location. Otherwise
// the pointer itself is passed on, so the tests assign string literals, which outlive the report.
bool TestLocation(ScriptLocation* out) {
    if (LocationFile == nullptr) return false;  // no task current
    out->file = LocationFile;
    out->line = LocationLine;
    return true;
}

int CursorRequests = 0;
void CountCursorRequest() { ++CursorRequests; }

// Builds the heading that a located report puts before its message, so an expectation reads as
// Prefix(...) + message. The file name is added as the bytes it already has; only the fixed labels
// are converted.
std::string Prefix(const std::string& file, int line) {
    return Cp932("[対象ファイル]\n") + file + "\n\n" + Cp932("[場所]\n") + std::to_string(line) +
           Cp932(" 行目\n\n[内容]\n\n");
}

class ErrorReports : public ::testing::Test {
protected:
    // The state under test is global, so each test starts from a full reset. The engine path set
    // last matters to the editor test, where the relative name scene\op.txt has to come out as a
    // full path under c:\game.
    void SetUp() override {
        ResetEngineState();
        ResetErrorReportState();
        ResetErrorFake();
        ClearProjectErrorTexts();
        SetScriptLocationSource(TestLocation);
        LocationFile = nullptr;
        LocationLine = 1;
        CursorRequests = 0;
        BuildEnginePaths("C:\\Game\\vantor.exe");
    }
    // The ErrorTexts tests further down do not use this fixture, so the table and the location
    // source are removed here instead of being left for the next SetUp.
    void TearDown() override {
        SetScriptLocationSource(nullptr);
        ClearProjectErrorTexts();
    }
};

TEST_F(ErrorReports, EachReporterBuildsItsText) {
    const ErrorTextEntry table[] = {
        {120010, "value %d of [%s]"},
        {120020, "%s %s %d"},
    };
    SetProjectErrorTexts(table, 2);
    const std::string missing = Cp932("[a.png]ファイルが\n存在しません。");
    // The plain reporters do no formatting: the same message keeps its %s, where the formatting
    // ones put a.png.
    const std::string missingRaw = Cp932("[%s]ファイルが\n存在しません。");
    struct Row {
        const char* name;
        const char* file;  // the running script, nullptr for none
        std::function<void()> report;
        std::string expected;
    };
    // The second argument of a reporter is its fatal flag, not a value for the text:
    // ReportError(120010, 1, 7, "x.ogg") formats 7 and x.ogg. Code 120020 has three placeholders
    // but gets one value, so the other two print as (?) instead of reading arguments that were not
    // passed. The script named 50%off%s%n.txt must appear unchanged, which means that the heading
    // may not be run through the formatter together with the message.
    const Row rows[] = {
        {"located, task current", "scene\\op.txt", [] { ReportScriptError(104060, 1, "a.png"); },
         Prefix("scene\\op.txt", 12) + missing},
        {"located, no task", nullptr, [] { ReportScriptError(104060, 1, "a.png"); }, missing},
        {"not located, task current", "scene\\op.txt", [] { ReportError(104060, 1, "a.png"); }, missing},
        {"plain located shows placeholders", "op.txt", [] { ReportScriptErrorPlain(104060, 1); },
         Prefix("op.txt", 12) + missingRaw},
        {"plain", "op.txt", [] { ReportErrorPlain(104060, 0); }, missingRaw},
        {"table text", nullptr, [] { ReportError(120010, 1, 7, "x.ogg"); }, "value 7 of [x.ogg]"},
        {"file name with conversions is text", "50%off%s%n.txt", [] { ReportScriptError(104060, 1, "a.png"); },
         Prefix("50%off%s%n.txt", 12) + missing},
        {"table text asking for more than given", nullptr, [] { ReportError(120020, 1, "x"); }, "x (?) (?)"},
        {"unknown code", nullptr, [] { ReportError(999999, 1); },
         Cp932("[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。")},
    };
    for (const Row& row : rows) {
        // Without this reset only the first row would open a dialog, since later reports of a run
        // are not shown.
        ResetErrorReportState();
        ResetErrorFake();
        LocationFile = row.file;
        LocationLine = 12;
        row.report();
        EXPECT_EQ(ErrorText, row.expected) << row.name;
        // The check is an ASSERT because dialogs[0] is read below and must exist.
        ASSERT_EQ(ErrorFake().dialogs.size(), 1u) << row.name;
        std::string crlf;
        // The dialog receives the same text with each \n widened to \r\n, while ErrorText keeps
        // the bare \n.
        for (char c : row.expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(ErrorFake().dialogs[0].text, crlf) << row.name;
    }
}

TEST_F(ErrorReports, LocationIsKeptForTheEditor) {
    LocationFile = "scene\\op.txt";
    LocationLine = 40;
    ReportScriptErrorPlain(104060, 1);
    EXPECT_STREQ(ErrorFile, "scene\\op.txt");
    EXPECT_EQ(ErrorLine, 40);
    EXPECT_EQ(MessageText, Prefix("scene\\op.txt", 40) + Cp932("[%s]ファイルが\n存在しません。"));

    ResetErrorReportState();
    ReportError(104060, 1, "x");
    EXPECT_STREQ(ErrorFile, "");
    EXPECT_EQ(ErrorLine, 1);
}

// Three reports without a reset between them: the text and the single dialog must stay those of
// the first, even though the later ones use other codes and another reporter.
TEST_F(ErrorReports, OnlyTheFirstReportOfARunIsShown) {
    ReportError(104060, 1, "first.png");
    ReportError(104010, 1, "second.png");
    ReportErrorPlain(100010, 1);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_EQ(ErrorText, Cp932("[first.png]ファイルが\n存在しません。"));
    EXPECT_EQ(HaltFlag, 1);
}

TEST_F(ErrorReports, TheLastReportDecidesTheStopFlag) {
    struct Sequence {
        std::vector<int8_t> fatal;
        uint8_t halt;
    };
    // The last value in a list decides: {1, 0} ends with 0 because the non-fatal report clears the
    // flag again, and {0, 1} ends with 1. The value 5 must be stored as 1, so the flag holds just
    // 0 or 1 after a report.
    const Sequence sequences[] = {
        {{1}, 1}, {{0}, 0}, {{1, 0}, 0}, {{0, 1}, 1}, {{1, 1, 0}, 0}, {{5}, 1},
    };
    for (const Sequence& s : sequences) {
        ResetErrorReportState();
        // Starting from 1 makes the {0} case meaningful: it passes only if a non-fatal report
        // writes 0 and does not merely leave the flag alone.
        HaltFlag = 1;  // a stop asked for before the reports
        for (int8_t fatal : s.fatal) ReportErrorPlain(100010, fatal);
        EXPECT_EQ(HaltFlag, s.halt) << "after " << s.fatal.size() << " reports";
    }
}

TEST_F(ErrorReports, DialogShowsCaptionCursorAndOwner) {
    // SetUp does not reset this fake, and the comparison with a single recorded cursor call below
    // needs an empty record.
    ResetFakeSpine();
    MainWindow = 0x777;
    SetCursorRequestHandler(CountCursorRequest);
    ReportErrorPlain(100010, 1);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_EQ(ErrorFake().dialogs[0].caption, "VANTOR Debug Info.");
    EXPECT_EQ(ErrorFake().dialogs[0].owner, 0x777u);
    EXPECT_EQ(CursorRequests, 1);
    EXPECT_EQ(Spine().cursorShows, std::vector<bool>{true});

    ResetErrorReportState();
    ResetErrorFake();
    // The caption is a global used when the dialog opens, so it has to be assigned before the
    // report. The first half of the test shows the default one.
    ErrorDialogCaption = kLicenceErrorDialogCaption;
    ReportErrorPlain(kErrorLicenceNotice, 1);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_EQ(ErrorFake().dialogs[0].caption, "License Information");
}

TEST_F(ErrorReports, EditorButtonFollowsDebugModeAndLocation) {
    using State = platform::EditorButtonState;
    struct Row {
        uint8_t debugMode;
        const char* file;
        State expected;
    };
    // Only debug mode 1 brings the button; 2 behaves like 0 even with a script running. In mode 1
    // a missing location leaves the button visible but disabled, since there is no file to open.
    const Row rows[] = {
        {0, nullptr, State::Absent},  {0, "a.txt", State::Absent},      {2, "a.txt", State::Absent},
        {1, nullptr, State::Disabled}, {1, "a.txt", State::Enabled},
    };
    for (const Row& row : rows) {
        ResetErrorReportState();
        ResetErrorFake();
        DebugMode = row.debugMode;
        LocationFile = row.file;
        ReportScriptErrorPlain(100010, 1);
        ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
        EXPECT_EQ(ErrorFake().dialogs[0].editor, row.expected)
            << "debug mode " << int(row.debugMode) << ", file " << (row.file ? row.file : "none");
    }
}

TEST_F(ErrorReports, EditorOpensTheScriptAtTheErrorLine) {
    struct Row {
        const char* association;  // what the system answers, "" for nothing
        std::string program;      // started, "" for nothing
        std::string parameters;
    };
    // The lookup key is the full path in lower case, although the engine path was given as
    // C:\Game. The fake's association is stored under exactly this string, so a change of case in
    // the reporter would find no program.
    const std::string path = "c:\\game\\scene\\op.txt";
    const Row rows[] = {
        {"C:\\Tools\\sakura.exe ", "C:\\Tools\\sakura.exe", " \"" + path + "\" -Y=33"},
        {"C:\\Tools\\TERAPAD.EXE", "C:\\Tools\\TERAPAD.EXE", " /jl=33 " + path},
        {"C:\\windows\\notepad.exe", "C:\\windows\\notepad.exe", " " + path},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        ResetErrorReportState();
        ResetErrorFake();
        DebugMode = 1;
        MainWindow = 0x55;
        LocationFile = "scene\\op.txt";
        LocationLine = 33;
        if (row.association[0] != '\0') ErrorFake().associations[path] = row.association;
        ErrorFake().editorPresses = 1;
        ReportScriptError(104060, 1, "a.png");
        // The lookup happens in the row without an association too; what differs there is that
        // nothing is started afterwards.
        EXPECT_EQ(ErrorFake().programLookups, std::vector<std::string>{path});
        if (row.program.empty()) {
            EXPECT_TRUE(ErrorFake().started.empty()) << "no associated program opens nothing";
            continue;
        }
        ASSERT_EQ(ErrorFake().started.size(), 1u) << row.association;
        EXPECT_EQ(ErrorFake().started[0].program, row.program);
        EXPECT_EQ(ErrorFake().started[0].parameters, row.parameters);
        EXPECT_EQ(ErrorFake().started[0].owner, 0x55u);
    }
}

TEST_F(ErrorReports, AReportFromAnotherThreadWhileTheDialogIsOpenKeepsTheShownOne) {
    LocationFile = "first.txt";
    LocationLine = 3;
    // The hook runs while the first dialog is open, and the join makes the second report finish
    // before that dialog closes. If a report held a lock for as long as its dialog is shown, the
    // join would never return.
    ErrorFake().whileDialogOpen = [] {
        std::thread sound([] { ReportError(104010, 1, "voice.ogg"); });
        sound.join();
    };
    // This report is non-fatal and the one from the thread is fatal, so the final 1 also shows
    // that the first report does not write its own 0 after its dialog closes.
    ReportScriptErrorPlain(100010, 0);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_STREQ(ErrorFile, "first.txt");
    EXPECT_EQ(ErrorLine, 3);
    EXPECT_EQ(ErrorText, Prefix("first.txt", 3) + Cp932("メモリ不足です。"));
    EXPECT_EQ(HaltFlag, 1) << "the later fatal report still stops the engine";
}

TEST_F(ErrorReports, LongTextsAreCutAt1023Bytes) {
    // 'x' then two-byte characters, so that byte 1023 falls inside one.
    std::string text = "x";
    // One byte and 700 pairs make 1401 bytes, well over the limit. The first 1023 are x and 511
    // whole pairs, so the cut falls between characters and the full length is used. The %s lies
    // behind the cut, so "tail" does not show up in the result.
    for (int k = 0; k < 700; ++k) text += "\x82\xa0";
    text += "%s";
    const ErrorTextEntry table[] = {{120030, text.c_str()}};
    SetProjectErrorTexts(table, 1);
    ReportError(120030, 1, "tail");
    EXPECT_EQ(std::strlen(ErrorText), 1023u);
    EXPECT_EQ(std::strlen(MessageText), 1023u);
    EXPECT_EQ(std::string(ErrorText), text.substr(0, 1023));

    ResetErrorReportState();
    // One more leading byte shifts the pairs: 2 + 510 * 2 is 1022, and the next pair would need
    // byte 1024. Keeping only its lead byte would leave a broken character, so the text ends at
    // 1022.
    std::string shifted = "xx";
    for (int k = 0; k < 700; ++k) shifted += "\x82\xa0";
    const ErrorTextEntry table2[] = {{120030, shifted.c_str()}};
    SetProjectErrorTexts(table2, 1);
    ReportErrorPlain(120030, 1);
    EXPECT_EQ(std::strlen(ErrorText), 1022u) << "half a character is dropped";
}

TEST_F(ErrorReports, DialogTextTakesCarriageReturnsWithinItsLimit) {
    char out[kDialogTextBytes];
    // The returned length leaves out the terminating null: four characters plus two added carriage
    // returns give 6.
    EXPECT_EQ(ConvertToDialogText(out, sizeof out, "a\nb\n"), 6u);
    EXPECT_STREQ(out, "a\r\nb\r\n");
    // Fully converted, 1100 line ends would take 2200 bytes. What fits is 1023 whole \r\n pairs,
    // hence the even number 2046.
    std::string lines(1100, '\n');
    EXPECT_EQ(ConvertToDialogText(out, sizeof out, lines.c_str()), 2046u) << "never half a line end";
    // A trail byte 0x0A does not exist in Shift-JIS, but a lead byte at the end must not be split.
    char small[5];
    // Five bytes hold four characters and the null. "ab" and one pair fill that exactly; after
    // "abc" only one byte is left, so the pair is dropped whole and the length is 3.
    EXPECT_EQ(ConvertToDialogText(small, sizeof small, "ab\x82\xa0"), 4u);
    EXPECT_EQ(ConvertToDialogText(small, sizeof small, "abc\x82\xa0"), 3u);
}

TEST(ErrorTexts, BuiltInTextsAreTheEnginesOwnAndWinOverTheTable) {
    struct Row {
        ErrorCode code;
        const char* utf8;
    };
    const Row rows[] = {
        {100010, "メモリ不足です。"},
        {104010, "[%s]ファイルを\n読み込めませんでした。"},
        {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
        {104060, "[%s]ファイルが\n存在しません。"},
        {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
        {104110, "フォルダの数が多すぎます。"},
        {104111, "フォルダの階層が深すぎます。"},
        {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
        {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
        {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
        {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
        {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
        {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
        {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
    };
    std::vector<ErrorTextEntry> table;
    // Each built-in code is repeated in the project table with a different text, so a lookup that
    // tried the table first would fail on the rows below.
    for (const ErrorTextEntry& builtIn : BuiltInErrorTexts) table.push_back({builtIn.code, "from the table"});
    table.push_back({120000, "first"});
    table.push_back({120000, "second"});
    // Registered after the last push_back, because a growing vector moves its storage and an
    // earlier data() pointer could dangle.
    SetProjectErrorTexts(table.data(), table.size());
    for (const Row& row : rows) EXPECT_EQ(GetErrorText(row.code), Cp932(row.utf8)) << row.code;
    // For this code only the origin of the text is checked, not its wording. With 120000 entered
    // twice, the first entry must win.
    EXPECT_STRNE(GetErrorText(100000), "from the table");
    EXPECT_STREQ(GetErrorText(120000), "first");
    EXPECT_EQ(GetErrorText(120001),
              Cp932("[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"));
    ClearProjectErrorTexts();
    EXPECT_STREQ(GetErrorText(120000), kUnknownErrorText);
}

TEST(ErrorTexts, LicenceNoticeNamesEachLibraryAndIsNeverCut) {
    std::string notice = GetErrorText(kErrorLicenceNotice);
    // A result of 0 from rfind with start 0 means that the notice begins with this heading.
    EXPECT_EQ(notice.rfind(Cp932("■ライセンスについて"), 0), 0u);
    size_t ogg = notice.find(Cp932("●Ogg"));
    size_t png = notice.find(Cp932("●libpng"));
    size_t zlib = notice.find(Cp932("●zlib"));
    ASSERT_NE(ogg, std::string::npos);
    ASSERT_NE(png, std::string::npos);
    ASSERT_NE(zlib, std::string::npos);
    EXPECT_LT(ogg, png);
    EXPECT_LT(png, zlib);
    EXPECT_NE(notice.find("Jean-loup Gailly and Mark Adler"), std::string::npos);
    EXPECT_LT(notice.size(), kReportTextBytes) << "a report keeps at most 1023 bytes";
    EXPECT_EQ(notice.find('%'), std::string::npos) << "nothing in it may read as a placeholder";
}

}  // namespace
