// The built-in variables (numbers below 1000), computed when read: the local
// date and time (0), the clock and the game timers (1, 111), the start-up
// probes and settings (2 to 4, 9, 112 to 116, 121, 124), the memory status
// (5 to 7), pi (10), the debug mode (11), the program's arguments (12, 13),
// the dropped files (14, 15), the loop counter (48), 999 (49), the
// dereferences (50 integer, 51 float, 52 text, 70 the type of a reference's
// variable), the running call's arguments (53 to 59) and the values its last
// call returned (60 to 66), the running task's registers (67 to 69), the
// folders (103 to 107), the engine's version (108), the frame and pass
// counters (109, 110), the window requests (117 to 120), the running task's
// name (125), the task count (126), a character (127), the trees' current
// folders (128 to 131), the last menu command (132), the mouse over each
// window (133 to 142), the last key and button (145, 146) and the input keys
// (144, 147 to 547). Numbers not listed give 0, 0.0 or an empty text.
#include "script/system_variables.h"

#include <cstring>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "core/files/paths.h"
#include "core/startup/platform_probes.h"
#include "core/startup/script_args.h"
#include "core/startup/script_compiler_link.h"
#include "core/sjis.h"
#include "core/startup/user_settings.h"
#include "platform/probe_api.h"
#include "platform/startup_api.h"
#include "platform/time_api.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/game_timers.h"
#include "script/key_variables.h"
#include "script/script_arith.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/text/message_text.h"
#include "script/variables.h"

namespace {

constexpr int64_t kEngineVersion = 555;
constexpr int kLastValue = kTaskRegisterCount - 1;  // values 1..16 of each kind

// The variable and element a reference names, or none below 1000 or beyond
// the table.
const VariableRecord* Dereference(int64_t reference, uint32_t* number, int64_t* element) {
    *number = static_cast<uint32_t>(static_cast<uint64_t>(reference) >> 32);
    *element = static_cast<int64_t>(static_cast<uint32_t>(reference));
    if (*number < kFirstUserVariable) return nullptr;
    return FindVariable(*number);
}

// The frame of the running call: what the subroutine running now received
// and what its last call returned.
const CallFrame* RunningCall() {
    const ScriptTask* task = CurrentTask;
    if (task == nullptr || task->CallDepth < 0 || task->CallDepth >= kCallFrameCount) return nullptr;
    return task->CallFrames[task->CallDepth];
}

// Entry E of a call's values exists for 1 <= E <= the count (never past the
// 16 a frame holds).
bool InCount(int64_t index, uint8_t count) { return index >= 1 && index <= count && index <= kLastValue; }

// Presence of value E among count values: E = 0 asks whether any was passed.
int64_t Given(const uint8_t* given, uint8_t count, int64_t index) {
    if (index == 0) return count > 0 ? 1 : 0;
    return InCount(index, count) && given[index] != 0 ? 1 : 0;
}

struct ValueSet {
    const int64_t* ints;
    const double* floats;
    char* const* texts;
    const uint8_t *intGiven, *floatGiven, *textGiven;
    uint8_t intCount, floatCount, textCount;
};

ValueSet Arguments(const CallFrame& f) {
    return {f.IntArgs,      f.FloatArgs,      f.TextArgs,      f.IntArgGiven, f.FloatArgGiven,
            f.TextArgGiven, f.IntArgCount,    f.FloatArgCount, f.TextArgCount};
}

ValueSet Returns(const CallFrame& f) {
    return {f.IntReturns,      f.FloatReturns,      f.TextReturns,      f.IntReturnGiven, f.FloatReturnGiven,
            f.TextReturnGiven, f.IntReturnCount,    f.FloatReturnCount, f.TextReturnCount};
}

// 56..59 read the arguments, 63..66 the returned values, in the same order:
// any kind, integer, float, text.
int64_t Presence(const ValueSet& s, uint32_t which, int64_t index) {
    switch (which) {
    case 0:
        if (index == 0) return s.intCount + s.floatCount + s.textCount > 0 ? 1 : 0;
        return Given(s.intGiven, s.intCount, index) | Given(s.floatGiven, s.floatCount, index) |
               Given(s.textGiven, s.textCount, index);
    case 1: return Given(s.intGiven, s.intCount, index);
    case 2: return Given(s.floatGiven, s.floatCount, index);
    default: return Given(s.textGiven, s.textCount, index);
    }
}

bool IsRegister(int64_t index) { return index >= 0 && index < kTaskRegisterCount; }

// Copies a text into the 4096-byte destination, cut on a whole character.
void CopyOut(char* out, const char* text) {
    if (text != nullptr) CopySjisBounded(out, kScratchTextBytes, text, std::strlen(text));
}

// The eight fields in the order scripts read them.
int64_t DateField(const platform::LocalDateTime& t, int64_t field) {
    switch (field) {
    case 0: return t.year;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.dayOfWeek;
    case 4: return t.hour;
    case 5: return t.minute;
    case 6: return t.second;
    default: return t.milliseconds;
    }
}

// (running ? now : stop time) - offset, as the unsigned 32-bit clock wraps.
int64_t GameTimerValue(int timer) {
    const GameTimer& t = GameTimers[timer];
    const uint32_t now = t.Running != 0 ? platform::QueryTimeMs() : t.StopTime;
    return static_cast<uint32_t>(now - t.Offset);
}

// 5 total physical memory (its low 32 bits, as the system's 32-bit status
// reports it), 6 the memory load in percent, 7 the available memory.
int64_t MemoryFact(uint32_t n) {
    platform::MemoryStatus status;
    if (!platform::ReadMemoryStatus(&status)) return 0;
    if (n == 5) return static_cast<uint32_t>(status.totalBytes);
    if (n == 6) return status.loadPercent;
    return static_cast<int64_t>(status.availableBytes);
}

// The mouse over window w in its logical pixels (133 and 138 repeat window 0).
int64_t MouseCoordinate(uint32_t n) {
    if (n == 133) return WindowRecords[0].MouseX;
    if (n >= 134 && n <= 137) return WindowRecords[n - 134].MouseX;
    if (n == 138) return WindowRecords[0].MouseY;
    return WindowRecords[n - 139].MouseY;
}

// Name E of the last drop. The window procedure replaces the list on the
// main thread while frames may run on the engine thread, so it is read under
// the lock; an index beyond the names (a script may raise the count) is
// refused like one beyond the count.
void DroppedFileName(char* out, int64_t index) {
    bool known = false;
    {
        EngineLockGuard lock;
        const int64_t count = DroppedFileCount < DroppedFileNames.size() ? DroppedFileCount : DroppedFileNames.size();
        if (index >= 0 && index < count) {
            CopyOut(out, DroppedFileNames[static_cast<size_t>(index)].c_str());
            known = true;
        }
    }
    if (!known) ReportScriptErrorPlain(kErrorSubscriptRange, 1);
}

int64_t CountChildren(const ObjectNode* node) {
    int64_t n = 0;
    if (node != nullptr)
        for (const ObjectNode* c = node->FirstChild; c != nullptr; c = c->NextSibling) ++n;
    return n;
}

}  // namespace

int64_t GetSystemIntVariable(uint32_t variable, int64_t index) {
    uint32_t w;
    int64_t e;
    const CallFrame* call = nullptr;
    switch (variable) {
    case 0:
        if (index >= 0 && index < 8) return DateField(platform::QueryLocalDateTime(), index);
        if (index >= 8 && index < 16) return DateField(StartTime, index - 8);
        return 0;
    case 1:
        if (index == 0) return platform::QueryTimeMs();
        return index >= 1 && index <= kGameTimerCount ? GameTimerValue(static_cast<int>(index - 1)) : 0;
    case 2: return OsVersionCode;
    case 3: return DirectXVersion;
    case 4: return SoundMode > 0 ? 1 : 0;
    case 5:
    case 6:
    case 7: return MemoryFact(variable);
    case 8: return 0;
    case 9: return ReadOnlyMedia;
    case 11: return DebugMode;
    case 13: return ScriptArgCount;
    case 15: return DroppedFileCount;
    case 48: {
        // The counter of the running task's innermost open loop.
        const ScriptTask* task = CurrentTask;
        if (task == nullptr || task->LoopDepth <= 0 || task->LoopDepth > kLoopFrameCount ||
            task->LoopFrames[task->LoopDepth - 1] == nullptr)
            return 0;
        return task->LoopFrames[task->LoopDepth - 1]->Counter;
    }
    case 49: return 999;
    case 50:
        if (Dereference(index, &w, &e) == nullptr) return 0;
        return GetIntElement(w, e);
    case 53:
        call = RunningCall();
        return call != nullptr && InCount(index, call->IntArgCount) ? call->IntArgs[index] : 0;
    case 56:
    case 57:
    case 58:
    case 59:
        call = RunningCall();
        return call != nullptr ? Presence(Arguments(*call), variable - 56, index) : 0;
    case 60:
        call = RunningCall();
        return call != nullptr && InCount(index, call->IntReturnCount) ? call->IntReturns[index] : 0;
    case 63:
    case 64:
    case 65:
    case 66:
        call = RunningCall();
        return call != nullptr ? Presence(Returns(*call), variable - 63, index) : 0;
    case 67:
        return CurrentTask != nullptr && IsRegister(index) ? CurrentTask->IntRegisters[index] : 0;
    case 70: {
        const VariableRecord* v = Dereference(index, &w, &e);
        return v == nullptr ? 0 : v->Type;
    }
    case 108: return kEngineVersion;
    case 109: return FrameCounter;
    case 110: return TaskPassCounter;
    case 111: return GameTimerValue(0);
    case 112: return SaveFolderMode;
    case 113: return GpuDrawingEnabled;
    case 114: return DesktopMetrics.bitsPerPixel;
    case 115: return DesktopMetrics.width;
    case 116: return DesktopMetrics.height;
    case 117: return MaximizeRequest;
    case 118: return MinimizeRequest;
    case 119: return CloseRequest;
    case 120: return TitleDoubleClickRequest;
    case 121: return UserFlagSetting;
    case 124: return VariableFileWord;
    case 126: return CountChildren(TaskRoot);
    case 132: return MenuCommandId;
    case 143: return 0;
    case 145: return LastKeyDown;
    case 146: return LastMouseButton;
    default: break;
    }
    if (variable >= 133 && variable <= 142) return MouseCoordinate(variable);
    int64_t key = 0;
    return ReadKeyVariable(variable, index, &key) ? key : 0;
}

double GetSystemFloatVariable(uint32_t variable, int64_t index) {
    uint32_t w;
    int64_t e;
    const CallFrame* call = nullptr;
    switch (variable) {
    case 10: return 3.141592653589793;
    case 51:
        if (Dereference(index, &w, &e) == nullptr) return 0.0;
        return GetFloatElement(w, e);
    case 54:
        call = RunningCall();
        return call != nullptr && InCount(index, call->FloatArgCount) ? call->FloatArgs[index] : 0.0;
    case 61:
        call = RunningCall();
        return call != nullptr && InCount(index, call->FloatReturnCount) ? call->FloatReturns[index] : 0.0;
    case 68:
        return CurrentTask != nullptr && IsRegister(index) ? CurrentTask->FloatRegisters[index] : 0.0;
    default: break;
    }
    return 0.0;
}

int32_t GetSystemStringVariable(uint32_t variable, char* out, int64_t index) {
    out[0] = '\0';
    uint32_t w;
    int64_t e;
    const CallFrame* call = nullptr;
    switch (variable) {
    case 12:
        if (index >= 0 && index <= static_cast<int64_t>(kScriptArgMax)) CopyOut(out, ScriptArgs[index].c_str());
        return 0;
    case 52:
        if (Dereference(index, &w, &e) != nullptr) CopyOut(out, GetStringElement(w, e));
        return 0;
    case 55:
        call = RunningCall();
        if (call != nullptr && InCount(index, call->TextArgCount)) CopyOut(out, call->TextArgs[index]);
        return 0;
    case 62:
        call = RunningCall();
        if (call != nullptr && InCount(index, call->TextReturnCount)) CopyOut(out, call->TextReturns[index]);
        return 0;
    case 69:
        if (CurrentTask != nullptr && IsRegister(index)) CopyOut(out, CurrentTask->StringRegisters[index]);
        return 0;
    case 125:
        if (CurrentTaskNode != nullptr) CopyOut(out, CurrentTaskNode->Name);
        return 0;
    case 127:
        out[0] = static_cast<char>(index & 0xFF);
        out[1] = '\0';
        return 0;
    case 103: CopyOut(out, ExeFolder); return 0;
    case 104: CopyOut(out, WorkFolder); return 0;
    case 105: CopyOut(out, SavePath); return 0;
    case 106: CopyOut(out, AppDataFolder); return 0;
    case 107: CopyOut(out, DocumentsFolder); return 0;
    case 128: CopyOut(out, GraphicsFolder); return 0;
    case 129: CopyOut(out, SoundFolder); return 0;
    case 130: CopyOut(out, TaskFolder); return 0;
    case 131: CopyOut(out, MenuFolder); return 0;
    case 122: ReadMessageText(out); return 0;
    case 123: ReadMessageMarks(out); return 0;
    default: break;
    }
    if (variable == 14) DroppedFileName(out, index);
    return 0;
}
