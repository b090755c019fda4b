// Commands 22 to 24 over the recording ATL host: the window and the control
// when the control is there and when it is not, the queries, the second
// open, the variable, and a missing atl.dll.
#include "core/files/paths.h"
#include "core/startup/screen_sizes.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "sound/movies/flash_host.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_movies.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/sound/movies/movie_script_fixture.h"

namespace {

class FlashCommands : public MovieScripts {
protected:
    void SetUp() override {
        MovieScripts::SetUp();
        // The offset of 4, 6 and the doubling to 1280x960 explain the window rectangles below: a
        // position only has the offset added, while a size is multiplied by two.
        ShowMainWindowDoubled(4, 6);
        WriteFakeDiskFile(std::string(kGame) + "intro.swf", "FWS");
        // Three values that differ from each other and from 0, so an answer shows which query it
        // belongs to and that it came from the control.
        fake::Movies().totalFrames = 42;
        fake::Movies().currentFrame = 7;
        fake::Movies().playing = true;
    }
    // Returns the live log by reference, so lines added by a later Run appear without asking
    // again.
    static std::vector<std::string>& Log() { return fake::Movies().log; }
};

TEST_F(FlashCommands, OpeningMakesTheWindowAndStartsTheMovieInTheControl) {
    // The script writes "Intro.swf" while the disk and the expected path have "intro.swf", so the
    // name's case must not matter.
    Run("  @flashopen file=\"Intro.swf\" x=10 y=20 width=320 height=240 open=1 option=9\n"
        "  @flashquery frames result=$r[0]\n  @flashquery playing result=$r[1]\n"
        "  @flashquery frame result=$r[2]\n  @flashquery option result=$r[3]\n  @flashquery width result=$r[4]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 42);
    EXPECT_EQ(R(1), 1);
    EXPECT_EQ(R(2), 7);
    EXPECT_EQ(R(3), 9);
    EXPECT_EQ(R(4), 320);
    const std::vector<std::string> want = {
        "CreateWindow 14 26 640 480",  // the position unscaled, the size scaled
        "LoadAtl",
        "AtlAxWinInit",
        "CreateControl " + std::to_string(FlashWindow) + " {d27cdb6e-ae6d-11cf-96b8-444553540000}",
        std::string("Movie ") + kGame + "intro.swf",
        "TotalFrames",
        "Play"};
    // Only the first seven lines are compared: they are the opening itself, and what the queries
    // log afterwards is left out.
    EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 7), want);
    EXPECT_EQ(FlashRefCount, 1);

    Run("  @flashclose\n  @flashquery frames result=$r[0]\n");
    // The fake movie still has 42 frames, so 0 shows that the query no longer reaches a control
    // after the close.
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(fake::Movies().controlsHeld, 0);
    EXPECT_EQ(FlashWindow, 0u);
    // rfind with position 0 is a starts-with test. The window's end is the last line although a
    // query followed, so that query logged nothing.
    EXPECT_EQ(Log().back().rfind("DestroyWindow", 0), 0u);
}

TEST_F(FlashCommands, TheRectangleStartsAsTheWholeLogicalScreen) {
    Run("  @flashquery width result=$r[0]\n  @flashquery height result=$r[1]\n"
        "  @flashopen file=\"intro.swf\" x=10 open=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Both queries run before any open, so they read the rectangle's starting values.
    EXPECT_EQ(R(0), 640);
    EXPECT_EQ(R(1), 480);
    // x gives 10 + 4 = 14, y stays 0 and gives 6, and 640x480 is doubled.
    EXPECT_EQ(Log().front(), "CreateWindow 14 6 1280 960") << "a move alone keeps the whole screen's size";
}

TEST_F(FlashCommands, WithoutTheControlTheWindowStaysAndTheQueriesAnswerZero) {
    fake::Movies().controlRegistered = false;
    Run("  @flashquery option result=$r[5]\n"
        "  @flashopen file=\"intro.swf\" open=1 option=3\n  @flashquery frames result=$r[0]\n"
        "  @flashquery playing result=$r[1]\n  @flashquery frame result=$r[2]\n  @flashquery option result=$r[3]\n"
        "  @flashquery variable result=$r[4]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(5), 0) << "no option before any open";
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(R(1), 0);
    EXPECT_EQ(R(2), 0);
    // The option is the one query that still answers after the open, because it comes from what
    // the command recorded and not from the control.
    EXPECT_EQ(R(3), 3);
    EXPECT_EQ(R(4), 0);
    EXPECT_EQ(FlashOpen, 1);
    EXPECT_NE(FlashWindow, 0u);
    EXPECT_EQ(Log().front(), "CreateWindow 4 6 1280 960") << "the main window's logical size, scaled";
}

TEST_F(FlashCommands, ASecondOpenReplacesTheFirstWindowAndControl) {
    Run("  @flashopen file=\"intro.swf\" open=1\n  @flashopen open=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // One control held after two opens means that the first was released. The counts below say the
    // same of the windows: two made, one destroyed.
    EXPECT_EQ(fake::Movies().controlsHeld, 1);
    EXPECT_EQ(FlashRefCount, 1);
    // The second command names no file, so it falls back on the recorded path.
    EXPECT_EQ(FlashPath, "intro.swf") << "the file recorded earlier";
    int windows = 0, destroyed = 0;
    for (const std::string& line : Log()) {
        windows += line.rfind("CreateWindow", 0) == 0;
        destroyed += line.rfind("DestroyWindow", 0) == 0;
    }
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(FlashCommands, TheVariableBoxShowsEachTimeAndAnIntegerIsStillAnswered) {
    Run("  @flashopen file=\"intro.swf\" open=1\n");
    fake::Movies().variableOk = true;
    const std::string box =
        Cp932("変数 vantorx が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、"
              "\r\n確認してください。");
    struct Case {
        const char* text;
        int64_t value;
    };
    // Text that is a whole number is returned as that number, negative ones included; "twelve" and
    // the empty text give 0.
    for (const Case& c : {Case{"1234", 1234}, Case{"-7", -7}, Case{"twelve", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.text);
        fake::Movies().variableText = c.text;
        // Emptied for each case, so the count of two belongs to this case's two queries.
        ResetRecordedBoxes();
        // Asked twice in one script, since a box shown only the first time would pass with a
        // single query.
        Run("  @flashquery variable result=$r[0]\n  @flashquery variable result=$r[1]\n");
        EXPECT_EQ(R(0), c.value);
        EXPECT_EQ(R(1), c.value);
        ASSERT_EQ(RecordedBoxes().size(), 2u) << "asked each time";
        EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
        EXPECT_EQ(RecordedBoxes()[0].text, box);
    }
}

TEST_F(FlashCommands, AMissingFileIsFatalAndAMissingAtlIsShownAtEveryAttempt) {
    Run("  @flashopen file=\"none.swf\" open=1\n  $r[0] = 5\n");
    // 104060, the engine's own text naming the file; fatal.
    EXPECT_NE(ReportedText().find("[none.swf]"), std::string::npos) << ReportedText();
    // The assignment after the open did not run: the fatal report ended the script and left the
    // register at 0.
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(FlashWindow, 0u);
    // The first half's report is cleared, so the code checked below can only come from the second
    // script.
    ClearReport();
    fake::Movies().atlPresent = false;
    Run("  @flashopen file=\"intro.swf\" open=1\n  @flashclose\n  @flashopen file=\"intro.swf\" open=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Two opens give two boxes, so a failed load is not remembered and the second open tries
    // again. ReportedCode stays 0 because the box is shown outside the engine's error reports.
    ASSERT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(RecordedBoxes()[1].text, Cp932("ATL.DLLが見つかりませんでした。"));
    EXPECT_EQ(AtlLoaded, 0u);
}

}  // namespace
