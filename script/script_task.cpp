/*
 * Creates, positions and frees the execution state of script tasks. AttachScriptPayload makes a
 * task with its depth-0 frames, and deeper frames are added on demand by the two Ensure functions
 * and stay until FreeScriptTask. MoveTaskToScript loads a script and copies its code words into
 * the task; PrimeTaskAt builds on it to set a position and block depths as well.
 */
#include "script/script_task.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "script/script_errors.h"

namespace {

// The depth-0 frames share the task's allocation, so a task freed as a plain
// record releases them too.
struct TaskBlock {
    // Must stay the first member: FreeScriptTask passes the task's address to free, so it has to
    // be the address of the whole block.
    ScriptTask task;
    IfFrame ifFrame;
    CallFrame callFrame;
    LoopFrame loopFrame;
};

TaskRecordAllocator taskRecordAllocator = nullptr;

}  // namespace

void SetTaskRecordAllocator(TaskRecordAllocator allocator) { taskRecordAllocator = allocator; }

ScriptTask* AttachScriptPayload(ObjectNode* node) {
    // The allocator must return zeroed memory, since the deeper frame pointers, text buffers and
    // depths are not set below.
    const TaskRecordAllocator allocate = taskRecordAllocator != nullptr ? taskRecordAllocator : std::calloc;
    auto* block = static_cast<TaskBlock*>(allocate(1, sizeof(TaskBlock)));
    if (block == nullptr) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return nullptr;
    }
    ScriptTask* task = &block->task;
    task->IfFrames[0] = &block->ifFrame;
    task->CallFrames[0] = &block->callFrame;
    task->LoopFrames[0] = &block->loopFrame;
    task->Enable1 = 1;
    task->Enable2 = 1;
    node->Payload = task;
    return task;
}

int32_t AssignStringBuffer(char** buffer, uint32_t* capacity, const char* text) {
    if (text == nullptr) {
        if (*buffer != nullptr) (*buffer)[0] = '\0';
        return 0;
    }
    const size_t length = std::strlen(text);
    // Capacity counts the terminator, so "abc" needs 4. The text must not lie inside the buffer,
    // which realloc may move.
    if (*buffer == nullptr || *capacity < length + 1) {
        // Kept apart from *buffer so that a failed realloc leaves the old text and capacity valid.
        char* grown = static_cast<char*>(std::realloc(*buffer, length + 1));
        if (grown == nullptr) {
            ReportErrorPlain(kErrorOutOfMemory, 1);
            return -1;
        }
        *buffer = grown;
        *capacity = static_cast<uint32_t>(length + 1);
    }
    std::memcpy(*buffer, text, length + 1);
    return 0;
}

namespace {

template <typename Frame, int N>
bool EnsureFrames(Frame* (&frames)[N], int depth) {
    // Fills every gap up to depth: with only frame 0 present, depth 2 makes frames 1 and 2. Frames
    // made before a failure stay in the table and are freed with the task.
    for (int i = 0; i <= depth && i < N; ++i) {
        if (frames[i] != nullptr) continue;
        frames[i] = static_cast<Frame*>(std::calloc(1, sizeof(Frame)));
        if (frames[i] == nullptr) {
            ReportErrorPlain(kErrorOutOfMemory, 1);
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t EnsureTaskFrames(ScriptTask* task, int ifDepth, int loopDepth) {
    if (!EnsureFrames(task->IfFrames, ifDepth) || !EnsureFrames(task->LoopFrames, loopDepth)) return -1;
    return 0;
}

int32_t EnsureTaskCallFrames(ScriptTask* task, int callDepth) {
    return EnsureFrames(task->CallFrames, callDepth) ? 0 : -1;
}

void FreeScriptTask(ScriptTask* task) {
    if (task == nullptr) return;
    // The text buffers are allocations of their own at every depth, 0 included, and must go before
    // the frames that point at them.
    for (CallFrame* f : task->CallFrames) {
        if (f == nullptr) continue;
        for (int k = 0; k < kTaskRegisterCount; ++k) {
            std::free(f->TextArgs[k]);
            std::free(f->TextReturns[k]);
        }
    }
    // Starts at 1 because frame 0 lies inside the task's block and must not be freed by itself.
    for (int i = 1; i < kIfFrameCount; ++i) std::free(task->IfFrames[i]);
    for (int i = 1; i < kCallFrameCount; ++i) std::free(task->CallFrames[i]);
    for (int i = 1; i < kLoopFrameCount; ++i) std::free(task->LoopFrames[i]);
    for (char* r : task->StringRegisters) std::free(r);
    std::free(task);
}

int32_t MoveTaskToScript(ScriptTask* task, uint16_t script) {
    const int32_t loaded = LoadScriptFile(script);
    // The reader has told why already: one report for one fault.
    if (loaded == -2) return -1;
    if (loaded != 1) {
        char name[32];
        std::snprintf(name, sizeof name, "vtbin\\vtt%05u.vbn", static_cast<unsigned>(script));
        ReportScriptError(loaded == 0 ? kErrorFileMissing : kErrorFileUnreadable, 1, name);
        return -1;
    }
    // Written only after a successful load. The code words are a copy, but their pointers still
    // belong to the record and last until the script table is released.
    task->ScriptNumber = script;
    task->Code = ScriptCodeTable[script]->Code;
    return 0;
}

int32_t PrimeTaskAt(ScriptTask* task, uint16_t script, uint32_t instruction, uint8_t ifDepth, uint8_t loopDepth) {
    // Checked here because EnsureFrames stops silently at the end of its table.
    if (ifDepth >= kIfFrameCount || loopDepth >= kLoopFrameCount) {
        ReportErrorPlain(kErrorDamagedScript, 1);
        return -1;
    }
    // In a script of 10 instructions, 0..9 pass and 10 is refused. A script that does not load
    // skips this test, leaving the report to MoveTaskToScript.
    if (script < ScriptCodeCount && LoadScriptFile(script) == 1 &&
        instruction >= ScriptCodeTable[script]->Code.InstructionCount) {
        ReportErrorPlain(kErrorDamagedScript, 1);
        return -1;
    }
    if (EnsureTaskFrames(task, ifDepth, loopDepth) != 0) return -1;
    if (MoveTaskToScript(task, script) != 0) return -1;
    // The position is set last, so a failure above leaves the old instruction and depths in place.
    task->NextInstruction = instruction;
    task->IfDepth = static_cast<int8_t>(ifDepth);
    task->LoopDepth = static_cast<int8_t>(loopDepth);
    return 0;
}
