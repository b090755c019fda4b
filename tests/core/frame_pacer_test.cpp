#include "core/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/engine_state.h"
#include "tests/fakes/fake_platform.h"

namespace {

class FramePacer : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetEngineState();
        ResetFramePacerState();
        Fake().clockMs = 100000;  // far from the zero mark: the first frame restarts the schedule
    }
    // One frame that works `workMs`, then paces; returns the skip decision.
    uint8_t Frame(uint32_t workMs) {
        Fake().clockMs += workMs;
        return WaitForNextFrame();
    }
};

TEST_F(FramePacer, SixtyEarlyFramesLastOneSecond) {
    Frame(0);
    const uint32_t start = Fake().clockMs;
    std::vector<uint32_t> lengths;
    uint32_t last = start;
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(Frame(5), 0);
        lengths.push_back(Fake().clockMs - last);
        last = Fake().clockMs;
    }
    EXPECT_NEAR(static_cast<double>(Fake().clockMs - start), 1000.0, 1.0);
    for (uint32_t length : lengths) EXPECT_TRUE(length == 16 || length == 17) << length;
}

TEST_F(FramePacer, RatesThatDoNotDivideAThousandKeepTheirAverage) {
    SetFrameRate(30);
    Frame(0);
    const uint32_t start = Fake().clockMs;
    for (int i = 0; i < 300; ++i) Frame(1);
    EXPECT_NEAR(static_cast<double>(Fake().clockMs - start), 10000.0, 1.0);
}

TEST_F(FramePacer, LongFrameRestartsTheScheduleWithoutCatchingUp) {
    Frame(0);
    for (int i = 0; i < 10; ++i) Frame(2);
    EXPECT_EQ(Frame(300), 0) << "a restart is not lateness";
    Fake().sleeps.clear();
    for (int i = 0; i < 5; ++i) Frame(2);
    ASSERT_EQ(Fake().sleeps.size(), 5u) << "every following frame sleeps again";
    for (uint32_t slept : Fake().sleeps) EXPECT_GE(slept, 14u);
}

TEST_F(FramePacer, OverrunsAccumulateUntilThreePeriodsThenSkipOnce) {
    Frame(0);
    // 20 ms frames at 60 per second run 3-4 ms late each; the lateness grows
    // until it reaches three periods (about 50 ms).
    int firstSkip = -1;
    for (int i = 0; i < 30 && firstSkip < 0; ++i) {
        if (Frame(20) != 0) firstSkip = i;
    }
    ASSERT_GE(firstSkip, 12);
    EXPECT_LE(firstSkip, 16);
    EXPECT_TRUE(Fake().sleeps.empty()) << "late frames never sleep";
}

TEST_F(FramePacer, NoSkipWhenFrameSkippingIsOff) {
    FrameSkipEnabled = 0;
    Frame(0);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(Frame(20), 0);
}

TEST_F(FramePacer, StatisticsCloseEachWholeSecond) {
    Frame(0);
    for (int i = 0; i < 180; ++i) {
        Fake().clockMs += 1;
        if (WaitForNextFrame() == 0 && i % 2 == 0) CountFrame();
    }
    // Three seconds of 60 frames, half of them presented.
    EXPECT_GE(FpsResult[0], 59u);
    EXPECT_LE(FpsResult[0], 61u);
    EXPECT_NEAR(static_cast<double>(FpsResult[1]), FpsResult[0] / 2.0, 1.0);
}

TEST_F(FramePacer, RateBelowOneKeepsTheOldRate) {
    SetFrameRate(30);
    SetFrameRate(0);
    EXPECT_EQ(FrameRate, 30);
    SetFrameRate(-5);
    EXPECT_EQ(FrameRate, 30);
    Frame(0);
    EXPECT_EQ(Frame(0), 0);
}

TEST_F(FramePacer, ResetFrameClockForgivesALongLoad) {
    Frame(0);
    Fake().clockMs += 40;  // a load inside the frame, under the restart limit
    ResetFrameClock();
    Fake().sleeps.clear();
    EXPECT_EQ(Frame(0), 0);
    ASSERT_EQ(Fake().sleeps.size(), 1u) << "the load did not make the frame late";
}

TEST_F(FramePacer, HandOverFlagIsClearAfterPacing) {
    Frame(5);
    EXPECT_EQ(InPacingSleep.load(), 0u);
}

}  // namespace
