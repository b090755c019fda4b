/*
 * Checks ComputeScreenScale, which works out from a logical size and a target size how large the
 * picture is shown. ScreenScaleMode picks the rule, and a maximised window overrides it. The
 * result goes into the global PresentationSize, and ScreenBuffer is resized to match, so the tests
 * read both after each call. A size that is too large ends in a message box and a set HaltFlag,
 * not in the return value.
 */
#include "render/presentation/screen_scale.h"

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "render/display_modes.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/recording_message_box.h"

namespace {

class ScreenScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRecordedBoxes();
        ResetErrorReportState();
        HaltFlag = 0;
        FullScreenActive = 0;
        MaximisedState = 0;
        // An unchanged size keeps the buffer as it is. A size left by an earlier test could
        // therefore match the new one and leave the buffer empty, so both start from nothing.
        PresentationSize = {0, 0};
        ScreenBuffer.clear();
    }
    void TearDown() override {
        ScreenScaleMode = 1;
        MaximisedState = 0;
        HaltFlag = 0;
        DesktopMetrics = {};
        ScreenBuffer.clear();
    }
};

struct ScaleCase {
    uint8_t mode;
    uint8_t maximised;
    SizeI32 logical, target, desktop;
    SizeI32 expected;
};

TEST_F(ScreenScaleTest, ModesGiveTheirPresentationSize) {
    // Mode 1 takes the smaller of the two ratios: 1280 / 640 = 2 against 1024 / 480 = 2.13, which
    // gives 1280 by 960. Mode 2 takes the larger, and 640 * 1024 / 480 is cut to 1365. Mode 3
    // fills the target without keeping the proportions.
    const ScaleCase cases[] = {
        {1, 0, {640, 480}, {1280, 1024}, {1280, 1024}, {1280, 960}},
        {2, 0, {640, 480}, {1280, 1024}, {1280, 1024}, {1365, 1024}},  // cover is not clamped to the desktop
        {3, 0, {640, 480}, {1280, 1024}, {1280, 1024}, {1280, 1024}},
        {0, 0, {640, 480}, {1280, 1024}, {1280, 1024}, {640, 480}},
        {0, 0, {2000, 1200}, {1920, 1080}, {1920, 1080}, {960, 540}},
        {1, 0, {480, 640}, {1280, 1024}, {1280, 1024}, {768, 1024}},   // portrait fits by height
        {3, 1, {640, 480}, {1000, 1000}, {1280, 1024}, {1000, 750}},   // maximised: fit whatever the mode
        {1, 0, {0, 480}, {1280, 1024}, {1280, 1024}, {0, 1024}},       // no width: nothing wide
        {7, 0, {640, 480}, {1280, 1024}, {1280, 1024}, {33, 44}},      // unknown mode keeps the old size
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.logical.w << "x" << c.logical.h);
        ScreenScaleMode = c.mode;
        MaximisedState = c.maximised;
        DesktopMetrics.width = c.desktop.w;
        DesktopMetrics.height = c.desktop.h;
        // A size no rule produces, so the unknown mode is seen to leave it alone. That row also
        // skips the buffer check, as the buffer still belongs to the row before.
        PresentationSize = {33, 44};
        EXPECT_EQ(ComputeScreenScale(c.logical.w, c.logical.h, c.target.w, c.target.h), 0);
        EXPECT_EQ(PresentationSize.w, c.expected.w);
        EXPECT_EQ(PresentationSize.h, c.expected.h);
        if (c.expected.w != 33)
            EXPECT_EQ(ScreenBuffer.size(), ScreenBufferBytes(c.expected)) << "the buffer follows the size";
        EXPECT_EQ(HaltFlag, 0);
    }
}

TEST_F(ScreenScaleTest, OverTallCoverIsRefusedWithTheBoxAndOutOfMemory) {
    // A narrow, tall logical picture covering a wide target needs a
    // presentation far taller than any picture may be.
    ScreenScaleMode = 2;
    DesktopMetrics.width = 1920;
    DesktopMetrics.height = 1080;
    // Filled beforehand, so that finding it empty proves the refusal cleared it.
    ScreenBuffer.assign(16, 1);
    EXPECT_EQ(ComputeScreenScale(128, 8192, 1920, 1080), 0);
    // The width ratio is 1920 / 128 = 15, and 8192 * 15 = 122880. The refused size stays in
    // PresentationSize although there is no buffer for it, and only HaltFlag tells callers to
    // stop.
    EXPECT_EQ(PresentationSize.w, 1920);
    EXPECT_EQ(PresentationSize.h, 122880);
    EXPECT_TRUE(ScreenBuffer.empty()) << "no buffer is left for the refused size";
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_EQ(RecordedBoxes()[0].text, Cp932("ＣＧサイズが大きすぎます。X=1920, Y=122880"));
    EXPECT_EQ(HaltFlag, 1);
}

TEST_F(ScreenScaleTest, UnchangedSizeKeepsTheBuffer) {
    ScreenScaleMode = 1;
    DesktopMetrics.width = 1280;
    DesktopMetrics.height = 1024;
    ComputeScreenScale(640, 480, 1280, 1024);
    // A marker that would be lost if the second call filled the buffer anew.
    ScreenBuffer[0] = 0x5A;
    ComputeScreenScale(640, 480, 1280, 1024);
    EXPECT_EQ(ScreenBuffer[0], 0x5A);
}

}  // namespace
