#include "render/window_procedure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/startup/screen_sizes.h"
#include "platform/dialog_api.h"
#include "core/startup/user_settings.h"
#include "render/display_modes.h"
#include "render/input.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "script/task_runner.h"
#include "core/frame_loop.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/platform_probes.h"
#include "render/presentation/screen_scale.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_spine.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

namespace {

using namespace platform;

class WindowProcedureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetRecordedBoxes();
        ResetWindowProcedureState();
        ResetWindowCommandState();
        ResetInputState();
        CreateWindowRecords();
        for (int n = 0; n < 2; ++n) {
            WindowRecords[n].Window = CreateNativeWindow(0, "w", "t", kStyleCaption, 0, 0, 100, 100, 0, nullptr);
            ResetWindowRecord(&WindowRecords[n], "t");
            WindowCreatedFlags[n] = 1;
        }
        HaltFlag = 0;
    }
    void TearDown() override {
        HaltFlag = 0;
        MaximisedState = 0;
        TitleDoubleClickOption = 0;
        MainWindowActive = 1;
        ResetInputState();
        ResetWindowCommandState();
        CreateWindowRecords();
    }
    static MessageOutcome Send(int n, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
        return HandleWindowMessage(&WindowRecords[n], WindowRecords[n].Window, message, wparam, lparam);
    }
};

TEST_F(WindowProcedureTest, SystemCommandsRecordRequestsAndSwallowWhatIsDisabled) {
    struct Case {
        int window;
        uint32_t command;
        uint8_t minimiseEnabled, maximiseEnabled;
        bool swallowed;
        uint8_t minimiseRequest, maximiseRequest;
    };
    const Case cases[] = {
        {0, kSysMinimize, 1, 1, false, 1, 0},
        {1, kSysMinimize, 0, 1, true, 2, 0},
        {1, kSysMaximize, 1, 0, true, 0, 2},
        {1, kSysMaximize, 1, 1, false, 0, 2},  // a sub-window maximises by the default handling only
        {0, kSysMinimize | 2, 0, 1, true, 1, 0},  // the low bits are not part of the command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << " " << std::hex << c.command);
        MinimizeRequest = MaximizeRequest = 0;
        WindowRecords[c.window].MinimizeEnabled = c.minimiseEnabled;
        WindowRecords[c.window].MaximizeEnabled = c.maximiseEnabled;
        const MessageOutcome r = Send(c.window, kMsgSysCommand, c.command);
        EXPECT_EQ(!r.UseDefault, c.swallowed);
        EXPECT_EQ(MinimizeRequest, c.minimiseRequest);
        EXPECT_EQ(MaximizeRequest, c.maximiseRequest);
        EXPECT_EQ(MaximisedState, 0);
    }
    EXPECT_FALSE(Send(0, kMsgSysCommand, kSysMenuResetSize).UseDefault);
    EXPECT_EQ(MenuCommandId, 30001);
}

TEST_F(WindowProcedureTest, MaximisingTheMainWindowSavesTheSizesAndAddsTheSizingBorder) {
    SavedScreenSize = {640, 480};
    PresentationSize = {640, 480};
    MainWindowSizable = 0;
    EXPECT_TRUE(Send(0, kMsgSysCommand, kSysMaximize).UseDefault);
    EXPECT_EQ(MaximisedState, 1);
    EXPECT_EQ(PreMaximizeSizes[0], 640);
    EXPECT_EQ(PreMaximizeSizes[3], 480);
    EXPECT_EQ(FrameChangePending, 1);
    EXPECT_NE(Fake().windows.at(WindowRecords[0].Window).style & kStyleThickFrame, 0u);
    // Restoring takes the border away again and leaves the sizes to the
    // position change that follows.
    FrameChangePending = 0;
    EXPECT_TRUE(Send(0, kMsgSysCommand, kSysRestore).UseDefault);
    EXPECT_EQ(RestorePending, 1);
    EXPECT_EQ(Fake().windows.at(WindowRecords[0].Window).style & kStyleThickFrame, 0u);
}

TEST_F(WindowProcedureTest, ClosingOnlyASubWindowForgetsItsHandle) {
    WindowRecord& sub = WindowRecords[1];
    const WindowHandle handle = sub.Window;
    sub.CloseMode = kCloseWindowOnly;
    sub.Active = 1;
    EXPECT_TRUE(Send(1, kMsgSysCommand, kSysClose).UseDefault) << "the default handling closes it";
    EXPECT_EQ(HaltFlag, 0);
    EXPECT_FALSE(Send(1, kMsgClose).UseDefault);
    EXPECT_TRUE(Fake().windows.at(handle).destroyed);
    EXPECT_EQ(WindowCreatedFlags[1], -1);
    EXPECT_EQ(sub.Window, 0u) << "later frames must not use the destroyed handle";
    EXPECT_EQ(sub.Active, 0);
    // The destruction of a close-only window does not end the loop; the
    // main window's does.
    HandleWindowMessage(&sub, handle, kMsgDestroy, 0, 0);
    EXPECT_EQ(Fake().quitPosts, 0);
    Send(0, kMsgDestroy);
    EXPECT_EQ(Fake().quitPosts, 1);
}

TEST_F(WindowProcedureTest, CloseConfirmationUsesTheProjectTitleAndTheWindowAsOwner) {
    std::snprintf(ProjectWindowTitle, sizeof ProjectWindowTitle, "Project");
    QueuedBoxAnswers().push_back(kAnswerNo);
    ResetFakeSpine();
    CursorShown = 0;  // hidden for idleness when the close came
    EXPECT_FALSE(Send(1, kMsgSysCommand, kSysClose).UseDefault);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "Project");
    EXPECT_EQ(RecordedBoxes()[0].owner, WindowRecords[1].Window);
    EXPECT_EQ(Spine().cursorShows, std::vector<bool>{true}) << "the player must be able to answer";
    EXPECT_EQ(CursorShown, 1);
    EXPECT_EQ(CursorRequest, 0) << "shown before the box, not at a frame that waits for it";
    EXPECT_EQ(HaltFlag, 0);
}

TEST_F(WindowProcedureTest, ActivationFollowsTheMainWindow) {
    Send(0, kMsgActivate, kInactive);
    EXPECT_EQ(WindowRecords[0].Active, 0);
    EXPECT_EQ(MainWindowActive, 0) << "scripts pause while the game is inactive";
    Send(1, kMsgActivate, 1);
    EXPECT_EQ(MainWindowActive, 0) << "a sub-window is not the game";
    EXPECT_EQ(WindowRecords[1].Active, 1);
    Send(0, kMsgActivate, 2);  // WA_CLICKACTIVE
    EXPECT_EQ(MainWindowActive, 1);
}

TEST_F(WindowProcedureTest, InputMessagesAreRecordedForTheInputStep) {
    struct Case {
        uint32_t message;
        uintptr_t wparam;
        bool swallowed;
    };
    const Case cases[] = {
        {kMsgSysKeyDown, kKeyF10, true},  {kMsgSysKeyDown, kKeyAlt, true}, {kMsgSysKeyDown, 0x41, false},
        {kMsgKeyDown, 0x41, false},       {kMsgMouseMove, 0, true},         {kMsgRightButtonDown, 0, true},
        {kMsgMiddleButtonDown, 0, true},  {kMsgMouseWheel, 0xFF880000u, true},
    };
    for (const Case& c : cases) EXPECT_EQ(!Send(0, c.message, c.wparam).UseDefault, c.swallowed) << c.message;
    EXPECT_EQ(LastKeyDown, 0x41u);
    EXPECT_EQ(MouseMoveFlag, 0x80);
    EXPECT_EQ(LastMouseButton, 4u);
    EXPECT_EQ(KeyStateTables.Down[2], 0x80);
    EXPECT_EQ(KeyStateTables.Down[4], 0x80);
    EXPECT_EQ(ButtonPressLatch[2], 0x80);
    EXPECT_EQ(ButtonPressLatch[4], 0x80);
    EXPECT_EQ(MouseWheelDelta, -120);
    Send(0, kMsgCommand, 0x12345);
    EXPECT_EQ(MenuCommandId, 0x2345);
}

TEST_F(WindowProcedureTest, TitleDoubleClickIsAnEngineRequestOnlyWithTheOption) {
    EXPECT_TRUE(Send(1, kMsgNcLeftButtonDoubleClick).UseDefault);
    EXPECT_EQ(TitleDoubleClickRequest, 0);
    TitleDoubleClickOption = 1;
    EXPECT_FALSE(Send(1, kMsgNcLeftButtonDoubleClick).UseDefault);
    EXPECT_EQ(TitleDoubleClickRequest, 2);
}

TEST_F(WindowProcedureTest, DroppedFoldersGetTheirBackslash) {
    Fake().droppedFiles = {"C:\\games\\a.txt", "C:\\games\\saves"};
    Fake().folders = {"C:\\games\\saves"};
    DroppedFileCount = 9;
    Send(0, kMsgDropFiles, 0x77);
    ASSERT_EQ(DroppedFileCount, 2u);
    EXPECT_EQ(DroppedFileNames[0], "C:\\games\\a.txt");
    EXPECT_EQ(DroppedFileNames[1], "C:\\games\\saves\\");
    EXPECT_EQ(Fake().dropsFinished, 1);
    // A drop of more names than the list holds keeps the first 65536.
    Fake().droppedFiles.assign(kMaxDroppedFiles + 3, "f");
    Send(0, kMsgDropFiles, 0x78);
    EXPECT_EQ(DroppedFileCount, kMaxDroppedFiles);
    EXPECT_EQ(DroppedFileNames.size(), kMaxDroppedFiles);
    EXPECT_EQ(Fake().dropsFinished, 2);
}

TEST_F(WindowProcedureTest, DragStartsOnAnyColourButBlack) {
    LayerScene scene(64, 48);
    ObjectNode* drag = scene.AddLayer("W0/drag", 0, 0, 4, 2, 0, 0, 0);
    LayerImage* image = ImageOf(drag);
    // Black is black whatever its alpha; any other colour starts a drag.
    const uint32_t pixels[] = {0xFF000000u, 0x00000001u, 0x00FF0000u, 0x00000000u,
                               0x80000000u, 0xFF000100u, 0xFF000000u, 0xFFFFFFFFu};
    std::memcpy(image->CurrentPixels, pixels, sizeof pixels);
    DragLayerSet = 1;
    DragLayerImage = image;
    DragLayerNode = drag;
    WindowRecords[0].Window = CreateNativeWindow(0, "w", "t", 0, 0, 0, 64, 48, 0, nullptr);
    struct Case {
        int64_t layerX;
        int32_t x, y;  // the cursor in the window's picture
        bool drags;
    };
    const Case cases[] = {{0, 0, 0, false}, {0, 1, 0, true},  {0, 2, 0, true},  {0, 3, 0, false},
                          {0, 0, 1, false}, {0, 1, 1, true},  {0, 2, 1, false}, {0, 3, 1, true},
                          {0, 4, 0, false}, {1, 1, 0, false}, {1, 2, 0, true},  {1, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layerX << ": " << c.x << "," << c.y);
        image->X = c.layerX;
        WindowDragRequest = 0;
        WindowDragPosition = 0;
        WindowRecords[0].MouseX = c.x;
        WindowRecords[0].MouseY = c.y;
        EXPECT_FALSE(Send(0, kMsgLeftButtonDown, 0, 0x00140005).UseDefault);
        EXPECT_EQ(LastMouseButton, 1u);
        EXPECT_EQ(KeyStateTables.Down[1], 0x80);
        EXPECT_EQ(WindowDragRequest, c.drags ? 1 : 0);
        EXPECT_EQ(WindowDragPosition, c.drags ? 0x00140005u : 0u);
    }
    ResetWindowCommandState();
}

// The cursor over each window in its logical pixels: the main window's
// through the presentation's offset and scale, a sub-window's as its client
// position, a window not made yet nowhere.
TEST_F(WindowProcedureTest, MousePositionsAreTrackedInLogicalPixels) {
    ResetFakeCursor();
    WindowRecords[0].LogicalWidth = 320;
    WindowRecords[0].LogicalHeight = 240;
    WindowRecords[1].LogicalWidth = 128;
    WindowRecords[1].LogicalHeight = 128;
    Fake().windows.at(WindowRecords[0].Window).x = 100;
    Fake().windows.at(WindowRecords[0].Window).y = 50;
    Fake().windows.at(WindowRecords[1].Window).x = 600;
    Fake().windows.at(WindowRecords[1].Window).y = 400;
    const SizeI32 savedSize = PresentationSize;
    PresentationSize = {640, 480};
    PresentationOffset[0] = 10;
    PresentationOffset[1] = 20;
    WindowRecords[0].Active = 1;  // only an engine with the focus samples input
    struct Case {
        int32_t cursorX, cursorY;
        int32_t x, y;
        uint8_t outside, offWindow;
    };
    // The offset is (5, 10) logical pixels: beyond it the cursor is off the window.
    const Case cases[] = {{190, 130, 40, 30, 0, 0},   {110, 70, 0, 0, 0, 0},    {105, 55, -2, -7, 1, 0},
                          {100, 50, -5, -10, 1, 0},   {98, 50, -6, -10, 1, 1},  {750, 549, 320, 239, 1, 0},
                          {761, 549, 325, 239, 1, 1}, {109, 69, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursorX << "," << c.cursorY);
        Cursor().x = c.cursorX;
        Cursor().y = c.cursorY;
        PollInput();
        EXPECT_EQ(WindowRecords[0].MouseX, c.x);
        EXPECT_EQ(WindowRecords[0].MouseY, c.y);
        EXPECT_EQ(WindowRecords[0].MouseOutside, c.outside);
        EXPECT_EQ(WindowRecords[0].MouseOffWindow, c.offWindow);
    }
    Cursor().x = 610;
    Cursor().y = 530;
    PollInput();
    EXPECT_EQ(WindowRecords[1].MouseX, 10);
    EXPECT_EQ(WindowRecords[1].MouseY, 130);
    EXPECT_EQ(WindowRecords[1].MouseOutside, 1);
    EXPECT_EQ(WindowRecords[1].MouseOffWindow, 1);
    EXPECT_EQ(WindowRecords[2].MouseX, 0);
    EXPECT_EQ(WindowRecords[2].MouseOutside, 1);
    EXPECT_EQ(WindowRecords[2].MouseOffWindow, 1);

    // Nothing presented yet: client pixels are taken as they are.
    PresentationSize = {0, 0};
    Cursor().x = 190;
    Cursor().y = 130;
    PollInput();
    EXPECT_EQ(WindowRecords[0].MouseX, 80);
    EXPECT_EQ(WindowRecords[0].MouseY, 60);
    PresentationSize = savedSize;
    PresentationOffset[0] = PresentationOffset[1] = 0;
    ResetFakeCursor();
}

// A drag the window procedure asked for is handed to the system once, on the
// window that was pressed, as a press on its caption.
TEST_F(WindowProcedureTest, FrameInputHandsTheDragToTheSystemOnce) {
    WindowDragRequest = 2;
    WindowDragPosition = 0x00140005;
    UpdateFrameInput();
    UpdateFrameInput();
    EXPECT_EQ(WindowDragRequest, 0);
    EXPECT_TRUE(Fake().windows.at(WindowRecords[0].Window).captionPresses.empty());
    EXPECT_EQ(Fake().windows.at(WindowRecords[1].Window).captionPresses, std::vector<uint32_t>{0x00140005u});
}

std::vector<std::pair<uintptr_t, intptr_t>> DecodedGestures;
int32_t DecodeGesture(uintptr_t wparam, intptr_t lparam) {
    DecodedGestures.emplace_back(wparam, lparam);
    return wparam == 7 ? 1 : 0;  // 7: a tap the decoder recognises
}

TEST_F(WindowProcedureTest, GesturesGoThroughTheTouchDecoderAndATapPressesTheLeftButton) {
    const uint8_t savedVersion = OsVersionCode;
    DecodedGestures.clear();
    TouchDllEntries.decodeGesture = DecodeGesture;
    OsVersionCode = 79;  // before the system had gestures: not asked
    EXPECT_TRUE(Send(0, kMsgGesture, 7, 0x10).UseDefault);
    EXPECT_TRUE(DecodedGestures.empty());
    OsVersionCode = 80;
    Send(0, kMsgGesture, 5, 0x11);
    EXPECT_EQ(LastMouseButton, 0u) << "an unrecognised gesture presses nothing";
    EXPECT_TRUE(Send(0, kMsgGesture, 7, 0x12).UseDefault);
    EXPECT_EQ(LastMouseButton, 1u);
    EXPECT_EQ(KeyStateTables.Down[1], 0x80);
    ASSERT_EQ(DecodedGestures.size(), 2u);
    EXPECT_EQ(DecodedGestures[1], (std::pair<uintptr_t, intptr_t>{7, 0x12}));
    EXPECT_TRUE(RecordedBoxes().empty()) << "no box interrupts a touch";
    TouchDllEntries.decodeGesture = nullptr;
    OsVersionCode = savedVersion;
    ResetInputState();
}

TEST_F(WindowProcedureTest, TrayIconOpensItsMenuAtTheCursorOverThePicture) {
    ResetFakeCursor();
    Cursor().x = 500;
    Cursor().y = 400;
    PresentationOffset[0] = 20;
    PresentationOffset[1] = 30;
    PopupMenuRequest = 0;
    // Only the main window's icon 123 is served.
    EXPECT_TRUE(Send(1, kMsgTrayNotify, 123, kMsgRightButtonUp).UseDefault);
    EXPECT_TRUE(Send(0, kMsgTrayNotify, 124, kMsgRightButtonUp).UseDefault);
    EXPECT_EQ(PopupMenuRequest, 0);
    for (uint32_t what : {kMsgRightButtonUp, kMsgLeftButtonDoubleClick}) {
        PopupMenuRequest = 0;
        EXPECT_FALSE(Send(0, kMsgTrayNotify, 123, what).UseDefault);
        EXPECT_EQ(PopupMenuRequest, 2) << "the tray menu";
        EXPECT_EQ(PopupMenuPosition[0], 480);
        EXPECT_EQ(PopupMenuPosition[1], 370);
    }
    PopupMenuRequest = 0;
    EXPECT_FALSE(Send(0, kMsgTrayNotify, 123, kMsgMouseMove).UseDefault) << "other notifications are swallowed";
    EXPECT_EQ(PopupMenuRequest, 0);
    PresentationOffset[0] = PresentationOffset[1] = 0;
}

}  // namespace
