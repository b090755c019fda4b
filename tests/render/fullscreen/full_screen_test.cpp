// Full screen against the display, window and menu fakes: the display-mode
// search, entering and leaving with the sizes and styles, the failures that
// leave the window windowed, and the menu strip in the top band.
#include "render/fullscreen/full_screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "render/display_modes.h"
#include "render/input.h"
#include "render/menu_handles.h"
#include "render/menus/menu_bar.h"
#include "render/presentation/present_window.h"
#include "render/presentation/screen_scale.h"
#include "render/window/window_commands.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_display.h"
#include "tests/fakes/fake_menus.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_spine.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

namespace {

using platform::DisplayMode;

// The style bits that entering full screen has to take away and leaving has to bring back, checked
// as one group.
constexpr uint32_t kCaptionedStyle = platform::kStyleCaption | platform::kStyleSysMenu | platform::kStyleMinimizeBox;

// Sets up a windowed 640 x 480 game on a 1920 x 1080 desktop. Nearly all the state is in engine
// globals and fakes, so both are put to known values before each test.
class FullScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetFakeCursor();
        ResetFakeDisplay();
        ResetFakeMenus();
        ResetFakeSpine();
        ResetRecordedBoxes();
        ResetErrorReportState();
        ResetFullScreenState();
        // Static, so that the table still exists when the test body makes the engine look up an
        // error text.
        static const ErrorTextEntry texts[] = {{105210, "#105210"}};
        SetProjectErrorTexts(texts, 1);
        Fake().desktopWidth = 1920;
        Fake().desktopHeight = 1080;
        // Not sorted by size, and 1280 x 720 comes with 16 bits before it comes with 32, so a
        // search that took the first fit or ignored the depth would be caught.
        Display().modes = {{1920, 1080, 32}, {1280, 720, 16}, {1280, 1024, 32}, {1280, 720, 32}, {1600, 900, 32}};
        FullScreenDepth = 32;
        FullScreenModeChange = 1;
        ScreenScaleMode = 1;
        MainWindowSizable = 0;
        DesktopMetrics = {1920, 1080, 32, 60};
        LogicalScreenSize = {640, 480};
        SavedScreenSize = PresentationSize = {640, 480};
        PresentationOffset[0] = PresentationOffset[1] = 0;
        FullScreenActive = MaximisedState = 0;
        HaltFlag = 0;
        // Has to come before the record of window 0 is filled in below.
        CreateWindowRecords();
        // The outer size is 16 wider and 39 higher than the 640 x 480 picture, which leaves room
        // for the frame and the caption.
        main_ = platform::CreateNativeWindow(0, "vantor", "game", kCaptionedStyle, 200, 100, 656, 519, 0, nullptr);
        WindowRecords[0].Window = main_;
        WindowRecords[0].LogicalWidth = 640;
        WindowRecords[0].LogicalHeight = 480;
        WindowCreatedFlags[0] = 1;
        CreateMenuStripWindow();
        // Without a menu handle there is no bar; tests that want one put an empty menu into the
        // first entry.
        for (auto& table : MenuHandleTables)
            for (auto& menu : table) menu = 0;
    }
    void TearDown() override {
        FullScreenActive = MaximisedState = 0;
        MenuStripVisible = 0;
        MenuStripWindow = 0;
        PresentationOffset[0] = PresentationOffset[1] = 0;
        ClearProjectErrorTexts();
        ResetErrorReportState();
        CreateWindowRecords();
    }
    // Looked up anew at each use, so the checks see the window's present state; at() throws if the
    // window no longer exists.
    const FakeWindow& Main() { return Fake().windows.at(main_); }
    platform::WindowHandle main_ = 0;
};

// The shape is compared with the monitor's and not with the picture's: 640 x 480 is 4:3, yet on a
// 16:9 monitor it gets 1280 x 720. Among the modes of that shape and depth, the smallest that
// holds the picture in both directions wins. One column more, 1281, already needs 1600 x 900. If
// none fits, the monitor's own size is returned, also when its height is 0 and no ratio can be
// formed.
TEST_F(FullScreen, TheModeSearchTakesTheSmallestModeOfTheMonitorsShape) {
    struct Case {
        SizeI32 logical;
        int32_t depth;
        SizeI32 monitor;
        SizeI32 expected;
    };
    const Case cases[] = {
        {{640, 480}, 32, {1920, 1080}, {1280, 720}},   // 16:9 and at least 640 × 480; not the 16-bit one
        {{1280, 720}, 32, {1920, 1080}, {1280, 720}},
        {{1281, 720}, 32, {1920, 1080}, {1600, 900}},
        {{1920, 1080}, 32, {1920, 1080}, {1920, 1080}},
        {{2560, 1440}, 32, {1920, 1080}, {1920, 1080}},  // nothing holds it: the monitor
        {{640, 480}, 16, {1920, 1080}, {1280, 720}},
        {{640, 480}, 24, {1920, 1080}, {1920, 1080}},    // no mode of that depth
        {{640, 480}, 32, {1280, 1024}, {1280, 1024}},    // 5:4
        {{640, 480}, 32, {1920, 0}, {1920, 0}},          // no ratio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logical.w << "x" << c.logical.h << " depth " << c.depth);
        const SizeI32 mode = FindFullScreenMode("\\\\.\\DISPLAY1", c.logical, c.monitor, c.depth);
        EXPECT_EQ(mode.w, c.expected.w);
        EXPECT_EQ(mode.h, c.expected.h);
    }
}

TEST_F(FullScreen, EnteringSwitchesTheModeAndLeavingBringsEverythingBack) {
    // Returns 1 when a change of state was attempted and 0 when there was nothing to do, as in the
    // repeated call further down.
    EXPECT_EQ(SetFullScreenState(1), 1);
    EXPECT_EQ(FullScreenActive, 1);
    ASSERT_EQ(Display().changes.size(), 1u);
    EXPECT_EQ(Display().changes[0].Width, 1280);
    EXPECT_EQ(Display().changes[0].Height, 720);
    EXPECT_EQ(Display().changes[0].BitsPerPixel, 32);
    EXPECT_EQ(Display().enumeratedDevices.front(), "\\\\.\\DISPLAY1");
    EXPECT_EQ(SavedScreenSize.w, 1280);
    EXPECT_EQ(SavedScreenSize.h, 720);
    // The smaller of the two factors decides: 1280 / 640 is 2 and 720 / 480 is 1.5, so the width
    // is 640 * 1.5 = 960. A factor of 2 would need 960 rows where the mode has 720.
    EXPECT_EQ(PresentationSize.w, 960) << "fitted into the mode";
    EXPECT_EQ(PresentationSize.h, 720);
    EXPECT_EQ(Main().style & platform::kStylePopup, platform::kStylePopup);
    EXPECT_EQ(Main().style & kCaptionedStyle, 0u);
    EXPECT_EQ(Main().x, 0);
    EXPECT_EQ(Main().y, 0);
    EXPECT_EQ(Cursor().moves.back(), std::make_pair(960, 540)) << "the monitor's centre";
    // Saved once on entering and restored once on leaving, so the window returns to where the user
    // had it.
    EXPECT_EQ(Display().placementSaves, 1);
    EXPECT_EQ(Menus().bars[main_], 0u) << "the window's own bar is taken away";
    EXPECT_EQ(SetFullScreenState(1), 0);

    EXPECT_EQ(SetFullScreenState(0), 1);
    EXPECT_EQ(FullScreenActive, 0);
    EXPECT_EQ(MaximisedState, 0);
    EXPECT_EQ(SavedScreenSize.w, 640);
    EXPECT_EQ(PresentationSize.w, 640);
    EXPECT_EQ(PresentationSize.h, 480);
    // The sizes kept for the way back are zeroed once used, so they must not be applied a second
    // time.
    EXPECT_EQ(FullScreenSavedSizes[0].w, 0);
    EXPECT_EQ(Main().style & platform::kStylePopup, 0u);
    EXPECT_EQ(Main().style & kCaptionedStyle, kCaptionedStyle);
    EXPECT_EQ(Main().style & platform::kStyleThickFrame, 0u) << "not sizable";
    // The desktop's mode comes back through the registry settings and not through a second entry
    // in the list of changes.
    EXPECT_EQ(Display().registryRestores, 1);
    EXPECT_EQ(Display().placementRestores, 1);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(FullScreen, WithoutModeChangesTheDesktopModeStays) {
    FullScreenModeChange = 0;
    ScreenScaleMode = 1;
    EXPECT_EQ(SetFullScreenState(1), 1);
    // Even without a different mode the change is still made once, with the desktop's own size.
    ASSERT_EQ(Display().changes.size(), 1u);
    EXPECT_EQ(Display().changes[0].Width, 1920);
    EXPECT_EQ(Display().changes[0].Height, 1080);
    EXPECT_EQ(SavedScreenSize.w, 1920);
    // 1080 / 480 is 2.25, and 640 * 2.25 = 1440.
    EXPECT_EQ(PresentationSize.w, 1440);
    EXPECT_EQ(PresentationSize.h, 1080);
}

TEST_F(FullScreen, OnlyOneMeansFullScreenAndLeavingAWindowChangesNothing) {
    // Every value but 1 asks for a window. The game is in one already, so the call returns 0 and
    // must not touch the sizes or the display settings.
    for (uint8_t state : {0, 2, 255}) {
        SCOPED_TRACE(int(state));
        EXPECT_EQ(SetFullScreenState(state), 0);
        EXPECT_EQ(FullScreenActive, 0);
        EXPECT_EQ(PresentationSize.w, 640) << "no zero sizes brought back";
        EXPECT_EQ(SavedScreenSize.h, 480);
        EXPECT_EQ(Display().registryRestores, 0);
    }
    SetFullScreenState(1);
    // Here the same 2 does cause a change, because full screen is on.
    EXPECT_EQ(SetFullScreenState(2), 1) << "2 leaves full screen";
    EXPECT_EQ(FullScreenActive, 0);
    EXPECT_EQ(PresentationSize.w, 640);
}

TEST_F(FullScreen, AMissingModeShowsTheBoxAndLeavesTheWindowAsItWas) {
    FullScreenModeChange = 0;
    // The desktop's size is wanted but no longer in the list, so entering fails before a change is
    // tried.
    Display().modes = {{1280, 720, 32}};
    // The result is 1 although the window stays windowed; whether full screen was reached can be
    // read only from FullScreenActive.
    EXPECT_EQ(SetFullScreenState(1), 1);
    EXPECT_EQ(FullScreenActive, 0);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    // The caption is empty but present. That matters on Windows, where a null caption would make
    // the system put its own default title there.
    EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
    // "PC環境が 1920 x 1080 解像度でのフルスクリーンに対応していません。"
    EXPECT_EQ(RecordedBoxes()[0].text,
              "\x50\x43\x8a\xc2\x8b\xab\x82\xaa 1920 x 1080 \x89\xf0\x91\x9c\x93\x78\x82\xc5\x82\xcc\x83\x74\x83\x8b"
              "\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82"
              "\xb9\x82\xf1\x81\x42");
    EXPECT_TRUE(Display().changes.empty());
    EXPECT_EQ(Main().style & platform::kStylePopup, 0u);
    EXPECT_EQ(Main().style & kCaptionedStyle, kCaptionedStyle);
    EXPECT_EQ(PresentationSize.w, 640);
    EXPECT_EQ(SavedScreenSize.w, 640);
    // This box is shown directly and does not count as the engine's error dialog.
    EXPECT_EQ(ErrorDialogShown.load(), 0);
}

TEST_F(FullScreen, ARefusedChangeIsReportedAndNotFatal) {
    // The mode exists this time, but the display refuses it, which takes another path than a
    // missing mode: an error text instead of a box.
    Display().changeRefused = true;
    EXPECT_EQ(SetFullScreenState(1), 1);
    EXPECT_EQ(FullScreenActive, 0);
    EXPECT_NE(std::strstr(ErrorText, "#105210"), nullptr) << ErrorText;
    // The game has to go on in its window, so the reported error must not stop the engine.
    EXPECT_EQ(HaltFlag, 0);
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_EQ(Main().style & platform::kStylePopup, 0u);
    EXPECT_EQ(PresentationSize.h, 480);
    // The display settings are restored even though the change was refused.
    EXPECT_EQ(Display().registryRestores, 1);
}

TEST_F(FullScreen, WithoutADisplayDeviceTheCurrentDisplayIsUsed) {
    // The device name seen in the other tests is missing from the list, and entering has to work
    // all the same.
    Display().devices = {"\\\\.\\OTHER"};
    EXPECT_EQ(SetFullScreenState(1), 1);
    EXPECT_EQ(FullScreenActive, 1);
    EXPECT_EQ(Display().enumeratedDevices.front(), "");
    EXPECT_EQ(Display().changes.size(), 1u);
}

TEST_F(FullScreen, TheMenuBarMovesToTheStripAndBack) {
    // The handle alone decides whether there is a bar, so an empty menu is enough here.
    MenuHandleTables[0][0] = platform::CreateEmptyMenu();  // a bar is there; no definition is named
    SetFullScreenState(1);
    const platform::WindowHandle strip = MenuStripWindow;
    ASSERT_NE(strip, 0u);
    EXPECT_EQ(Fake().windows.at(strip).className, "vtMncl");
    // 19 rows high, so the strip covers cursor rows 0 to 18.
    EXPECT_EQ(Fake().windows.at(strip).height, 19);
    EXPECT_EQ(Menus().bars[strip], 0u) << "an empty menu name removes the bar";
    SetFullScreenState(0);
    EXPECT_EQ(Menus().bars[main_], 0u);
}

// The picture's mouse position comes from the input step, which follows the
// cursor over the strip as well: the cursor's row decides.
TEST_F(FullScreen, TheStripShowsInTheTopBandAndItsLeavingRedrawsThePicture) {
    LayerScene scene(640, 480);  // window 0 shows its set
    WindowRecord& main = WindowRecords[0];
    // Written after the scene is built, so that this handle stands whatever the scene has put into
    // the record.
    main.Window = main_;
    main.Active = 1;
    SetFullScreenState(1);
    ASSERT_EQ(PresentationSize.h, 720);
    // Painting works out the offset, (1280 - 960) / 2 = 160, so it has to happen before the cursor
    // is translated into picture coordinates.
    RepaintWindow(&main);  // the picture is letterboxed at (160, 0), 1.5 times its size
    ASSERT_EQ(PresentationOffset[0], 160);
    MenuHandleTables[0][0] = platform::CreateEmptyMenu();
    const platform::WindowHandle strip = MenuStripWindow;
    // One frame in the order the engine needs: the cursor moves, the input step derives the
    // picture's mouse position, and the strip is updated last.
    auto frameWithCursorAt = [&](int32_t y) {
        Cursor().x = 300;
        Cursor().y = y;
        PollInput();
        UpdateFullScreenMenuStrip();
    };

    frameWithCursorAt(5);
    EXPECT_EQ(MenuStripVisible, 1);
    EXPECT_TRUE(Fake().windows.at(strip).visible);

    // Cleared so that the mark checked below can only come from hiding the strip.
    scene.SetImage()->DirtyValid = 0;
    frameWithCursorAt(40);
    // 40 / 1.5 = 26.67, cut to row 26 of the picture.
    EXPECT_EQ(main.MouseY, 26);
    EXPECT_EQ(MenuStripVisible, 0) << "the cursor left the strip";
    EXPECT_FALSE(Fake().windows.at(strip).visible);
    const LayerImage* image = scene.SetImage();
    // The strip lay over the picture, so hiding it marks the whole set, columns 0 to 639 and rows
    // 0 to 479, for a full update.
    EXPECT_EQ(image->DirtyValid, 1);
    EXPECT_EQ(image->FullUpdate, 1);
    EXPECT_EQ(image->Redraw, 1);
    EXPECT_EQ(image->DirtyRectangle.Right, 639);
    EXPECT_EQ(image->DirtyRectangle.Bottom, 479);

    // Just below the strip the picture's row is still in the band: the strip
    // is not brought back, nor the picture composed again, frame after frame.
    scene.SetImage()->DirtyValid = 0;
    for (int frame = 0; frame < 3; ++frame) {
        frameWithCursorAt(25);
        // 25 / 1.5 = 16.67, cut to 16. That is less than the strip's 19 rows, while the cursor's
        // own row 25 is not, so a decision by the picture's row would show and hide the strip in
        // turn.
        EXPECT_EQ(main.MouseY, 16);
        EXPECT_EQ(MenuStripVisible, 0);
        EXPECT_EQ(image->DirtyValid, 0);
    }
    EXPECT_FALSE(Fake().windows.at(strip).visible);

    // Shown, the strip may take the activation: no engine window is active,
    // the picture's mouse position stands still, and the cursor's row still
    // takes the strip away.
    frameWithCursorAt(5);
    ASSERT_EQ(MenuStripVisible, 1);
    main.Active = 0;
    frameWithCursorAt(40);
    // Still the row from the frame before, 5 / 1.5 = 3.33 cut to 3, because an inactive window's
    // mouse position is not updated.
    EXPECT_EQ(main.MouseY, 3);
    EXPECT_EQ(MenuStripVisible, 0);
    main.Active = 1;

    // Without a bar nothing shows; outside full screen a shown strip goes.
    DestroyMenuTable(0);
    // The cursor is in the band again, but with the menu table destroyed there is nothing to show.
    frameWithCursorAt(5);
    EXPECT_EQ(MenuStripVisible, 0);
    MenuHandleTables[0][0] = platform::CreateEmptyMenu();
    frameWithCursorAt(5);
    EXPECT_EQ(MenuStripVisible, 1);
    SetFullScreenState(0);
    // Hiding the strip after leaving full screen is up to this per-frame update, which has to run
    // in windowed mode too.
    UpdateFullScreenMenuStrip();
    EXPECT_EQ(MenuStripVisible, 0);
    EXPECT_FALSE(Fake().windows.at(strip).visible);
}

}  // namespace
