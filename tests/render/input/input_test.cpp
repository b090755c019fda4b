// The input step against the fake platform and clock: key counters from the
// system's keyboard state, the mouse keys with their latch, wheel, move and
// off-window gating, the joysticks, the idle cursor and focus loss.
#include "render/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/frame_pacer.h"
#include "core/startup/joysticks.h"
#include "render/input/joystick_poll.h"
#include "render/presentation/screen_scale.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_input.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_spine.h"

namespace {

using namespace platform;

constexpr uint32_t kKeyA = 65;
constexpr uint32_t kKeyLeftArrow = 37;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetFakeCursor();
        ResetFakeInput();
        ResetFakeSpine();
        ResetInputState();
        ResetWindowProcedureState();
        CreateWindowRecords();
        WindowRecord& main = WindowRecords[0];
        main.Window = CreateNativeWindow(0, "w", "t", kStyleCaption, 0, 0, 320, 240, 0, nullptr);
        ResetWindowRecord(&main, "t");
        main.LogicalWidth = 320;
        main.LogicalHeight = 240;
        main.Active = 1;
        savedSize_ = PresentationSize;
        PresentationSize = {320, 240};
        PresentationOffset[0] = PresentationOffset[1] = 0;
        Cursor().x = 100;  // over the picture
        Cursor().y = 100;
        FrameNow = 0;
    }
    void TearDown() override {
        PresentationSize = savedSize_;
        PresentationOffset[0] = PresentationOffset[1] = 0;
        JoysticksPresent = 0;
        JoystickCount = 0;
        FrameNow = 0;
        ResetInputState();
        ResetWindowProcedureState();
        CreateWindowRecords();
    }
    // One round of the main loop: the sample, then the frame's input step.
    static void Frame() {
        PollInput();
        UpdateFrameInput();
    }
    // The counters a key shows over frames with the given down states.
    static std::vector<int64_t> Run(uint32_t key, const std::vector<bool>& down) {
        std::vector<int64_t> counters;
        for (bool d : down) {
            Input().keyboard[key] = d ? 0x80 : 0;
            Frame();
            counters.push_back(KeyStateTables.Counter[key]);
        }
        return counters;
    }
    SizeI32 savedSize_{};
};

TEST_F(InputTest, CountersRunThroughPressHoldAndRelease) {
    EXPECT_EQ(Run(kKeyA, {false, false, true, true, true, false, false, true, false}),
              (std::vector<int64_t>{-1, -2, 1, 2, 3, -1, -2, 1, -1}));
    EXPECT_EQ(KeyStateTables.PressCount[kKeyA], 2);
    // Key 0 counts the frames in which any tracked key is down, across keys.
    ResetInputState();
    std::vector<int64_t> any;
    const bool a[] = {true, true, false, false, false};
    const bool left[] = {false, true, true, false, false};
    for (int f = 0; f < 5; ++f) {
        Input().keyboard[kKeyA] = a[f] ? 0x81 : 0x01;  // the toggle bit is not a press
        Input().keyboard[kKeyLeftArrow] = left[f] ? 0x80 : 0;
        Frame();
        any.push_back(KeyStateTables.Counter[0]);
    }
    EXPECT_EQ(any, (std::vector<int64_t>{1, 2, 3, -1, -2}));
    EXPECT_EQ(KeyStateTables.PressCount[0], 1);
    // An untracked key is sampled but never counted.
    Input().keyboard[250] = 0x80;
    Frame();
    EXPECT_EQ(KeyStateTables.Counter[250], 0);
}

// A click whose press and release both arrive between two samples (the
// system's state already reads up) still counts, for exactly one frame.
TEST_F(InputTest, AQuickClickCountsForOneFrame) {
    struct Case {
        uint32_t message;
        uint32_t key;
    };
    const Case cases[] = {{kMsgLeftButtonDown, 1}, {kMsgRightButtonDown, 2}, {kMsgMiddleButtonDown, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, c.message, 0, 0);
        std::vector<int64_t> counters;
        for (int f = 0; f < 3; ++f) {
            Frame();
            counters.push_back(KeyStateTables.Counter[c.key]);
        }
        EXPECT_EQ(counters, (std::vector<int64_t>{1, -1, -2}));
        EXPECT_EQ(KeyStateTables.PressCount[c.key], 1);
    }
    // A press held through the samples counts on as usual.
    HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, kMsgLeftButtonDown, 0, 0);
    EXPECT_EQ(Run(1, {true, true, false}), (std::vector<int64_t>{1, 2, -1}));
}

// A key tapped between two samples (the system's state already reads it up)
// still counts for one frame, with the side's own key of shift, control and
// alt as the system's state would show it.
TEST_F(InputTest, AQuickKeyTapCountsForOneFrame) {
    struct Case {
        uint32_t message;
        uintptr_t key;
        intptr_t lparam;
        std::vector<uint32_t> pressed;
        uint32_t untouched;  // a tracked key the tap leaves up
    };
    const intptr_t extended = intptr_t{1} << 24;
    const Case cases[] = {
        {kMsgKeyDown, kKeyA, 0x001E0001, {kKeyA, 0}, 66},
        {kMsgKeyDown, 16, 0x002A0001, {16, 160}, 161},
        {kMsgKeyDown, 16, 0x00360001, {16, 161}, 160},
        {kMsgKeyDown, 17, 0x001D0001, {17, 162}, 163},
        {kMsgKeyDown, 17, 0x001D0001 | extended, {17, 163}, 162},
        {kMsgSysKeyDown, 18, 0x20380001, {18, 164}, 165},
        {kMsgSysKeyDown, 121, 0x00440001, {121}, 18},  // F10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << std::hex << c.lparam);
        ResetInputState();
        HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, c.message, c.key, c.lparam);
        std::vector<std::vector<int64_t>> counters(c.pressed.size());
        for (int f = 0; f < 3; ++f) {
            Frame();
            for (size_t i = 0; i < c.pressed.size(); ++i) counters[i].push_back(KeyStateTables.Counter[c.pressed[i]]);
        }
        for (size_t i = 0; i < c.pressed.size(); ++i) {
            EXPECT_EQ(counters[i], (std::vector<int64_t>{1, -1, -2})) << c.pressed[i];
            EXPECT_EQ(KeyStateTables.PressCount[c.pressed[i]], 1) << c.pressed[i];
        }
        EXPECT_EQ(KeyStateTables.Counter[c.untouched], -3);
        EXPECT_EQ(KeyStateTables.PressCount[c.untouched], 0);
    }
}

// A held key's repeated WM_KEYDOWN messages are no new press: the release
// shows in the frame whose sample reads it up, as without any message.
TEST_F(InputTest, AHeldKeysRepeatsDoNotHoldItPastItsRelease) {
    const intptr_t repeat = 0x401E0001;
    HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, kMsgKeyDown, kKeyA, 0x001E0001);
    std::vector<int64_t> counters;
    const bool down[] = {true, true, false, false};
    for (bool d : down) {
        Input().keyboard[kKeyA] = d ? 0x80 : 0;
        Frame();
        counters.push_back(KeyStateTables.Counter[kKeyA]);
        // The system repeats the key until (and in the drain of) its release.
        HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, kMsgKeyDown, kKeyA, repeat);
    }
    EXPECT_EQ(counters, (std::vector<int64_t>{1, 2, -1, -2}));
    EXPECT_EQ(KeyStateTables.PressCount[kKeyA], 1);
    EXPECT_EQ(LastKeyDown, kKeyA);
}

// Keys pressed while no engine window has the focus are not kept for later.
TEST_F(InputTest, ATapWithoutTheFocusIsForgotten) {
    HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, kMsgKeyDown, kKeyA, 0x001E0001);
    WindowRecords[0].Active = 0;
    Frame();
    WindowRecords[0].Active = 1;
    Frame();
    EXPECT_EQ(KeyStateTables.PressCount[kKeyA], 0);
}

TEST_F(InputTest, WheelAndMovePressTheirKeysForOneFrame) {
    struct Step {
        int16_t wheel;
        uint8_t move;
        int64_t away, toward, moved;
    };
    const Step steps[] = {{120, 0, 1, -1, -1}, {0, 0, -1, -2, -2}, {-240, 0x80, -2, 1, 1},
                          {0, 0x80, -3, -1, 2},  {0, 0, -4, -2, -1}};
    for (const Step& s : steps) {
        MouseWheelDelta = s.wheel;
        MouseMoveFlag = s.move;
        Frame();
        EXPECT_EQ(KeyStateTables.Counter[5], s.away);
        EXPECT_EQ(KeyStateTables.Counter[6], s.toward);
        EXPECT_EQ(KeyStateTables.Counter[7], s.moved);
        EXPECT_EQ(MouseWheelDelta, 0);
        EXPECT_EQ(MouseMoveFlag, 0);
    }
    // With the mouse keys switched off they stay frozen, and the wheel and
    // move of the frame are still discarded.
    MouseInputOption = 0;
    MouseWheelDelta = 120;
    Frame();
    EXPECT_EQ(KeyStateTables.Counter[5], -4);
    EXPECT_EQ(MouseWheelDelta, 0);
    MouseInputOption = 1;
    Frame();
    EXPECT_EQ(KeyStateTables.Counter[5], -5) << "the discarded notch never arrives";
}

TEST_F(InputTest, TheScaledMainWindowGivesLogicalPositions) {
    WindowRecord& main = WindowRecords[0];
    main.LogicalWidth = 640;
    main.LogicalHeight = 360;
    Fake().windows.at(main.Window).x = 50;
    Fake().windows.at(main.Window).y = 30;
    PresentationSize = {1280, 720};
    Cursor().x = 50 + 640;
    Cursor().y = 30 + 360;
    PollInput();
    EXPECT_EQ(main.MouseX, 320);
    EXPECT_EQ(main.MouseY, 180);
    EXPECT_EQ(main.MouseOutside, 0);
}

// A press that starts off the window is ignored; a button held from before
// stays held while the cursor is off; the wheel off the window does nothing.
TEST_F(InputTest, OffTheWindowPressesAreIgnoredButHeldKeysStayHeld) {
    Input().keyboard[1] = 0x80;
    Frame();
    ASSERT_EQ(KeyStateTables.Counter[1], 1);
    Cursor().x = 2000;  // far off the window
    Input().keyboard[2] = 0x80;
    MouseWheelDelta = 120;
    MouseMoveFlag = 0x80;
    Frame();
    EXPECT_EQ(WindowRecords[0].MouseOffWindow, 1);
    EXPECT_EQ(KeyStateTables.Counter[1], 2) << "held from before";
    EXPECT_EQ(KeyStateTables.Counter[2], -2) << "pressed off the window";
    EXPECT_EQ(KeyStateTables.Counter[5], -2);
    EXPECT_EQ(KeyStateTables.Counter[7], -2);
    Input().keyboard[1] = 0;
    Frame();
    EXPECT_EQ(KeyStateTables.Counter[1], -1);
    // Back over the picture the held right button now counts.
    Cursor().x = 100;
    Frame();
    EXPECT_EQ(KeyStateTables.Counter[2], 1);
}

TEST_F(InputTest, JoysticksPressDirectionsAndButtonsAndReleaseWhenTheyStopAnswering) {
    Spine().joystickSlots = 16;  // what the system offers with nothing attached
    JoysticksPresent = static_cast<uint8_t>(InitJoysticks(0));
    ASSERT_EQ(JoystickCount, 16u);
    JoystickInputOption = 1;
    Input().joysticks[0] = FakeJoystick{32768, 32767, (1u << 0) | (1u << 31)};
    Input().joysticks[3] = FakeJoystick{0, 65535, 0};
    Frame();
    const uint32_t j0 = 384;
    const uint32_t j3 = 384 + 3 * 36;
    struct Expect {
        uint32_t key;
        int64_t counter;
    };
    // 32768 is right (no dead zone), exactly 32767 is neutral.
    const Expect first[] = {{j0 + 0, -1}, {j0 + 1, -1}, {j0 + 2, -1}, {j0 + 3, 1}, {j0 + 4, 1},
                            {j0 + 5, -1}, {j0 + 35, 1}, {j3 + 0, -1}, {j3 + 1, 1}, {j3 + 2, 1},
                            {j3 + 3, -1}};
    for (const Expect& e : first) EXPECT_EQ(KeyStateTables.Counter[e.key], e.counter) << e.key;
    for (uint32_t j : {1u, 2u, 15u})
        for (uint32_t k = 0; k < 36; ++k)
            EXPECT_LE(KeyStateTables.Counter[384 + 36 * j + k], 0) << "an absent joystick holds nothing: " << j;
    EXPECT_EQ(JoystickConnected[0], 1);
    EXPECT_EQ(JoystickConnected[1], 0);
    // Unplugged while pushed right: its keys are released, not kept.
    Input().joysticks[0].reset();
    Frame();
    EXPECT_EQ(KeyStateTables.Counter[j0 + 3], -1);
    EXPECT_EQ(KeyStateTables.Counter[j0 + 35], -1);
    EXPECT_EQ(KeyStateTables.Counter[j3 + 1], 2);
    EXPECT_EQ(JoystickConnected[0], 0);
    // Polling off: nothing is read and the counters stand still.
    JoystickInputOption = 0;
    const int reads = Input().joystickReads;
    Frame();
    EXPECT_EQ(Input().joystickReads, reads);
    EXPECT_EQ(KeyStateTables.Counter[j3 + 1], 2);
}

TEST_F(InputTest, TheIdleCursorHidesAfterItsTimeAndShowsOnAMove) {
    Fake().clockMs = 1000;
    FrameNow = 1000;
    Frame();  // the idle time starts
    FrameNow = 3500;
    Frame();
    EXPECT_TRUE(Spine().cursorShows.empty()) << "2500 ms have not passed yet";
    FrameNow = 3501;
    Frame();
    EXPECT_EQ(Spine().cursorShows, std::vector<bool>{false});
    EXPECT_EQ(CursorShown, 0);
    Frame();
    EXPECT_EQ(Spine().cursorShows.size(), 1u) << "hidden once";
    MouseMoveFlag = 0x80;
    Frame();
    EXPECT_EQ(Spine().cursorShows, (std::vector<bool>{false, true}));
    EXPECT_EQ(CursorShown, 1);
    // A move does not wake it when the window says so; a click still does.
    Fake().clockMs = 4000;
    FrameNow = 7000;
    WindowRecords[0].MoveWakesCursor = 0;
    Frame();
    Frame();
    ASSERT_EQ(Spine().cursorShows.size(), 3u);
    MouseMoveFlag = 0x80;
    Frame();
    EXPECT_EQ(Spine().cursorShows.size(), 3u);
    HandleWindowMessage(&WindowRecords[0], WindowRecords[0].Window, kMsgLeftButtonDown, 0, 0);
    Frame();
    EXPECT_EQ(Spine().cursorShows, (std::vector<bool>{false, true, false, true}));
}

TEST_F(InputTest, WithoutAnActiveWindowEveryKeyIsReleased) {
    Input().keyboard[kKeyA] = 0x80;
    Input().keyboard[1] = 0x80;
    Frame();
    ASSERT_EQ(KeyStateTables.Counter[kKeyA], 1);
    EXPECT_EQ(ActiveWindowIndex, 0);
    WindowRecords[0].Active = 0;
    Frame();
    EXPECT_EQ(ActiveWindowIndex, -1);
    EXPECT_EQ(KeyStateTables.Counter[kKeyA], -1);
    EXPECT_EQ(KeyStateTables.Counter[1], -1);
    EXPECT_EQ(KeyStateTables.Counter[0], -1);
    EXPECT_EQ(Input().keyboardClears, 1) << "the system's state is released too";
    // A minimised window is not active, whatever the last activation said.
    WindowRecords[0].Active = 1;
    Fake().windows.at(WindowRecords[0].Window).minimised = true;
    Frame();
    EXPECT_EQ(WindowRecords[0].Active, 0);
}

}  // namespace
