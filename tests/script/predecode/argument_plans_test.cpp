// The arguments decided at load must give exactly what the evaluator and the
// general decoder give: the same values, the same facts of the last variable
// access, the same slots and map, the same reports. Each case runs both ways
// from the same state and compares everything a handler or a later
// evaluation can see.
#include "script/predecode/argument_plans.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/engine_state.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/script/script_test_support.h"

namespace {

// Compares two ways of getting argument values, on two levels. The first fixture hands an
// expression's bytes to PlanExpression and sets the planned evaluation against EvalNumeric. The
// second builds and loads a script file, so that the plans come from BuildScriptCodeRecord, and
// sets FetchCommandArguments against DecodeArgumentRecords. Both ways write the same globals
// (Expr, the argument slots, the report and the halt flag), so for a comparison each run is primed
// first and its outcome copied into an Evaluated or Decoded value before the next run starts.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// What an evaluation leaves that anything after it can read.
struct Evaluated {
    int64_t value;
    uint32_t lastVariable;
    int64_t lastElement;
    uint8_t referenceFlag, sigilKind;
    uint32_t dereferencedThrough;
    uint8_t mode;
    uint32_t report;
    uint8_t halt;
    // A field added to this struct joins the comparison by itself, but Capture fills the struct by
    // position and must gain it at the same place.
    bool operator==(const Evaluated&) const = default;
};

// GoogleTest prints both sides with this when they differ. The uint8_t fields are widened to int
// because a stream would write them as characters.
std::ostream& operator<<(std::ostream& out, const Evaluated& e) {
    return out << "value " << e.value << " last " << e.lastVariable << "[" << e.lastElement << "] ref "
               << int{e.referenceFlag} << " sigil " << int{e.sigilKind} << " through " << e.dereferencedThrough
               << " mode " << int{e.mode} << " report " << e.report << " halt " << int{e.halt};
}

class ArgumentPlans : public ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        // Variable 1000 holds 41, the number behind the worked results below. 1002 and 1003 hold a
        // float and a text, the types for which a plan has to hand over to the evaluator.
        DeclareInt(1000, {}, 41);
        DeclareInt(1001, {3}, 7);
        DeclareFloat(1002, {}, 2.75);
        DeclareString(1003, {}, "12");
        // 1005 is never declared; 1100 is beyond the table.
    }

    // Same starting point for both runs: stale facts that only a variable
    // read may replace.
    static void Prime() {
        ClearReport();
        // These numbers match no variable declared in SetUp, so a fact left alone can be told from
        // one that was written.
        Expr.LastVariable = 1234;
        Expr.LastElement = 56;
        Expr.ReferenceFlag = 1;
        Expr.SigilKind = 2;
        Expr.DereferencedThrough = 51;
        Expr.Mode = kExprModeFloat;
    }
    // Callers pass the evaluation itself as the argument, so it has finished before the globals
    // are read here.
    static Evaluated Capture(int64_t value) {
        return {value,       Expr.LastVariable,         Expr.LastElement, Expr.ReferenceFlag, Expr.SigilKind,
                Expr.DereferencedThrough, Expr.Mode, ReportedCode(),   HaltFlag};
    }
};

TEST_F(ArgumentPlans, EveryExpressionGivesWhatTheEvaluatorGives) {
    struct Row {
        const char* what;
        Ex expression;
        uint8_t form;  // the plan it must get: the fast forms must be taken where they apply
    };
    // The form follows the shape of the bytes, not the variable's type: a float or text variable
    // still gets kPlanVariable, and its type matters only when the plan runs. Order counts too: a
    // variable followed by a constant gets the short form, while constant minus variable needs a
    // program.
    const std::vector<Row> rows = {
        {"empty", Ex(), kPlanConstant},
        {"byte", Ex().B(-5), kPlanConstant},
        {"word", Ex().W(-30000), kPlanConstant},
        {"dword", Ex().I(-2000000000), kPlanConstant},
        {"qword", Ex().L(kMin), kPlanConstant},
        {"double truncated", Ex().F(-7.9), kPlanConstant},
        {"double out of range", Ex().F(1e300), kPlanConstant},
        {"long payload", Ex().Raw('B', std::string("\x05\x09\x09", 3)), kPlanConstant},
        {"wrapping sum", Ex().L(kMax).N(1).Op('+'), kPlanConstant},
        {"every operator folded",
         Ex().N(7).N(3).Op('-').N(5).Op('*').N(3).Op('/').N(4).Op('%').N(2).Op('<').N(0).Op('>').N(1).Op('S')
             .N(1).Op('Z').N(1).Op('=').N(0).Op('!').N(1).Op('&').N(0).Op('|').N(6).Op('A').N(9).Op('O').N(5)
             .Op('^').Op('R'),
         kPlanConstant},
        {"divide and remainder by 0", Ex().N(9).N(0).Op('/').N(9).N(0).Op('%').Op('+'), kPlanConstant},
        {"min / -1 and min % -1", Ex().L(kMin).N(-1).Op('/').L(kMin).N(-1).Op('%').Op('+'), kPlanConstant},
        {"comma does nothing", Ex().N(4).Op(',').N(5).Op('+'), kPlanConstant},
        {"two values left: the first counts", Ex().N(4).N(5), kPlanConstant},
        {"variable", Ex().H(1000), kPlanVariable},
        {"array's first element", Ex().H(1001), kPlanVariable},
        {"undeclared variable", Ex().H(1005), kPlanVariable},
        {"reference", Ex().H(1000, '`'), kPlanVariable},
        {"reference of an undeclared one", Ex().H(1005, '#'), kPlanVariable},
        {"variable plus constant", Ex().H(1000).N(1).Op('+'), kPlanVariableOpConstant},
        {"variable below constant", Ex().H(1000).N(100000).Op('<'), kPlanVariableOpConstant},
        {"variable divided by 0", Ex().H(1000).N(0).Op('/'), kPlanVariableOpConstant},
        {"constant minus variable", Ex().N(100).H(1000).Op('-'), kPlanProgram},
        {"two variables", Ex().H(1000).H(1001).Op('*').H(1000).Op('-').Op('R'), kPlanProgram},
        {"reference arithmetic", Ex().H(1000, '`').N(3).Op('+').H(1001).Op('^'), kPlanProgram},
        // Pushes that their operators carry, and one that stays on the stack.
        {"carried operands", Ex().H(1000).N(3).Op('*').N(7).Op('+').N(11).Op('%').H(1000).N(2).Op('/').Op('+')
                                 .N(2).Op('*').H(1001).Op('-'), kPlanProgram},
        {"a carried reference", Ex().N(5).H(1000, '#').Op('+'), kPlanProgram},
        {"a carried 0 divisor", Ex().H(1000).H(1001).N(0).Op('%').Op('+').N(0).Op('/'), kPlanProgram},
        // Only the evaluator can say; the plan must step aside unchanged.
        {"float variable", Ex().H(1002), kPlanVariable},
        {"float variable in a sum", Ex().N(1).H(1002).Op('+'), kPlanProgram},
        {"text variable", Ex().H(1003), kPlanVariable},
        {"text variable compared", Ex().H(1003).N(1).Op('='), kPlanVariableOpConstant},
        {"variable beyond the table", Ex().H(1100).N(1).Op('+'), kPlanVariableOpConstant},
        {"built-in variable", Ex().H(5).N(1).Op('+'), kPlanGeneral},
        {"element", Ex().V(1001).N(2).Close(), kPlanGeneral},
        {"whole variable", Ex().Ref(1001), kPlanGeneral},
        {"text literal", Ex().S("ab"), kPlanGeneral},
        {"to text", Ex().N(3).Op('s'), kPlanGeneral},
        {"unknown opcode", Ex().N(1).Op('Q'), kPlanGeneral},
        {"too few operands", Ex().N(1).Op('+'), kPlanGeneral},
        {"negate of nothing", Ex().Op('R'), kPlanGeneral},
        {"short immediate", Ex().Raw('I', "ab"), kPlanGeneral},
        {"short variable token", Ex().Raw('H', "$"), kPlanGeneral},
        {"token cut off", Ex().N(1).Bytes("I"), kPlanGeneral},
        {"payload cut off", Ex().N(1).Bytes(std::string("I\x04\x00\x01", 4)), kPlanGeneral},
    };
    // Deeper than the plan's stack, and longer than its steps: the evaluator's.
    Ex deep, longChain;
    // Forty pushes and thirty-nine additions leave one value, 0 + 1 + ... + 39 = 780. The
    // expression is well formed, so only its depth keeps it from being folded to a constant.
    for (int i = 0; i < 40; ++i) deep.N(i);
    for (int i = 0; i < 39; ++i) deep.Op('+');
    longChain.H(1000);
    // This one never holds more than two values, as each constant is added at once (41 + 780 = 821
    // in the end). Its 81 tokens make it too long, not too deep.
    for (int i = 0; i < 40; ++i) longChain.N(i).Op('+');
    std::vector<Row> all = rows;
    all.push_back({"deep", deep, kPlanGeneral});
    all.push_back({"long", longChain, kPlanGeneral});

    for (const Row& r : all) {
        SCOPED_TRACE(r.what);
        PlannedRecord plan;
        // PlanExpression is not told the size of this array, so it must hold as many steps as the
        // planner may write. It must also outlive the evaluations below, because the plan only
        // points to it.
        std::array<PlannedStep, 64> steps;
        uint16_t stepCount = 0;
        PlanExpression(r.expression.data(), r.expression.size(), &plan, steps.data(), &stepCount);
        plan.Steps = steps.data();
        plan.StepCount = stepCount;
        // A planner that answered kPlanGeneral for everything would still pass the comparison
        // below; this check is what catches it.
        EXPECT_EQ(plan.Form, r.form);
        // PlanExpression does not take a value type, so one plan has to serve both.
        for (uint8_t valueType : {1, 3}) {
            Prime();
            const Evaluated general = Capture(EvalNumeric(valueType, r.expression.data(), r.expression.size()));
            // Priming again wipes out what the evaluator left in Expr. Otherwise the planned run
            // could match merely by inheriting the right facts.
            Prime();
            const Evaluated planned =
                Capture(EvalPlannedNumeric(&plan, valueType, r.expression.data(), r.expression.size()));
            EXPECT_EQ(planned, general);
        }
    }
}

// One plan, made while variable 1000 is an integer, is run again after each redeclaration and
// never rebuilt. First it gives 41 + 1 = 42.
TEST_F(ArgumentPlans, APlanStepsAsideWhenAVariableChangesType) {
    const Ex sum = Ex().H(1000).N(1).Op('+');
    PlannedRecord plan;
    PlannedStep steps[64];
    uint16_t stepCount = 0;
    PlanExpression(sum.data(), sum.size(), &plan, steps, &stepCount);
    EXPECT_EQ(EvalPlannedNumeric(&plan, 1, sum.data(), sum.size()), 42);
    DeclareFloat(1000, {}, 9.5);
    // 9.5 + 1 with the fraction dropped.
    EXPECT_EQ(EvalPlannedNumeric(&plan, 1, sum.data(), sum.size()), 10);
    DeclareString(1000, {}, "x");
    Prime();
    const Evaluated general = Capture(EvalNumeric(1, sum.data(), sum.size()));
    Prime();
    EXPECT_EQ(Capture(EvalPlannedNumeric(&plan, 1, sum.data(), sum.size())), general);
    // Makes sure the equality above compares two reports and not two runs without one.
    EXPECT_NE(general.report, 0u) << "a text and a number do not add";
    // A declaration reads its target for the subscripts: the evaluator's way.
    DeclareInt(1000, {}, 3);
    // Variable 1000 is an integer again, so its type cannot be the reason for the refusal. Prime
    // does not touch TargetMode, which is why it is put back by hand afterwards.
    Expr.TargetMode = 1;
    int64_t v = 0;
    EXPECT_FALSE(EvaluatePlanned(plan, &v));
    Expr.TargetMode = 0;
}

// ---- whole instructions -------------------------------------------------

constexpr uint8_t kRangeCommand = 88;  // every parameter a number with range code = its id
constexpr uint8_t kMixedCommand = 15;  // number, text, raw, number with code 1

// The slots and the map as a handler sees them.
struct Decoded {
    int32_t result;
    uint32_t report;
    uint8_t halt;
    uint8_t count;
    // Indexed by parameter id and holding a slot number; 0 means the parameter is absent.
    std::array<uint8_t, kParamIdCount> map;
    struct Slot {
        uint32_t id, valueType, op, length, offset;
        int64_t value;
        uint32_t variable;
        int64_t element;
        uint8_t referenceFlag;
        // Compared as a pointer: both decoders must point at the same bytes of the loaded code.
        // The text beside it is copied and compared by content.
        const uint8_t* raw;
        std::string text;
        uint32_t textLength;
        bool operator==(const Slot&) const = default;
    };
    // Slots count from 1, so entry 0 stays empty. Seven slots are enough for the instructions
    // here, which have at most three records, and slots past the count are compared too, leftovers
    // included.
    std::array<Slot, 8> slots;
    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
    out << "result " << d.result << " report " << d.report << " halt " << int{d.halt} << " count " << int{d.count}
        << " map";
    for (size_t id = 0; id < d.map.size(); ++id)
        if (d.map[id] != 0) out << " " << id << "->" << int{d.map[id]};
    for (size_t k = 1; k < d.slots.size(); ++k) {
        const Decoded::Slot& s = d.slots[k];
        out << "\n  slot " << k << ": id " << s.id << " type " << s.valueType << " op " << s.op << " len " << s.length
            << " off " << s.offset << " value " << s.value << " var " << s.variable << "[" << s.element << "] ref "
            << int{s.referenceFlag} << " text '" << s.text << "' " << s.textLength;
    }
    return out;
}

class PlannedInstructions : public ArgumentPlans {
protected:
    void SetUp() override {
        ArgumentPlans::SetUp();
        // The definition covers ids 0 to 29, each with its own id as range code, so id 30 in the
        // tests is the first one beyond it.
        std::vector<uint8_t> kinds(30, kParamKindNumber), ranges(30);
        for (uint8_t i = 0; i < 30; ++i) ranges[i] = i;
        InstallCommandDefinitions({
            {kRangeCommand, "range", kinds, ranges},
            {kMixedCommand, "mixed", {kParamKindNumber, kParamKindText, kParamKindRaw, kParamKindNumber}, {0, 0, 0, 1}},
        });
        ASSERT_EQ(AllocScriptCodeTable(1), 0);
        task_ = static_cast<ScriptTask*>(std::calloc(1, sizeof(ScriptTask)));
    }
    void TearDown() override {
        std::free(task_);
        // Planned leaves this global pointing at the task just freed, so it is cleared before the
        // base class tears down the rest.
        CurrentTask = nullptr;
        ArgumentPlans::TearDown();
    }

    void Load(const std::vector<TestInstruction>& code) {
        std::vector<uint8_t> file = BuildScriptFile(code);
        // The vector ends with this method, so the bytes go into a heap block that this method
        // does not free.
        auto* data = static_cast<uint8_t*>(std::malloc(file.size()));
        std::memcpy(data, file.data(), file.size());
        // The record is allocated once and built anew by each later Load, as in the test that
        // loads one row after another.
        if (ScriptCodeTable[0] == nullptr)
            ScriptCodeTable[0] = static_cast<ScriptCodeRecord*>(std::calloc(1, sizeof(ScriptCodeRecord)));
        ASSERT_EQ(BuildScriptCodeRecord(ScriptCodeTable[0], 0, data, file.size()), 1);
        // The task holds its own copy of the code's description, so it must be taken again after
        // each build or the task would keep describing the previous load.
        task_->Code = ScriptCodeTable[0]->Code;
        code_ = code;
    }

    static Decoded Snapshot(int32_t result) {
        Decoded d{};
        d.result = result;
        d.report = ReportedCode();
        d.halt = HaltFlag;
        d.count = ArgumentSlots.Count;
        // The length comes from the source array, so the map must be at least as large as
        // ArgumentSlotById.
        std::memcpy(d.map.data(), ArgumentSlotById, sizeof ArgumentSlotById);
        for (size_t k = 1; k < d.slots.size(); ++k) {
            Decoded::Slot& s = d.slots[k];
            // Filled by position, in the order Slot declares its fields. A null text is recorded
            // as empty because a std::string cannot be made from a null pointer.
            s = {ArgumentSlots.ParamId[k], ArgumentSlots.ValueType[k], ArgumentSlots.Operator[k],
                 ArgumentSlots.Length[k],  ArgumentSlots.Offset[k],    ArgumentSlots.Value[k],
                 ArgumentSlots.Variable[k], ArgumentSlots.Element[k],  ArgumentSlots.ReferenceFlag[k],
                 ArgumentSlots.RawExpression[k], ArgumentSlots.Text[k] != nullptr ? ArgumentSlots.Text[k] : "",
                 ArgumentSlots.TextLength[k]};
        }
        return d;
    }

    // Instruction i decoded by the general decoder, or from its plan as a
    // handler's fetch does.
    Decoded General(uint32_t i) {
        // Takes the records straight from the loaded code and passes them in, so it needs neither
        // CurrentTask nor CurrentInstruction.
        const uint8_t command = code_[i].command;
        return Snapshot(DecodeArgumentRecords(command, task_->Code.FirstArguments[i], task_->Code.ArgumentCounts[i],
                                              task_->Code.Expressions, task_->Code.ExpressionBytes, false));
    }
    Decoded Planned(uint32_t i) {
        // The fetch is given only the command number; which task and which instruction it serves
        // comes from these two globals, so they must be set first.
        CurrentTask = task_;
        CurrentInstruction = i;
        return Snapshot(FetchCommandArguments(code_[i].command));
    }
    bool Checked(uint32_t i) const { return task_->Code.Plans != nullptr && task_->Code.Plans[i].Checked != 0; }

    ScriptTask* task_ = nullptr;
    std::vector<TestInstruction> code_;
};

TEST_F(PlannedInstructions, EachInstructionDecodesAsTheGeneralDecoderDecodesIt) {
    struct Row {
        const char* what;
        TestInstruction instruction;
        bool checked;  // decoded from the plan; otherwise the general decoder runs (and reports)
    };
    // Checked means that the plan may be used, not that the decode succeeds: a failing evaluation
    // and a value out of range are still checked. It holds for the whole instruction, so one
    // record with id 30 sends the valid record before it to the general decoder as well.
    const std::vector<Row> rows = {
        {"numbers", {kRangeCommand, {{0, 1, 2, Ex().H(1000).N(1).Op('+')}, {1, 3, 0, Ex().N(7)}}}, true},
        {"given twice: the later wins", {kRangeCommand, {{0, 1, 0, Ex().N(1)}, {0, 1, 0, Ex().N(2)}}}, true},
        {"in range", {kRangeCommand, {{5, 1, 0, Ex().N(3)}, {25, 1, 0, Ex().H(1000)}}}, true},
        {"out of range", {kRangeCommand, {{0, 1, 0, Ex().N(1)}, {3, 1, 0, Ex().H(1000)}, {4, 1, 0, Ex().N(9)}}}, true},
        {"a failing evaluation stops it", {kRangeCommand, {{0, 1, 0, Ex().N(1).Op('Q')}, {1, 1, 0, Ex().N(5)}}}, true},
        {"element and built-in", {kRangeCommand, {{0, 1, 0, Ex().V(1001).N(1).Close()}, {1, 1, 0, Ex().H(5)}}}, true},
        {"float value type", {kRangeCommand, {{0, 2, 0, Ex().F(3.5)}}}, true},
        {"value type without an evaluator", {kRangeCommand, {{0, 9, 0, Ex().N(1)}}}, true},
        {"text, raw and a minimum",
         {kMixedCommand, {{1, 3, 0, Ex().S("ab").H(1000).Op('s').Op('+')}, {2, 1, 0, Ex().N(77)}, {3, 1, 0, Ex().N(-1)}}},
         true},
        {"text read as a number", {kMixedCommand, {{0, 1, 0, Ex().H(1003)}}}, true},
        {"id beyond the definition", {kRangeCommand, {{0, 1, 0, Ex().N(1)}, {30, 1, 0, Ex().N(1)}}}, false},
        {"id 100", {kRangeCommand, {{100, 1, 0, Ex().N(1)}}}, false},
        {"command the list does not define", {60, {{0, 1, 0, Ex().N(1)}}}, false},
        {"no records", {kRangeCommand, {}}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Load({r.instruction});
        EXPECT_EQ(Checked(0), r.checked);
        ResetArgumentSlots();
        Prime();
        const Decoded general = General(0);
        // Clears the slots the general decoder has just filled, so that the planned decode has to
        // fill them itself.
        ResetArgumentSlots();
        Prime();
        const Decoded planned = Planned(0);
        EXPECT_EQ(planned, general);
    }
}

TEST_F(PlannedInstructions, SlotsFollowEveryInstructionInTurn) {
    // Parameters present in one instruction must read as absent in the next,
    // and a repeated instruction must find its own slots again, however the
    // decodes alternate.
    Load({
        {kRangeCommand, {{0, 1, 0, Ex().N(1)}, {1, 1, 0, Ex().H(1000)}}},
        {kRangeCommand, {{2, 1, 0, Ex().N(2)}}},
        {kMixedCommand, {{1, 3, 0, Ex().S("t")}, {2, 1, 0, Ex().N(5)}}},
        {kRangeCommand, {{0, 1, 0, Ex().N(1)}, {30, 1, 0, Ex().N(1)}}},  // damaged
    });
    // 0, 0 repeats an instruction at once; 0, 1, 0 comes back to it after another has used the
    // slots; 3, 0 follows the damaged instruction, which takes the general path.
    const std::vector<uint32_t> order = {0, 0, 1, 0, 2, 2, 1, 3, 0, 2, 0};
    std::vector<Decoded> general, planned;
    ResetArgumentSlots();
    for (uint32_t i : order) {
        Prime();
        general.push_back(General(i));
    }
    // The two sequences run one after the other, not in turns. They share the same slots, so a
    // general decode in between would repair what a planned one had left wrong.
    ResetArgumentSlots();
    for (uint32_t i : order) {
        Prime();
        planned.push_back(Planned(i));
    }
    for (size_t n = 0; n < order.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "decode " << n << " (instruction " << order[n] << ")");
        EXPECT_EQ(planned[n], general[n]);
    }
    // A value changed between two runs of the same instruction is read anew.
    StoreNumberElement(1000, 0, 99);
    Planned(0);
    // The loop also ended with instruction 0, so this is an immediate repeat: the layout of the
    // slots is unchanged, yet parameter 1 must go from 41 to 99.
    EXPECT_EQ(ArgValue(1, 0), 99);
}

TEST_F(PlannedInstructions, NewDefinitionsSendThePlanBackToTheGeneralDecoder) {
    Load({{kRangeCommand, {{3, 1, 0, Ex().N(9)}}}});
    // Without a checked plan the general decoder would run anyway and the test would prove
    // nothing.
    ASSERT_TRUE(Checked(0));
    // The same command redefined without the range: the plan's range code
    // no longer holds, and the decode must follow the new definition.
    InstallCommandDefinitions({{kRangeCommand, "range", std::vector<uint8_t>(30, kParamKindNumber), {}}});
    Prime();
    EXPECT_EQ(Planned(0).result, 0);
    EXPECT_EQ(ReportedCode(), 0u);
    EXPECT_EQ(ArgValue(3, 0), 9);
}

TEST_F(PlannedInstructions, ANewVariableTableIsReadThroughItsOwnRecords) {
    // One parameter for each form that reads a variable: the variable alone, variable times
    // constant, and a program. With 41 they give 41, 82 and 100 - 41 = 59.
    Load({{kRangeCommand,
           {{0, 1, 0, Ex().H(1000)}, {1, 1, 0, Ex().H(1000).N(2).Op('*')}, {2, 1, 0, Ex().N(100).H(1000).Op('-')}}}});
    Planned(0);
    EXPECT_EQ(ArgValue(0, 0), 41);
    EXPECT_EQ(ArgValue(2, 0), 59);
    // The records found at load belong to the table that is gone.
    ReleaseVariableTable();
    // The new table again has room for index 1000. The code is not loaded again, so the old plans
    // must now give 5, 5 * 2 = 10 and 100 - 5 = 95.
    ASSERT_EQ(AllocVariableTable(1100), 0);
    DeclareInt(1000, {}, 5);
    Planned(0);
    EXPECT_EQ(ArgValue(0, 0), 5);
    EXPECT_EQ(ArgValue(1, 0), 10);
    EXPECT_EQ(ArgValue(2, 0), 95);
}

}  // namespace
