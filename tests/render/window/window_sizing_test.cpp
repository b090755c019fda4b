#include <gtest/gtest.h>

#include "core/startup/helper_libraries.h"
#include "core/startup/platform_probes.h"
#include "core/startup/screen_sizes.h"
#include "core/startup/user_settings.h"
#include "render/direct3d/direct3d_device.h"
#include "render/display_modes.h"
#include "render/window/window_commands.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_platform.h"

namespace {

using platform::WindowRect;

// The fake's captioned frame is 16 wide and 39 high.
constexpr int32_t kFrameW = 16;
constexpr int32_t kFrameH = 39;
constexpr uint32_t kCaptioned = platform::kStyleCaption | platform::kStyleSysMenu;

class WindowSizingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        CreateWindowRecords();
        Main().Window = platform::CreateNativeWindow(0, "main", "t", kCaptioned, 100, 100, 640 + kFrameW,
                                                     480 + kFrameH, 0, nullptr);
        PresentationSize = SavedScreenSize = {640, 480};
        DesktopMetrics.width = 1920;
        DesktopMetrics.height = 1080;
    }
    void TearDown() override {
        FullScreenActive = MaximisedState = 0;
        FrameChangePending = 0;
        DesktopMetrics = {};
        ScreenBuffer.clear();
        CreateWindowRecords();
    }
    static WindowRecord& Main() { return WindowRecords[0]; }
    static void SetLogical(int32_t w, int32_t h) {
        Main().LogicalWidth = w;
        Main().LogicalHeight = h;
    }
};

TEST_F(WindowSizingTest, SizingKeepsTheLogicalAspect) {
    SetLogical(640, 480);
    struct Case {
        uint32_t edge;
        int32_t clientW, clientH;  // proposed
        WindowRect expected;       // from a rectangle at (0, 0)
    };
    using namespace platform;
    const Case cases[] = {
        // Dragging the right border to a client width of 800 gives 600 high.
        {kEdgeRight, 800, 480, {0, 0, 800 + kFrameW, 600 + kFrameH}},
        {kEdgeLeft, 320, 480, {0, 0, 320 + kFrameW, 240 + kFrameH}},
        {kEdgeBottom, 640, 600, {0, 0, 800 + kFrameW, 600 + kFrameH}},
        {kEdgeTop, 640, 240, {0, 0, 320 + kFrameW, 240 + kFrameH}},
        // Corners: the width follows the height while that widens the window,
        // else the height follows the width.
        {kEdgeBottomRight, 640, 600, {0, 0, 800 + kFrameW, 600 + kFrameH}},
        {kEdgeBottomRight, 800, 480, {0, 0, 800 + kFrameW, 600 + kFrameH}},
        {kEdgeTopLeft, 640, 600, {-160, 0, 640 + kFrameW, 600 + kFrameH}},
        {kEdgeTopLeft, 800, 480, {0, -120, 800 + kFrameW, 480 + kFrameH}},
        {kEdgeTopRight, 800, 480, {0, -120, 800 + kFrameW, 480 + kFrameH}},
        {kEdgeBottomLeft, 640, 600, {-160, 0, 640 + kFrameW, 600 + kFrameH}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge << " " << c.clientW << "x" << c.clientH);
        WindowRect r{0, 0, c.clientW + kFrameW, c.clientH + kFrameH};
        OnSizing(&Main(), c.edge, &r);
        EXPECT_EQ(r.Left, c.expected.Left);
        EXPECT_EQ(r.Top, c.expected.Top);
        EXPECT_EQ(r.Right, c.expected.Right);
        EXPECT_EQ(r.Bottom, c.expected.Bottom);
    }
}

TEST_F(WindowSizingTest, TrackSizesFitTheDesktopOnEachSide) {
    struct Case {
        int32_t lw, lh;
        platform::WindowPoint min, max;
    };
    const Case cases[] = {
        {640, 480, {120 * 4 / 3 + kFrameW, 120 + kFrameH}, {1440 + kFrameW, 1080 + kFrameH}},
        // Portrait: the longer side is the height, so the window can reach
        // the desktop's full height.
        {600, 800, {static_cast<int32_t>(150 * 0.75f + kFrameW), 150 + kFrameH}, {810 + kFrameW, 1080 + kFrameH}},
        {1920, 540, {static_cast<int32_t>(135 * (1920.0f / 540) + kFrameW), 135 + kFrameH},
         {1920 + kFrameW, 540 + kFrameH}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lw << "x" << c.lh);
        SetLogical(c.lw, c.lh);
        platform::MinMaxInfo info{};
        OnGetMinMaxInfo(&Main(), &info);
        EXPECT_EQ(info.MinTrackSize.X, c.min.X);
        EXPECT_EQ(info.MinTrackSize.Y, c.min.Y);
        EXPECT_EQ(info.MaxTrackSize.X, c.max.X);
        EXPECT_EQ(info.MaxTrackSize.Y, c.max.Y);
        EXPECT_EQ(ScreenBuffer.size(), ScreenBufferBytes({c.max.X, c.max.Y}));
    }
}

TEST_F(WindowSizingTest, TrackSizesAreLeftAloneOutsideTheNormalState) {
    SetLogical(640, 480);
    const auto untouched = [] {
        platform::MinMaxInfo info{};
        OnGetMinMaxInfo(&Main(), &info);
        return info.MaxTrackSize.X == 0 && info.MinTrackSize.Y == 0;
    };
    MaximisedState = 1;
    EXPECT_TRUE(untouched());
    MaximisedState = 0;
    PresentationSize = {0, 0};
    EXPECT_TRUE(untouched());
}

TEST_F(WindowSizingTest, SizeFollowsTheAspectAndBecomesThePresentation) {
    SetLogical(640, 480);
    // Sized to a client of 800 × 700: the height follows the width.
    platform::MoveAndSizeWindow(Main().Window, 50, 60, 800 + kFrameW, 700 + kFrameH, true);
    OnSize(&Main());
    const FakeWindow& w = Fake().windows.at(Main().Window);
    EXPECT_EQ(w.x, 50);
    EXPECT_EQ(w.y, 60);
    EXPECT_EQ(w.width, 800 + kFrameW);
    EXPECT_EQ(w.height, 600 + kFrameH);
    EXPECT_EQ(SavedScreenSize.w, 800);
    EXPECT_EQ(SavedScreenSize.h, 600);
    EXPECT_EQ(PresentationSize.w, 800);
    EXPECT_EQ(PresentationSize.h, 600);
    EXPECT_EQ(ScreenBuffer.size(), ScreenBufferBytes({800, 600}));
}

// With the E-mote library the drawing transforms are set anew to neutral
// ones (a 1 x 1 surface) whenever the window is sized; without it, never.
TEST_F(WindowSizingTest, SizingResetsTheEmoteTransformsWithTheLibrary) {
    SetLogical(640, 480);
    ResetFakeD3d();
    RendererState.Direct3DDevice = 0x55;
    OnSize(&Main());
    EXPECT_TRUE(FakeD3d().Transforms.empty());
    EmoteAvailable = 1;
    OnSize(&Main());
    EmoteAvailable = 0;
    RendererState.Direct3DDevice = 0;
    ASSERT_EQ(FakeD3d().Transforms.size(), 3u);
    EXPECT_FLOAT_EQ(FakeD3d().Transforms[2].second[0], 1.0f) << "a square surface";
    EXPECT_FLOAT_EQ(FakeD3d().Transforms[1].second[14], 0.5f);
}

TEST_F(WindowSizingTest, FrameChangeKeepsTheClientAreaInPlace) {
    SetLogical(640, 480);
    // The thick frame was added: the outer rectangle grows by 4 on each side.
    SavedFrameSize[0] = kFrameW;
    SavedFrameSize[1] = kFrameH;
    FrameChangePending = 1;
    Fake().windows.at(Main().Window).style |= platform::kStyleThickFrame;
    OnSize(&Main());
    const FakeWindow& w = Fake().windows.at(Main().Window);
    EXPECT_EQ(FrameChangePending, 0);
    EXPECT_EQ(w.x, 100 - 4);
    EXPECT_EQ(w.y, 100 - 4);
    EXPECT_EQ(w.width, 640 + kFrameW + 8);
    EXPECT_EQ(w.height, 480 + kFrameH + 8);
}

TEST_F(WindowSizingTest, RestoreTakesBackThePreMaximiseSizes) {
    SetLogical(640, 480);
    MaximisedState = 1;
    RestorePending = 1;
    PreMaximizeSizes[0] = 640;
    PreMaximizeSizes[1] = 480;
    PreMaximizeSizes[2] = 640;
    PreMaximizeSizes[3] = 480;
    SavedScreenSize = PresentationSize = {1280, 960};
    OnWindowPosChanged(&Main());
    EXPECT_EQ(MaximisedState, 0);
    EXPECT_EQ(RestorePending, 0);
    EXPECT_EQ(SavedScreenSize.w, 640);
    EXPECT_EQ(PresentationSize.h, 480);
    EXPECT_EQ(PreMaximizeSizes[0], 0);
    // Maximised, a new client size is fitted.
    MaximisedState = 1;
    platform::MoveAndSizeWindow(Main().Window, 0, 0, 1920 + kFrameW, 1000 + kFrameH, true);
    OnWindowPosChanged(&Main());
    EXPECT_EQ(SavedScreenSize.w, 1920);
    EXPECT_EQ(SavedScreenSize.h, 1000);
    EXPECT_EQ(PresentationSize.w, 1333);
    EXPECT_EQ(PresentationSize.h, 1000);
}

// The main window's monitor follows its centre: the monitor's rectangle,
// the desktop size and the monitor number; a change of monitor asks the
// Direct3D device to be reset, but only for a plain window that draws by GPU.
TEST_F(WindowSizingTest, MovingTracksTheMonitorOfTheWindowsCentre) {
    Fake().monitors = {{0, 0, 1920, 1080, "\\\\.\\DISPLAY1"}, {1920, 0, 3200, 1024, "\\\\.\\DISPLAY2"},
                       {-1024, 0, 0, 768, "\\\\.\\UNLISTED"}, {0, 2000, 800, 2600, ""}};
    Fake().displayDevices = {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2"};
    GpuDrawingEnabled = 1;
    MonitorNumber = 0;
    struct Step {
        int32_t x, y;           // the window's new top-left (656 × 519 outer)
        uint8_t fullScreen, maximised;
        int32_t number;
        int32_t rect[4];        // MonitorRect afterwards
        int32_t desktopW, desktopH;
        uint8_t reset;          // DeviceResetRequest afterwards (cleared before each step)
    };
    const Step steps[] = {
        {100, 100, 0, 0, 0, {0, 0, 1920, 1080}, 1920, 1080, 0},
        // The centre crosses to the second monitor.
        {1700, 100, 0, 0, 1, {1920, 0, 1280, 1024}, 1280, 1024, 1},
        {2200, 300, 0, 0, 1, {1920, 0, 1280, 1024}, 1280, 1024, 0},
        // Back on the first, maximised or in full screen: no reset.
        {100, 100, 0, 1, 0, {0, 0, 1920, 1080}, 1920, 1080, 0},
        {2200, 100, 1, 0, 1, {1920, 0, 1280, 1024}, 1280, 1024, 0},
        // A monitor whose device the enumeration does not list is number 0.
        {-800, 100, 0, 0, 0, {-1024, 0, 1024, 768}, 1024, 768, 1},
        // Without a device name the rectangle stays; the desktop is its size.
        {100, 2100, 0, 0, 0, {-1024, 0, 1024, 768}, 1024, 768, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        FullScreenActive = s.fullScreen;
        MaximisedState = s.maximised;
        DeviceResetRequest = 0;
        platform::MoveAndSizeWindow(Main().Window, s.x, s.y, 656, 519, true);
        OnMove(&Main());
        EXPECT_EQ(MonitorNumber, s.number);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(MonitorRect[i], s.rect[i]) << i;
        EXPECT_EQ(DesktopMetrics.width, s.desktopW);
        EXPECT_EQ(DesktopMetrics.height, s.desktopH);
        EXPECT_EQ(DeviceResetRequest, s.reset);
    }
    FullScreenActive = MaximisedState = 0;

    // Without the GPU a change of monitor resets nothing.
    GpuDrawingEnabled = 0;
    platform::MoveAndSizeWindow(Main().Window, 2200, 100, 656, 519, true);
    OnMove(&Main());
    EXPECT_EQ(MonitorNumber, 1);
    EXPECT_EQ(DeviceResetRequest, 0);

    // Unreadable monitor information: the window's corner and no size.
    Fake().monitorUnreadable = true;
    platform::MoveAndSizeWindow(Main().Window, 300, 40, 656, 519, true);
    GpuDrawingEnabled = 1;
    OnMove(&Main());
    EXPECT_EQ(MonitorNumber, 0);
    EXPECT_EQ(MonitorRect[0], 300);
    EXPECT_EQ(MonitorRect[1], 40);
    EXPECT_EQ(MonitorRect[2], 0);
    EXPECT_EQ(MonitorRect[3], 0);
    EXPECT_EQ(DesktopMetrics.width, 0);
    EXPECT_EQ(DesktopMetrics.height, 0);
    EXPECT_EQ(DeviceResetRequest, 1);

    // A window without a handle keeps the rectangle and takes its size as
    // the desktop; a sub-window's move changes nothing.
    MonitorRect[2] = 800;
    MonitorRect[3] = 600;
    MonitorNumber = 1;
    WindowRecord& sub = WindowRecords[1];
    sub.Number = 1;
    sub.Window = platform::CreateNativeWindow(0, "sub", "t", kCaptioned, 2200, 0, 144, 167, 0, nullptr);
    OnMove(&sub);
    EXPECT_EQ(MonitorNumber, 1);
    EXPECT_EQ(DesktopMetrics.width, 0);
    Main().Window = 0;
    OnMove(&Main());
    EXPECT_EQ(MonitorNumber, 0);
    EXPECT_EQ(MonitorRect[0], 300);
    EXPECT_EQ(DesktopMetrics.width, 800);
    EXPECT_EQ(DesktopMetrics.height, 600);
    GpuDrawingEnabled = 0;
    DeviceResetRequest = 0;
}

}  // namespace
