/*
 * Turns a script task's open blocks, calls, loops and next instruction into letters and back
 * again. Encoding streams the live frames straight through the writer. Decoding parses the text
 * into a staging record, finds the script by its file name, makes sure the task has frames, and
 * writes to the task after that. The fields carry no markers, so both directions must walk them in
 * the same order: ifs, calls, loops, message word, next instruction, name length, name.
 */
#include "script/commands/call_stack_text.h"

#include <cstring>
#include <string>

#include "core/compiled_data/compiled_data_scripts.h"
#include "core/errors/error_report.h"
#include "script/command_handler.h"
#include "script/script_task.h"

namespace {

constexpr ErrorCode kErrorBadCallStackText = 900000;
constexpr ErrorCode kErrorUnknownScriptFile = 102130;
constexpr uint8_t kCommandTaskSetup = 95;
// There is no terminating zero, so sizeof gives exactly the 8 bytes that are written and compared.
constexpr char kSignature[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Deepest frames a text may name: one frame of each table stays free for
// the next block, call or loop.
constexpr int kMaxIfDepth = kIfFrameCount - 1;
constexpr int kMaxCallDepth = kCallFrameCount - 1;
constexpr int kMaxLoopDepth = kLoopFrameCount - 1;

// Appends without a bound check: the encoder keeps the total within the caller's buffer by
// clamping the depths and the name length before it writes.
class Writer {
public:
    explicit Writer(char* out) : out_(out) {}
    void Raw(const char* bytes, size_t n) {
        std::memcpy(out_ + at_, bytes, n);
        at_ += n;
    }
    void Number(uint32_t value, int nibbles) {
        // The highest nibble goes first, so the byte 0x1F becomes 'b' (1) and then 'p' (15).
        for (int k = nibbles - 1; k >= 0; --k) out_[at_++] = static_cast<char>('a' + ((value >> (4 * k)) & 0xF));
    }
    void Byte(uint32_t value) { Number(value & 0xFF, 2); }
    void Word(uint32_t value) { Number(value, 8); }
    size_t Length() const { return at_; }

private:
    char* out_;
    size_t at_ = 0;
};

class Reader {
public:
    Reader(const char* text, uint32_t length) : text_(text), length_(length) {}
    // A failed read leaves *value untouched but may leave the cursor inside the number, so callers
    // give up rather than try again.
    bool Number(int nibbles, uint32_t* value) {
        // at_ never passes length_, so this subtraction cannot wrap, whereas at_ plus a large
        // count could.
        if (length_ - at_ < static_cast<uint32_t>(nibbles)) return false;
        uint32_t v = 0;
        for (int k = 0; k < nibbles; ++k) {
            const char c = text_[at_++];
            if (c < 'a' || c > 'p') return false;
            v = v << 4 | static_cast<uint32_t>(c - 'a');
        }
        *value = v;
        return true;
    }
    bool Byte(uint32_t* value) { return Number(2, value); }
    bool Word(uint32_t* value) { return Number(8, value); }
    bool Skip(uint32_t n) {
        if (length_ - at_ < n) return false;
        at_ += n;
        return true;
    }
    const char* Here() const { return text_ + at_; }
    uint32_t Position() const { return at_; }

private:
    const char* text_;
    uint32_t length_;
    uint32_t at_ = 0;
};

// A negative depth counts as no frames and one above max is cut, which keeps the encoder's loops
// inside the frame tables.
int ClampDepth(int depth, int max) { return depth < 0 ? 0 : depth > max ? max : depth; }

// Everything a text holds, read whole before the task is touched.
struct DecodedPosition {
    uint32_t ifDepth, callDepth, loopDepth;
    IfFrame ifs[kIfFrameCount];
    struct {
        // Kept at 32 bits so that the range checks see the number as it was read: 65536 cut to 16
        // bits first would pass as script 0.
        uint32_t ifDepth, loopDepth, instruction, script;
    } calls[kCallFrameCount];
    LoopFrame loops[kLoopFrameCount];
    uint32_t messageWord, nextInstruction;
};

// Each depth is checked before its loop because it bounds the writes into the fixed arrays of p.
// After false, p is partly filled and must not be used.
bool ReadPosition(Reader& r, DecodedPosition* p) {
    uint32_t v;
    if (!r.Byte(&p->ifDepth) || p->ifDepth > kMaxIfDepth) return false;
    for (uint32_t i = 0; i < p->ifDepth; ++i) {
        if (!r.Byte(&v) || !r.Word(&p->ifs[i].IfInstruction) || !r.Word(&p->ifs[i].EndInstruction)) return false;
        p->ifs[i].LoopDepth = static_cast<uint8_t>(v);
    }
    if (!r.Byte(&p->callDepth) || p->callDepth > kMaxCallDepth) return false;
    for (uint32_t i = 0; i < p->callDepth; ++i) {
        auto& c = p->calls[i];
        if (!r.Byte(&c.ifDepth) || !r.Byte(&c.loopDepth) || !r.Word(&c.instruction) || !r.Word(&c.script))
            return false;
        // A return must lead into a script of the list, at depths a frame
        // table can hold.
        if (c.script >= ScriptCount || c.ifDepth > kMaxIfDepth || c.loopDepth > kMaxLoopDepth) return false;
    }
    if (!r.Byte(&p->loopDepth) || p->loopDepth > kMaxLoopDepth) return false;
    for (uint32_t i = 0; i < p->loopDepth; ++i) {
        uint32_t counter, count;
        if (!r.Byte(&v) || !r.Word(&p->loops[i].BodyInstruction) || !r.Word(&p->loops[i].EndInstruction) ||
            !r.Word(&counter) || !r.Word(&count))
            return false;
        p->loops[i].IfDepth = static_cast<uint8_t>(v);
        // The counters travel as bit patterns, so -1 is written as eight 'p' and comes back as -1
        // here.
        p->loops[i].Counter = static_cast<int32_t>(counter);
        p->loops[i].Count = static_cast<int32_t>(count);
    }
    return r.Word(&p->messageWord) && r.Word(&p->nextInstruction);
}

// b is not terminated and n is its length; comparing the length of a first keeps the loop inside
// both. Only A-Z is folded, every other byte must match exactly.
bool SameNameIgnoringCase(const char* a, const char* b, size_t n) {
    if (std::strlen(a) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Returning 0 is unambiguous: a text that was read takes at least 38 bytes, even with no open
// frames and an empty name.
int32_t Refuse() {
    ReportErrorPlain(kErrorBadCallStackText, 1);
    return 0;
}

}  // namespace

int32_t EncodeCallStackText(char* buffer, const ScriptTask* task) {
    if (buffer == nullptr || task == nullptr) return -1;
    Writer w(buffer);
    w.Raw(kSignature, sizeof kSignature);
    // The clamped depth is also the count written, so the count and the frames that follow it
    // agree.
    const int ifDepth = ClampDepth(task->IfDepth, kMaxIfDepth);
    w.Byte(static_cast<uint32_t>(ifDepth));
    for (int i = 0; i < ifDepth; ++i) {
        // A null frame is written as zeros instead of being skipped: each record must keep its 18
        // letters or the reader would lose step.
        const IfFrame* f = task->IfFrames[i];
        w.Byte(f != nullptr ? f->LoopDepth : 0);
        w.Word(f != nullptr ? f->IfInstruction : 0);
        w.Word(f != nullptr ? f->EndInstruction : 0);
    }
    const int callDepth = ClampDepth(task->CallDepth, kMaxCallDepth);
    w.Byte(static_cast<uint32_t>(callDepth));
    for (int i = 0; i < callDepth; ++i) {
        const CallFrame* f = task->CallFrames[i];
        w.Byte(f != nullptr ? f->IfDepthAtCall : 0);
        w.Byte(f != nullptr ? f->LoopDepthAtCall : 0);
        w.Word(f != nullptr ? f->ReturnInstruction : 0);
        w.Word(f != nullptr ? f->ReturnScript : 0);
    }
    const int loopDepth = ClampDepth(task->LoopDepth, kMaxLoopDepth);
    w.Byte(static_cast<uint32_t>(loopDepth));
    for (int i = 0; i < loopDepth; ++i) {
        const LoopFrame* f = task->LoopFrames[i];
        w.Byte(f != nullptr ? f->IfDepth : 0);
        w.Word(f != nullptr ? f->BodyInstruction : 0);
        w.Word(f != nullptr ? f->EndInstruction : 0);
        w.Word(f != nullptr ? static_cast<uint32_t>(f->Counter) : 0);
        w.Word(f != nullptr ? static_cast<uint32_t>(f->Count) : 0);
    }
    w.Word(task->MessageWords[0]);
    w.Word(task->NextInstruction);
    // The task's own script travels by file name and gets its number again on decoding; the return
    // scripts above travel as numbers into the script list.
    const char* name = ScriptFileNames != nullptr ? ScriptFileName(task->ScriptNumber) : "";
    size_t nameLength = std::strlen(name);
    // Only this much of a name is read back.
    if (nameLength > kCallStackNameBytes) nameLength = kCallStackNameBytes;
    w.Word(static_cast<uint32_t>(nameLength));
    w.Raw(name, nameLength);
    return static_cast<int32_t>(w.Length());
}

int32_t DecodeCallStackText(const char* text, uint32_t length, ScriptTask* task) {
    if (text == nullptr || task == nullptr) return -1;
    if (length < sizeof kSignature || std::memcmp(text, kSignature, sizeof kSignature) != 0) return Refuse();
    Reader r(text, length);
    r.Skip(sizeof kSignature);
    // Static, so it keeps the previous text's contents: only entries below the depths just read
    // mean anything, and two decodes must not overlap.
    static DecodedPosition p;
    uint32_t nameLength = 0;
    if (!ReadPosition(r, &p) || !r.Word(&nameLength)) return Refuse();
    if (nameLength > kCallStackNameBytes) nameLength = kCallStackNameBytes;
    const char* name = r.Here();
    if (!r.Skip(nameLength)) return Refuse();

    // The first match wins when two scripts share a name; reaching ScriptCount means there was
    // none.
    uint32_t script = 0;
    while (script < ScriptCount && !SameNameIgnoringCase(ScriptFileName(script), name, nameLength)) ++script;
    if (script >= ScriptCount) {
        // The name has no terminator inside the text, so the message needs a terminated copy.
        const std::string shown(name, nameLength);
        ReportError(kErrorUnknownScriptFile, 1, CommandNameOf(kCommandTaskSetup), shown.c_str());
        return 0;
    }

    // The copies below write through the task's frame pointers, so the frames must exist first. A
    // failure here returns before the depths or the position change.
    if (EnsureTaskFrames(task, static_cast<int>(p.ifDepth), static_cast<int>(p.loopDepth)) != 0 ||
        EnsureTaskCallFrames(task, static_cast<int>(p.callDepth)) != 0)
        return 0;
    for (uint32_t i = 0; i < p.ifDepth; ++i) *task->IfFrames[i] = p.ifs[i];
    for (uint32_t i = 0; i < p.callDepth; ++i) {
        CallFrame* f = task->CallFrames[i];
        f->IfDepthAtCall = static_cast<uint8_t>(p.calls[i].ifDepth);
        f->LoopDepthAtCall = static_cast<uint8_t>(p.calls[i].loopDepth);
        f->ReturnInstruction = p.calls[i].instruction;
        f->ReturnScript = static_cast<uint16_t>(p.calls[i].script);
    }
    for (uint32_t i = 0; i < p.loopDepth; ++i) *task->LoopFrames[i] = p.loops[i];
    // The depths were range-checked on reading, so 127 ifs, the deepest a text may name, still fit
    // a signed byte.
    task->IfDepth = static_cast<int8_t>(p.ifDepth);
    task->CallDepth = static_cast<int8_t>(p.callDepth);
    task->LoopDepth = static_cast<int8_t>(p.loopDepth);
    task->MessageWords[0] = p.messageWord;
    task->NextInstruction = p.nextInstruction;
    // Only the number is set here; attaching the script's code is left to the caller.
    task->ScriptNumber = static_cast<uint16_t>(script);
    return static_cast<int32_t>(r.Position());
}
