// The window command from assembled scripts against the window fake: the
// main window's close-mode check and the sizing border on any window.
#include "render/window/window_commands.h"

#include <string>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/errors/error_texts.h"
#include "render/display_modes.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

class WindowCommands : public LayerScripts {
protected:
    void SetUp() override {
        commands_.push_back(105);
        LayerScripts::SetUp();
        static const ErrorTextEntry texts[] = {{101310, "#101310|%s|%s|%d"}};
        SetProjectErrorTexts(texts, 1);
        FullScreenActive = MaximisedState = 0;
        MainWindowSizable = 0;
        main_ = platform::CreateNativeWindow(0, "vantor", "game", platform::kStyleCaption | platform::kStyleSysMenu,
                                             0, 0, 326, 265, 0, nullptr);
        WindowRecords[0].Window = main_;
        WindowRecords[0].LogicalWidth = 320;
        WindowRecords[0].LogicalHeight = 240;
        WindowCreatedFlags[0] = 1;
    }
    void TearDown() override {
        MainWindowSizable = 0;
        FrameChangePending = 0;
        SavedFrameSize[0] = SavedFrameSize[1] = 0;
        WindowRecords[0].Window = 0;
        LayerScripts::TearDown();
    }
    platform::WindowHandle main_ = 0;
};

// The main window takes close modes 0 to 2 only, judged on the whole value:
// a value whose low byte is a mode is still refused. A sub-window keeps the
// low byte of any value.
TEST_F(WindowCommands, TheMainWindowsCloseModeIsCheckedOnTheWholeValue) {
    struct Case {
        int window;
        const char* value;
        uint32_t code;
        uint8_t mode;
    };
    const Case cases[] = {
        {0, "2", 0, 2},           {0, "0", 0, 0},        {0, "3", 101310, 1},  {0, "258", 101310, 1},
        {0, "256", 101310, 1},    {0, "-1", 101310, 1},  {1, "258", 0, 2},     {1, "3", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window) + ": " + c.value);
        ClearReport();
        WindowRecords[0].CloseMode = 1;
        const std::string w = std::to_string(c.window);
        Run(std::string(c.window > 0 ? "  @window window=" + w + " title=\"sub\"\n" : "") + "  @window window=" + w +
            " closemode=" + c.value + "\n");
        EXPECT_EQ(ReportedCode(), c.code) << ReportedText();
        if (c.code != 0) EXPECT_NE(ReportedText().find(std::string("|") + c.value), std::string::npos) << ReportedText();
        EXPECT_EQ(WindowRecords[c.window].CloseMode, c.mode);
    }
}

// The sizing border is given to the window the command names, the main
// window or a sub-window, with its client area kept in place by the size
// handling that follows.
TEST_F(WindowCommands, TheSizingBorderGoesToTheNamedWindow) {
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        ClearReport();
        MainWindowSizable = 0;
        FrameChangePending = 0;
        if (n == 1) Run("  @window window=1 title=\"sub\"\n");
        const platform::WindowHandle window = WindowRecords[n].Window;
        ASSERT_NE(window, 0u);
        int32_t frameW = 0;
        int32_t frameH = 0;
        GetFrameSize(window, &frameW, &frameH);
        const std::string w = std::to_string(n);
        Run("  @window window=" + w + " sizable=1\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(MainWindowSizable, 1);
        EXPECT_NE(Fake().windows.at(window).style & platform::kStyleThickFrame, 0u);
        EXPECT_EQ(FrameChangePending, 1);
        EXPECT_EQ(SavedFrameSize[0], frameW) << "the frame before the change";
        EXPECT_EQ(SavedFrameSize[1], frameH);

        Run("  @window window=" + w + " sizable=0\n");
        EXPECT_EQ(MainWindowSizable, 0);
        EXPECT_EQ(Fake().windows.at(window).style & platform::kStyleThickFrame, 0u);
    }
}

}  // namespace
