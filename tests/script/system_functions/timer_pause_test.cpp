// The one pause model of the game timers: overlapping pauses and a timer's
// own stop inside a pause hold the timer once for the union of the times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "script/game_timers.h"
#include "script/system_functions/system_functions.h"
#include "script/task_runner.h"
#include "tests/fakes/fake_platform.h"

namespace {

struct Step {
    char op;  // b begin a pause, e end one, d drop one, s stop the timer, r run it again
    // Clock time in milliseconds for the call; a drop takes no time, so its value is ignored.
    uint32_t at;
};

// Plays the steps on timer 0, which starts out running with offset 0, so the returned offset is
// exactly the time it was held.
uint32_t OffsetAfter(const std::vector<Step>& steps) {
    ResetGameTimers();
    GameTimers[0] = {1, 0, 0};
    for (const Step& s : steps) {
        switch (s.op) {
        case 'b': BeginTimerPause(s.at); break;
        case 'e': EndTimerPause(s.at); break;
        case 'd': DropTimerPause(); break;
        case 's': SetGameTimerRunning(0, 0, s.at); break;
        default: SetGameTimerRunning(0, 1, s.at); break;
        }
    }
    return GameTimers[0].Offset;
}

// Overlaps must not add up. Two pauses from 1000 to 1400 with 1100 to 1200 shared give 400, while
// summing them would give 500. Holds that lie apart do add: 100 for the pause and 300 for the stop
// make 400.
TEST(TimerPause, EachHeldMillisecondCountsOnce) {
    const struct {
        const char* what;
        std::vector<Step> steps;
        uint32_t offset;
    } cases[] = {
        {"one pause", {{'b', 1000}, {'e', 1300}}, 300},
        {"stop and start", {{'s', 1000}, {'r', 1250}}, 250},
        {"pause then stop, apart", {{'b', 1000}, {'e', 1100}, {'s', 1200}, {'r', 1500}}, 400},
        {"two pauses overlapping", {{'b', 1000}, {'b', 1100}, {'e', 1200}, {'e', 1400}}, 400},
        {"a pause inside a stop", {{'s', 1000}, {'b', 1100}, {'e', 1300}, {'r', 1500}}, 500},
        {"started again inside a pause", {{'s', 1000}, {'b', 1100}, {'r', 1200}, {'e', 1400}}, 400},
        {"stopped inside a pause", {{'b', 1000}, {'s', 1100}, {'e', 1200}, {'r', 1500}}, 500},
        {"stop and start inside a pause", {{'b', 1000}, {'s', 1100}, {'r', 1150}, {'e', 1300}}, 300},
        {"a pause given up", {{'b', 1000}, {'d', 0}}, 0},
        {"an end without a pause", {{'e', 1000}}, 0},
        {"a start while running", {{'r', 1000}}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(OffsetAfter(c.steps), c.offset) << c.what;
}

// The script's pause runs from 1000 to 1200 and the inactive window's from 1100 to 1500. Their
// union is 500; counted separately they would come to 600.
TEST(TimerPause, ScriptPauseAndInactivePauseOverlapOnce) {
    ResetFake();
    ResetGameTimers();
    ResetTaskRunnerState();
    ResetSystemFunctionState();
    GameTimers[1] = {1, 0, 0};
    Fake().clockMs = 1000;
    PauseGameTimers();
    Fake().clockMs = 1100;
    PauseTimersWhenInactive();
    Fake().clockMs = 1200;
    ResumeGameTimers();
    // The offset is booked only when the last hold ends, so it has not moved yet.
    EXPECT_EQ(GameTimers[1].Offset, 0u) << "still held for the inactive window";
    Fake().clockMs = 1500;
    ResumeTimersAfterInactive();
    EXPECT_EQ(GameTimers[1].Offset, 500u);
    // Both begins have been matched by an end.
    EXPECT_EQ(TimerPauseDepth, 0u);
    ResetTaskRunnerState();
    ResetGameTimers();
}

}  // namespace
