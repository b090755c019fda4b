// Runs compiled scripts through the loader's checks, the task runner, the
// argument decoder, the flow commands and the evaluator. Most inputs are
// generated scripts that run (the first byte's two low bits not both 0):
// instructions from the command list with fitting argument records and
// labels, so that jumps, calls, loops, waits and assignments execute. The
// rest is a compiled script image as it stands, for the loader's checks.
// Every instruction's arguments are also evaluated in every mode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/compiled_data/compiled_data_labels.h"
#include "core/engine_state.h"
#include "core/frame_loop.h"
#include "core/hash.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "image/text/font_commands.h"
#include "image/text/font_slots.h"
#include "script/arguments.h"
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/flow_commands.h"
#include "script/predecode/argument_plans.h"
#include "script/script_code.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/text/message_text.h"
#include "script/variables.h"
#include "tests/core/compiled_file_builder.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fuzz/script_generator.h"

namespace {

// The built-ins end at 999; the generated code uses 1000..1007.
constexpr uint32_t kVariables = 1010;
constexpr int kPasses = 12;

// The commands the scripts use, as the command list defines them:
// <number> <id>[..<last>]:<kind>[:<range>] with kinds n, t, r.
const char* const kCommandSpecs[] = {
    "0",
    "7 0:t 1:r 2..31:n",
    "11 0:r 1:r",
    "13 0:n",
    "25 0:r 1:r",
    "42 0:r",
    "43 0:t 1..16:n 17..32:r 33..48:t",
    "44 0:r 1:r 2:r",
    "45",
    "46 0:n",
    "47 0:n",
    "48",
    "50 0:r 1:r",
    "52 0:t 1:n 2:n",
    "53 0:r 1:r",
    "55 0:r 1:r",
    "56 0:n",
    "57 0:n",
    "58",
    "79 0..15:n 16..31:r 32..47:t",
    "92 0:r 1:r",
    "104 0:n 1:n",
    // Message text and fonts (the fake font list is empty).
    "26 0..1:n 2:t 3..11:n",
    "27 0..16:n 17:t 18:n",
    "81",
    "108 0:r",
    "112 0:r",
};

struct CommandTables {
    std::vector<const char*> names;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> ranges;
};
CommandTables tables[kCommandHandlerSlots];

void DefineCommand(const char* spec) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(spec, &end, 10);
    CommandTables& t = tables[number];
    static const char* const kName = "p";
    while (*end == ' ') {
        const unsigned long first = std::strtoul(end + 1, &end, 10);
        unsigned long last = first;
        if (end[0] == '.' && end[1] == '.') last = std::strtoul(end + 2, &end, 10);
        const char kind = end[1];
        end += 2;
        unsigned long range = 0;
        if (*end == ':') range = std::strtoul(end + 1, &end, 10);
        for (unsigned long id = first; id <= last; ++id) {
            if (t.names.size() <= id) {
                t.names.resize(id + 1, kName);
                t.kinds.resize(id + 1, kParamKindNumber);
                t.ranges.resize(id + 1, 0);
            }
            t.kinds[id] = kind == 't' ? kParamKindText : kind == 'r' ? kParamKindRaw : kParamKindNumber;
            t.ranges[id] = static_cast<uint8_t>(range);
        }
    }
    CommandNames[number] = "cmd";
    ParamCounts[number] = static_cast<uint32_t>(t.names.size());
    ParamNames[number] = t.names.data();
    ParamKinds[number] = t.kinds.data();
    ParamRangeCodes[number] = t.ranges.data();
}

// Every handler runs through a wrapper that counts instructions, so that a
// loop without end stops the run instead of the fuzzer.
CommandHandler realHandlers[kCommandHandlerSlots];
int64_t instructionBudget = 0;

template <size_t C>
int32_t Budgeted() {
    if (--instructionBudget < 0) {
        HaltFlag = 1;
        return 1;
    }
    return realHandlers[C]();
}

template <size_t... C>
void InstallBudgeted(std::index_sequence<C...>) {
    ((CommandHandlerTable[C] = Budgeted<C>), ...);
}

// A decode-only command: what most handlers do first.
int32_t RunDecodeOnly() { return FetchCommandArguments(7) != 0 ? -1 : 0; }

ObjectNode* taskRoot = nullptr;

void SetUpOnce() {
    ResetCommandHandlerTable();
    for (const char* spec : kCommandSpecs) DefineCommand(spec);
    // The decode-only command checks parameter k + 2 with range code k.
    for (uint8_t code = 0; code < 30; ++code) tables[7].ranges[code + 2] = code;
    const struct {
        uint8_t number;
        CommandHandler handler;
    } handlers[] = {{0, RunNoOperationCommand},   {7, RunDecodeOnly},          {11, RunElseIfCommand},
                    {13, RunStopCommand},         {25, RunDeclareFloatCommand}, {42, RunJumpCommand},
                    {43, RunCallCommand},         {44, RunIfCommand},           {45, RunElseCommand},
                    {46, RunBlockBreakCommand},   {47, RunBlockRepeatCommand},  {48, RunBlockEndCommand},
                    {50, RunDeclareIntCommand},   {52, RunLabelExistsCommand},  {53, RunAssignCommand},
                    {55, RunLoopCommand},         {56, RunLoopBreakCommand},    {57, RunLoopContinueCommand},
                    {58, RunLoopEndCommand},      {79, RunReturnCommand},       {92, RunDeclareStringCommand},
                    {104, RunWaitCommand},        {26, RunFontCommand},         {27, RunFontQueryCommand},
                    {81, RunTextEndCommand},      {108, RunAppendTextCommand},  {112, RunAppendValueTextCommand}};
    for (const auto& h : handlers) CommandHandlerTable[h.number] = h.handler;
    CommandDefinitionCount = 121;
    for (size_t c = 0; c < kCommandHandlerSlots; ++c) realHandlers[c] = CommandHandlerTable[c];
    InstallBudgeted(std::make_index_sequence<kCommandHandlerSlots>{});
    // The root and its child index live for the whole run; each input adds
    // and removes one task below it.
    taskRoot = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
}

void DeclareVariables() {
    // The table outlives the inputs: making and freeing its thousand records
    // for every input cost a tenth of the time. Each input leaves them
    // zeroed (below), as a new table has them.
    if (VariableCount != kVariables) AllocVariableTable(kVariables);
    const struct {
        uint32_t number;
        uint8_t type;
        int8_t dims;
        uint32_t sizes[3];
    } shapes[] = {{50, 1, 0, {}},
                  {51, 2, 0, {}},
                  {52, 3, 0, {}},
                  {70, 1, 0, {}},
                  {fuzz::kIntArray, 1, 1, {4}},
                  {fuzz::kFloatArray, 2, 2, {2, 3}},
                  {fuzz::kTextArray, 3, 3, {2, 2, 2}},
                  {fuzz::kIntScalar, 1, 0, {}},
                  {fuzz::kFloatScalar, 2, 0, {}},
                  {fuzz::kTextScalar, 3, 0, {}}};
    for (const auto& s : shapes) {
        VariableRecord* v = FindVariable(s.number);
        v->DimensionCount = s.dims;
        std::memcpy(v->Sizes, s.sizes, sizeof s.sizes);
        if (s.type == 1) AllocIntElements(v, 5);
        if (s.type == 2) AllocFloatElements(v, 0.5);
        if (s.type == 3) AllocStringElements(v, "ab", 2);
    }
}

void LoadLabels(const std::vector<fuzz::GeneratedLabel>& labels) {
    std::vector<compiled_test::LabelEntry> entries;
    for (const auto& l : labels) entries.push_back({l.name, l.instruction, 0, l.ifDepth, l.loopDepth});
    // Sorted by hash as the compiler writes them, so the buckets hold.
    std::vector<std::pair<uint32_t, compiled_test::LabelEntry>> byHash;
    for (const auto& e : entries) byHash.emplace_back(MurmurHash2(e.name.data(), e.name.size()), e);
    std::sort(byHash.begin(), byHash.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    entries.clear();
    for (const auto& [hash, e] : byHash) entries.push_back(e);
    const std::vector<uint8_t> file = compiled_test::LabelTableBytes(entries);
    ParseLabelTable(file);
}

// What other commands do to the variables the script left: resize the
// arrays (any size, some never valid) and store through the typed entries.
void ExerciseVariableStores(uint8_t choice) {
    HaltFlag = 0;
    static const int32_t kSizes[] = {0, 1, 3, 7, -1, 4000001, 2, 64};
    for (uint16_t v : {fuzz::kIntArray, fuzz::kFloatArray, fuzz::kTextArray, fuzz::kIntScalar, fuzz::kTextScalar}) {
        VariableRecord* record = FindVariable(v);
        if (record == nullptr) continue;
        ResizeArray(record, kSizes[(choice + v) % 8]);
        HaltFlag = 0;
        const int64_t index = static_cast<int64_t>(choice % 5) - 1;
        StoreNumberElement(v, index, choice);
        StoreNumberElementFromFloat(v, index, choice * 0.75);
        StoreStringElement(v, index, "stored");
        HaltFlag = 0;
    }
}

// A task that returned at depth 0 has freed itself; the others are here.
void FreeTasks(ObjectNode* parent) {
    while (ObjectNode* child = parent->FirstChild) {
        FreeTasks(child);
        FreeScriptTask(static_cast<ScriptTask*>(child->Payload));
        DetachNode(child);
        FreeObjectNode(child);
    }
}

// What an integer evaluation leaves for whatever reads after it.
struct IntegerOutcome {
    int64_t value;
    uint32_t lastVariable;
    int64_t lastElement;
    uint8_t referenceFlag, sigilKind, halt;
    uint32_t through;
    bool operator==(const IntegerOutcome&) const = default;
};

IntegerOutcome Outcome(int64_t value) {
    return {value, Expr.LastVariable, Expr.LastElement, Expr.ReferenceFlag, Expr.SigilKind, HaltFlag,
            Expr.DereferencedThrough};
}

// A record's plan made at load must give what the evaluator gives, from the
// same starting facts.
void ComparePlanWithEvaluator(const PlannedRecord* plan, uint8_t valueType, const uint8_t* e, uint32_t length) {
    if (plan == nullptr || plan->Form == kPlanGeneral) return;
    HaltFlag = 0;
    Expr.LastVariable = 1001;
    Expr.LastElement = 3;
    const IntegerOutcome general = Outcome(EvalNumeric(valueType, e, length));
    HaltFlag = 0;
    Expr.LastVariable = 1001;
    Expr.LastElement = 3;
    const IntegerOutcome planned = Outcome(EvalPlannedNumeric(plan, valueType, e, length));
    if (!(general == planned)) __builtin_trap();
}

void EvaluateEveryArgument() {
    const ScriptCodeWords& code = ScriptCodeTable[0]->Code;
    static char text[kExprTextBytes];
    for (uint32_t i = 0; i < code.InstructionCount && i < 256; ++i) {
        for (uint32_t k = 0; k < code.ArgumentCounts[i]; ++k) {
            const ArgumentRecord& r = code.FirstArguments[i][k];
            if (static_cast<uint64_t>(r.Offset) + r.Length > code.ExpressionBytes) continue;
            const uint8_t* e = code.Expressions + r.Offset;
            ComparePlanWithEvaluator(PlannedRecordOf(code, i, k), r.ValueType, e, r.Length);
            HaltFlag = 0;
            EvalIntExpr(e, r.Length);
            EvalFloatExpr(e, r.Length);
            EvalStringExprInt(text, e, r.Length);
            EvalStringExprFloat(text, e, r.Length);
            Expr.TargetMode = 1;
            const int64_t value = EvalIntExpr(e, r.Length);
            Expr.TargetMode = 0;
            // The operators commands apply to a decoded value.
            const int64_t current = static_cast<int64_t>(i) * 7 - 100;
            ApplyArgOperator(r.Operator, current, value);
            ApplyArgOperatorClamped(r.Operator, current, value, -50, 50);
            ApplyArgOperatorMin(r.Operator, current, value, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (SetUpOnce(), true);
    (void)once;
    if (size == 0) return 0;
    ResetEngineState();
    ResetErrorReportState();
    // The recording fake keeps every report; an input must not inherit them.
    ResetErrorFake();
    ResetTaskRunnerState();
    // Each input starts from an empty message and fresh font slots.
    ReleaseTextState();
    CreateTextState();
    InitFontList();
    DeclareVariables();

    std::vector<uint8_t> image;
    fuzz::Input in(data + 1, size - 1);
    if ((data[0] & 3) != 0) {
        fuzz::GeneratedScript script = fuzz::GenerateScript(in);
        image = std::move(script.image);
        LoadLabels(script.labels);
    } else {
        // [u32 length][label table of that length][script image]
        const uint32_t labels = in.U32();
        const std::string table = in.Bytes(labels);
        ParseLabelTable(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table.data()), table.size()));
        const std::string rest = in.Rest();
        image.assign(rest.begin(), rest.end());
    }
    AllocScriptCodeTable(1);
    ScriptCodeTable[0] = static_cast<ScriptCodeRecord*>(std::calloc(1, sizeof(ScriptCodeRecord)));
    auto* copy = static_cast<uint8_t*>(std::malloc(image.empty() ? 1 : image.size()));
    if (!image.empty()) std::memcpy(copy, image.data(), image.size());
    BuildScriptCodeRecord(ScriptCodeTable[0], 0, copy, image.size());

    // The runner's modes from the first byte's upper bits: the debug corner
    // check, the pause while the window is inactive (through the step
    // wrapper), and a rerun pass with its priority marker.
    DebugMode = (data[0] & 0x04) != 0 ? 1 : 0;
    RunWhileInactiveOption = (data[0] & 0x08) != 0 ? 0 : 1;
    InactivePauseFlag = (data[0] & 0x08) != 0 ? 1 : 0;
    RerunPriorityMarker = (data[0] & 0x10) != 0 ? 50 : 0;

    // Tasks: one at the root, and a group holding two more at other
    // priorities; all start at the script's first instruction.
    TaskRoot = taskRoot;
    const uint8_t tasks = 1 + (data[0] >> 5) % 3;
    bool primed = false;
    for (uint8_t t = 0; t < tasks; ++t) {
        ObjectNode* parent = taskRoot;
        if (t > 0) {
            if (taskRoot->ChildCount < 2) {
                ObjectNode* group = CreateNamedNode(taskRoot, "g", 1, 100);
                AttachScriptPayload(group);
            }
            parent = taskRoot->LastChild;
        }
        static const char* const kNames[3] = {"t", "u", "v"};
        ObjectNode* node = CreateNamedNode(parent, kNames[t], 0, static_cast<int32_t>(10 + 40 * t));
        ScriptTask* task = AttachScriptPayload(node);
        primed = PrimeTaskAt(task, 0, 0, 0, 0) == 0 || primed;
    }
    HaltFlag = 0;
    instructionBudget = 2000;
    if (primed) {
        // Every pass ends at a wait, a stop or the script's end; the clock
        // moves on so that timed waits end too.
        for (int pass = 0; pass < kPasses && HaltFlag == 0 && taskRoot->FirstChild != nullptr; ++pass) {
            RunScriptTasks();
            Fake().clockMs += 16;
        }
        EvaluateEveryArgument();
    }
    DebugMode = 0;
    ExerciseVariableStores(data[0]);

    FreeTasks(taskRoot);
    TaskRoot = nullptr;
    ReleaseScriptCodeTable();
    ClearVariableTable();
    ReleaseLabelTable();
    return 0;
}
