// The mouse commands from assembled scripts: input switches and the cursor
// requests they make, cursor modes, positions through the presentation
// mapping, standard shapes and cursors made from layers.
#include "render/cursor/mouse_commands.h"

#include "platform/window_api.h"
#include "render/input.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_spine.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

// Runs script text through the fixture's Run and reads the result from the global input and window
// state and from what the fake cursor and fake spine recorded. That state stays from one Run to
// the next within a test, and several tests depend on it.
class MouseCommands : public LayerScripts {
protected:
    void SetUp() override {
        // Both command numbers go into the list before the base SetUp runs, so that it finds them
        // there.
        commands_.push_back(49);
        commands_.push_back(69);
        LayerScripts::SetUp();
        ResetFakeCursor();
        ResetFakeSpine();
        ResetInputState();
        ResetMouseCommandState();
        // The window's corner at (100, 50) is what the position test adds to get from client to
        // desktop coordinates.
        main_ = platform::CreateNativeWindow(0, "vantor", "game", 0, 100, 50, 1280, 1020, 0, nullptr);
        WindowRecords[0].Window = main_;
        WindowRecords[0].LogicalWidth = 640;
        WindowRecords[0].LogicalHeight = 480;
        // Presented size equal to logical size and no offset make the mapping one to one until a
        // test changes it.
        PresentationSize = {640, 480};
        PresentationOffset[0] = PresentationOffset[1] = 0;
    }
    void TearDown() override {
        WindowRecords[0].Window = 0;
        ResetInputState();
        LayerScripts::TearDown();
    }
    platform::WindowHandle main_ = 0;
};

// The command changes CursorShown at once and leaves a request; the real show or hide happens in
// ApplyCursorRequest. A second switch off finds the cursor already marked hidden and asks for
// nothing.
TEST_F(MouseCommands, SwitchingMouseInputHidesAndShowsTheCursorOnce) {
    Run("  @inputsetting keyboard=0 joystick=0 mouse=0\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(KeyboardInputOption, 0);
    EXPECT_EQ(JoystickInputOption, 0);
    EXPECT_EQ(MouseInputOption, 0);
    EXPECT_EQ(CursorShown, 0);
    ApplyCursorRequest();
    Run("  @inputsetting mouse=0\n");
    ApplyCursorRequest();
    EXPECT_EQ(Spine().cursorShows, std::vector<bool>{false}) << "off twice hides once";
    Run("  @inputsetting mouse=1\n");
    ApplyCursorRequest();
    EXPECT_EQ(Spine().cursorShows, (std::vector<bool>{false, true}));
    EXPECT_EQ(CursorShown, 1);
    // A value with its high half set is neither 0 nor 1: no request.
    Run("  @inputsetting mouse=4294967296\n");
    EXPECT_EQ(CursorRequest, 0);
    EXPECT_EQ(CursorShown, 1);
}

TEST_F(MouseCommands, CursorModesMakeTheirRequests) {
    // The mode and the state before it come first, then the state expected after it. In the rows
    // below a request of 2 goes with hiding, 1 with showing and 0 with no change.
    struct Case {
        int mode;
        uint8_t shown, timing;
        uint8_t request, shownAfter, autoHide, timingAfter;
    };
    const Case cases[] = {
        {0, 1, 1, 2, 0, 0, 0},  // hidden now, idle hiding off
        {0, 0, 0, 0, 0, 0, 0},
        {1, 0, 0, 1, 1, 1, 0},  // idle hiding wakes a cursor it did not hide
        {1, 0, 1, 0, 0, 1, 1},  // ... but leaves one hidden by the idle time
        {1, 1, 1, 0, 1, 1, 1},
        {2, 0, 1, 1, 1, 0, 0},
        {2, 1, 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " shown " << int(c.shown) << " timing "
                                        << int(c.timing));
        // Set afresh for each row, because the previous Run left its own values. Automatic hiding
        // starts at 1, so a 0 afterwards shows that the mode cleared it.
        CursorShown = c.shown;
        CursorRequest = 0;
        CursorAutoHide = 1;
        WindowRecords[0].CursorIdleTiming = c.timing;
        Run("  @mouse mode=" + std::to_string(c.mode) + "\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(CursorRequest, c.request);
        EXPECT_EQ(CursorShown, c.shownAfter);
        EXPECT_EQ(CursorAutoHide, c.autoHide);
        EXPECT_EQ(WindowRecords[0].CursorIdleTiming, c.timingAfter);
    }
    // These settings are taken without a mode in the same command.
    Run("  @mouse idletime=700 wakemove=0 wakebuttons=0 wakewheel=0\n");
    EXPECT_EQ(CursorIdleTime, 700u);
    EXPECT_EQ(WindowRecords[0].MoveWakesCursor, 0);
    EXPECT_EQ(WindowRecords[0].ButtonsWakeCursor, 0);
    EXPECT_EQ(WindowRecords[0].WheelWakesCursor, 0);
}

TEST_F(MouseCommands, PositionsGoThroughThePresentationMapping) {
    // A 640 × 480 picture presented at 1280 × 960, 60 pixels down; the
    // window's client area starts at desktop (100, 50).
    PresentationSize = {1280, 960};
    PresentationOffset[1] = 60;
    Run("  @mouse x=320 y=240\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Each coordinate makes a move of its own and keeps the other from the current position. For
    // x, 320 doubles to 640 and the window adds 100, giving 740; for y, 240 doubles to 480, the
    // offset adds 60 and the window 50, giving 590.
    ASSERT_EQ(Cursor().moves.size(), 2u);
    EXPECT_EQ(Cursor().moves[0], std::make_pair(740, 300)) << "x first, y unchanged";
    EXPECT_EQ(Cursor().moves[1], std::make_pair(740, 590)) << "client (640, 540)";
    EXPECT_EQ(WindowRecords[0].MouseX, 320);
    EXPECT_EQ(WindowRecords[0].MouseY, 240);
    // A window without a logical size takes the value as it stands.
    WindowRecords[0].LogicalWidth = 0;
    Run("  @mouse x=7\n");
    EXPECT_EQ(Cursor().moves.back(), std::make_pair(107, 590));
    // An unreadable cursor position moves nothing.
    Cursor().readable = false;
    Run("  @mouse y=1\n");
    // Two moves from the first command and one from the second; the failed one added none.
    EXPECT_EQ(Cursor().moves.size(), 3u);
}

TEST_F(MouseCommands, StandardShapesBecomeTheClassCursor) {
    // Shapes 0 to 13 each have a standard cursor; the last two rows, 14 and -1, lie just outside
    // that range and fall back to the arrow.
    const std::pair<int, uint32_t> cases[] = {
        {0, platform::kCursorArrow},   {1, platform::kCursorIBeam},       {2, platform::kCursorWait},
        {3, platform::kCursorCross},   {4, platform::kCursorUpArrow},     {5, platform::kCursorSizeNwse},
        {6, platform::kCursorSizeNesw}, {7, platform::kCursorSizeWe},     {8, platform::kCursorSizeNs},
        {9, platform::kCursorSizeAll}, {10, platform::kCursorNo},         {11, platform::kCursorHand},
        {12, platform::kCursorAppStarting}, {13, platform::kCursorHelp},  {14, platform::kCursorArrow},
        {-1, platform::kCursorArrow}};
    for (const auto& [shape, resource] : cases) {
        SCOPED_TRACE(shape);
        Run("  @mouse shape=" + std::to_string(shape) + "\n");
        EXPECT_EQ(Cursor().loaded.back(), resource);
        // The fake's handles are 0x10000 plus the resource number, so the handle tells which
        // resource was loaded.
        EXPECT_EQ(Cursor().classCursor[main_], 0x10000 + resource);
        EXPECT_EQ(Cursor().setCursors.back(), 0x10000 + resource);
    }
    // A shape that cannot be loaded leaves the class cursor; SetCursor still runs.
    Cursor().loadFails = true;
    Run("  @mouse shape=3\n");
    // The arrow is still there from the last row of the table, while SetCursor received the null
    // handle of the failed load.
    EXPECT_EQ(Cursor().classCursor[main_], 0x10000 + platform::kCursorArrow);
    EXPECT_EQ(Cursor().setCursors.back(), 0u);
}

TEST_F(MouseCommands, ALayerCursorIsMadeBeforeTheOldOneGoes) {
    // Each pixel encodes its place: the top row starts with 0xFF000000 and the second with
    // 0xFF000010, so a picture turned upside down would be noticed. The 65538 below is 65536 plus
    // 2, which leaves 2 in the low 16 bits.
    WriteBitmap("arrow.bmp", 4, 2, [](int x, int y) { return 0xFF000000u + static_cast<uint32_t>(y * 16 + x); });
    Run("  @layer name=\"arrow\" file=\"arrow.bmp\" priority=1\n"
        "  @mouse layer=\"arrow\" hotx=1 hoty=65538\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    ASSERT_EQ(Cursor().made.size(), 1u);
    const FakeMadeCursor& first = Cursor().made[0];
    EXPECT_EQ(first.window, main_);
    EXPECT_EQ(first.w, 4);
    EXPECT_EQ(first.h, 2);
    EXPECT_EQ(first.hx, 1);
    EXPECT_EQ(first.hy, 2) << "the low 16 bits of the hot spot";
    EXPECT_EQ(first.firstPixel, 0xFF000000u) << "the top row first";
    const uintptr_t firstCursor = Cursor().classCursor[main_];
    EXPECT_EQ(Cursor().setCursors.back(), firstCursor);
    // No layer cursor came before this one, so there is nothing to destroy yet.
    EXPECT_TRUE(Cursor().destroyed.empty());

    Run("  @mouse layer=\"arrow\"\n");
    ASSERT_EQ(Cursor().made.size(), 2u);
    // The hot spot is not carried over from the earlier command; left out, it is 0.
    EXPECT_EQ(Cursor().made[1].hx, 0);
    EXPECT_NE(Cursor().classCursor[main_], firstCursor);
    // Once the class shows the new cursor the replaced one is released, exactly once.
    EXPECT_EQ(Cursor().destroyed, std::vector<uintptr_t>{firstCursor});

    // Failures keep the cursor the class shows, alive.
    const uintptr_t second = Cursor().classCursor[main_];
    const struct {
        platform::CursorBuildFailure failure;
        const char* box;
    } failures[] = {{platform::CursorBuildFailure::Bitmap, "CURSOR CreateDIBSection \x83\x47\x83\x89\x81\x5B"},
                    {platform::CursorBuildFailure::Icon, "CURSOR CreateIconIndirect \x83\x47\x83\x89\x81\x5B"}};
    for (const auto& f : failures) {
        ResetRecordedBoxes();
        Cursor().buildFailure = f.failure;
        Run("  @mouse layer=\"arrow\"\n  $r[0] = 5\n");
        // The assignment after the failing command shows that the script was not stopped; the
        // failure is reported by one message box.
        EXPECT_EQ(R(0), 5) << "the command goes on";
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_EQ(RecordedBoxes()[0].text, f.box);
        EXPECT_EQ(Cursor().classCursor[main_], second);
        // The count stays at one, from the earlier replacement: a failed build must not release
        // the cursor still in use.
        EXPECT_EQ(Cursor().destroyed.size(), 1u);
    }
}

// A name without a layer and a picture of 0 by 0 are both passed over quietly, with no error code
// and no box, and the script reaches its last line.
TEST_F(MouseCommands, MissingLayersAndEmptyPicturesMakeNoCursor) {
    Run("  @layer name=\"empty/\" width=0 height=0 priority=1\n"
        "  @mouse layer=\"nothing\"\n"
        "  @mouse layer=\"empty/\"\n"
        "  $r[0] = 9\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 9);
    EXPECT_TRUE(Cursor().made.empty());
    // No entry at all means the class cursor was never set, not even to a null handle.
    EXPECT_EQ(Cursor().classCursor.count(main_), 0u);
    EXPECT_TRUE(RecordedBoxes().empty());
}

}  // namespace
