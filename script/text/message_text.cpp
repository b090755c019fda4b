/*
 * Collects the message in two parallel buffers, the text bytes and one mark per character. The
 * append commands check the room left in both buffers before they extend either, so a refused
 * piece changes nothing. The text-end command adds an end mark, sets ResetPending and ends the
 * turn, but leaves the texts readable. ResetTextState empties them later, reached through the
 * handler that CreateTextState installs, and does nothing unless ResetPending is set. The append
 * commands read argument slots, which must be fetched first.
 */
#include "script/text/message_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/sjis.h"
#include "script/arguments.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/text_reset.h"

TextStateRecord* TextState = nullptr;

namespace {

constexpr ErrorCode kErrorTextTooLong = 102000;
constexpr ErrorCode kErrorValueTextTooLong = 102030;
constexpr uint8_t kCommandAppendText = 108;
constexpr uint8_t kCommandAppendValueText = 112;
constexpr size_t kReadTextBytes = 4096;  // what a built-in text read may fill

// The -1 also ends the turn, since its low byte is nonzero.
int32_t Damaged() {
    ReportScriptErrorPlain(kErrorDamagedScript, 1);
    return -1;
}

int32_t TooLong(ErrorCode code) {
    ReportScriptErrorPlain(code, 1);
    return -1;
}

// The first argument of the running instruction as raw bytes of its
// script's expression block; false when they do not lie inside it.
bool FirstArgumentBytes(const uint8_t** bytes, uint32_t* length, uint8_t* valueType) {
    const ScriptTask* task = CurrentTask;
    const uint8_t slot = ArgumentSlotById[0];
    if (task == nullptr || slot == 0) return false;
    // Added in 64 bits, so a large offset plus a length cannot wrap to a small end that passes the
    // check.
    const uint64_t end = static_cast<uint64_t>(ArgumentSlots.Offset[slot]) + ArgumentSlots.Length[slot];
    if (end > task->Code.ExpressionBytes) return false;
    *bytes = task->Code.Expressions + ArgumentSlots.Offset[slot];
    *length = ArgumentSlots.Length[slot];
    *valueType = static_cast<uint8_t>(ArgumentSlots.ValueType[slot]);
    return true;
}

// Marks the walk of append-text gives n bytes: one a character.
uint32_t CountMarks(const uint8_t* bytes, uint32_t n) {
    uint32_t marks = 0;
    // A lead byte at the very end steps past n and still counts as one; the bytes A, lead, trail
    // give 2.
    for (uint32_t i = 0; i < n; i += IsLeadByte(bytes[i]) ? 2 : 1) ++marks;
    return marks;
}

// The value of an append-value-text argument as text; its length.
uint32_t ValueText(char* out, uint8_t valueType, const uint8_t* code, uint32_t length) {
    out[0] = '\0';
    switch (valueType) {
    case 1: {
        const int64_t v = NumericEvaluatorTable[1].asInt(code, length);
        return static_cast<uint32_t>(std::snprintf(out, kExprTextBytes + 1, "%" PRId64, v));
    }
    case 2: {
        double v = NumericEvaluatorTable[7].asDouble(code, length);
        // C runtimes disagree on the sign of a NaN: one text everywhere.
        if (std::isnan(v)) v = std::copysign(v, 1.0);
        // snprintf returns the length it wanted, not what it wrote, so the result is held to the
        // buffer.
        const int n = std::snprintf(out, kExprTextBytes + 1, "%f", v);
        return n < 0 ? 0 : n > static_cast<int>(kExprTextBytes) ? static_cast<uint32_t>(kExprTextBytes)
                                                                 : static_cast<uint32_t>(n);
    }
    case 3: return StringEvaluatorTable[3](out, code, length);
    // An unknown type gives length 0, so the command then appends nothing and still succeeds.
    default: return 0;
    }
}

}  // namespace

int32_t CreateTextState() {
    if (TextState != nullptr) return 0;
    auto* state = static_cast<TextStateRecord*>(std::calloc(1, sizeof(TextStateRecord)));
    if (state == nullptr) return 1;
    state->CharSize = 20;
    state->CharHeight = 20;
    state->TextColor = 0xFFFFFF;
    state->GradientColor = -1;
    state->GradientDirection = 1;
    state->GlyphOrientation = 0;
    state->Bold = 0;
    state->BlendOnto = 0;
    state->Smooth = 1;
    // Set so that the ResetTextState call below does its work: the two buffers come from malloc
    // and hold nothing defined until it clears them.
    state->ResetPending = 1;
    state->Text = static_cast<char*>(std::malloc(kMessageTextBytes));
    state->TextMarks = static_cast<char*>(std::malloc(kMessageTextBytes));
    if (state->Text == nullptr || state->TextMarks == nullptr) {
        std::free(state->Text);
        std::free(state->TextMarks);
        std::free(state);
        return 1;
    }
    // Published only once both buffers exist, so other code needs to test TextState alone.
    TextState = state;
    SetTextResetHandler([] { ResetTextState(); });
    ResetTextState();
    return 0;
}

int32_t ResetTextState() {
    TextStateRecord* state = TextState;
    if (state == nullptr || state->ResetPending == 0) return 0;
    state->ResetPending = 0;
    state->TextLength = 0;
    state->MarkLength = 0;
    std::memset(state->Text, 0, kMessageTextBytes);
    std::memset(state->TextMarks, 0, kMessageTextBytes);
    return 0;
}

int32_t RunTextEndCommand() {
    ScriptTask* task = CurrentTask;
    TextStateRecord* state = TextState;
    if (task == nullptr || state == nullptr || CurrentInstruction >= task->Code.InstructionCount ||
        task->Code.ArgumentCounts == nullptr || task->Code.FirstArguments == nullptr)
        return Damaged();
    // The record is data of the compiler's, taken as it stands. Without one
    // the words are 0 rather than the next instruction's record.
    uint32_t words[2] = {0, 0};
    if (task->Code.ArgumentCounts[CurrentInstruction] != 0)
        std::memcpy(words, task->Code.FirstArguments[CurrentInstruction], sizeof words);
    task->MessageWords[0] = words[0];
    task->MessageWords[1] = words[1];
    state->ResetPending = 1;
    // Ends without texts still need their terminator inside the block.
    if (state->MarkLength < kMessageTextBytes - 1) state->TextMarks[state->MarkLength++] = kMarkMessageEnd;
    task->TextEnd = 1;
    // Not a failure: the nonzero low byte ends the turn.
    return -1;
}

int32_t RunAppendTextCommand() {
    if (FetchCommandArguments(kCommandAppendText) != 0) return -1;
    TextStateRecord* state = TextState;
    const uint8_t* bytes = nullptr;
    uint32_t n = 0;
    uint8_t valueType = 0;
    if (state == nullptr || !FirstArgumentBytes(&bytes, &n, &valueType)) return Damaged();
    // Counted ahead of the copy so that both limits are tested first. The text may reach exactly
    // 8190 bytes: at length 8000, 190 more give 8189 and pass, 191 give 8190 and are refused.
    const uint32_t marks = CountMarks(bytes, n);
    // In 64 bits: an empty text at length 0 must not wrap to a false report.
    if (static_cast<int64_t>(state->TextLength) + n - 1 >= kMessageTextLimit ||
        static_cast<uint64_t>(state->MarkLength) + marks > kMessageTextLimit)
        return TooLong(kErrorTextTooLong);
    std::memcpy(state->Text + state->TextLength, bytes, n);
    state->TextLength += n;
    state->Text[state->TextLength] = '\0';
    // Steps exactly as CountMarks did, so it adds the number of marks that was checked.
    for (uint32_t i = 0; i < n;) {
        const bool lead = IsLeadByte(bytes[i]);
        state->TextMarks[state->MarkLength++] = lead ? kMarkDoubleByte : kMarkSingleByte;
        i += lead ? 2 : 1;
    }
    state->TextMarks[state->MarkLength] = '\0';
    return 0;
}

int32_t RunAppendValueTextCommand() {
    if (FetchCommandArguments(kCommandAppendValueText) != 0) return -1;
    TextStateRecord* state = TextState;
    const uint8_t* code = nullptr;
    uint32_t length = 0;
    uint8_t valueType = 0;
    if (state == nullptr || !FirstArgumentBytes(&code, &length, &valueType)) return Damaged();
    // Room for any string value, its terminator, and the byte after a lone
    // lead byte at its end.
    char value[kExprTextBytes + 2];
    const uint32_t n = ValueText(value, valueType, code, length);
    // ValueText returns only a length, so a failed evaluation shows here, before anything is
    // appended.
    if (HaltFlag != 0) return -1;
    value[n] = '\0';
    value[n + 1] = '\0';
    // Stops one byte short of append-text because a lone lead byte at the end adds its zero trail:
    // 8189 checked bytes can become 8190, with the terminator behind. Marks are checked against n,
    // the most they can need.
    if (static_cast<uint64_t>(state->TextLength) + n >= kMessageTextLimit ||
        static_cast<uint64_t>(state->MarkLength) + n > kMessageTextLimit)
        return TooLong(kErrorTextTooLong);
    if (n > kValueTextLimit) return TooLong(kErrorValueTextTooLong);
    for (uint32_t i = 0; i < n;) {
        const uint8_t b = static_cast<uint8_t>(value[i]);
        if (IsLeadByte(b)) {
            // A lone lead byte at the end takes the terminator as its trail.
            state->Text[state->TextLength++] = value[i];
            state->Text[state->TextLength++] = value[i + 1];
            state->TextMarks[state->MarkLength++] = kMarkDoubleByte;
            i += 2;
            continue;
        }
        // Append-text copies its bytes as they are, but here a single byte outside 0x20..0x7E
        // becomes a space: a, LF, b is appended as "a b" with marks 111.
        state->Text[state->TextLength++] = (b >= 0x20 && b <= 0x7E) ? value[i] : ' ';
        state->TextMarks[state->MarkLength++] = kMarkSingleByte;
        ++i;
    }
    state->Text[state->TextLength] = '\0';
    state->TextMarks[state->MarkLength] = '\0';
    return 0;
}

void ReadMessageText(char* out) {
    out[0] = '\0';
    // Measured with strlen rather than TextLength, which an overwrite leaves unchanged.
    if (TextState != nullptr) CopySjisBounded(out, kReadTextBytes, TextState->Text, std::strlen(TextState->Text));
}

void ReadMessageMarks(char* out) {
    out[0] = '\0';
    if (TextState != nullptr)
        CopySjisBounded(out, kReadTextBytes, TextState->TextMarks, strnlen(TextState->TextMarks, kMessageTextBytes));
}

namespace {
// The value is cut at 4095 bytes, so it fits the 8192-byte block. Old bytes stay behind the new
// terminator: "abcdef" overwritten with "xy" reads as "xy", while the next append still starts at
// offset 6.
void OverwriteStart(char* block, const char* value) {
    const size_t n = strnlen(value, kReadTextBytes - 1);
    std::memcpy(block, value, n);
    block[n] = '\0';
}
}  // namespace

void OverwriteMessageText(const char* value) {
    if (TextState != nullptr) OverwriteStart(TextState->Text, value);
}

void OverwriteMessageMarks(const char* value) {
    if (TextState != nullptr) OverwriteStart(TextState->TextMarks, value);
}

void ReleaseTextState() {
    if (TextState == nullptr) return;
    std::free(TextState->Text);
    std::free(TextState->TextMarks);
    std::free(TextState);
    TextState = nullptr;
    // Removed along with the record; CreateTextState installs it again.
    SetTextResetHandler(nullptr);
}
