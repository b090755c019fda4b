/*
 * Drives whole frames, the message loop and the close handlers against a scripted platform whose
 * clock moves only when a test or a simulated sleep moves it. The fixture builds the common start:
 * one hidden main window in record 0, a clock far from zero and no script tree. A test then sets
 * global flags, calls the engine and reads the result back from engine counters and from what the
 * fake platform recorded. Nearly all of that state is global, so a test that changes values
 * outside the fixture's care puts them back before it ends.
 */
#include "core/frame_loop.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/startup/engine_main.h"
#include "core/engine_state.h"
#include "core/frame_pacer.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "platform/dialog_api.h"
#include "core/startup/helper_libraries.h"
#include "core/object_tree.h"
#include "image/layer_image.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/emote_players.h"
#include "render/menu_handles.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "sound/movies/theora_movie.h"
#include "sound/movies/window_movie.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_spine.h"
#include "tests/fakes/recording_message_box.h"

namespace {

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetFakeSpine();
        ResetRecordedBoxes();
        ResetEngineState();
        ResetFramePacerState();
        ResetFrameLoopState();
        CloseConfirmShowing = 0;
        CloseRequest = 0;
        CreateWindowRecords();
        WindowRecords[0].Window = platform::CreateNativeWindow(0, "main", "vantor", 0, 0, 0, 640, 480, 0, nullptr);
        // Must lie beyond ten seconds: a first frame then sees 50000 ms elapsed, which makes it
        // late, so it does not sleep, and which the E-mote test expects to be cut down to one
        // frame of 16 ms.
        Fake().clockMs = 50000;
        // The frames here run no script: trees an earlier start left behind
        // are set aside for the test.
        savedTaskRoot_ = TaskRoot;
        TaskRoot = nullptr;
    }
    // Only the pointer was set aside, so putting it back returns the earlier tree to whichever
    // test runs next.
    void TearDown() override { TaskRoot = savedTaskRoot_; }
    ObjectNode* savedTaskRoot_ = nullptr;
    // Looks the window up by handle at each call, so it follows the handle now in record 0 and
    // throws if the fake does not know it.
    FakeWindow& Main() { return Fake().windows.at(WindowRecords[0].Window); }
};

TEST_F(FrameLoop, FirstFrameShowsTheMainWindowOnce) {
    EXPECT_FALSE(Main().visible);
    EXPECT_EQ(RunFrame(), 0);
    EXPECT_TRUE(Main().visible);
    EXPECT_EQ(FirstFrameDone, 1);
    EXPECT_EQ(FrameCounter, 1);
    EXPECT_EQ(TaskPassCounter, 1);
}

TEST_F(FrameLoop, MainWindowWithoutShowAtStartStaysHidden) {
    WindowRecords[0].Visible = 0;
    RunFrame();
    EXPECT_FALSE(Main().visible);
}

// FrameCounter still reaches 1 while TaskPassCounter stays 0, so the counter has to be raised
// ahead of the check for the open box, and both the scripts and the first showing of the window
// come behind it.
TEST_F(FrameLoop, ConfirmationBoxOpenStopsEverythingButTheCounter) {
    CloseConfirmShowing = 1;
    EXPECT_EQ(RunFrame(), 0);
    EXPECT_EQ(FrameCounter, 1);
    EXPECT_EQ(TaskPassCounter, 0);
    EXPECT_FALSE(Main().visible);
}

// A return of 1 tells the caller to stop, where the other frames here return 0. The script pass
// must not start once the flag is up.
TEST_F(FrameLoop, HaltEndsTheFrameAtOnce) {
    HaltFlag = 1;
    EXPECT_EQ(RunFrame(), 1);
    EXPECT_EQ(TaskPassCounter, 0);
}

TEST_F(FrameLoop, BlankWindowIsPaintedBlackInDrawingFramesOnly) {
    RunFrame();
    EXPECT_EQ(Fake().blackPaints, 1) << "only the main window exists";
    SkipDraw = 1;
    RunFrame();
    EXPECT_EQ(Fake().blackPaints, 1) << "a skipped frame presents nothing";
    EXPECT_EQ(TaskPassCounter, 2) << "but its scripts ran";
}

// One way a window can look when it is presented, with the paints, invalidations and Drawn value
// expected from it.
struct PresentCase {
    const char* what;
    uint8_t windowVisible;
    bool hasLayerSet;
    bool hasScreenImage;
    uint8_t imageVisible;
    uint8_t redraw;
    int blackPaints;
    int invalidations;
    uint8_t drawn;
};

// The first four rows each take away one thing needed to show a picture while Redraw stays 1, so
// the black paint comes from the missing piece alone. In the last two rows everything is there and
// Redraw decides: 1 invalidates once and sets Drawn to 1, 0 does nothing at all.
TEST_F(FrameLoop, PresentPaintsBlackOrInvalidatesByWhatTheWindowShows) {
    const PresentCase cases[] = {
        {"hidden window", 0, true, true, 1, 1, 1, 0, 0},
        {"no layer set", 1, false, true, 1, 1, 1, 0, 0},
        {"no window screen image", 1, true, false, 1, 1, 1, 0, 0},
        {"layer set image hidden", 1, true, true, 0, 1, 1, 0, 0},
        {"recomposed picture", 1, true, true, 1, 1, 0, 1, 1},
        {"nothing recomposed", 1, true, true, 1, 0, 0, 0, 7},
    };
    for (const PresentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the paint and invalidation counts, so each row is judged by its own call.
        ResetFake();
        WindowRecord window;
        window.Window = platform::CreateNativeWindow(0, "main", "vantor", 0, 0, 0, 641, 480, 0, nullptr);
        window.LogicalWidth = 641;
        window.LogicalHeight = 480;
        window.Visible = c.windowVisible;
        // Neither 0 nor 1, so a Drawn that is still 7 proves the call left the field alone, as the
        // last row expects.
        window.Drawn = 7;
        LayerImage image{};
        image.Visible = c.imageVisible;
        image.Redraw = c.redraw;
        ObjectNode set{};
        set.Payload = &image;
        window.ShownLayerSet = c.hasLayerSet ? &set : nullptr;
        LayerImage screen{};
        window.ScreenImage = c.hasScreenImage ? &screen : nullptr;
        EXPECT_EQ(PresentSoftwareFrame(&window), 0);
        EXPECT_EQ(Fake().blackPaints, c.blackPaints);
        EXPECT_EQ(Fake().invalidations, c.invalidations);
        EXPECT_EQ(window.Drawn, c.drawn);
    }
}

// The second frame starts with no movie and ends with one, the third the other way round. Both
// follow the state found after the sleep, so a gate asked only at the start of the frame would
// fail in both. FpsDraws moves together with the paints: 1, still 1, then 2.
TEST_F(FrameLoop, PresentAsksTheMovieGateAgainAfterPacing) {
    MovieUsesDirectShow = 0;
    MciMovieOpen = 0;
    RunFrame();  // the first frame is late and does not sleep
    ASSERT_EQ(Fake().blackPaints, 1);
    // A movie opened while the pacer slept: the frame that rendered before
    // it presents nothing over it.
    Fake().whileSleeping = [](uint32_t) { MciMovieOpen = 1; };
    RunFrame();
    EXPECT_EQ(Fake().blackPaints, 1);
    EXPECT_EQ(FpsDraws, 1u);
    // The movie ended while the pacer slept: the frame presents again.
    Fake().whileSleeping = [](uint32_t) { MciMovieOpen = 0; };
    RunFrame();
    EXPECT_EQ(Fake().blackPaints, 2);
    EXPECT_EQ(FpsDraws, 2u);
    Fake().whileSleeping = nullptr;
    MciMovieOpen = 0;
    MovieUsesDirectShow = 1;
}

// At 60 frames a second, 130 frames last a little over two seconds, enough for a whole second to
// be closed. FpsResult[0] counts paced frames and FpsResult[1] presented ones; they agree because
// no frame here is skipped.
TEST_F(FrameLoop, StatisticsCountPresentedFrames) {
    for (int i = 0; i < 130; ++i) RunFrame();
    EXPECT_GE(FpsResult[0], 59u);
    EXPECT_EQ(FpsResult[0], FpsResult[1]);
}

// An answer of 0 means that no box is expected and none is queued.
struct CloseCase {
    uint8_t mode;
    int answer;
    bool closes;
    uint8_t halt;
    uint8_t request;
    size_t boxes;
};

// OnSysCommand returns true when it holds the close back, hence the comparison with !closes. Mode
// 7 is not a known mode and has to act like kCloseQuits: no box, halt raised.
TEST_F(FrameLoop, CloseModes) {
    const CloseCase cases[] = {
        {kCloseRaisesRequest, 0, false, 0, 1, 0},
        {kCloseAsks, platform::kAnswerNo, false, 0, 0, 1},
        {kCloseAsks, platform::kAnswerYes, true, 1, 0, 1},
        {kCloseQuits, 0, true, 1, 0, 0},
        {kCloseWindowOnly, 0, true, 0, 0, 0},
        {7, 0, true, 1, 0, 0},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ResetRecordedBoxes();
        HaltFlag = 0;
        CloseRequest = 0;
        WindowRecords[0].CloseMode = c.mode;
        std::snprintf(ProjectWindowTitle, sizeof ProjectWindowTitle, "Game Title");
        if (c.answer != 0) QueuedBoxAnswers().push_back(c.answer);
        EXPECT_EQ(OnSysCommand(&WindowRecords[0], WindowRecords[0].Window, platform::kSysClose), !c.closes);
        EXPECT_EQ(HaltFlag, c.halt);
        EXPECT_EQ(CloseRequest, c.request);
        // The flag has to be down again after either answer, since RunFrame does nothing but count
        // while it is up.
        EXPECT_EQ(CloseConfirmShowing, 0);
        ASSERT_EQ(RecordedBoxes().size(), c.boxes);
        if (c.boxes == 1) {
            const RecordedBox& box = RecordedBoxes()[0];
            EXPECT_EQ(box.caption, "Game Title");
            EXPECT_EQ(box.text, "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82\xEB\x82\xB5\x82\xA2"
                                "\x82\xC5\x82\xB7\x82\xA9\x81\x48");
            EXPECT_EQ(box.owner, WindowRecords[0].Window);
            EXPECT_EQ(box.style, platform::kBoxYesNo | platform::kBoxIconInformation);
        }
    }
}

TEST_F(FrameLoop, DestroyingAWindowEndsTheLoopUnlessItClosesOnlyItself) {
    WindowRecords[0].CloseMode = kCloseAsks;
    OnDestroy(&WindowRecords[0]);
    EXPECT_EQ(Fake().quitPosts, 1);
    WindowRecords[1].Window = platform::CreateNativeWindow(0, "sub", "sub", 0, 0, 0, 64, 64, 0, nullptr);
    WindowRecords[1].CloseMode = kCloseWindowOnly;
    OnDestroy(&WindowRecords[1]);
    EXPECT_EQ(Fake().quitPosts, 1);
}

// The loop has to turn the flag into one close message, however many of the five pumps follow. It
// also switches the window from its own close mode to kCloseQuits, the mode that opens no box and
// cannot be refused.
TEST_F(FrameLoop, HaltRaisedBetweenFramesStillQuitsOnce) {
    MainWindow = WindowRecords[0].Window;
    Fake().pumpsBeforeQuit = 5;
    HaltFlag = 1;
    RunMainLoop();
    EXPECT_EQ(Main().closeMessages, 1);
    EXPECT_EQ(WindowRecords[0].CloseMode, kCloseQuits);
    EXPECT_EQ(FrameCounter, 0) << "no frame runs while halted";
}

// The frame run by hand makes FrameCounter 1, so a count of at least 2 shows that the loop itself
// ran a frame before the fourth pump brought the quit message.
TEST_F(FrameLoop, LoopRunsFramesUntilTheQuitMessage) {
    Fake().pumpsBeforeQuit = 4;
    RunFrame();
    HaltFlag = 0;
    RunMainLoop();
    EXPECT_EQ(Main().closeMessages, 0);
    EXPECT_GE(FrameCounter, 2);
}

struct PopupCase {
    uint8_t request;
    uint32_t choice;
    platform::MenuHandle menuShown;
};

// The request number picks the table, and slot 0 of that table is the menu shown. Request 9 still
// reaches the show call, but with menu 0.
TEST_F(FrameLoop, RequestedPopupMenuIsShownOnceAndItsChoicePosted) {
    MenuHandleTables[1][0] = 0x11;
    MenuHandleTables[2][0] = 0x22;
    const PopupCase cases[] = {
        {1, 42, 0x11},
        {2, 7, 0x22},
        {1, 0, 0x11},  // dismissed: still a command, with id 0
        {9, 0, 0},     // no such table: nothing opens, the command still comes
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        ResetFakeSpine();
        Spine().popupChoice = c.choice;
        PopupMenuRequest = c.request;
        PopupMenuPosition[0] = 300;
        // A negative coordinate has to arrive with its sign, as on a screen left of or above the
        // main one.
        PopupMenuPosition[1] = -20;
        SkipDraw = 1;  // shown whether or not the frame draws
        EXPECT_EQ(RunFrame(), 0);
        EXPECT_EQ(PopupMenuRequest, 0);
        ASSERT_EQ(Spine().popups.size(), 1u);
        EXPECT_EQ(Spine().popups[0].menu, c.menuShown);
        EXPECT_EQ(Spine().popups[0].x, 300);
        EXPECT_EQ(Spine().popups[0].y, -20);
        EXPECT_EQ(Spine().popups[0].owner, WindowRecords[0].Window);
        ASSERT_EQ(Spine().menuCommands.size(), 1u);
        EXPECT_EQ(Spine().menuCommands[0].first, WindowRecords[0].Window);
        EXPECT_EQ(Spine().menuCommands[0].second, c.choice);
        RunFrame();
        EXPECT_EQ(Spine().popups.size(), 1u) << "one request, one menu";
    }
    MenuHandleTables[1][0] = MenuHandleTables[2][0] = 0;
}

// The second frame leaves 5 ms, not 16 + 5 = 21, so the first frame's time must not carry over
// into the next. Slot 4 has no image, which is what marks it as free.
TEST_F(FrameLoop, EmotePlayersAreGivenEachFramesTimeAndAdvancedByIt) {
    int image = 0;
    EmoteAvailable = 1;
    EmotePlayerSlots[3].Image = &image;
    EmotePlayerSlots[3].AccumulatedMs = 0.0f;
    EmotePlayerSlots[4].Image = nullptr;
    EmotePlayerSlots[4].AccumulatedMs = 0.0f;
    RunFrame();  // the schedule starts: its elapsed time is the whole clock
    EXPECT_EQ(EmotePlayerSlots[3].AccumulatedMs, 16.0f) << "over ten seconds counts as one frame";
    Fake().clockMs += 5;
    RunFrame();
    EXPECT_EQ(EmotePlayerSlots[3].AccumulatedMs, 5.0f) << "the time since the schedule restarted";
    EXPECT_EQ(EmotePlayerSlots[4].AccumulatedMs, 0.0f) << "a free slot gathers no time";
    EmoteAvailable = 0;
    // The slot points at a local variable, so it must be emptied before the function returns.
    EmotePlayerSlots[3] = EmotePlayerSlot{};
}

}  // namespace
