// The built-in variables the script machine itself answers: the loop counter
// (48), 999 (49), the running call's integer arguments (53) and returned
// integers (60), and the dereferences (50 integer, 51 float, 52 text, 70 type
// of a reference's variable). The
// others read as their stored elements until the engine state behind them is
// wired in.
#include "script/system_variables.h"

#include <cstring>

#include "script/script_arith.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"

namespace {

// The variable and element a reference names, or none below 1000 or beyond
// the table.
const VariableRecord* Dereference(int64_t reference, uint32_t* number, int64_t* element) {
    *number = static_cast<uint32_t>(static_cast<uint64_t>(reference) >> 32);
    *element = static_cast<int64_t>(static_cast<uint32_t>(reference));
    if (*number < kFirstUserVariable) return nullptr;
    return FindVariable(*number);
}

const VariableRecord* Stored(uint32_t variable, int64_t index) {
    const VariableRecord* v = FindVariable(variable);
    if (v == nullptr || index < 0 || index >= v->ElementCount) return nullptr;
    return v;
}

}  // namespace

int64_t GetSystemIntVariable(uint32_t variable, int64_t index) {
    uint32_t w;
    int64_t e;
    if (variable == 48) {
        // The counter of the running task's innermost open loop.
        const ScriptTask* task = CurrentTask;
        if (task == nullptr || task->LoopDepth <= 0 || task->LoopFrames[task->LoopDepth - 1] == nullptr) return 0;
        return task->LoopFrames[task->LoopDepth - 1]->Counter;
    }
    if (variable == 49) return 999;
    if (variable == 53 || variable == 60) {
        // The running call's integer argument E, or the integer value E its
        // last call returned.
        const ScriptTask* task = CurrentTask;
        if (task == nullptr || index < 0 || index >= kTaskRegisterCount) return 0;
        const CallFrame* frame = task->CallFrames[task->CallDepth];
        if (frame == nullptr) return 0;
        return variable == 53 ? frame->IntArgs[index] : frame->IntReturns[index];
    }
    if (variable == 50) {
        if (Dereference(index, &w, &e) == nullptr) return 0;
        return GetIntElement(w, e);
    }
    if (variable == 70) {
        const VariableRecord* v = Dereference(index, &w, &e);
        return v == nullptr ? 0 : v->Type;
    }
    const VariableRecord* v = Stored(variable, index);
    if (v == nullptr) return 0;
    if (v->Type == kVarInt) return v->IntElements[index];
    if (v->Type == kVarFloat) return TruncToI64(v->FloatElements[index]);
    return 0;
}

double GetSystemFloatVariable(uint32_t variable, int64_t index) {
    uint32_t w;
    int64_t e;
    if (variable == 51) {
        if (Dereference(index, &w, &e) == nullptr) return 0.0;
        return GetFloatElement(w, e);
    }
    const VariableRecord* v = Stored(variable, index);
    if (v == nullptr) return 0.0;
    if (v->Type == kVarFloat) return v->FloatElements[index];
    if (v->Type == kVarInt) return static_cast<double>(v->IntElements[index]);
    return 0.0;
}

int32_t GetSystemStringVariable(uint32_t variable, char* out, int64_t index) {
    out[0] = '\0';
    const char* text = nullptr;
    uint32_t w;
    int64_t e;
    if (variable == 52) {
        if (Dereference(index, &w, &e) != nullptr) text = GetStringElement(w, e);
    } else {
        const VariableRecord* v = Stored(variable, index);
        if (v != nullptr && v->Type == kVarString) text = v->StringElements[index];
    }
    if (text == nullptr) return 0;
    size_t n = std::strlen(text);
    if (n > kScratchTextBytes - 1) n = kScratchTextBytes - 1;
    std::memmove(out, text, n);
    out[n] = '\0';
    return 0;
}
