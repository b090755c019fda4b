// Runs compiled scripts made of arbitrary bytes: the loader's checks, the
// task runner, the argument decoder and the evaluator must report bad data,
// never read outside it. Each input is one script file image; every
// instruction's arguments are also evaluated in every mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/engine_state.h"
#include "core/error_report.h"
#include "core/object_tree.h"
#include "image/text/font_commands.h"
#include "image/text/font_slots.h"
#include "script/arguments.h"
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/flow_commands.h"
#include "script/script_code.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/text/message_text.h"
#include "script/variables.h"

namespace {

constexpr uint32_t kVariables = 1100;
const uint8_t kKinds[4] = {kParamKindNumber, kParamKindText, kParamKindRaw, kParamKindNumber};
const uint8_t kRanges[4] = {3, 0, 0, 24};
const char* const kNames[4] = {"a", "b", "c", "d"};
const uint8_t kDeclareKinds[2] = {kParamKindRaw, kParamKindRaw};
const uint8_t kNoRanges[2] = {0, 0};
const uint8_t kNoRanges3[3] = {0, 0, 0};
const uint8_t kRawKinds[3] = {kParamKindRaw, kParamKindRaw, kParamKindRaw};
const uint8_t kNumberKinds[3] = {kParamKindNumber, kParamKindNumber, kParamKindNumber};
const uint8_t kLabelKinds[3] = {kParamKindText, kParamKindNumber, kParamKindNumber};
// The font command's face (id 2) and the font query's text (id 17) are texts.
constexpr uint8_t N = kParamKindNumber, T = kParamKindText;
const uint8_t kFontKinds[12] = {N, N, T, N, N, N, N, N, N, N, N, N};
const uint8_t kFontQueryKinds[19] = {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, T, N};
const uint8_t kNoRanges19[19] = {};
const char* const kManyNames[19] = {"p", "p", "p", "p", "p", "p", "p", "p", "p", "p",
                                    "p", "p", "p", "p", "p", "p", "p", "p", "p"};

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

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    ResetCommandHandlerTable();
    CommandHandlerTable[0] = RunNoOperationCommand;
    CommandHandlerTable[7] = RunDecodeOnly;
    CommandHandlerTable[13] = RunStopCommand;
    for (uint8_t c : {uint8_t{7}, uint8_t{13}}) {
        CommandNames[c] = "cmd";
        ParamCounts[c] = 4;
        ParamNames[c] = kNames;
        ParamKinds[c] = kKinds;
        ParamRangeCodes[c] = kRanges;
    }
    CommandHandlerTable[25] = RunDeclareFloatCommand;
    CommandHandlerTable[50] = RunDeclareIntCommand;
    CommandHandlerTable[92] = RunDeclareStringCommand;
    for (uint8_t c : {uint8_t{25}, uint8_t{50}, uint8_t{92}}) {
        CommandNames[c] = "declare";
        ParamCounts[c] = 2;
        ParamNames[c] = kNames;
        ParamKinds[c] = kDeclareKinds;
        ParamRangeCodes[c] = kNoRanges;
    }
    const struct {
        uint8_t number;
        CommandHandler handler;
        uint8_t params;
    } flow[] = {{11, RunElseIfCommand, 2}, {42, RunJumpCommand, 1},        {44, RunIfCommand, 3},
                {45, RunElseCommand, 0},   {46, RunBlockBreakCommand, 1},  {47, RunBlockRepeatCommand, 1},
                {48, RunBlockEndCommand, 0}, {52, RunLabelExistsCommand, 3}, {55, RunLoopCommand, 2},
                {56, RunLoopBreakCommand, 1}, {57, RunLoopContinueCommand, 1}, {58, RunLoopEndCommand, 0},
                {104, RunWaitCommand, 2}, {43, RunCallCommand, 3}, {79, RunReturnCommand, 3}, {53, RunAssignCommand, 2}};
    for (const auto& f : flow) {
        CommandHandlerTable[f.number] = f.handler;
        CommandNames[f.number] = "flow";
        ParamCounts[f.number] = f.params;
        ParamNames[f.number] = kNames;
        ParamKinds[f.number] = f.number == 52 || f.number == 43 ? kLabelKinds : f.number == 46 || f.number == 47 || f.number == 56 ||
                                                                      f.number == 57 || f.number == 104
                                                                  ? kNumberKinds
                                                                  : kRawKinds;
        ParamRangeCodes[f.number] = kNoRanges3;
    }
    // The message text and the font commands (the fake font list is empty).
    const struct {
        uint8_t number;
        CommandHandler handler;
        uint8_t params;
        const uint8_t* kinds;
    } text[] = {{81, RunTextEndCommand, 0, kRawKinds},          {108, RunAppendTextCommand, 1, kRawKinds},
                {112, RunAppendValueTextCommand, 1, kRawKinds}, {26, RunFontCommand, 12, kFontKinds},
                {27, RunFontQueryCommand, 19, kFontQueryKinds}};
    for (const auto& t : text) {
        CommandHandlerTable[t.number] = t.handler;
        CommandNames[t.number] = "text";
        ParamCounts[t.number] = t.params;
        ParamNames[t.number] = kManyNames;
        ParamKinds[t.number] = t.kinds;
        ParamRangeCodes[t.number] = kNoRanges19;
    }
    CommandDefinitionCount = 121;
    for (size_t c = 0; c < kCommandHandlerSlots; ++c) realHandlers[c] = CommandHandlerTable[c];
    InstallBudgeted(std::make_index_sequence<kCommandHandlerSlots>{});
}

void DeclareSome() {
    AllocVariableTable(kVariables);
    const struct {
        uint32_t number;
        uint8_t type;
        int8_t dims;
        uint32_t sizes[3];
    } shapes[] = {{50, 1, 0, {}}, {51, 2, 0, {}}, {52, 3, 0, {}}, {70, 1, 0, {}},
                  {1000, 1, 1, {4}}, {1001, 2, 2, {2, 3}}, {1002, 3, 3, {2, 2, 2}}, {1003, 1, 0, {}}};
    for (const auto& s : shapes) {
        VariableRecord* v = FindVariable(s.number);
        v->DimensionCount = s.dims;
        std::memcpy(v->Sizes, s.sizes, sizeof s.sizes);
        if (s.type == 1) AllocIntElements(v, 5);
        if (s.type == 2) AllocFloatElements(v, 0.5);
        if (s.type == 3) AllocStringElements(v, "ab", 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    ResetEngineState();
    ResetErrorReportState();
    ResetTaskRunnerState();
    // Each input starts from an empty message and fresh font slots.
    ReleaseTextState();
    CreateTextState();
    InitFontList();
    DeclareSome();
    AllocScriptCodeTable(1);
    ScriptCodeTable[0] = static_cast<ScriptCodeRecord*>(std::calloc(1, sizeof(ScriptCodeRecord)));
    auto* copy = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) std::memcpy(copy, data, size);
    BuildScriptCodeRecord(ScriptCodeTable[0], 0, copy, size);

    ObjectNode* root = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    TaskRoot = root;
    ObjectNode* node = CreateNamedNode(root, "t", 0, 1);
    ScriptTask* task = AttachScriptPayload(node);
    HaltFlag = 0;
    instructionBudget = 20000;
    if (PrimeTaskAt(task, 0, 0, 0, 0) == 0) {
        // Every instruction advances, so a pass ends at the script's end at the latest.
        for (int pass = 0; pass < 4 && HaltFlag == 0; ++pass) RunScriptTasks();

        const ScriptCodeWords& code = ScriptCodeTable[0]->Code;
        static char text[kExprTextBytes];
        for (uint32_t i = 0; i < code.InstructionCount && i < 256; ++i) {
            for (uint32_t k = 0; k < code.ArgumentCounts[i]; ++k) {
                const ArgumentRecord& r = code.FirstArguments[i][k];
                if (static_cast<uint64_t>(r.Offset) + r.Length > code.ExpressionBytes) continue;
                const uint8_t* e = code.Expressions + r.Offset;
                EvalIntExpr(e, r.Length);
                EvalFloatExpr(e, r.Length);
                EvalStringExprInt(text, e, r.Length);
                EvalStringExprFloat(text, e, r.Length);
                Expr.TargetMode = 1;
                EvalIntExpr(e, r.Length);
                Expr.TargetMode = 0;
            }
        }
    }

    // A task that returned at depth 0 has freed itself; the others are here.
    while (ObjectNode* child = root->FirstChild) {
        FreeScriptTask(static_cast<ScriptTask*>(child->Payload));
        DetachNode(child);
        FreeObjectNode(child);
    }
    FreeObjectNode(root);
    TaskRoot = nullptr;
    ReleaseScriptCodeTable();
    ReleaseVariableTable();
    return 0;
}
