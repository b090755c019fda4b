#include "script/task_runner.h"

#include "core/compiled_data/compiled_data_scripts.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "core/errors/script_location.h"
#include "platform/cursor_pos_api.h"
#include "platform/dialog_api.h"
#include "platform/process_api.h"
#include "platform/time_api.h"
#include "platform/window_api.h"
#include "render/window_records.h"
#include "script/game_timers.h"
#include "script/predecode/planned_instructions.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/text_reset.h"

ScriptTask* CurrentTask = nullptr;
ObjectNode* CurrentTaskNode = nullptr;
uint32_t CurrentInstruction = 0;
int64_t RerunPriorityMarker = 0;
uint8_t TaskYieldFlag = 0;
uint8_t RunWhileInactiveOption = 1;
volatile uint8_t InactivePauseFlag = 0;
uint64_t InactivePauseStart = 0;
int64_t DebugInstructionCounter = 0;
uint8_t CornerVisitBits = 0;
uint8_t MainWindowActive = 1;

namespace {

// "[デバッグ機能]"
constexpr char kDebugEscapeCaption[] = "\x5b\x83\x66\x83\x6f\x83\x62\x83\x4f\x8b\x40\x94\x5c\x5d";
// "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"
constexpr char kDebugEscapeText[] =
    "\x83\x7d\x83\x45\x83\x58\x82\xc9\x82\xe6\x82\xe9\x89\xe6\x96\xca\x8e\x6c\x8b\xf7\x82\xd6\x82\xcc\x88\xda"
    "\x93\xae\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    "\n\n"
    "\x8b\xad\x90\xa7\x93\x49\x82\xc9\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5"
    "\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";

constexpr int64_t kCornerSampleEvery = 1024;

// Counts the turns run: while it stands still, no handler can have changed
// the task tree, so the next position's child is the previous sibling.
uint64_t turnsRun = 0;
constexpr int32_t kCornerMargin = 8;

// The index of the handler array: the step wrapper only while the pause
// holds scripts. Any nonzero option counts as on.
inline int HandlerArrayIndex() { return (RunWhileInactiveOption != 0 || InactivePauseFlag == 0) ? 1 : 0; }

bool RunningScriptLocation(ScriptLocation* out) {
    const ScriptTask* task = CurrentTask;
    if (task == nullptr || ScriptFileNames == nullptr) return false;
    out->file = ScriptFileName(task->ScriptNumber);
    out->line = 0;
    if (task->Code.Lines != nullptr && CurrentInstruction < task->Code.InstructionCount)
        out->line = static_cast<int32_t>(task->Code.Lines[CurrentInstruction]);
    return true;
}

struct LocationInstaller {
    LocationInstaller() { InstallScriptLocationSource(); }
} locationInstaller;

void CheckCornerEscape() {
    if (++DebugInstructionCounter % kCornerSampleEvery != 0) return;
    int32_t x = 0, y = 0;
    if (!platform::QueryCursorPosition(&x, &y)) return;
    const int32_t right = DesktopMetrics.width - 1 - kCornerMargin;
    const int32_t bottom = DesktopMetrics.height - 1 - kCornerMargin;
    if (x <= kCornerMargin && y <= kCornerMargin)
        CornerVisitBits |= 1;
    else if (x <= kCornerMargin && y >= bottom)
        CornerVisitBits |= 2;
    else if (x >= right && y <= kCornerMargin)
        CornerVisitBits |= 4;
    else if (x >= right && y >= bottom)
        CornerVisitBits |= 8;
    if (CornerVisitBits != 15) return;
    CornerVisitBits = 0;
    const int answer = platform::ShowOwnedMessageBox(WindowRecords[0].Window, kDebugEscapeCaption, kDebugEscapeText,
                                                     platform::kBoxYesNo | platform::kBoxIconInformation);
    if (answer == platform::kAnswerYes) HaltFlag = 1;
}

// The evaluator's facts of the last access that direct shortcuts left
// (InstructionPlan::FactsSet), handed over before anything else can look.
void LeaveDirectFacts(uint64_t facts) {
    if ((facts & kFactsPending) == 0) return;
    Expr.Mode = kExprModeInt;
    Expr.ReferenceFlag = 0;
    Expr.DereferencedThrough = 0;
    Expr.SigilKind = 0;
    if ((facts & kFactsRead) != 0) {
        Expr.LastVariable = static_cast<uint32_t>(facts);
        Expr.LastElement = 0;
    }
}

// Runs the direct shortcuts, the jumps within the script and the ENDs from
// pc on, for as long as the instructions are of those and their quick checks
// hold; the index of the first instruction it left (to the general loop
// below). Only while nothing else is due per instruction: the pause cannot
// hold scripts (the handler array is the commands'), no debug corner check,
// no declaration reading its target. The plans were made from that handler
// array when the script loaded, and nothing writes it afterwards.
// Each kind ends in its own dispatch of the next instruction (threaded
// code), so that the processor predicts each kind's successor apart; the
// facts of the last access stay in a register until the run ends.
uint32_t RunDirectShortcuts(ScriptTask* task, uint32_t pc) {
    const InstructionPlan* const plans = task->Code.Plans;
    const uint32_t count = task->Code.InstructionCount;
    if (pc >= count) return pc;
    const uint32_t generation = VariableTableGeneration;
    const InstructionPlan* plan = plans + pc;
    uint64_t facts = 0;
    uint32_t next;
    static const void* const kKinds[16] = {
        &&left, &&assign_general, &&if_general, &&jump, &&block_end, &&loop_end, &&assign, &&if_direct,
        &&assign_variable_op, &&if_variable_op, &&left, &&left, &&left, &&left, &&left, &&left};
// Before each instruction: the stop request, then the instruction's kind.
#define VT_DISPATCH()                          \
    do {                                       \
        if (HaltFlag != 0) goto left;          \
        goto* kKinds[plan->Shortcut & 15];     \
    } while (0)
// After it: the location it leaves, and the next one, inside the script.
// The index stays in a register: the next instruction's plan never waits
// for a load from this one's unless it is a jump.
#define VT_DONE()                                   \
    do {                                            \
        CurrentInstruction = pc;                    \
        if (next >= count) goto beyond;             \
        pc = next;                                  \
        plan = plans + next;                        \
        VT_DISPATCH();                              \
    } while (0)
#define VT_DONE_IN_ORDER()                          \
    do {                                            \
        CurrentInstruction = pc;                    \
        ++plan;                                     \
        if (++pc == count) goto left;               \
        VT_DISPATCH();                              \
    } while (0)

    VT_DISPATCH();
assign:
    if (!shortcuts::AssignDirect(*plan, plan->DirectForm, generation)) goto left;
    facts = (facts & plan->FactsKeep) | plan->FactsSet;
    VT_DONE_IN_ORDER();
assign_variable_op:
    if (!shortcuts::AssignDirect(*plan, kPlanVariableOpConstant, generation)) goto left;
    facts = (facts & plan->FactsKeep) | plan->FactsSet;
    VT_DONE_IN_ORDER();
if_direct:
    next = pc + 1;
    if (!shortcuts::IfDirect(task, *plan, plan->DirectForm, pc, generation, &next)) goto left;
    facts = (facts & plan->FactsKeep) | plan->FactsSet;
    VT_DONE();
if_variable_op:
    next = pc + 1;
    if (!shortcuts::IfDirect(task, *plan, kPlanVariableOpConstant, pc, generation, &next)) goto left;
    facts = (facts & plan->FactsKeep) | plan->FactsSet;
    VT_DONE();
assign_general:
    // Its records leave their own facts, after those held so far.
    LeaveDirectFacts(facts);
    facts = 0;
    if (shortcuts::Assign(*plan) != 0) goto left;
    VT_DONE_IN_ORDER();
if_general:
    LeaveDirectFacts(facts);
    facts = 0;
    next = pc + 1;
    if (shortcuts::If(task, *plan, pc, &next) != 0) goto left;
    VT_DONE();
jump:
    if (!shortcuts::JumpDirect(task, *plan, &next)) goto left;
    VT_DONE();
block_end:
    if (shortcuts::BlockEnd(task) != 0) goto left;
    VT_DONE_IN_ORDER();
loop_end:
    next = pc + 1;
    if (shortcuts::LoopEnd(task, &next) != 0) goto left;
    VT_DONE();
#undef VT_DONE_IN_ORDER
#undef VT_DONE
#undef VT_DISPATCH
left:
    LeaveDirectFacts(facts);
    return pc;
beyond:
    // A target past the end is the general loop's to refuse.
    LeaveDirectFacts(facts);
    return next;
}

// Runs the task's instructions from its next one by their shortcuts, one
// after another for as long as each has one and nothing ends the turn; what
// the handler loop also does per instruction (the stop request, the pause's
// handler array, the location, the corner check) is done here too. The
// task's next instruction is kept in a register meanwhile: no shortcut reads
// it. False when a shortcut ended the turn.
bool RunShortcuts(ScriptTask* task) {
    const InstructionPlan* const plans = task->Code.Plans;
    CommandHandler* const* const pair = task->Code.HandlerPair;
    const uint32_t count = task->Code.InstructionCount;
    uint32_t pc = task->NextInstruction;
    while (HaltFlag == 0 && pc < count) {
        const InstructionPlan& plan = plans[pc];
        if (plan.Shortcut == kShortcutNone) break;
        // The quick loop runs what it can; the instruction it stopped at
        // gets the general steps below. Only handlers change what it needs:
        // the pause's option, debug mode, a declaration's target mode (its
        // records are read for their subscripts: the evaluator's own).
        if (RunWhileInactiveOption != 0 && DebugMode == 0 && Expr.TargetMode == 0) {
            const uint32_t reached = RunDirectShortcuts(task, pc);
            if (reached != pc) {
                pc = reached;
                continue;
            }
        }
        if (plan.ShortcutHandler != pair[HandlerArrayIndex()][pc]) break;
        CurrentInstruction = pc;
        uint32_t next = pc + 1;
        const int32_t result = RunInstructionShortcut(task, plan, pc, &next);
        if (result == kRunTheHandler) break;
        pc = next;
        if (DebugMode != 0) CheckCornerEscape();
        if (result != 0) {
            task->NextInstruction = pc;
            TaskYieldFlag = static_cast<uint8_t>(result);
            return false;
        }
    }
    task->NextInstruction = pc;
    return true;
}

// Runs the task's instructions until one ends its turn.
void RunTaskTurn(ScriptTask* task) {
    ++turnsRun;
    TaskYieldFlag = 0;
    while (HaltFlag == 0 && TaskYieldFlag == 0) {
        if (task->Code.Plans != nullptr && task->Code.HandlerPair != nullptr &&
            (!RunShortcuts(task) || HaltFlag != 0))
            break;
        const uint32_t pc = task->NextInstruction;
        CurrentInstruction = pc;
        // A task never runs past its script: the last instruction must have
        // moved it elsewhere.
        if (pc >= task->Code.InstructionCount || task->Code.HandlerPair == nullptr) {
            ReportScriptErrorPlain(kErrorDamagedScript, 1);
            TaskYieldFlag = 1;
            break;
        }
        task->NextInstruction = pc + 1;
        TaskYieldFlag = static_cast<uint8_t>(task->Code.HandlerPair[HandlerArrayIndex()][pc]());
        if (DebugMode != 0) CheckCornerEscape();
        // A handler that deleted the running task clears CurrentTask: its
        // record must not be touched again.
        if (CurrentTask != task) break;
    }
}

}  // namespace

void InstallScriptLocationSource() { SetScriptLocationSource(RunningScriptLocation); }

void ApplyPendingTextReset(ScriptTask* task) {
    if (task->TextEnd == 0) return;
    task->TextEnd = 0;
    ResetTextStateForTask();
}

int32_t RunScriptTasks(ObjectNode* node) {
    const int32_t count = static_cast<int32_t>(node->ChildCount);
    // Children are found by position, as if walked from the first each time;
    // the walk is skipped while no turn has run since the last position.
    ObjectNode* last = nullptr;
    uint64_t lastStamp = 0;
    for (int32_t position = count; position >= 1; --position) {
        ObjectNode* child;
        if (last != nullptr && lastStamp == turnsRun)
            child = last->PrevSibling;
        else
            child = position > static_cast<int32_t>(node->ChildCount) ? nullptr : GetNthChild(node, position);
        last = child;
        lastStamp = turnsRun;
        // A position beyond the end (a task deleted during the pass) is skipped.
        if (child == nullptr) continue;
        if (RerunPassFlag == 0 && RerunPriorityMarker != 0) {
            if (child->Priority > RerunPriorityMarker) continue;
            RerunPriorityMarker = 0;
        }
        auto* task = static_cast<ScriptTask*>(child->Payload);
        if (task == nullptr || (task->Enable1 & task->Enable2) == 0) continue;
        if (child->Group != 0) {
            RunScriptTasks(child);
            continue;
        }
        CurrentTask = task;
        CurrentTaskNode = child;
        ApplyPendingTextReset(task);
        if (task->WaitFrames != 0) --task->WaitFrames;
        // Measured from the wait's start in unsigned differences: a wait
        // across the clock's 49-day wrap ends on time, and one of more than
        // 2^31 ms still waits.
        if (task->WaitUntil != 0 &&
            platform::QueryTimeMs() - task->WaitStart >= task->WaitUntil - task->WaitStart)
            task->WaitUntil = 0;
        if (task->WaitFrames != 0 || task->WaitUntil != 0) continue;
        // A task never pointed at a script (no boot yet) has nothing to run.
        if (task->Code.HandlerPair == nullptr) continue;
        RunTaskTurn(task);
    }
    return 0;
}

int32_t RunScriptTasks() {
    if (TaskRoot == nullptr) return 0;
    RunScriptTasks(TaskRoot);
    // The marker serves the one pass after the request: one that no task
    // reached must not hold every task back in all later passes.
    if (RerunPassFlag == 0) RerunPriorityMarker = 0;
    return 0;
}

int32_t StepInstruction() {
    while (InactivePauseFlag == 1) {
        UpdateInactivePause();
        while (platform::MessageWaiting()) {
            if (EngineThreadMode != 0 && (InPacingSleep.load() == 0 || WorkerIdle.load() == 0)) break;
            if (!platform::DispatchNextMessage()) {
                RunningFlag = 0;
                break;
            }
        }
        if (RunningFlag == 0 || HaltFlag != 0) return 1;
        if (InactivePauseFlag != 1) break;
        platform::SleepMs(10);
    }
    const ScriptTask* task = CurrentTask;
    if (task == nullptr || task->Code.HandlerPair == nullptr || CurrentInstruction >= task->Code.InstructionCount) {
        ReportScriptErrorPlain(kErrorDamagedScript, 1);
        return 1;
    }
    return task->Code.HandlerPair[1][CurrentInstruction]();
}

void UpdateInactivePause() {
    if (RunWhileInactiveOption != 0) {
        if (InactivePauseFlag != 0) {
            EngineLockGuard lock;
            DropTimerPause();
        }
        InactivePauseFlag = 0;
        return;
    }
    if (MainWindowActive == 0) {
        if (InactivePauseFlag == 0) PauseTimersWhenInactive();
    } else if (InactivePauseFlag != 0) {
        ResumeTimersAfterInactive();
    }
}

void PauseTimersWhenInactive() {
    EngineLockGuard lock;
    if (InactivePauseFlag != 0) return;
    InactivePauseFlag = 1;
    InactivePauseStart = platform::QueryTimeMs();
    BeginTimerPause(static_cast<uint32_t>(InactivePauseStart));
}

void ResumeTimersAfterInactive() {
    EngineLockGuard lock;
    if (InactivePauseFlag == 0) return;
    InactivePauseFlag = 0;
    EndTimerPause(platform::QueryTimeMs());
    InactivePauseStart = 0;
}

void ResetTaskRunnerState() {
    CurrentTask = nullptr;
    CurrentTaskNode = nullptr;
    CurrentInstruction = 0;
    RerunPriorityMarker = 0;
    TaskYieldFlag = 0;
    RunWhileInactiveOption = 1;
    InactivePauseFlag = 0;
    InactivePauseStart = 0;
    DebugInstructionCounter = 0;
    CornerVisitBits = 0;
    MainWindowActive = 1;
}
