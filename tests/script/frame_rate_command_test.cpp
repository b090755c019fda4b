// Script command 28 over decoded arguments: parameter 0 the frame rate,
// parameter 1 the frame-skip switch.
#include "core/frame_rate_command.h"

#include <optional>

#include "core/frame_pacer.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "tests/fakes/fake_platform.h"
#include "tests/script/script_test_support.h"

namespace {

// Encodes arguments for a script command, decodes them, applies them to the frame pacer and checks
// the pacer's globals. The fixture resets the pacer and installs a definition with two numeric
// parameters. Decode has to succeed before ApplyFrameRateArguments, which takes no arguments
// itself and works from what was decoded.
constexpr uint8_t kFrameRateCommand = 28;

class FrameRateCommand : public ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        ResetFramePacerState();
        InstallCommandDefinitions({{kFrameRateCommand, "fps", {kParamKindNumber, kParamKindNumber}, {0, 0}}});
    }
    int32_t Decode(const std::vector<TestArgument>& args) {
        records_.clear();
        expressions_.clear();
        for (const TestArgument& a : args) {
            // The offset is the pool's length before this expression is appended, so the record
            // must be built before the insert below. With two arguments, the second starts where
            // the first one's bytes end.
            ArgumentRecord r{a.id, 0, a.valueType, a.op, a.expression.size(),
                             static_cast<uint32_t>(expressions_.size())};
            records_.push_back(r);
            expressions_.insert(expressions_.end(), a.expression.bytes().begin(), a.expression.bytes().end());
        }
        return DecodeArgumentRecords(kFrameRateCommand, records_.data(), static_cast<uint32_t>(records_.size()),
                                     expressions_.data(), static_cast<uint32_t>(expressions_.size()), false);
    }
    std::vector<ArgumentRecord> records_;
    std::vector<uint8_t> expressions_;
};

struct FrameRateCase {
    const char* name;
    std::optional<int64_t> rate;
    std::optional<int64_t> skip;
    int32_t expectedRate;
    int32_t expectedSkip;
    bool statisticsClosed;
};

TEST_F(FrameRateCommand, EachGivenParameterSetsItsValueOnly) {
    const FrameRateCase cases[] = {
        {"nothing", std::nullopt, std::nullopt, 60, 1, false},
        {"rate", 30, std::nullopt, 30, 1, true},
        {"skip off", std::nullopt, 0, 60, 0, false},
        {"both", 24, 2, 24, 2, true},
    };
    for (const FrameRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset, a rate set by one row would show up in the next row that leaves the
        // rate out.
        ResetFramePacerState();
        FpsFrames = 17;
        FpsDraws = 11;
        Fake().clockMs = 5000;
        std::vector<TestArgument> args;
        if (c.rate) args.push_back({0, 1, 0, Ex().N(*c.rate)});
        if (c.skip) args.push_back({1, 1, 0, Ex().N(*c.skip)});
        ASSERT_EQ(Decode(args), 0);
        ApplyFrameRateArguments();
        EXPECT_EQ(FrameRate, c.expectedRate);
        EXPECT_EQ(FrameSkipEnabled, c.expectedSkip);
        // Giving a rate moves the running counts 17 and 11 into FpsResult and restarts the second
        // at the clock's 5000. Giving only the skip switch leaves the 17 frames counting.
        if (c.statisticsClosed) {
            EXPECT_EQ(FpsResult[0], 17u) << "the second so far is closed";
            EXPECT_EQ(FpsResult[1], 11u);
            EXPECT_EQ(FpsFrames, 0u);
            EXPECT_EQ(FpsSecondStart, 5000u);
        } else {
            EXPECT_EQ(FpsFrames, 17u);
        }
    }
}

}  // namespace
