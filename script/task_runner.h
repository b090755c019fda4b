// The script tasks, run in passes each frame.
#pragma once

#include <cstdint>

struct ObjectNode;
struct ScriptTask;

// The running task, its node and the index of its running instruction. A
// handler that deletes the running task sets CurrentTask to none, which ends
// the turn at once.
extern ScriptTask* CurrentTask;
extern ObjectNode* CurrentTaskNode;
extern uint32_t CurrentInstruction;
// Set by the task command for a second pass in the same frame, from tasks at
// or below the marker's priority (0 = none).
extern int64_t RerunPriorityMarker;
// Low byte of the last handler's result: nonzero ends the turn.
extern uint8_t TaskYieldFlag;
// Scripts keep running while the main window is inactive (default 1).
extern uint8_t RunWhileInactiveOption;
extern volatile uint8_t InactivePauseFlag;
extern uint64_t InactivePauseStart;
extern int64_t DebugInstructionCounter;
extern uint8_t CornerVisitBits;
// The active byte of the main window as the window procedure records it.
extern uint8_t MainWindowActive;

// One scheduling pass over the children of a task-tree node, recursing into
// groups; returns 0.
int32_t RunScriptTasks(ObjectNode* node);
// One pass from the task root; the rerun marker is cleared when it ends, so
// a marker below every task cannot keep them all from running. Returns 0.
int32_t RunScriptTasks();

// The step wrapper: holds the instruction while the inactive pause lasts.
int32_t StepInstruction();
// When the task's text-end byte is set, clears it and resets the text state.
void ApplyPendingTextReset(ScriptTask* task);

void UpdateInactivePause();
void PauseTimersWhenInactive();
void ResumeTimersAfterInactive();

// Installs the script location for error reports (file and line of the
// running instruction).
void InstallScriptLocationSource();

// Back to a fresh state.
void ResetTaskRunnerState();
