/*
 * Checks how argument records are decoded into the global argument slots, and how an argument's
 * operator is applied to a current value. The fixture installs two command definitions; Decode
 * packs test arguments into a record array and one expression block and hands both to
 * DecodeArgumentRecords. The tests read the outcome from ArgumentSlots, ArgumentSlotById and the
 * Arg accessors, and failures from the report. Slots and report outlive a decode, so a check that
 * expects a different report clears the old one first.
 */
#include "script/arguments.h"

#include <limits>

#include "core/engine_state.h"
#include "render/window_records.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/variables.h"
#include "tests/script/script_test_support.h"

namespace {

constexpr uint8_t kRangeCommand = 88;  // every parameter a number with range code = its id
constexpr uint8_t kMixedCommand = 15;  // number, text, raw, number with code 1

class Arguments : public ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        // Parameter i gets range code i, so an argument's id picks the check under test. Ids 0 to
        // 29 are defined, which makes 30 the first id outside the definition.
        std::vector<uint8_t> kinds(30, kParamKindNumber), ranges(30);
        for (uint8_t i = 0; i < 30; ++i) ranges[i] = i;
        InstallCommandDefinitions({
            {kRangeCommand, "range", kinds, ranges},
            {kMixedCommand, "mixed", {kParamKindNumber, kParamKindText, kParamKindRaw, kParamKindText}, {0, 0, 0, 1}},
        });
        // Codes 26 and 27 take their upper bound from window 0, here 639 and 479.
        WindowRecords[0].LogicalWidth = 640;
        WindowRecords[0].LogicalHeight = 480;
        DeclareInt(1004, {5});
    }

    // Decodes the arguments, each record's expression laid out one behind the other.
    int32_t Decode(uint8_t command, const std::vector<TestArgument>& args, bool callTexts = false) {
        // Both vectors are members because a raw argument's slot still points into expressions_
        // after the decode has returned.
        records_.clear();
        expressions_.clear();
        for (const TestArgument& a : args) {
            // The offset is the block's size before this expression is appended, so it has to be
            // taken ahead of the insert. Expressions of 10 and 6 bytes get the offsets 0 and 10.
            ArgumentRecord r{a.id, 0, a.valueType, a.op, a.expression.size(), static_cast<uint32_t>(expressions_.size())};
            records_.push_back(r);
            expressions_.insert(expressions_.end(), a.expression.bytes().begin(), a.expression.bytes().end());
        }
        return DecodeArgumentRecords(command, records_.data(), static_cast<uint32_t>(records_.size()),
                                     expressions_.data(), static_cast<uint32_t>(expressions_.size()), callTexts);
    }

    std::vector<ArgumentRecord> records_;
    std::vector<uint8_t> expressions_;
};

TEST_F(Arguments, EveryRangeCodeAtItsBounds) {
    struct Row {
        uint8_t code;
        int64_t value;
        uint32_t error;
        const char* text;  // the report's text with its arguments in order; "" to skip
    };
    // The low half of 2^32 is zero, which tells 64-bit checks from 32-bit ones. Code 3 accepts big
    // + 1 because its low half is 1; code 28 refuses big + 4 for its low half 4, and -big for its
    // sign although the low half is 0.
    const int64_t big = int64_t{1} << 32;
    const std::vector<Row> rows = {
        {0, std::numeric_limits<int64_t>::min(), 0, ""},
        {1, 0, 0, ""},
        {1, -1, 101010, "#101010|range|p1|-1|0|"},
        {1, big, 0, "signed 64-bit"},
        {2, 1, 0, ""},
        {2, 0, 101010, "#101010|range|p2|0|1|"},
        {3, 0, 0, ""},
        {3, 1, 0, ""},
        {3, 2, 101000, "#101000|range|p3|2|0|1"},
        {3, -1, 101000, "#101000|range|p3|-1|0|1"},
        {3, big + 1, 0, "low 32 bits"},
        {4, 2, 0, ""},
        {4, 3, 101000, ""},
        {5, 3, 0, ""},
        {5, 4, 101000, ""},
        {6, 0, 101000, "#101000|range|p6|0|1|3"},
        {6, 3, 0, ""},
        {7, 4, 0, ""},
        {7, 5, 101000, ""},
        {8, 8, 0, ""},
        {8, 9, 101000, ""},
        {9, 0, 101000, ""},
        {9, 8, 0, ""},
        {10, 15, 0, ""},
        {10, 16, 101000, ""},
        {11, 18, 0, ""},
        {11, 19, 101000, ""},
        {12, 256, 0, ""},
        {12, 257, 101000, ""},
        {13, 0, 101000, ""},
        {13, 256, 0, ""},
        {14, 512, 0, ""},
        {14, 513, 101000, ""},
        {15, 1024, 0, ""},
        {15, 1025, 101000, ""},
        {16, 0, 101000, ""},
        {16, 1024, 0, ""},
        {17, 127, 101000, "#101000|range|p17|127|128|1024"},
        {17, 128, 0, ""},
        {17, 1024, 0, ""},
        {18, 2048, 0, ""},
        {18, 2049, 101000, ""},
        {19, 0, 101000, ""},
        {19, 2048, 0, ""},
        {20, 8192, 0, ""},
        {20, 8193, 101000, ""},
        {21, 0, 101000, ""},
        {21, 8192, 0, ""},
        {22, 15, 101000, ""},
        {22, 16, 0, ""},
        {23, 127, 101000, ""},
        {23, 8192, 0, ""},
        {24, -1, 0, ""},
        {24, 16777215, 0, ""},
        {24, -2, 101020, "#101020|range|p24|-2|(?)|"},
        {24, 16777216, 101020, ""},
        {25, 0, 0, ""},
        {25, 16777215, 0, ""},
        {25, -1, 101030, "#101030|range|p25|-1|(?)|"},
        {26, 639, 0, ""},
        {26, 640, 101000, "#101000|range|p26|640|0|639"},
        {26, -1, 101000, ""},
        {27, 479, 0, ""},
        {27, 480, 101000, "#101000|range|p27|480|0|479"},
        {28, 0, 0, ""},
        {28, 3, 0, ""},
        {28, 4, 101210, "#101210|range|p28|4|3|"},
        {28, -1, 101220, "#101220|range|p28|-1|(?)|"},
        {28, big, 0, "sign in 64 bits, the rest in the low 32"},
        {28, big + 4, 101210, ""},
        {28, -big, 101220, ""},
        {29, -123456, 0, "not checked"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "code " << int(r.code) << " value " << r.value);
        ClearReport();
        const int32_t result = Decode(kRangeCommand, {{r.code, 1, 0, Ex().L(r.value)}});
        EXPECT_EQ(result, r.error == 0 ? 0 : -1);
        EXPECT_EQ(ReportedCode(), r.error) << ReportedText();
        // A text without a leading # is a note on the row and is not compared.
        if (r.error != 0 && r.text[0] == '#') {
            // rfind from position 0 can match at the start alone, so this is a prefix test.
            EXPECT_EQ(ReportedText().rfind(r.text, 0), 0u) << ReportedText();
        }
        // The slot holds the evaluated value even when the range check refused it, so a result of
        // -1 does not mean that the slots are unchanged.
        EXPECT_EQ(ArgumentSlots.Value[1], r.value);
    }
}

TEST_F(Arguments, CodesOfTheWindowSizeFollowTheMainWindow) {
    EXPECT_EQ(Decode(kRangeCommand, {{26, 1, 0, Ex().N(700)}}), -1);
    ClearReport();
    // The width changes after the definitions were installed, so the bound has to be read at
    // decode time: 700 is above 639 but within 799.
    WindowRecords[0].LogicalWidth = 800;
    EXPECT_EQ(Decode(kRangeCommand, {{26, 1, 0, Ex().N(700)}}), 0);
}

TEST_F(Arguments, SlotsFollowTheRecordsAndTheLaterOfTwoIdsWins) {
    // Slots count from 1 in record order, which leaves 0 in ArgumentSlotById free to mean not
    // given. Id 0 fills slots 1 and 3; both keep their operators, while the id leads to slot 3.
    ASSERT_EQ(Decode(kRangeCommand, {{0, 1, 2, Ex().N(11)}, {5, 2, 0, Ex().F(2.9)}, {0, 1, 4, Ex().N(33)}}), 0);
    EXPECT_EQ(ArgumentSlots.Count, 3);
    EXPECT_EQ(ArgumentSlotById[0], 3);
    EXPECT_EQ(ArgumentSlotById[5], 2);
    EXPECT_EQ(ArgumentSlotById[1], 0) << "an id not given";
    EXPECT_EQ(ArgumentSlots.Value[1], 11);
    EXPECT_EQ(ArgumentSlots.Value[2], 2) << "a float argument truncates";
    EXPECT_EQ(ArgValue(0, -7), 33);
    EXPECT_EQ(ArgumentSlots.Operator[3], 4u);
    EXPECT_EQ(ArgumentSlots.Operator[1], 2u);
    EXPECT_EQ(ArgValue(1, -7), -7);
    // A second decode forgets the first's ids.
    ASSERT_EQ(Decode(kRangeCommand, {{1, 1, 0, Ex().N(1)}}), 0);
    EXPECT_FALSE(ArgGiven(0));
    EXPECT_TRUE(ArgGiven(1));
}

TEST_F(Arguments, TextRawAndVariableFacts) {
    // Element 2 gets a value of its own, so reading 77 proves that the index was used.
    StoreNumberElement(1004, 2, 77);
    ASSERT_EQ(Decode(kMixedCommand, {{0, 1, 0, Ex().V(1004).N(2).Close()},
                                     {1, 3, 0, Ex().S("ab").N(4).Op('s').Op('+')},
                                     {2, 1, 0, Ex().N(9)},
                                     {3, 3, 0, Ex().N(5)}}),
              0);
    EXPECT_EQ(ArgumentSlots.Value[1], 77);
    EXPECT_EQ(ArgumentSlots.Variable[1], 1004u);
    EXPECT_EQ(ArgumentSlots.Element[1], 2);
    EXPECT_STREQ(ArgText(1), "ab4");
    EXPECT_EQ(ArgumentSlots.TextLength[2], 3u);
    // The slot points at the bytes inside the caller's block, which must stay alive and unmoved
    // while the slot is in use.
    EXPECT_EQ(ArgumentSlots.RawExpression[3], expressions_.data() + records_[2].Offset);
    EXPECT_STREQ(ArgText(3), "") << "a number given for a text leaves no old text";

    // The text parameter with range code 1 is not tested on the number its
    // slot kept from before.
    ClearReport();
    // Code 0 lets -5 into slot 2, the slot that the text takes in the next decode. If that text
    // were tested on the leftover number, code 1 would report 101010.
    ASSERT_EQ(Decode(kRangeCommand, {{0, 1, 0, Ex().N(1)}, {0, 1, 0, Ex().N(-5)}}), 0);
    EXPECT_EQ(ArgumentSlots.Value[2], -5);
    EXPECT_EQ(Decode(kMixedCommand, {{0, 1, 0, Ex().N(1)}, {3, 3, 0, Ex().S("x")}}), 0);
    EXPECT_EQ(ReportedCode(), 0u);

    // A whole-variable reference.
    ASSERT_EQ(Decode(kMixedCommand, {{0, 1, 0, Ex().Ref(1004)}}), 0);
    EXPECT_EQ(ArgumentSlots.ReferenceFlag[1], 1);
    EXPECT_EQ(ArgumentSlots.Variable[1], 1004u);
}

TEST_F(Arguments, CallTextsAreAlwaysIntegerText) {
    // Value type 0 would have no text evaluator; the call's records hold a
    // label index there.
    ASSERT_EQ(Decode(kMixedCommand, {{1, 0, 7, Ex().S("LBL")}}, true), 0);
    EXPECT_STREQ(ArgText(1), "LBL");
    // Without the call flag the same record is evaluated by its value type, and type 0 is refused.
    EXPECT_EQ(Decode(kMixedCommand, {{1, 0, 7, Ex().S("LBL")}}, false), -1);
    EXPECT_EQ(ReportedCode(), 900060u);
}

TEST_F(Arguments, DamagedRecordsAreRefused) {
    struct Row {
        const char* what;
        uint8_t command;
        std::vector<TestArgument> args;
    };
    const std::vector<Row> rows = {
        {"id 100", kRangeCommand, {{100, 1, 0, Ex().N(1)}}},
        {"id 150", kRangeCommand, {{150, 1, 0, Ex().N(1)}}},
        {"id beyond the definition", kRangeCommand, {{30, 1, 0, Ex().N(1)}}},
        {"command the list does not define", 60, {{0, 1, 0, Ex().N(1)}}},
        {"value type without an evaluator", kRangeCommand, {{0, 9, 0, Ex().N(1)}}},
        {"value type 0", kRangeCommand, {{0, 0, 0, Ex().N(1)}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ClearReport();
        EXPECT_EQ(Decode(r.command, r.args), -1);
        EXPECT_EQ(ReportedCode(), 900060u);
    }

    // 100 records do not fit the slots.
    ClearReport();
    // With slots counted from 1, 99 records fill slots 1 to 99 and a hundredth has no place. The
    // repeated id 0 is no obstacle.
    std::vector<TestArgument> many(100, TestArgument{0, 1, 0, Ex().N(1)});
    EXPECT_EQ(Decode(kRangeCommand, many), -1);
    EXPECT_EQ(ReportedCode(), 900060u);
    ClearReport();
    many.resize(99);
    EXPECT_EQ(Decode(kRangeCommand, many), 0);

    // An expression that lies outside the expression block.
    ClearReport();
    const Ex one = Ex().N(1);
    // Decode would compute a fitting offset, so this record is built by hand: offset 1 plus the
    // full size ends one byte past the block.
    ArgumentRecord outside{0, 0, 1, 0, one.size(), 1};
    EXPECT_EQ(DecodeArgumentRecords(kRangeCommand, &outside, 1, one.data(), one.size(), false), -1);
    EXPECT_EQ(ReportedCode(), 900060u);
}

TEST_F(Arguments, AFailedEvaluationStopsTheDecode) {
    // A marker in slot 2, where the second argument would land. Operator Q makes the first one
    // fail, so the marker must survive.
    ArgumentSlots.Value[2] = 1234;
    EXPECT_EQ(Decode(kRangeCommand, {{0, 1, 0, Ex().N(1).Op('Q')}, {1, 1, 0, Ex().N(5)}}), -1);
    EXPECT_EQ(ReportedCode(), 900030u);
    EXPECT_EQ(ArgumentSlots.Value[2], 1234) << "the second argument was not evaluated";
}

TEST(ArgumentOperators, TheThreeFamilies) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Row {
        uint32_t op;
        int64_t current, operand;
        int64_t plain, clamped, raised;  // with min 0, max 100
    };
    // Which bound applies depends on the operator. Adding -80 to 50 gives -30 in all three
    // families, while subtracting 80 gives -30 plain and 0 in the other two. Division truncates
    // towards zero, so -50 / 4 is -12 plain and 0 once raised.
    for (const Row& r : std::vector<Row>{
             {0, 50, 500, 500, 500, 500},     // set is never clamped
             {0, 50, -5, -5, -5, -5},
             {1, 50, 60, 110, 100, 110},      // add lowered to max only by Clamped
             {1, 50, -80, -30, -30, -30},     // Clamped add may go below the minimum
             {2, 50, 80, -30, 0, 0},          // subtract raised to min
             {2, 50, -80, 130, 130, 130},
             {3, 50, 3, 150, 100, 150},
             {3, 50, -1, -50, 0, 0},
             {4, 50, 0, 50, 50, 50},          // divide by 0 keeps the value
             {4, 50, 4, 12, 12, 12},
             {4, -50, 4, -12, 0, 0},
             {5, 50, 4, 50, 50, 50},          // unknown operators keep the value
             {255, 50, 4, 50, 50, 50},
         }) {
        SCOPED_TRACE(::testing::Message() << "op " << r.op << " " << r.current << ", " << r.operand);
        EXPECT_EQ(ApplyArgOperator(r.op, r.current, r.operand), r.plain);
        EXPECT_EQ(ApplyArgOperatorClamped(r.op, r.current, r.operand, 0, 100), r.clamped);
        EXPECT_EQ(ApplyArgOperatorMin(r.op, r.current, r.operand, 0), r.raised);
    }
    // Wrapping, and the divide that would trap.
    EXPECT_EQ(ApplyArgOperator(1, kMax, 1), kMin);
    // The quotient would be 2^63, one above kMax, so kMin has to come back instead. The bounds in
    // the next two calls are wide enough to leave that result alone.
    EXPECT_EQ(ApplyArgOperator(4, kMin, -1), kMin);
    EXPECT_EQ(ApplyArgOperatorClamped(4, kMin, -1, kMin, kMax), kMin);
    EXPECT_EQ(ApplyArgOperatorMin(4, kMin, -1, kMin), kMin);
}

}  // namespace
