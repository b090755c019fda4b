/*
 * Checks how the picture of a layer set reaches a window, either copied straight from the layer's
 * pixels or first scaled into ScreenBuffer. The fake platform records each copy, and the tests
 * read its rectangles, pixel pointer and header from there. Sizes, scale mode and the full-screen
 * flag are globals that have to agree before a paint, so the full-screen tests call
 * ComputeScreenScale before RepaintWindow. The paint then leaves the centring offset in
 * PresentationOffset, which PollInput needs to map the mouse. The fixture restores these globals,
 * while each test clears its own sub-window record.
 */
#include "render/presentation/present_window.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/engine_state.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "image/processor_level.h"
#include "render/display_modes.h"
#include "render/input.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_platform.h"
#include "tests/render/layer_scene.h"

namespace {

class PresentWindowTest : public ::testing::Test {
protected:
    PresentWindowTest() : scene_(640, 480) {}
    void SetUp() override {
        ResetFake();
        ResetFakeCursor();
        WindowRecords[0].Window = platform::CreateNativeWindow(0, "main", "t", 0, 0, 0, 640, 480, 0, nullptr);
        // Three equal sizes mean a plain window at one to one; the tests change them to bring
        // scaling in.
        LogicalScreenSize = SavedScreenSize = PresentationSize = {640, 480};
        ScreenBuffer.assign(ScreenBufferBytes(PresentationSize), 0);
        DesktopMetrics.width = 1280;
        DesktopMetrics.height = 1024;
        // One opaque colour everywhere, so any mix of neighbouring pixels gives the same colour
        // again and a scaled result can be compared exactly.
        scene_.FillSet(0xFF102030u);
    }
    // These globals outlive a test, and a left-over halt flag or full-screen flag would change
    // what the next one presents. The scale mode and quality go back to 1, not 0.
    void TearDown() override {
        FullScreenActive = MaximisedState = 0;
        ScreenScaleMode = 1;
        ScaleQualityOption = 1;
        EngineThreadMode = 0;
        HaltFlag = 0;
        PresentationOffset[0] = PresentationOffset[1] = 0;
        ScreenBuffer.clear();
        DesktopMetrics = {};
    }
    LayerImage* Set() { return scene_.SetImage(); }
    LayerScene scene_;
};

TEST_F(PresentWindowTest, UnscaledCopyTakesTheUpdateRectangleCountingSourceRowsFromTheBottom) {
    // A sub-window (never scaled) showing the same set.
    WindowRecord& sub = WindowRecords[1];
    sub.Number = 1;
    sub.Window = platform::CreateNativeWindow(0, "sub", "t", 0, 0, 0, 64, 64, 0, nullptr);
    sub.ShownLayerSet = scene_.Set();
    sub.ScreenImage = WindowRecords[0].ScreenImage;
    struct Case {
        DirtyRect update;
        int64_t y;
        platform::PictureCopy expected;
    };
    // Rectangles include their last column and row: 10 to 49 is 49 - 10 + 1 = 40 wide, and 20 to
    // 59 is 40 high. The source row counts from the picture's bottom edge, so the last row 59
    // gives 480 - (59 + 1) = 420.
    const Case cases[] = {
        {{10, 20, 49, 59}, 0, {10, 20, 40, 40, 10, 480 - 60, 40, 40}},
        // From the left edge down to the bottom: the whole height is copied
        // from the layer's own top.
        {{0, 100, 29, 479}, 0, {0, 0, 30, 480, 0, 0, 30, 480}},
        {{0, 0, 29, 479}, 0, {0, 0, 30, 480, 0, 0, 30, 480}},
    };
    for (const Case& c : cases) {
        // The recorder keeps adding copies, so it is emptied for each case and entry 0 is the copy
        // just made.
        Fake().pictureCopies.clear();
        Set()->UpdateRectangle = c.update;
        PresentWindow(&sub, Set());
        ASSERT_EQ(Fake().pictureCopies.size(), 1u);
        const FakePictureCopy& copy = Fake().pictureCopies[0];
        EXPECT_EQ(copy.window, sub.Window);
        EXPECT_EQ(copy.dx, c.expected.DestinationX);
        EXPECT_EQ(copy.dy, c.expected.DestinationY);
        EXPECT_EQ(copy.dw, c.expected.DestinationWidth);
        EXPECT_EQ(copy.dh, c.expected.DestinationHeight);
        EXPECT_EQ(copy.sx, c.expected.SourceX);
        EXPECT_EQ(copy.sy, c.expected.SourceY);
        EXPECT_EQ(copy.sw, c.expected.SourceWidth);
        EXPECT_EQ(copy.sh, c.expected.SourceHeight);
        // The same pointer, not just equal pixels: the unscaled path goes around ScreenBuffer.
        EXPECT_EQ(copy.pixels, Set()->CurrentPixels);
        EXPECT_EQ(copy.headerWidth, 640);
        EXPECT_EQ(copy.headerHeight, -480) << "top-down rows";
        EXPECT_FALSE(copy.colorOnColor);
    }
    // sub refers to the global record, so this clears the slot for later tests; TearDown does not
    // touch it.
    sub = WindowRecord{};
}

TEST_F(PresentWindowTest, NothingIsCopiedWhileHaltedOrForAnEmptyRectangle) {
    // The right edge 4 lies before the left edge 5, a width of 4 - 5 + 1 = 0. The next two paints
    // get a valid rectangle, so only the halt flag, and then only the zero presentation width, can
    // stop them. The single check at the end covers all three.
    Set()->UpdateRectangle = {5, 5, 4, 10};
    PresentWindow(&WindowRecords[0], Set());
    Set()->UpdateRectangle = {0, 0, 9, 9};
    HaltFlag = 1;
    PresentWindow(&WindowRecords[0], Set());
    HaltFlag = 0;
    PresentationSize = {0, 480};
    PresentWindow(&WindowRecords[0], Set());
    EXPECT_TRUE(Fake().pictureCopies.empty());
}

TEST_F(PresentWindowTest, SizedMainWindowScalesTheWholePictureIntoTheScreenBuffer) {
    PresentationSize = SavedScreenSize = {1280, 960};
    // The size is set by hand here instead of through ComputeScreenScale, so the buffer has to be
    // resized by hand as well before anything is scaled into it.
    ScreenBuffer.assign(ScreenBufferBytes(PresentationSize), 0);
    for (uint8_t quality : {0, 1}) {
        Fake().pictureCopies.clear();
        ScaleQualityOption = quality;
        // Only two by two pixels are marked as changed, yet the copy below is 1280 by 960: a
        // scaled window is presented whole.
        Set()->UpdateRectangle = {3, 3, 4, 4};
        PresentWindow(&WindowRecords[0], Set());
        ASSERT_EQ(Fake().pictureCopies.size(), 1u);
        const FakePictureCopy& copy = Fake().pictureCopies[0];
        EXPECT_EQ(copy.pixels, ScreenBuffer.data());
        EXPECT_EQ(copy.headerWidth, 1280);
        EXPECT_EQ(copy.headerHeight, -960);
        EXPECT_EQ(copy.dw, 1280);
        EXPECT_EQ(copy.dh, 960);
        EXPECT_TRUE(copy.colorOnColor);
        uint32_t centre;
        // Pixel (640, 480) starts at byte (480 * 1280 + 640) * 4 = 2460160. Both quality settings
        // have to leave the fill colour there.
        std::memcpy(&centre, ScreenBuffer.data() + (size_t{480} * 1280 + 640) * 4, 4);
        EXPECT_EQ(centre, 0xFF102030u) << int(quality);
    }
}

TEST_F(PresentWindowTest, FullScreenCentresThePresentation) {
    FullScreenActive = 1;
    SavedScreenSize = {1280, 1024};
    struct Case {
        uint8_t mode;
        SizeI32 size;
        int32_t offsetX, offsetY;
        bool fromScreenBuffer;
    };
    // Offsets are half the room left over: (1024 - 960) / 2 = 32 for mode 1, and (1280 - 640) / 2
    // = 320 with (1024 - 480) / 2 = 272 for mode 0. In mode 2 the picture is wider than the
    // screen, and (1280 - 1365) / 2 is cut towards zero to -42.
    const Case cases[] = {
        {1, {1280, 960}, 0, 32, true},
        {2, {1365, 1024}, -42, 0, true},
        {3, {1280, 1024}, 0, 0, true},
        {0, {640, 480}, 320, 272, false},  // GDI stretches the picture itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Fake().pictureCopies.clear();
        ScreenScaleMode = c.mode;
        // Has to come before the repaint, which takes the size and the buffer from here.
        ComputeScreenScale(640, 480, 1280, 1024);
        EXPECT_EQ(PresentationSize.w, c.size.w);
        EXPECT_EQ(PresentationSize.h, c.size.h);
        RepaintWindow(&WindowRecords[0]);
        EXPECT_EQ(PresentationOffset[0], c.offsetX);
        EXPECT_EQ(PresentationOffset[1], c.offsetY);
        ASSERT_EQ(Fake().pictureCopies.size(), 1u);
        const FakePictureCopy& copy = Fake().pictureCopies[0];
        EXPECT_EQ(copy.dx, c.offsetX);
        EXPECT_EQ(copy.dy, c.offsetY);
        EXPECT_EQ(copy.dw, c.size.w);
        EXPECT_EQ(copy.dh, c.size.h);
        // Mode 0 hands over the layer's own pixels with a source width of 640; the other modes
        // hand over the buffer, already at its final size.
        EXPECT_EQ(copy.pixels, c.fromScreenBuffer ? ScreenBuffer.data() : Set()->CurrentPixels);
        EXPECT_EQ(copy.sw, c.fromScreenBuffer ? c.size.w : 640);
        EXPECT_TRUE(copy.colorOnColor);
    }
}

// The letterbox offset belongs to the main window: a sub-window painted
// after it leaves the offset, so the main window's mouse is still mapped
// through its own letterbox.
TEST_F(PresentWindowTest, ASubWindowsPaintKeepsTheMainWindowsLetterboxOffset) {
    FullScreenActive = 1;
    ScreenScaleMode = 1;
    SavedScreenSize = {1280, 1024};
    ComputeScreenScale(640, 480, 1280, 1024);
    WindowRecord& main = WindowRecords[0];
    main.LogicalWidth = 640;
    main.LogicalHeight = 480;
    main.Active = 1;
    WindowRecord& sub = WindowRecords[1];
    sub.Number = 1;
    sub.Window = platform::CreateNativeWindow(0, "sub", "t", 0, 0, 0, 64, 64, 0, nullptr);
    sub.ShownLayerSet = scene_.Set();
    sub.ScreenImage = main.ScreenImage;
    sub.LogicalWidth = sub.LogicalHeight = 64;

    RepaintWindow(&main);
    // Shows that the offset was really set before the sub-window paints; otherwise the check after
    // it would prove nothing.
    ASSERT_EQ(PresentationOffset[1], 32);
    RepaintWindow(&sub);
    EXPECT_EQ(PresentationOffset[0], 0);
    EXPECT_EQ(PresentationOffset[1], 32);

    // The client point under the picture's centre gives the logical centre.
    Cursor().x = 640;
    Cursor().y = 32 + 480;
    PollInput();
    EXPECT_EQ(main.MouseX, 320);
    EXPECT_EQ(main.MouseY, 240);

    // Back in a plain window the main window's own paint clears it.
    FullScreenActive = 0;
    LogicalScreenSize = SavedScreenSize = PresentationSize = {640, 480};
    RepaintWindow(&main);
    EXPECT_EQ(PresentationOffset[1], 0);
    // TearDown resets neither the active flag nor the second record, so both are put back here.
    main.Active = 0;
    sub = WindowRecord{};
}

TEST_F(PresentWindowTest, RepaintPresentsTheWholePictureAndMarksItForRedraw) {
    // Starts from 0, so the 1 found afterwards can only come from the repaint. The small update
    // rectangle likewise has to give way to the full 640 by 480.
    Set()->Redraw = 0;
    Set()->UpdateRectangle = {7, 7, 8, 8};
    RepaintWindow(&WindowRecords[0]);
    EXPECT_EQ(Set()->Redraw, 1);
    ASSERT_EQ(Fake().pictureCopies.size(), 1u);
    EXPECT_EQ(Fake().pictureCopies[0].dw, 640);
    EXPECT_EQ(Fake().pictureCopies[0].dh, 480);
    // Without a screen image nothing is presented.
    Fake().pictureCopies.clear();
    LayerImage* screen = WindowRecords[0].ScreenImage;
    WindowRecords[0].ScreenImage = nullptr;
    RepaintWindow(&WindowRecords[0]);
    // The picture goes back into the record before the check, so the global is whole again for
    // whatever runs next.
    WindowRecords[0].ScreenImage = screen;
    EXPECT_TRUE(Fake().pictureCopies.empty());
}

}  // namespace
