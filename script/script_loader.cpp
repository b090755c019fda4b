/*
 * Turns a compiled script file into a record whose arrays are indexed by instruction number, and
 * keeps it in a table indexed by script number. AllocScriptCodeTable comes first: until then
 * LoadScriptFile finds no table and returns 0. LoadScriptFile fetches the file through the
 * installed reader and hands the bytes to BuildScriptCodeRecord, which checks the sizes,
 * unscrambles the blocks, copies them into aligned arrays, resolves constant labels and has the
 * plans built. The outcome stays in the record's State, from which later calls for the same script
 * are answered.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/files/pack_archive.h"
#include "script/arguments.h"
#include "script/expression.h"
#include "script/predecode/argument_plans.h"
#include "script/script_code.h"
#include "script/script_errors.h"
#include "script/task_runner.h"
#include "script/variables.h"

ScriptCodeRecord** ScriptCodeTable = nullptr;
uint32_t ScriptCodeCount = 0;

namespace {

ScriptFileReader fileReader = nullptr;
LabelLookup labelLookup = nullptr;

constexpr size_t kHeaderBytes = 32;
constexpr size_t kInstructionBytes = 4;

// Goes through memcpy because p need not be aligned; the bytes are taken in the machine's own
// order.
int32_t ReadI32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

// The key index restarts at 0 with each block, so this runs once per block, not over the whole
// file: byte 5 of a block uses key byte 1. XOR undoes itself, so a second pass would scramble the
// block again.
void Unscramble(uint8_t* block, int32_t size) {
    for (int32_t i = 0; i < size; ++i) block[i] ^= ScriptKey[i & 3];
}

// Expects a zeroed or built record, since every pointer is either null or owned here.
// Code.Expressions is not freed because it points into FileData. All but State is zeroed, so a
// second call is harmless and a caller that wants another State must set it afterwards.
void FreeRecordData(ScriptCodeRecord* r) {
    std::free(r->FileData);
    std::free(r->HandlerArrays[0]);
    std::free(r->HandlerArrays[1]);
    std::free(const_cast<uint16_t*>(r->Code.ExtraWords));
    std::free(const_cast<uint8_t*>(r->Code.ArgumentCounts));
    std::free(const_cast<ArgumentRecord**>(r->Code.FirstArguments));
    std::free(const_cast<uint32_t*>(r->Code.Lines));
    std::free(r->Arguments);
    // The decoder may hold on to this record's plans: it must not match
    // them against a later record at the same address.
    if (r->Plans != nullptr) ForgetPlannedArguments();
    FreeScriptPlans(r);
    const int8_t state = r->State;
    std::memset(r, 0, sizeof *r);
    r->State = state;
}

// Resolves the label text of one record when it reads no variable; the
// label's index, or -1.
int32_t ResolveLabel(const ArgumentRecord& rec, const uint8_t* expressions, uint32_t expressionBytes) {
    if (labelLookup == nullptr) return -1;
    // Added in 64 bits, as a 32-bit sum could wrap past the check: offset 0xFFFFFFF0 with length
    // 0x20 would come out as 0x10.
    if (static_cast<uint64_t>(rec.Offset) + rec.Length > expressionBytes) return -1;
    static char scratch[kExprTextBytes];
    // Cleared before the evaluation and tested after it. A label text that reads a variable may
    // differ at each run, so it must not be fixed at load.
    Expr.VariableUsed = 0;
    const uint32_t length = EvalStringExprInt(scratch, expressions + rec.Offset, rec.Length);
    if (Expr.VariableUsed != 0) return -1;
    return labelLookup(scratch, length);
}

}  // namespace

void SetScriptFileReader(ScriptFileReader reader) { fileReader = reader; }
void SetLoadTimeLabelLookup(LabelLookup lookup) { labelLookup = lookup; }

int32_t AllocScriptCodeTable(uint32_t count) {
    ReleaseScriptCodeTable();
    // calloc may return null for a size of 0, so an empty list still asks for one slot and null
    // means failure. The count stays 0 then, and no script number is accepted.
    ScriptCodeTable = static_cast<ScriptCodeRecord**>(std::calloc(count == 0 ? 1 : count, sizeof(ScriptCodeRecord*)));
    if (ScriptCodeTable == nullptr) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }
    ScriptCodeCount = count;
    return 0;
}

void ReleaseScriptCodeTable() {
    // Without a table the count is 0, so the loop is skipped and a repeated release does nothing.
    for (uint32_t i = 0; i < ScriptCodeCount; ++i) {
        if (ScriptCodeTable[i] == nullptr) continue;
        FreeRecordData(ScriptCodeTable[i]);
        std::free(ScriptCodeTable[i]);
    }
    std::free(ScriptCodeTable);
    ScriptCodeTable = nullptr;
    ScriptCodeCount = 0;
}

int32_t BuildScriptCodeRecord(ScriptCodeRecord* record, uint16_t script, uint8_t* data, size_t size) {
    FreeRecordData(record);
    record->FileData = data;
    record->FileSize = size;
    // Set before the checks because FreeRecordData keeps State: each early return below then
    // leaves the record marked damaged, with the data freed.
    record->State = kScriptDamaged;
    if (data == nullptr || size < kHeaderBytes) return FreeRecordData(record), -1;
    const int32_t n = ReadI32(data + 8);
    int32_t sizes[4];
    uint64_t total = kHeaderBytes;
    for (int b = 0; b < 4; ++b) {
        sizes[b] = ReadI32(data + 12 + 4 * b);
        // Refused before the cast below, which would turn a negative size into a huge one. The
        // total has 64 bits, so four sizes cannot wrap it.
        if (sizes[b] < 0) return FreeRecordData(record), -1;
        total += static_cast<uint32_t>(sizes[b]);
    }
    // Every block must lie inside the file and hold what the count needs.
    if (n < 0 || total > size || static_cast<uint64_t>(sizes[0]) < kInstructionBytes * static_cast<uint64_t>(n) ||
        static_cast<uint64_t>(sizes[3]) < 4ull * static_cast<uint64_t>(n))
        return FreeRecordData(record), -1;
    uint8_t* blocks[4];
    blocks[0] = data + kHeaderBytes;
    for (int b = 1; b < 4; ++b) blocks[b] = blocks[b - 1] + sizes[b - 1];
    for (int b = 0; b < 4; ++b) Unscramble(blocks[b], sizes[b]);

    uint64_t argumentTotal = 0;
    // Byte 1 of an instruction is its argument count, readable only once the block is unscrambled,
    // so this check cannot join the earlier ones. Counts of 2, 0 and 1 need 3 records, or 36
    // bytes, in block 2.
    for (int32_t i = 0; i < n; ++i) argumentTotal += blocks[0][kInstructionBytes * i + 1];
    if (argumentTotal * sizeof(ArgumentRecord) > static_cast<uint64_t>(sizes[1])) return FreeRecordData(record), -1;

    const size_t count = n > 0 ? static_cast<size_t>(n) : 1;
    // The records and lines are copied out so that they are aligned whatever
    // the block sizes before them.
    record->Arguments = static_cast<ArgumentRecord*>(std::calloc(argumentTotal > 0 ? argumentTotal : 1, sizeof(ArgumentRecord)));
    record->HandlerArrays[0] = static_cast<CommandHandler*>(std::calloc(count, sizeof(CommandHandler)));
    record->HandlerArrays[1] = static_cast<CommandHandler*>(std::calloc(count, sizeof(CommandHandler)));
    auto* extra = static_cast<uint16_t*>(std::calloc(count, sizeof(uint16_t)));
    auto* argCounts = static_cast<uint8_t*>(std::calloc(count, 1));
    auto* firsts = static_cast<ArgumentRecord**>(std::calloc(count, sizeof(ArgumentRecord*)));
    auto* lines = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
    record->Code.ExtraWords = extra;
    record->Code.ArgumentCounts = argCounts;
    record->Code.FirstArguments = firsts;
    record->Code.Lines = lines;
    if (record->Arguments == nullptr || record->HandlerArrays[0] == nullptr || record->HandlerArrays[1] == nullptr ||
        extra == nullptr || argCounts == nullptr || firsts == nullptr || lines == nullptr) {
        // Running out of memory counts as missing, not damaged. The State is set after the
        // release, which would otherwise carry the damaged mark over.
        FreeRecordData(record);
        record->State = kScriptMissing;
        return 0;
    }
    if (argumentTotal > 0) std::memcpy(record->Arguments, blocks[1], argumentTotal * sizeof(ArgumentRecord));
    if (n > 0) std::memcpy(lines, blocks[3], 4 * static_cast<size_t>(n));
    record->Pair[0] = record->HandlerArrays[0];
    record->Pair[1] = record->HandlerArrays[1];
    // Points into the record itself, and tasks copy this pointer with the code words, so a built
    // record must stay at its address.
    record->Code.HandlerPair = record->Pair;
    record->Code.Expressions = blocks[2];
    record->Code.ExpressionBytes = static_cast<uint32_t>(sizes[2]);
    record->Code.InstructionCount = static_cast<uint32_t>(n);
    record->InstructionCount = n;
    record->ArgumentBytes = static_cast<uint32_t>(sizes[1]);

    size_t next = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* ins = blocks[0] + kInstructionBytes * i;
        // With argument counts 2, 0 and 1 the first records are 0, 2 and 2. An instruction without
        // arguments thus points at its successor's records, or past the end, so the count must be
        // looked at before the pointer is followed.
        firsts[i] = record->Arguments + next;
        argCounts[i] = ins[1];
        // Low byte first: 0x34 followed by 0x12 gives 0x1234.
        extra[i] = static_cast<uint16_t>(ins[2] | (ins[3] << 8));
        record->HandlerArrays[0][i] = StepInstruction;
        record->HandlerArrays[1][i] = CommandHandlerTable[ins[0]];
        next += ins[1];
    }

    if (n > 0) {
        // Label texts are evaluated between this call and the one with 1 after the loop; a return
        // in between would leave the table in this setting.
        InitExpressionOpcodeTable(0);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t command = blocks[0][kInstructionBytes * i];
            ArgumentRecord* rec = firsts[i];
            if (command == kCommandJump && argCounts[i] >= 1) {
                const int32_t label = ResolveLabel(rec[0], blocks[2], record->Code.ExpressionBytes);
                // Index 5 is stored as 268435461, which is 2^28 + 5. The bound keeps the sum below
                // 2^29; a label that is not resolved keeps its expression length.
                if (label >= 0 && static_cast<uint32_t>(label) < kResolvedLabelBit)
                    rec[0].Length = static_cast<uint32_t>(label) + kResolvedLabelBit;
            } else if (command == kCommandCall) {
                for (uint32_t k = 0; k < argCounts[i]; ++k) {
                    if (rec[k].ParamId != 0) continue;
                    // Both bytes are cleared first so that 0 stands for a label not resolved,
                    // which is why index 0 is not stored below. Index 300 becomes ValueType 44 and
                    // Operator 1, as 300 = 1 * 256 + 44.
                    rec[k].ValueType = 0;
                    rec[k].Operator = 0;
                    const int32_t label = ResolveLabel(rec[k], blocks[2], record->Code.ExpressionBytes);
                    // Only indexes the 16-bit field holds whole are kept; the
                    // rest are looked up by name when the call runs.
                    if (label > 0 && label <= 0xFFFF) {
                        rec[k].ValueType = static_cast<uint8_t>(label);
                        rec[k].Operator = static_cast<uint8_t>(label >> 8);
                    }
                }
            }
        }
        InitExpressionOpcodeTable(1);
    }
    // A script without plans still runs: every argument then goes through
    // the evaluator.
    BuildScriptPlans(record, blocks[0]);
    record->State = kScriptLoaded;
    InitDeclaredVariables(script);
    return 1;
}

int32_t LoadScriptFile(uint16_t script) {
    if (ScriptCodeTable == nullptr || script >= ScriptCodeCount) return 0;
    ScriptCodeRecord* record = ScriptCodeTable[script];
    if (record == nullptr) {
        record = static_cast<ScriptCodeRecord*>(std::calloc(1, sizeof(ScriptCodeRecord)));
        // The table entry is still null here, so a later call tries again.
        if (record == nullptr) return 0;
        // A file that then fails to load is not tried again.
        ScriptCodeTable[script] = record;
        char name[32];
        std::snprintf(name, sizeof name, "vtbin\\vtt%05u.vbn", static_cast<unsigned>(script));
        uint8_t* data = nullptr;
        size_t size = 0;
        // With no reader installed the script counts as missing.
        const int32_t read = fileReader != nullptr ? fileReader(name, &data, &size) : -1;
        if (read != 0) {
            record->State = read == kScriptReadReported ? kScriptUnread : kScriptMissing;
            return read == kScriptReadReported ? -2 : 0;
        }
        // The result can be ignored because State holds it; the switch below turns it into the
        // return value, with lack of memory falling under default.
        BuildScriptCodeRecord(record, script, data, size);
    }
    switch (record->State) {
    case kScriptLoaded: return 1;
    case kScriptDamaged: return -1;
    case kScriptUnread: return -2;
    default: return 0;
    }
}
