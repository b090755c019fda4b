// Commands 70 to 72 over the recording DirectShow and MCI calls: where the
// movie window goes, the volumes, the failures that must not leave a movie
// "playing", the end events, and the MPEG test.
#include "core/startup/screen_sizes.h"
#include "core/startup/user_settings.h"
#include "platform/movie_api.h"
#include "platform/window_messages.h"
#include "render/presentation/screen_scale.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "sound/movies/window_movie.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_movies.h"
#include "tests/sound/movies/movie_script_fixture.h"

namespace {

// Script commands reach the recording platform calls, whose log lines the tests read back.
// DirectShow is the device unless a test sets MovieUsesDirectShow to 0, and the 640 x 480 screen
// is shown doubled, so a movie placed at x 10 belongs at 20 in the window.
class WindowMovieCommands : public MovieScripts {
protected:
    void SetUp() override {
        MovieScripts::SetUp();
        ShowMainWindowDoubled(0, 0);
        MovieUsesDirectShow = 1;
        WriteFakeDiskFile(std::string(kGame) + "m.ogv", "movie");
    }
    void TearDown() override {
        MovieUsesDirectShow = 1;
        ScreenScaleMode = 0;
        MovieScripts::TearDown();
    }
    static std::vector<std::string>& Log() { return fake::Movies().log; }
    static bool Logged(const std::string& line) {
        for (const std::string& l : Log())
            if (l == line) return true;
        return false;
    }
};

TEST_F(WindowMovieCommands, ADirectShowMovieIsPlacedOverTheScaledPicture) {
    Run("  @movie file=\"M.ogv\" x=10 y=10 width=320 height=240 play=1\n  @moviequery playing result=$r[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1);
    // The order counts as much as the lines: the window has its owner and place before it is
    // shown, and the graph runs last. Scaling by 2 turns 10, 10, 320 x 240 into 20, 20, 640 x 480,
    // and the default volume 256 becomes 0.
    const std::vector<std::string> want = {
        "CreateGraph", "RenderFile m.ogv", "Owner " + std::to_string(platform::kMovieWindowStyle),
        "WindowPosition 20 20 640 480", "Show", "Notify " + std::to_string(platform::kMsgMovieEvents),
        "Volume 0", "Run"};
    EXPECT_EQ(Log(), want);
}

TEST_F(WindowMovieCommands, TheRectangleStartsAsTheWholeLogicalScreen) {
    // The queries run before any rectangle is given. Afterwards x 10 doubles to 20 while 640 x 480
    // doubles to 1280 x 960.
    Run("  @moviequery x result=$r[0]\n  @moviequery width result=$r[1]\n  @moviequery height result=$r[2]\n"
        "  @ogvquery query2 result=$r[3]\n"
        "  @movie file=\"m.ogv\" x=10 play=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(R(1), 640);
    EXPECT_EQ(R(2), 480);
    EXPECT_EQ(R(3), 480) << "the Theora query answers the same height";
    EXPECT_TRUE(Logged("WindowPosition 20 0 1280 960")) << "a move alone keeps the whole screen's size";
}

TEST_F(WindowMovieCommands, AMoveAloneChangesOnlyTheStoredRectangle) {
    // No play is given, so no platform call may appear; x+=10 works on the stored value, 10 + 10 =
    // 20.
    Run("  @movie file=\"m.ogv\" x=10 y=20 width=100 height=50\n  @movie x+=10\n"
        "  @moviequery x result=$r[0]\n  @moviequery width result=$r[1]\n");
    EXPECT_EQ(R(0), 20);
    EXPECT_EQ(R(1), 100);
    // The streamed front() is evaluated only when the check fails, that is when the log has a
    // line.
    EXPECT_TRUE(Log().empty()) << Log().front();
    // A missing file keeps the rectangle the same instruction set.
    Run("  @movie file=\"none.ogv\" y=5\n  @moviequery y result=$r[0]\n  @moviequery x result=$r[1]\n");
    EXPECT_EQ(R(0), 5);
    EXPECT_EQ(R(1), 20);
    EXPECT_EQ(ReportedCode(), 0u) << "a window movie's missing file is silent";
}

TEST_F(WindowMovieCommands, VolumesFollowTheEngineCurveForBothDevices) {
    struct Case {
        int volume;
        int directShow;
        int mci;
    };
    // The DirectShow figures fit 4000 x log10(volume / 256) cut towards zero: 128 gives -1204.1
    // and 1 gives -9632.9. Volume 0 has no logarithm and takes -10000, the lowest DirectShow
    // accepts. MCI is volume x 1000 / 256, so 1 gives 3.9 and is cut to 3.
    for (const Case& c : {Case{256, 0, 1000}, Case{128, -1204, 500}, Case{0, -10000, 0}, Case{1, -9632, 3}}) {
        EXPECT_EQ(MovieVolumeToDirectShow(c.volume), c.directShow) << c.volume;
        EXPECT_EQ(MovieVolumeToMci(c.volume), c.mci) << c.volume;
    }
    Run("  @movie file=\"m.ogv\" play=1\n  @movie volume=128\n");
    EXPECT_EQ(Log().back(), "Volume -1204");
    // The next command goes by the flag as it stands then, so it sends an MCI string although the
    // movie was started through DirectShow.
    MovieUsesDirectShow = 0;
    Run("  @movie volume=0\n");
    EXPECT_EQ(Log().back(), "MciString setaudio vtmcimovie volume to 0");
}

TEST_F(WindowMovieCommands, AFailingGraphIsReleasedAndReported) {
    // The failures come early, midway and at the last step, so the clean-up has to cope with a
    // graph in each of these states.
    for (const char* step : {"RenderFile", "WindowPosition", "Run"}) {
        SCOPED_TRACE(step);
        fake::ResetMovies();
        fake::Movies().failAt = step;
        ClearReport();
        Run("  @movie file=\"m.ogv\" play=1\n  @moviequery playing result=$r[0]\n  $r[1] = 5\n");
        EXPECT_EQ(ReportedCode(), 101520u);
        EXPECT_EQ(R(0), 0);
        EXPECT_EQ(R(1), 5) << "not fatal";
        EXPECT_EQ(Log().back(), "Release") << "the half-built graph goes";
        EXPECT_FALSE(fake::Movies().graphHeld);
    }
    fake::ResetMovies();
    ClearReport();
    // The stop empties the stored path first, so play has nothing to open and reports 101510
    // rather than 101520.
    Run("  @moviestop\n  @movie play=1\n");
    EXPECT_EQ(ReportedCode(), 101510u) << "no path";
}

TEST_F(WindowMovieCommands, EveryEndEventReleasesTheGraphAndClearsPlaying) {
    for (int32_t end : {platform::kMovieEventComplete, platform::kMovieEventUserAbort,
                        platform::kMovieEventErrorAbort}) {
        SCOPED_TRACE(end);
        fake::ResetMovies();
        Run("  @movie file=\"m.ogv\" play=1\n");
        // Without a movie that really plays, the checks for 0 below would hold even if the event
        // did nothing.
        ASSERT_EQ(MoviePlaying, 1);
        fake::Movies().events = {13, end};  // a progress event, then the end
        HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, platform::kMsgMovieEvents, 0, 0);
        EXPECT_EQ(MoviePlaying, 0);
        EXPECT_FALSE(fake::Movies().graphHeld);
        EXPECT_EQ(PumpMovieEvents(), 0) << "nothing left to pump";
    }
}

TEST_F(WindowMovieCommands, StopKeepsTheGraphAndReleaseResetsTheState) {
    Run("  @movie file=\"m.ogv\" play=1 volume=100\n  @movie play=0\n  @moviequery playing result=$r[0]\n");
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(Log().back(), "Stop");
    EXPECT_TRUE(fake::Movies().graphHeld);
    // Unlike play=0, @moviestop lets the graph go and puts the volume from 100 back to the default
    // 256.
    Run("  @moviestop\n  @moviequery volume result=$r[0]\n");
    EXPECT_EQ(R(0), 256);
    EXPECT_FALSE(fake::Movies().graphHeld);
    EXPECT_TRUE(MoviePath.empty());
}

TEST_F(WindowMovieCommands, MciPlaysOnlyWhatOpenedAndClosesWhatCannotPlay) {
    MovieUsesDirectShow = 0;
    fake::Movies().failAt = "MciOpen";
    Run("  @movie file=\"m.ogv\" play=1\n  @moviequery playing result=$r[0]\n");
    EXPECT_EQ(R(0), 0) << "a failed open never plays, so scripts waiting for the end go on";
    EXPECT_EQ(MciMovieOpen, 0);
    EXPECT_EQ(ReportedCode(), 0u);

    fake::ResetMovies();
    // The open succeeds here and the play fails, so there is a device to close; in the case before
    // there was none.
    fake::Movies().failAt = "MciPlay";
    Run("  @movie file=\"m.ogv\" play=1\n  @moviequery playing result=$r[0]\n");
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(MciMovieOpen, 0);
    EXPECT_TRUE(Logged("MciString close vtmcimovie")) << "the device that cannot play is closed";

    fake::ResetMovies();
    Run("  @movie file=\"m.ogv\" x=10 y=10 width=320 height=240 play=1\n  @moviequery playing result=$r[0]\n");
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(MciMovieOpen, 1);
    EXPECT_TRUE(Logged("MciOpen m.ogv " + std::to_string(platform::kMovieWindowStyle)));
    EXPECT_TRUE(Logged("MciPut 10 10 640 480")) << "position unscaled, size scaled";
    // The notification of its end clears playing; the device stays open.
    HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, platform::kMsgMciNotify, 1, 0);
    EXPECT_EQ(MoviePlaying, 0);
    // Here the two devices differ: a DirectShow end event releases the graph, but the MCI device
    // is kept.
    EXPECT_EQ(MciMovieOpen, 1);
}

TEST_F(WindowMovieCommands, MciInCoverModeRefitsThePictureIntoTheWindow) {
    MovieUsesDirectShow = 0;
    ScreenScaleMode = 2;
    // Fitting by width would need 1000 x 480 / 640 = 750 rows, more than the 600 there are.
    SavedScreenSize = {1000, 600};  // wider than 4:3: the height decides
    Run("  @movie file=\"m.ogv\" x=0 y=0 width=640 height=480 play=1\n");
    // 600 x 640 / 480 = 800 wide, centred: offset (100, 0).
    EXPECT_TRUE(Logged("MciPut 100 0 800 600"));
}

TEST_F(WindowMovieCommands, TheWindowOfAnMciMovieMovesOnlyWhenTheDriverToldIt) {
    MovieUsesDirectShow = 0;
    Run("  @movie file=\"m.ogv\" x=10 y=10 width=320 height=240 play=1\n");
    // The play itself logs a placement, so the log is emptied to leave only what PlaceMovieWindow
    // does.
    fake::Movies().log.clear();
    PlaceMovieWindow(2.0, 2.0);
    EXPECT_EQ(MciMovieWindow, 0u);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "MciPut 10 10 640 480") << "only the destination follows";
}

TEST_F(WindowMovieCommands, TheMpegTestReadsTheFirstFiveBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t result;
    };
    // The fifth byte separates 2 from 1 and cannot be left out: four matching bytes give 255, as
    // do other data and an empty file. Explicit lengths keep the leading zero bytes in the
    // strings.
    const Case cases[] = {
        {"m2.mpg", std::string("\x00\x00\x01\xBA\x44", 5), 2},
        {"m1.mpg", std::string("\x00\x00\x01\xBA\x21", 5), 1},
        {"four.mpg", std::string("\x00\x00\x01\xBA", 4), 255},
        {"other.mpg", "RIFF....", 255},
        {"empty.mpg", "", 255},
    };
    std::string script;
    int k = 0;
    for (const Case& c : cases) {
        WriteFakeDiskFile(std::string(kGame) + c.name, c.bytes);
        script += std::string("  @moviequery file=\"") + c.name + "\" result=$r[" + std::to_string(k++) + "]\n";
    }
    script += "  @moviequery file=\"sub/none.mpg\" result=$r[9]\n";
    Run(script);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(R(static_cast<int64_t>(i)), cases[i].result) << cases[i].name;
    EXPECT_EQ(R(9), 0);
}

}  // namespace
