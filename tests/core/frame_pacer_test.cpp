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
    // 14 or 15 ms to wait; the last millisecond is yielded, not slept.
    for (uint32_t slept : Fake().sleeps) EXPECT_GE(slept, 13u);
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

// Keeps every sleep waking oversleepUs after its time.
void OversleepBy(const uint32_t* oversleepUs) {
    Fake().whileSleeping = [oversleepUs](uint32_t) {
        Fake().clockUs += *oversleepUs;
        Fake().clockMs += Fake().clockUs / 1000;
        Fake().clockUs %= 1000;
    };
}

uint64_t CounterUs() { return uint64_t{Fake().clockMs} * 1000 + Fake().clockUs; }

// Sleep wakes late on a busy system (and on a timer tick elsewhere). The
// frames must still start on their schedule to within a poll, not a tick,
// and each second must stay a second, without ever giving the processor
// away at the last moment.
TEST_F(FramePacer, LateWakingSleepStillStartsFramesOnTheirMoment) {
    for (uint32_t oversleepUs : {0u, 300u, 900u}) {
        SCOPED_TRACE(oversleepUs);
        ResetFake();
        ResetFramePacerState();
        Fake().clockMs = 100000;
        Fake().clockUs = 437;  // the counter's phase against the timer's ticks
        OversleepBy(&oversleepUs);
        Frame(0);
        std::vector<uint64_t> starts;
        for (int i = 0; i < 120; ++i) {
            Fake().clockMs += 3;
            WaitForNextFrame();
            starts.push_back(CounterUs());
        }
        for (size_t i = 1; i < starts.size(); ++i) {
            const uint64_t interval = starts[i] - starts[i - 1];
            const uint64_t scheduled = interval < 16500 ? 16000 : 17000;
            EXPECT_LE(interval > scheduled ? interval - scheduled : scheduled - interval, Fake().pauseUs) << i;
        }
        for (size_t i = 0; i + 60 < starts.size(); ++i)
            EXPECT_NEAR(double(starts[i + 60] - starts[i]), 1e6, 1000.0) << i;
        EXPECT_GT(Fake().pauses, 0);
        EXPECT_EQ(Fake().yields, 0) << "a yield may lose the processor for a whole time slice";
    }
}

// A mark set behind the pacer's back (or a counter that has drifted from the
// timer) never stretches a wait past what the millisecond schedule allows.
TEST_F(FramePacer, WaitStaysInsideTheMillisecondSchedule) {
    Frame(0);
    Frame(0);
    Fake().clockUs = 0;
    FrameClockMark = Fake().clockMs - 4;  // as if four of this frame's ms had passed
    const uint64_t before = uint64_t{Fake().clockMs} * 1000;
    WaitForNextFrame();
    const uint64_t waited = uint64_t{Fake().clockMs} * 1000 + Fake().clockUs - before;
    EXPECT_GE(waited, 11000u);
    EXPECT_LE(waited, 13000u);
}

TEST_F(FramePacer, HandOverFlagIsClearAfterPacing) {
    Frame(5);
    EXPECT_EQ(InPacingSleep.load(), 0u);
}

}  // namespace
