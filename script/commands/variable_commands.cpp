/*
 * Commands 102 and 103 fetch their arguments into the shared argument slots, and the helpers then
 * read the parameters from there by id. The operation command turns parameters 0 and 1 into a
 * source and a destination element. A number/text conversion, a cut or a delete of characters ends
 * that command, while the other operations run one after another until one fails. The information
 * command answers the first request it finds given, in a fixed order, and stores the answer as a
 * number in the element of parameter 1.
 */
#include "script/commands/variable_commands.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/sjis.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/commands/sjis_case_width.h"
#include "script/expression.h"
#include "script/script_arith.h"
#include "script/script_errors.h"
#include "script/variables.h"

namespace {

constexpr ErrorCode kErrorConversionTypes = 108200;
constexpr ErrorCode kErrorNotTextVariable = 108220;
constexpr ErrorCode kErrorCutStart = 120010;
constexpr ErrorCode kErrorCutCount = 120020;
constexpr ErrorCode kErrorDeleteStart = 120100;
constexpr ErrorCode kErrorDeleteCount = 120110;
constexpr ErrorCode kErrorEmptyText = 101450;

// "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"
constexpr char kResizeNotOneDimensional[] =
    "\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xf0\x95\xcf\x8d\x58\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x82\xaa\x81\x41\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82\x50\x8e\x9f\x8c\xb3\x94\x7a\x97\xf1"
    "\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "変更後の配列サイズが不正です。"
constexpr char kResizeBadSize[] =
    "\x95\xcf\x8d\x58\x8c\xe3\x82\xcc\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7"
    "\x81\x42";
// "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"
constexpr char kInsertNotOneDimensional[] =
    "\x94\x7a\x97\xf1\x91\x7d\x93\xfc\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd\x82\xaa\x81\x41\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82\x50\x8e\x9f\x8c\xb3\x94\x7a\x97\xf1\x82\xc5"
    "\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。"
constexpr char kDeleteNotOneDimensional[] =
    "\x94\x7a\x97\xf1\x8d\xed\x8f\x9c\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5"
    "\x82\xbd\x82\xaa\x81\x41\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82\x50\x8e\x9f\x8c\xb3\x94\x7a\x97\xf1\x82\xc5"
    "\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// The element a parameter named.
struct ElementRef {
    uint32_t variable;
    int64_t index;
};

// An absent parameter yields variable UINT32_MAX and element -1 instead of the contents of a slot
// that does not belong to it.
ElementRef ElementOf(int id) {
    if (!ArgGiven(id)) return {UINT32_MAX, -1};
    const uint8_t slot = ArgumentSlotById[id];
    return {ArgumentSlots.Variable[slot], ArgumentSlots.Element[slot]};
}

// An unknown variable counts as kVarNone, so callers can compare types without a null test of
// their own.
uint8_t TypeOf(uint32_t variable) {
    const VariableRecord* v = FindVariable(variable);
    return v != nullptr ? v->Type : static_cast<uint8_t>(kVarNone);
}

// An element outside its variable reads as an empty text.
std::string TextOf(ElementRef e) {
    const char* text = GetStringElement(e.variable, e.index);
    return text != nullptr ? text : "";
}

// Returns -1 so that a caller can report and leave in one statement.
int32_t Fail(ErrorCode code) {
    ReportScriptError(code, 1);
    return -1;
}

int32_t Refuse(const char* text) {
    ShowMessageBox("", "%s", text);
    return -1;
}

int32_t StoreText(ElementRef e, const std::string& text) {
    SetStringElementChecked(e.variable, e.index, text.data(), text.size());
    return 0;
}

// Number <-> text. Both elements must be given, and exactly one of them a
// text variable.
int32_t ConvertNumberText(ElementRef source, ElementRef dest, bool hasDest) {
    const uint8_t from = TypeOf(source.variable);
    const uint8_t to = hasDest ? TypeOf(dest.variable) : static_cast<uint8_t>(kVarNone);
    // Two numbers fail because neither is text, two texts because their types are equal. A text
    // paired with an unknown variable passes both of those tests, so kVarNone is refused
    // separately.
    if (!hasDest || from == to || (from != kVarString && to != kVarString) || from == kVarNone || to == kVarNone)
        return Fail(kErrorConversionTypes);
    // A 64-bit integer needs at most 20 characters with its sign; both formatters also get the
    // buffer size as their limit.
    char text[512];
    if (from == kVarInt) {
        std::snprintf(text, sizeof text, "%" PRId64, GetIntElement(source.variable, source.index));
        return StoreText(dest, text);
    }
    if (from == kVarFloat) {
        FormatFixedSix(text, sizeof text, GetFloatElement(source.variable, source.index));
        return StoreText(dest, text);
    }
    int64_t i = 0;
    double f = 0.0;
    bool fraction = false;
    const int32_t parsed = ParseNumberText(TextOf(source).c_str(), &i, &f, &fraction);
    // A positive result ends the command with no report from here; only a negative one is reported
    // as not being a number.
    if (parsed > 0) return -1;
    if (parsed < 0) return Fail(kErrorNotANumber);
    // The parser's flag, not the destination's type, decides whether the double or the integer is
    // handed on.
    if (fraction)
        StoreNumberElementFromFloat(dest.variable, dest.index, f);
    else
        StoreNumberElement(dest.variable, dest.index, i);
    return 0;
}

// Byte offsets of the characters from start s, c of them (1-based, Shift-JIS
// characters); the errors when the text ends too soon.
int32_t FindCharacterSpan(const std::string& text, int64_t s, int64_t c, ErrorCode startError, ErrorCode countError,
                          size_t* from, size_t* to) {
    const char* p = text.c_str();
    // In a text of A, one two-byte character and B, start 2 and count 2 give from 1 and to 4. A
    // start of 1 or less skips nothing, and a count of 0 or less leaves an empty span at from.
    size_t at = 0;
    // Skipping onto the end of the text is too far already.
    for (int64_t k = 1; k < s; ++k) {
        // Matters for an empty text, where even the first step would leave the string; later
        // rounds have already passed the test after the step.
        if (p[at] == '\0') return Fail(startError);
        at += SjisCharLength(p + at);
        if (p[at] == '\0') return Fail(startError);
    }
    *from = at;
    for (int64_t k = 0; k < c; ++k) {
        // Tested only before a step, so a span may end exactly at the end of the text, unlike a
        // start position.
        if (p[at] == '\0') return Fail(countError);
        at += SjisCharLength(p + at);
    }
    *to = at;
    return 0;
}

// Reports the error itself, so callers only have to return -1. The destination is checked only
// when given, because otherwise it is the source.
bool RequireTexts(ElementRef source, ElementRef dest, bool hasDest) {
    if (TypeOf(source.variable) != kVarString || (hasDest && TypeOf(dest.variable) != kVarString)) {
        Fail(kErrorNotTextVariable);
        return false;
    }
    return true;
}

int32_t CutOrDelete(ElementRef source, ElementRef dest, bool hasDest, bool cut) {
    if (!RequireTexts(source, dest, hasDest)) return -1;
    // Both results are built from this copy, which lets source and destination be the same
    // element.
    const std::string text = TextOf(source);
    size_t from = 0, to = 0;
    if (FindCharacterSpan(text, ArgValue(4, 0), ArgValue(5, 0), cut ? kErrorCutStart : kErrorDeleteStart,
                          cut ? kErrorCutCount : kErrorDeleteCount, &from, &to) != 0)
        return -1;
    // With from 1 and to 4 in a five-byte text, the cut stores bytes 1 to 3 and the delete stores
    // bytes 0 and 4.
    if (cut) return StoreText(dest, text.substr(from, to - from));
    return StoreText(dest, text.substr(0, from) + text.substr(to));
}

// Width (11, 12) then case (7 to 10): each present conversion, in order.
int32_t ConvertTexts(ElementRef source, ElementRef dest, bool hasDest) {
    static constexpr int kWidthIds[] = {11, 12};
    static constexpr int kCaseIds[] = {7, 8, 9, 10};
    // Each round reads the source anew. Without a destination the conversions therefore build on
    // each other; with a separate one, a later conversion replaces the result of an earlier one.
    for (int id : kWidthIds) {
        if (!ArgGiven(id)) continue;
        if (!RequireTexts(source, dest, hasDest)) return -1;
        // Static, so this large buffer stays off the stack. It is shared by all calls, and its
        // content is copied into a string before the next round reuses it.
        static char buffer[kScratchTextBytes];
        const std::string text = TextOf(source);
        const size_t n = id == 11 ? WidenSjis(buffer, sizeof buffer, text.c_str())
                                  : NarrowSjis(buffer, sizeof buffer, text.c_str());
        StoreText(dest, std::string(buffer, n));
    }
    for (int id : kCaseIds) {
        if (!ArgGiven(id)) continue;
        if (!RequireTexts(source, dest, hasDest)) return -1;
        std::string text = TextOf(source);
        // The case functions change the copy in place, and the string's size stays as it was, so
        // they have to keep the number of bytes.
        char* p = text.data();
        if (id == 7) UpperCaseAscii(p);
        if (id == 8) UpperCaseSjis(p);
        if (id == 9) LowerCaseAscii(p);
        if (id == 10) LowerCaseSjis(p);
        StoreText(dest, text);
    }
    return 0;
}

// Null stands for an unknown variable, one without a type, or one whose dimension count is not 1.
// Each array command answers it with its own message.
VariableRecord* OneDimensional(uint32_t variable) {
    VariableRecord* v = FindVariable(variable);
    return (v != nullptr && v->DimensionCount == 1 && v->Type != kVarNone) ? v : nullptr;
}

// Takes the smaller of the first dimension's size and the stored element count, so the loops using
// it stay inside the storage even if the two disagree.
int64_t FirstSize(const VariableRecord* v) {
    const int64_t size = v->Sizes[0];
    return size < v->ElementCount ? size : v->ElementCount;
}

void ClearElement(VariableRecord* v, int64_t i) {
    if (v->Type == kVarInt) v->IntElements[i] = 0;
    if (v->Type == kVarFloat) v->FloatElements[i] = 0.0;
    // Only the first byte is cleared; the element keeps its buffer and capacity for later texts.
    if (v->Type == kVarString) v->StringElements[i][0] = '\0';
}

// Element `to` takes element `from`'s value; texts move by their buffers.
void MoveElement(VariableRecord* v, int64_t to, int64_t from) {
    if (v->Type == kVarInt) v->IntElements[to] = v->IntElements[from];
    if (v->Type == kVarFloat) v->FloatElements[to] = v->FloatElements[from];
    if (v->Type == kVarString) {
        // Buffer and capacity have to travel together. Swapping instead of copying the pointer
        // keeps every buffer with exactly one element, so none is lost or held twice.
        std::swap(v->StringElements[to], v->StringElements[from]);
        std::swap(v->StringCapacities[to], v->StringCapacities[from]);
    }
}

int32_t ResizeCommand(uint32_t variable) {
    VariableRecord* v = OneDimensional(variable);
    if (v == nullptr) return Refuse(kResizeNotOneDimensional);
    const uint8_t slot = ArgumentSlotById[13];
    // The new size is worked out from the current first size, the parameter's operator and its
    // value.
    const int64_t size =
        ApplyArgOperator(ArgumentSlots.Operator[slot], static_cast<int64_t>(v->Sizes[0]), ArgumentSlots.Value[slot]);
    // Checked before the size is narrowed to the 32 bits an array size has.
    if (size > kMaxElementCount) {
        ReportScriptError(kErrorTooManyElements, 1, static_cast<int64_t>(kMaxElementCount));
        return -1;
    }
    if (size < 1) return Refuse(kResizeBadSize);
    // An unchanged size succeeds without touching the array.
    if (size != static_cast<int64_t>(v->Sizes[0]) && ResizeArray(v, static_cast<int32_t>(size)) != 0) return -1;
    return 0;
}

int32_t InsertCommand(uint32_t variable) {
    VariableRecord* v = OneDimensional(variable);
    if (v == nullptr) return Refuse(kInsertNotOneDimensional);
    const int64_t p = ArgValue(14, 0);
    const int64_t size = FirstSize(v);
    // A negative position or an empty array is no error: nothing changes and the command goes on.
    if (p < 0 || size < 1) return 0;
    // The last element falls off the end; its buffer comes round to p.
    for (int64_t i = size - 1; i >= p + 1; --i) MoveElement(v, i, i - 1);
    // Inserting at 1 in {1, 2, 3, 4} gives {1, 0, 2, 3}; the array keeps its size. A position at
    // or past the last element moves nothing and clears the last one.
    ClearElement(v, p < size - 1 ? p : size - 1);
    return 0;
}

int32_t DeleteAtCommand(uint32_t variable) {
    VariableRecord* v = OneDimensional(variable);
    if (v == nullptr) return Refuse(kDeleteNotOneDimensional);
    const int64_t p = ArgValue(15, 0);
    const int64_t size = FirstSize(v);
    if (p < 0 || p >= size) return 0;
    // Runs upwards so that each value is read before its place is overwritten. Deleting at 1 in
    // {1, 2, 3, 4} gives {1, 3, 4, 0}; a deleted text's buffer is swapped along to the last place
    // and emptied there.
    for (int64_t i = p; i <= size - 2; ++i) MoveElement(v, i, i + 1);
    ClearElement(v, size - 1);
    return 0;
}

// Parameters 17 to 28 form three groups of four, one group per mask and one bit per parameter.
// Parameter 22 is type 1, class 1, and so sets bit 1 of masks[1], the value 2.
int32_t ReinitCommand() {
    uint32_t masks[3] = {0, 0, 0};
    for (int type = 0; type < 3; ++type)
        for (int cls = 0; cls < 4; ++cls)
            if (ArgGiven(17 + 4 * type + cls)) masks[type] |= 1u << cls;
    return ReinitVariablesByMask(-1, masks[0], masks[1], masks[2]);
}

}  // namespace

int32_t RunVarOperationCommand() {
    if (FetchCommandArguments(kCommandVarOperation) != 0) return -1;
    const ElementRef source = ElementOf(0);
    const bool hasDest = ArgGiven(1);
    // The source stands in as destination, but hasDest is still passed on, because the number/text
    // conversion insists on a real second element.
    const ElementRef dest = hasDest ? ElementOf(1) : source;
    if (ArgGiven(6)) return ConvertNumberText(source, dest, hasDest);
    if (ArgGiven(3)) return CutOrDelete(source, dest, hasDest, true);
    if (ArgGiven(2)) return CutOrDelete(source, dest, hasDest, false);
    if (ConvertTexts(source, dest, hasDest) != 0) return -1;
    // The array steps work on the source's whole variable; its element index and the destination
    // play no part.
    if (ArgGiven(13) && ResizeCommand(source.variable) != 0) return -1;
    if (ArgGiven(14) && InsertCommand(source.variable) != 0) return -1;
    if (ArgGiven(15) && DeleteAtCommand(source.variable) != 0) return -1;
    if (ArgGiven(16) && ReinitCommand() != 0) return -1;
    return 0;
}

namespace {

int64_t FindValue(uint32_t variable) {
    const VariableRecord* v = FindVariable(variable);
    int64_t start = ArgValue(20, 0);
    if (start < 0) start = 0;
    if (v == nullptr) return start;
    // For a variable with several dimensions this covers no more elements than its first
    // dimension's size.
    const int64_t size = FirstSize(v);
    const int64_t wanted = ArgValue(17, 0);
    const double wantedFloat = static_cast<double>(ArgValue(18, 0));
    const char* wantedText = ArgText(19) != nullptr ? ArgText(19) : "";
    for (int64_t i = start; i < size; ++i) {
        if (v->Type == kVarInt && v->IntElements[i] == wanted) return i;
        if (v->Type == kVarFloat && v->FloatElements[i] == wantedFloat) return i;
        if (v->Type == kVarString && std::strcmp(v->StringElements[i], wantedText) == 0) return i;
    }
    // Not found is told by an index at or past the size: with 5 elements, a search from 2 gives 5
    // and one from 7 gives 7.
    return start > size ? start : size;
}

// The index of the smallest text between start and end (clamped to the
// array), the earliest on ties; -1 for none.
int64_t SmallestText(uint32_t variable) {
    const VariableRecord* v = FindVariable(variable);
    if (v == nullptr || v->Type != kVarString) return -1;
    const int64_t size = FirstSize(v);
    int64_t start = ArgValue(20, 0);
    int64_t end = ArgValue(21, size - 1);
    if (start < 0) start = 0;
    if (end > size - 1) end = size - 1;
    // With -1 the first element in range is taken without a comparison. An empty range, or a start
    // behind the end, leaves it at -1.
    int64_t best = -1;
    for (int64_t i = start; i <= end; ++i)
        if (best < 0 || std::strcmp(v->StringElements[i], v->StringElements[best]) < 0) best = i;
    return best;
}

int64_t FirstCharCode(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    // The bytes 0x82 0xA0 give 130 * 256 + 160 = 33440, a plain A gives 65. The unsigned casts
    // keep bytes from 0x80 up from turning negative where char is signed.
    if (SjisCharLength(text) == 2) return lead * 256 + static_cast<uint8_t>(text[1]);
    return lead;
}

}  // namespace

int32_t RunVarInfoCommand() {
    if (FetchCommandArguments(kCommandVarInfo) != 0) return -1;
    const ElementRef source = ElementOf(0);
    const ElementRef result = ElementOf(1);
    const VariableRecord* v = FindVariable(source.variable);
    auto store = [&](int64_t value) {
        StoreNumberElement(result.variable, result.index, value);
        return 0;
    };
    if (ArgGiven(2)) return store(TypeOf(source.variable));
    if (ArgGiven(3)) {
        const char* text = ArgText(3);
        if (text == nullptr || text[0] == '\0') {
            ReportScriptError(kErrorEmptyText, 1, CommandNameOf(kCommandVarInfo), ParamNameOf(kCommandVarInfo, 3));
            return -1;
        }
        // Measures the first character of parameter 3's own text, in bytes; the source element is
        // not involved.
        return store(static_cast<int64_t>(SjisCharLength(text)));
    }
    if (ArgGiven(4)) return store(v != nullptr ? v->DimensionCount : 0);
    for (int k = 0; k < kMaxDimensions; ++k)
        if (ArgGiven(5 + k)) return store(v != nullptr ? static_cast<int64_t>(v->Sizes[k]) : 0);
    if (ArgGiven(13)) {
        if (TypeOf(source.variable) != kVarString) return Fail(kErrorNotTextVariable);
        return store(CountSjisChars(GetStringElement(source.variable, source.index)));
    }
    if (ArgGiven(14)) return store(FindValue(source.variable));
    if (ArgGiven(15)) {
        const int64_t smallest = SmallestText(source.variable);
        // When no smallest text exists the result element keeps its old value, and the command
        // still succeeds.
        if (smallest >= 0) store(smallest);
        return 0;
    }
    if (ArgGiven(16)) return store(FirstCharCode(GetStringElement(source.variable, source.index)));
    return 0;
}
