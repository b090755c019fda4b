/*
 * Runs postfix byte code on one global operand stack and hands the bottom entry back as an
 * integer, a double or a text. An evaluator sets Expr.Mode, which picks the arithmetic, and calls
 * RunExpression; that clears the stack, walks the tokens and calls a handler from
 * ExpressionOpcodeTable for each, stopping at the first nonzero return. Handlers find their input
 * through Expr.Token and payloadLength. A subscripted variable takes two tokens: one opens a level
 * and stacks a placeholder, the other turns the entries above it into an element index and pushes
 * the value. The tables must be filled before the first run, which a static object here does. The
 * text parser near the end uses its own state, not this stack.
 */
#include "script/expression.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/sjis.h"
#include "script/command_handler.h"
#include "script/script_arith.h"
#include "script/script_errors.h"
#include "script/system_variables.h"
#include "script/variables.h"

ExpressionStacks Expr;
ExprOpcodeHandler ExpressionOpcodeTable[256];
NumericEvaluatorEntry NumericEvaluatorTable[kNumericEvaluatorCount];
StringEvaluator StringEvaluatorTable[kStringEvaluatorCount];

namespace {

// Payload length of the running token.
uint16_t payloadLength = 0;

// The token head is one opcode byte and two length bytes. Handlers compare payloadLength with what
// they need before they read through this pointer.
inline const uint8_t* Payload() { return Expr.Token + 3; }

// Subscripts are computed in integers even inside a float expression: while a level is open this
// is false, so index values land in IntValues, where ExprCloseElement looks for them.
inline bool FloatArith() {
    return (Expr.Mode == kExprModeFloat || Expr.Mode == kExprModeTextFloat) && Expr.SubscriptLevel == 0;
}

// Gives back 1 so that a handler can report and stop the run in one return statement.
int32_t Fail(ErrorCode code) {
    ReportScriptErrorPlain(code, 1);
    return 1;
}
// Shared by a full stack, missing operands, a short payload, an exhausted pool and a cut-off
// token, so the error code does not tell these apart.
int32_t Limit() { return Fail(kErrorExpressionLimit); }

// Room for one more entry.
inline bool CanPush() { return Expr.Depth < kExprStackDepth; }

// Has no depth check of its own: callers test CanPush first. Both arrays get the number, so it
// reads the same in either arithmetic.
inline void PushIntRaw(int64_t v) {
    const uint16_t k = Expr.Depth++;
    Expr.IntValues[k] = v;
    Expr.FloatValues[k] = static_cast<double>(v);
    Expr.StringTags[k] = 0;
}

// A number in the running arithmetic kind.
inline int32_t PushNumber(int64_t i, double f) {
    if (!CanPush()) return Limit();
    const uint16_t k = Expr.Depth++;
    // The array of the other kind is zeroed, not converted, so an entry has to be read back in the
    // arithmetic it was pushed in.
    if (FloatArith()) {
        Expr.FloatValues[k] = f;
        Expr.IntValues[k] = 0;
    } else {
        Expr.IntValues[k] = i;
        Expr.FloatValues[k] = 0.0;
    }
    Expr.StringTags[k] = 0;
    return 0;
}
inline int32_t PushInteger(int64_t v) { return PushNumber(v, static_cast<double>(v)); }
inline int32_t PushDouble(double v) { return PushNumber(TruncToI64(v), v); }

// The next pool buffer, made on first use. -1: the pool is exhausted
// (reported); -2: no memory (HaltFlag, no report).
int32_t TakePoolBuffer() {
    // A tag of 0 marks a number, so pool index 0 must not be handed out; RunExpression starts the
    // counter at 1, which leaves 1023 texts for one run. Popping an entry gives no index back.
    const uint16_t index = Expr.NextPoolIndex;
    if (index >= kExprPoolTexts) {
        Limit();
        return -1;
    }
    // Buffers outlive the run: the next one restarts the counter and writes over the same memory.
    if (Expr.Pool[index] == nullptr) {
        Expr.Pool[index] = static_cast<char*>(std::malloc(kExprTextBytes));
        if (Expr.Pool[index] == nullptr) {
            HaltFlag = 1;
            return -2;
        }
    }
    ++Expr.NextPoolIndex;
    return index;
}

// A text entry; the text is cut at 4095 bytes without splitting a character.
int32_t PushText(const char* text, size_t length) {
    // Tested before a buffer is taken, so a full stack uses up no pool index.
    if (!CanPush()) return Limit();
    const int32_t index = TakePoolBuffer();
    if (index < 0) return 1;
    char* buffer = Expr.Pool[index];
    const size_t n = CopySjisBounded(buffer, kExprTextBytes, text, length);
    (void)n;
    const uint16_t k = Expr.Depth++;
    // With both numbers at 0, a text left at the bottom of the stack reads as 0 in the integer and
    // float evaluators.
    Expr.IntValues[k] = 0;
    Expr.FloatValues[k] = 0.0;
    Expr.StringTags[k] = static_cast<uint16_t>(index);
    return 0;
}

// Must come before the operand indices are worked out: with Depth 1, Depth - 2 would wrap to 65535
// in a uint16_t.
inline bool HasOperands(int n) { return Expr.Depth >= n; }

// ---- numbers --------------------------------------------------------------

int32_t PushImmediate(size_t bytes) {
    // A payload longer than the number is accepted. The extra bytes are skipped, since
    // RunExpression advances by the token's own length.
    if (payloadLength < bytes) return Limit();
    const uint8_t* p = Payload();
    int64_t v = 0;
    switch (bytes) {
    // The cast keeps the sign: byte 0xFF becomes -1, not 255.
    case 1: v = static_cast<int8_t>(p[0]); break;
    case 2: {
        int16_t x;
        // Copied rather than read through a cast pointer, because a payload can start at any
        // address, aligned or not.
        std::memcpy(&x, p, 2);
        v = x;
        break;
    }
    case 4: {
        int32_t x;
        std::memcpy(&x, p, 4);
        v = x;
        break;
    }
    default: std::memcpy(&v, p, 8); break;
    }
    return PushInteger(v);
}

int32_t ExprPushInt8() { return PushImmediate(1); }
int32_t ExprPushInt16() { return PushImmediate(2); }
int32_t ExprPushInt32() { return PushImmediate(4); }
int32_t ExprPushInt64() { return PushImmediate(8); }

int32_t ExprPushDouble() {
    if (payloadLength < 8) return Limit();
    double v;
    std::memcpy(&v, Payload(), 8);
    return PushDouble(v);
}

// ---- text literal ---------------------------------------------------------

int32_t ExprPushStringLiteral() {
    if (payloadLength < 1) return Limit();
    if (!CanPush()) return Limit();
    const uint8_t* p = Payload();
    const uint8_t* end = p + payloadLength;
    // The first payload byte names the delimiter, so a text may contain any quote character but
    // its own.
    const uint8_t delimiter = *p++;
    const int32_t index = TakePoolBuffer();
    if (index < 0) return 1;
    char* out = Expr.Pool[index];
    size_t n = 0;
    // The text ends at the unescaped delimiter, or at the payload's end when
    // the delimiter is missing; it is cut at 4095 bytes.
    while (p < end) {
        uint8_t c = *p;
        if (c == delimiter) break;
        if (c == '\\') {
            ++p;
            // A backslash that is the last payload byte is dropped.
            if (p >= end) break;
            c = *p;
            if (c == '\\' || c == 'n' || c == 't') {
                if (n < kExprTextBytes - 1) out[n++] = c == 'n' ? '\n' : c == 't' ? '\t' : '\\';
                ++p;
                continue;
            }
            // Any other escaped byte is read normally (the delimiter ends the text).
            if (c == delimiter) break;
        }
        // Both bytes are taken together, because the second byte of a Shift-JIS character can be
        // 0x5C, the code of the backslash, and would otherwise start an escape. A lead byte at the
        // very end of the payload is copied alone by the code below.
        if (IsLeadByte(c) && p + 1 < end) {
            // A character that does not fit whole ends the text: no half of
            // it, and nothing after it.
            if (n + 2 > kExprTextBytes - 1) break;
            out[n++] = static_cast<char>(c);
            out[n++] = static_cast<char>(p[1]);
            p += 2;
            continue;
        }
        if (n >= kExprTextBytes - 1) break;
        out[n++] = static_cast<char>(c);
        ++p;
    }
    // The checks above keep n at 4095 or less, so the terminator fits in the 4096 bytes.
    out[n] = '\0';
    const uint16_t k = Expr.Depth++;
    Expr.IntValues[k] = 0;
    Expr.FloatValues[k] = 0.0;
    Expr.StringTags[k] = static_cast<uint16_t>(index);
    return 0;
}

// ---- operators ------------------------------------------------------------

inline const char* TextOf(uint16_t k) { return Expr.Pool[Expr.StringTags[k]]; }

// Both operands must be numbers or both texts; 1 when they are texts.
int32_t CheckTextPair(uint16_t a, uint16_t b, bool* texts) {
    const bool ta = Expr.StringTags[a] != 0, tb = Expr.StringTags[b] != 0;
    if (ta != tb) return Fail(kErrorTextNumberMix);
    *texts = tb;
    return 0;
}

int32_t ExprAdd() {
    if (!HasOperands(2)) return Limit();
    const uint16_t b = Expr.Depth - 1, a = Expr.Depth - 2;
    bool texts = false;
    if (CheckTextPair(a, b, &texts) != 0) return 1;
    if (texts) {
        // The join is written into the left operand's own buffer and takes no new pool index. This
        // disturbs no other entry, since every text pushed has a buffer to itself.
        char* left = Expr.Pool[Expr.StringTags[a]];
        // The sum must stay below 4096 to leave room for the terminator: 4000 + 95 bytes are
        // joined, 4000 + 96 are not.
        const size_t la = std::strlen(left), lb = std::strlen(TextOf(b));
        // A join that would not fit leaves the left text as it was.
        if (la + lb < kExprTextBytes) std::memcpy(left + la, TextOf(b), lb + 1);
    } else if (FloatArith()) {
        Expr.FloatValues[a] += Expr.FloatValues[b];
    } else {
        Expr.IntValues[a] = WrapAdd(Expr.IntValues[a], Expr.IntValues[b]);
    }
    // The right operand leaves the stack, but its pool buffer stays taken until the next run.
    --Expr.Depth;
    return 0;
}

// One body serves both operators, as the outcome of the comparison is itself compared with
// wantEqual: two equal texts with wantEqual false give true == false, so 0.
int32_t Equality(bool wantEqual) {
    if (!HasOperands(2)) return Limit();
    const uint16_t b = Expr.Depth - 1, a = Expr.Depth - 2;
    bool texts = false;
    if (CheckTextPair(a, b, &texts) != 0) return 1;
    if (texts) {
        const bool equal = std::strcmp(TextOf(a), TextOf(b)) == 0;
        const int64_t r = equal == wantEqual ? 1 : 0;
        // The result is an integer even in float arithmetic.
        Expr.IntValues[a] = r;
        Expr.FloatValues[a] = static_cast<double>(r);
        // Without this the entry would still count as a text, and later operators and the final
        // result would use the old left operand.
        Expr.StringTags[a] = 0;
    } else if (FloatArith()) {
        // The comparison is exact, with no tolerance: 0.1 + 0.2 is not equal to 0.3 here.
        Expr.FloatValues[a] = ((Expr.FloatValues[a] == Expr.FloatValues[b]) == wantEqual) ? 1.0 : 0.0;
    } else {
        Expr.IntValues[a] = ((Expr.IntValues[a] == Expr.IntValues[b]) == wantEqual) ? 1 : 0;
    }
    --Expr.Depth;
    return 0;
}
int32_t ExprEqual() { return Equality(true); }
int32_t ExprNotEqual() { return Equality(false); }

// Addition and the two equality tests are absent because they also take texts and have handlers of
// their own.
enum class Op { Sub, Mul, Div, Rem, Less, Greater, LessEq, GreaterEq, And, Or, BitAnd, BitOr, BitXor };

// Each operator becomes a function of its own with the argument-free signature the opcode table
// stores. The result replaces the left operand, and the right one is dropped at the end.
template <Op op>
int32_t Binary() {
    if (!HasOperands(2)) return Limit();
    const uint16_t b = Expr.Depth - 1, a = Expr.Depth - 2;
    if (FloatArith()) {
        double& x = Expr.FloatValues[a];
        const double y = Expr.FloatValues[b];
        switch (op) {
        case Op::Sub: x = x - y; break;
        case Op::Mul: x = x * y; break;
        // Division by zero gives 0 instead of infinity, in line with the integer branch.
        case Op::Div: x = y == 0.0 ? 0.0 : x / y; break;
        case Op::Less: x = x < y ? 1.0 : 0.0; break;
        case Op::Greater: x = x > y ? 1.0 : 0.0; break;
        case Op::LessEq: x = x <= y ? 1.0 : 0.0; break;
        case Op::GreaterEq: x = x >= y ? 1.0 : 0.0; break;
        case Op::And: x = (x != 0.0 && y != 0.0) ? 1.0 : 0.0; break;
        case Op::Or: x = (x != 0.0 || y != 0.0) ? 1.0 : 0.0; break;
        default: break;  // remainder and bit operators leave a as it was
        }
    } else {
        int64_t& x = Expr.IntValues[a];
        const int64_t y = Expr.IntValues[b];
        switch (op) {
        // Signed overflow is undefined in C++, so the integer operators go through the Wrap
        // helpers instead of plain - and *.
        case Op::Sub: x = WrapSub(x, y); break;
        case Op::Mul: x = WrapMul(x, y); break;
        // The zero test has to precede the helper, since integer division by zero is undefined: 7
        // / 0 and 7 % 0 both give 0.
        case Op::Div: x = y == 0 ? 0 : DivideI64(x, y); break;
        case Op::Rem: x = y == 0 ? 0 : RemainderI64(x, y); break;
        case Op::Less: x = x < y; break;
        case Op::Greater: x = x > y; break;
        case Op::LessEq: x = x <= y; break;
        case Op::GreaterEq: x = x >= y; break;
        // Both sides were evaluated before this token ran, so there is no short circuit. The
        // result is 0 or 1: 5 and 3 give 1.
        case Op::And: x = (x != 0 && y != 0) ? 1 : 0; break;
        case Op::Or: x = (x != 0 || y != 0) ? 1 : 0; break;
        case Op::BitAnd: x = x & y; break;
        case Op::BitOr: x = x | y; break;
        case Op::BitXor: x = x ^ y; break;
        }
    }
    --Expr.Depth;
    return 0;
}

int32_t ExprNegate() {
    if (!HasOperands(1)) return Limit();
    const uint16_t a = Expr.Depth - 1;
    if (FloatArith())
        Expr.FloatValues[a] = -Expr.FloatValues[a];
    else
        Expr.IntValues[a] = WrapNeg(Expr.IntValues[a]);
    return 0;
}

// Nothing is popped or pushed here, so subscripts separated by it stay separate entries for
// ExprCloseElement to count.
int32_t ExprComma() { return RunNoOperationCommand() != 0 ? 1 : 0; }

// ---- conversions ----------------------------------------------------------

int32_t ExprToString() {
    if (!HasOperands(1)) return Limit();
    const uint16_t a = Expr.Depth - 1;
    if (Expr.StringTags[a] != 0) return 0;
    char text[512];
    if (FloatArith())
        FormatFixedSix(text, sizeof text, Expr.FloatValues[a]);
    else
        std::snprintf(text, sizeof text, "%" PRId64, Expr.IntValues[a]);
    // The slot is released before PushText claims it again, so a number can be converted even on a
    // full stack: depth 1024 drops to 1023 and passes the check.
    --Expr.Depth;
    return PushText(text, std::strlen(text));
}

int32_t ExprToNumber() {
    if (!HasOperands(1)) return Limit();
    const uint16_t a = Expr.Depth - 1;
    if (Expr.StringTags[a] == 0) return 0;
    int64_t i = 0;
    double f = 0.0;
    bool fraction = false;
    const int32_t parsed = ParseNumberText(TextOf(a), &i, &f, &fraction);
    // A bad "0x" text ends the evaluation unreported.
    if (parsed > 0) return 1;
    if (parsed < 0) return Fail(kErrorNotANumber);
    // Changed after a successful parse, when both values are known, so the entry is valid in
    // either arithmetic.
    Expr.StringTags[a] = 0;
    Expr.IntValues[a] = i;
    Expr.FloatValues[a] = f;
    return 0;
}

// ---- variables ------------------------------------------------------------

struct VariableOperand {
    // 1 for a backquote, 2 for '#', 0 for any other byte. A nonzero sigil asks for a reference
    // instead of the value.
    uint8_t sigil;
    uint32_t number;
};

int32_t ReadVariableOperand(VariableOperand* out) {
    if (payloadLength < 3) return Limit();
    const uint8_t* p = Payload();
    out->sigil = p[0] == '`' ? 1 : p[0] == '#' ? 2 : 0;
    // Low byte first: 0x2C 0x01 gives 44 + 256 = 300.
    out->number = static_cast<uint32_t>(p[1] | (p[2] << 8));
    // This lookup is what allows later code to index VariableTable with the number and use the
    // record without a null test.
    if (FindVariable(out->number) == nullptr) return Fail(kErrorNoSuchVariable);
    return 0;
}

// The variable goes in the high 32 bits and the element in the low 32: variable 100, element 5
// gives 100 * 4294967296 + 5 = 429496729605.
constexpr int64_t MakeReference(uint32_t variable, int64_t element) {
    return static_cast<int64_t>((static_cast<uint64_t>(variable) << 32) + static_cast<uint64_t>(element));
}

// The element's value (or, with a sigil, its reference) in the running
// arithmetic kind.
int32_t PushVariableValue(uint32_t number, int64_t element, uint8_t sigil) {
    const VariableRecord* v = VariableTable[number];
    // The common case first: an integer element read in integer arithmetic.
    if (number >= kFirstUserVariable && sigil == 0 && v->Type == kVarInt && !FloatArith()) {
        if (!CanPush()) return Limit();
        // An element outside the array reads as 0 without a report. The range error for written
        // subscripts comes from FoldSubscripts, before this point.
        PushIntRaw(element >= 0 && element < v->ElementCount ? v->IntElements[element] : 0);
        return 0;
    }
    if (number >= kFirstUserVariable) {
        if (sigil != 0 && v->Type != kVarNone) {
            // A declared variable gives its reference whatever its type. An undeclared one falls
            // to the default case below and gives 0, sigil or not.
            const int64_t ref = MakeReference(number, element);
            return PushNumber(ref, static_cast<double>(ref));
        }
        switch (v->Type) {
        case kVarInt: {
            const int64_t x = GetIntElement(number, element);
            return PushNumber(x, static_cast<double>(x));
        }
        case kVarFloat: return PushDouble(GetFloatElement(number, element));
        case kVarString: {
            // A null pointer is pushed as an empty text rather than a number, so the entry keeps
            // its text tag and can still be joined or compared with texts.
            const char* t = GetStringElement(number, element);
            return t != nullptr ? PushText(t, std::strlen(t)) : PushText("", 0);
        }
        default: return PushInteger(0);  // not declared yet: reads as 0
        }
    }
    // Variables below kFirstUserVariable have no reference: a sigil on one gives 0.
    if (sigil != 0) return PushInteger(0);
    switch (v->Type) {
    case kVarInt: {
        const int64_t x = GetSystemIntVariable(number, element);
        return PushNumber(x, static_cast<double>(x));
    }
    case kVarFloat: return PushDouble(GetSystemFloatVariable(number, element));
    case kVarString: {
        // Static, which keeps 4096 bytes off the call stack. It can be reused at once, because
        // PushText copies the text into the pool.
        static char scratch[kExprTextBytes];
        GetSystemStringVariable(number, scratch, element);
        return PushText(scratch, std::strlen(scratch));
    }
    default: return PushInteger(0);
    }
}

int32_t ExprPushVariable() {
    VariableOperand op;
    if (ReadVariableOperand(&op) != 0) return 1;
    Expr.LastVariable = op.number;
    Expr.DereferencedThrough = 0;
    Expr.LastElement = 0;
    Expr.SigilKind = op.sigil;
    // With TargetMode set, the outermost variable is recorded in the last-access fields and not
    // read, so nothing is pushed. Variables inside its subscripts are at a deeper level and are
    // still read for their values.
    if (Expr.TargetMode != 0 && Expr.SubscriptLevel == 0) {
        Expr.SubscriptCount = 0;
        return 0;
    }
    return PushVariableValue(op.number, 0, op.sigil);
}

int32_t ExprOpenElement() {
    VariableOperand op;
    if (ReadVariableOperand(&op) != 0) return 1;
    // At most 127 levels can be open, which is also the largest value the int8_t SubscriptLevel
    // can hold.
    if (Expr.SubscriptLevel >= kExprSubscriptLevels - 1) return Limit();
    if (!CanPush()) return Limit();
    const int level = Expr.SubscriptLevel;
    Expr.LastVariable = op.number;
    Expr.DereferencedThrough = 0;
    Expr.SigilKind = op.sigil;
    // Taken before the placeholder is pushed, so the first subscript lies at this position + 1 and
    // the element's value later lands at the position itself.
    Expr.LevelPosition[level] = Expr.Depth;
    Expr.LevelVariable[level] = op.number;
    Expr.LevelSigil[level] = op.sigil;
    PushIntRaw(0);
    ++Expr.SubscriptLevel;
    return 0;
}

// These four take their first subscript as a reference built by MakeReference, not as an index
// into themselves.
bool IsDereferenceVariable(uint32_t v) { return v == 50 || v == 51 || v == 52 || v == 70; }

// Checks subscripts[from..] against the sizes of `target` from dimension 0
// and folds them row-major over its own dimension count.
int32_t FoldSubscripts(const VariableRecord* target, int from, int count, int64_t* index) {
    for (int k = 0; k < count; ++k) {
        const uint32_t s = static_cast<uint32_t>(Expr.Subscripts[from + k]);
        const uint32_t size = k < kMaxDimensions ? target->Sizes[k] : 0;
        // As a uint32_t, -1 becomes 4294967295 and fails against a real size. A size of 0 makes
        // size - 1 wrap to that same maximum, so such a dimension accepts every value; writing s
        // >= size instead would reject them all.
        if (s > size - 1u) return Fail(kErrorSubscriptRange);
    }
    uint64_t folded = 0;
    const int d = target->DimensionCount;
    for (int k = 0; k < d; ++k) {
        const int64_t sub = from + k < kExprMaxSubscripts && k < count ? Expr.Subscripts[from + k] : 0;
        uint64_t term = static_cast<uint64_t>(sub);
        // Each subscript is multiplied by the sizes of the dimensions after it: sizes 3, 4, 5 with
        // subscripts 1, 2, 3 give 1*20 + 2*5 + 3 = 33. A dimension with no subscript adds 0.
        for (int j = k + 1; j < d; ++j) term *= target->Sizes[j];
        folded += term;
    }
    *index = static_cast<int64_t>(folded);
    return 0;
}

int32_t ExprCloseElement() {
    if (Expr.SubscriptLevel <= 0) return Limit();
    // Lowered before the element is pushed, so FloatArith answers for the surrounding level: at
    // level 0 of a float expression an integer element enters as a double.
    const int level = --Expr.SubscriptLevel;
    const int32_t position = Expr.LevelPosition[level];
    // Counts the entries above the placeholder: position 4 and Depth 7 give 7 - 4 - 1 = 2
    // subscripts.
    const int n = Expr.Depth - position - 1;
    // An operator inside the subscripts may have taken the placeholder itself.
    if (n < 0 || n > kExprMaxSubscripts) return Limit();
    for (int k = 0; k < n; ++k) {
        if (Expr.StringTags[position + 1 + k] != 0) return Fail(kErrorTextNumberMix);
        Expr.Subscripts[k] = Expr.IntValues[position + 1 + k];
    }
    // Missing subscripts count as 0.
    for (int k = n; k < kExprMaxSubscripts; ++k) Expr.Subscripts[k] = 0;
    Expr.SubscriptCount = static_cast<int8_t>(n);
    const uint32_t number = Expr.LevelVariable[level];
    const uint8_t sigil = Expr.LevelSigil[level];
    // Drops the subscripts and the placeholder together, which also guarantees room for the push
    // that follows.
    Expr.Depth = static_cast<uint16_t>(position);

    // The outermost element in target mode is left unread. Its number and subscripts stay in Expr,
    // not yet folded or compared with the sizes.
    if (level == 0 && Expr.TargetMode != 0) {
        Expr.LastVariable = number;
        Expr.DereferencedThrough = 0;
        return 0;
    }

    int64_t element = 0;
    if (IsDereferenceVariable(number)) {
        // Undoes MakeReference: 429496729605 splits into target 100 and own element 5.
        const int64_t ref = Expr.Subscripts[0];
        const uint32_t target = static_cast<uint32_t>(static_cast<uint64_t>(ref) >> 32);
        const uint32_t own = static_cast<uint32_t>(ref);
        const VariableRecord* w = target >= kFirstUserVariable ? FindVariable(target) : nullptr;
        // A single subscript is the reference itself and is passed on unchanged. With none,
        // Subscripts[0] was filled with 0, so the element is 0.
        if (n <= 1) {
            element = ref;
        } else if (w == nullptr) {
            // A reference that names no variable reads as nothing.
            return Fail(kErrorDerefSubscripts);
        } else if (n == 2) {
            if (w->DimensionCount == 1 && own < w->Sizes[0] &&
                static_cast<uint32_t>(Expr.Subscripts[1]) > w->Sizes[0] - 1u)
                return Fail(kErrorSubscriptRange);
            // The second subscript replaces the element held in the reference and is not added to
            // it: a reference to element 5 of variable 100, with 2 as second subscript, reaches
            // element 2.
            element = MakeReference(target, Expr.Subscripts[1]);
        } else {
            // The first subscript is the reference, so the rest must match the target's dimensions
            // exactly: three subscripts need a target with two dimensions. The fold then starts at
            // index 1 to skip the reference.
            if (w->DimensionCount != n - 1) return Fail(kErrorDerefSubscripts);
            int64_t folded = 0;
            if (FoldSubscripts(w, 1, n - 1, &folded) != 0) return 1;
            element = MakeReference(target, folded);
        }
    } else {
        if (FoldSubscripts(VariableTable[number], 0, n, &element) != 0) return 1;
    }
    // Variables read inside the subscripts have overwritten these fields, so they are set again
    // for the element being closed.
    Expr.LastVariable = number;
    Expr.DereferencedThrough = 0;
    Expr.LastElement = element;
    if (PushVariableValue(number, element, sigil) != 0) return 1;
    if (IsDereferenceVariable(number)) {
        // The dereference leaves the variable it reached as the last one.
        const uint32_t target = static_cast<uint32_t>(static_cast<uint64_t>(element) >> 32);
        // 70 is excluded: it stays the last variable itself, with the whole reference as its
        // element.
        if (target >= kFirstUserVariable && FindVariable(target) != nullptr && number != 70) {
            Expr.LastVariable = target;
            Expr.DereferencedThrough = number;
            // Keeps the low half, the element alone: 5 for the reference 429496729605.
            Expr.LastElement = static_cast<int64_t>(static_cast<uint32_t>(element));
        }
    }
    return 0;
}

int32_t ExprVariableRef() {
    VariableOperand op;
    if (ReadVariableOperand(&op) != 0) return 1;
    Expr.LastVariable = op.number;
    Expr.DereferencedThrough = 0;
    Expr.LastElement = 0;
    // The answer lies in this flag and LastVariable. The variable's value is not read, and the 0
    // pushed below just gives the expression an entry.
    Expr.ReferenceFlag = 1;
    return PushInteger(0);
}

int32_t ExprVariablesForbidden() {
    // Stops the run without a report, so this flag is what tells the stop apart from an error.
    // RunExpression does not clear it.
    Expr.VariableUsed = 1;
    return 1;
}

int32_t ExprUnknownOpcode() { return Fail(kErrorUnknownOpcode); }

}  // namespace

namespace {

// Plain char may be signed; the cast keeps the index within 0 to 255.
void Set(char opcode, ExprOpcodeHandler handler) { ExpressionOpcodeTable[static_cast<uint8_t>(opcode)] = handler; }

}  // namespace

void InitExpressionOpcodeTable(uint8_t allowVariables) {
    // Every slot gets a handler first, so RunExpression can call through any byte value without a
    // null test.
    for (ExprOpcodeHandler& h : ExpressionOpcodeTable) h = ExprUnknownOpcode;
    Set('!', ExprNotEqual);
    Set('%', Binary<Op::Rem>);
    Set('&', Binary<Op::And>);
    Set(')', ExprCloseElement);
    Set('*', Binary<Op::Mul>);
    Set('+', ExprAdd);
    Set(',', ExprComma);
    Set('-', Binary<Op::Sub>);
    Set('/', Binary<Op::Div>);
    Set('<', Binary<Op::Less>);
    Set('=', ExprEqual);
    Set('>', Binary<Op::Greater>);
    // '&' and '|' are taken by the logical operators, so their bitwise forms sit on the letters A
    // and O.
    Set('A', Binary<Op::BitAnd>);
    Set('B', ExprPushInt8);
    Set('F', ExprPushDouble);
    Set('H', allowVariables ? ExprPushVariable : ExprVariablesForbidden);
    Set('I', ExprPushInt32);
    Set('L', ExprPushInt64);
    Set('M', ExprPushStringLiteral);
    Set('O', Binary<Op::BitOr>);
    Set('R', ExprNegate);
    Set('S', Binary<Op::LessEq>);
    Set('V', allowVariables ? ExprOpenElement : ExprVariablesForbidden);
    Set('W', ExprPushInt16);
    Set('Z', Binary<Op::GreaterEq>);
    Set('^', Binary<Op::BitXor>);
    Set('i', ExprToNumber);
    Set('s', ExprToString);
    Set('v', allowVariables ? ExprVariableRef : ExprVariablesForbidden);
    Set('|', Binary<Op::Or>);
}

int32_t RunExpression(const uint8_t* start, uint32_t length) {
    // Mode and TargetMode are inputs and are left alone. LastVariable and LastElement are not
    // reset either: after a run that touches no variable they still describe an earlier access.
    Expr.Depth = 0;
    Expr.NextPoolIndex = 1;
    // The evaluators read entry 0 even when nothing was pushed, so it is cleared here and an empty
    // expression gives 0, 0.0 or an empty text.
    Expr.StringTags[0] = 0;
    Expr.IntValues[0] = 0;
    Expr.FloatValues[0] = 0.0;
    Expr.SubscriptLevel = 0;
    Expr.SubscriptCount = 0;
    Expr.Subscripts[0] = 0;
    Expr.SigilKind = 0;
    Expr.ReferenceFlag = 0;
    Expr.DereferencedThrough = 0;
    // A null start counts as an empty expression and succeeds.
    if (start == nullptr) length = 0;
    const uint8_t* p = start;
    const uint8_t* end = start + length;
    Expr.End = end;
    while (p < end) {
        // A token must lie whole inside its expression.
        if (end - p < 3) return Limit(), -1;
        const uint16_t l = static_cast<uint16_t>(p[1] | (p[2] << 8));
        // The head is already known to fit, so the difference cannot be negative when cast: with
        // 10 bytes left, a payload of up to 7 is accepted.
        if (static_cast<size_t>(end - p - 3) < l) return Limit(), -1;
        Expr.Token = p;
        payloadLength = l;
        if (ExpressionOpcodeTable[*p]() != 0) return -1;
        p += 3 + static_cast<size_t>(l);
    }
    if ((Expr.Mode == kExprModeTextInt || Expr.Mode == kExprModeTextFloat) && Expr.Depth > 0 &&
        Expr.StringTags[0] != 0 && Expr.ResultText != nullptr) {
        const char* text = Expr.Pool[Expr.StringTags[0]];
        const size_t n = std::strlen(text);
        // Texts in the pool are at most 4095 bytes long, so text and terminator fit the
        // kExprTextBytes the caller provides.
        std::memcpy(Expr.ResultText, text, n + 1);
        Expr.ResultLength = static_cast<uint32_t>(n);
    }
    return 0;
}

int64_t EvalIntExpr(const uint8_t* start, uint32_t length) {
    Expr.Mode = kExprModeInt;
    // The return code is dropped, as in the other evaluators: after an abort the result is
    // whatever entry 0 held at that moment.
    RunExpression(start, length);
    return Expr.IntValues[0];
}

// Truncates once, at the end: 7 / 2 * 2 is 3.5 * 2 = 7 here, while EvalIntExpr gets 3 * 2 = 6.
int64_t EvalFloatExprToInt(const uint8_t* start, uint32_t length) {
    Expr.Mode = kExprModeFloat;
    RunExpression(start, length);
    return TruncToI64(Expr.FloatValues[0]);
}

// The arithmetic is integer and the conversion comes last, so 7 / 2 gives 3.0, where EvalFloatExpr
// gives 3.5.
double EvalIntExprAsDouble(const uint8_t* start, uint32_t length) {
    Expr.Mode = kExprModeInt;
    RunExpression(start, length);
    return static_cast<double>(Expr.IntValues[0]);
}

double EvalFloatExpr(const uint8_t* start, uint32_t length) {
    Expr.Mode = kExprModeFloat;
    RunExpression(start, length);
    return Expr.FloatValues[0];
}

namespace {

uint32_t EvalText(uint8_t mode, char* out, const uint8_t* start, uint32_t length) {
    Expr.Mode = mode;
    // A number or a failure leaves an empty text, never the text of before.
    out[0] = '\0';
    Expr.ResultText = out;
    Expr.ResultLength = 0;
    RunExpression(start, length);
    // Dropped after the run, so the global state keeps no pointer to a buffer that belongs to the
    // caller.
    Expr.ResultText = nullptr;
    return Expr.ResultLength;
}

}  // namespace

uint32_t EvalStringExprInt(char* out, const uint8_t* start, uint32_t length) {
    return EvalText(kExprModeTextInt, out, start, length);
}

uint32_t EvalStringExprFloat(char* out, const uint8_t* start, uint32_t length) {
    return EvalText(kExprModeTextFloat, out, start, length);
}

void InitEvaluatorTables() {
    // Emptied first, so that value types given no evaluator below, such as 0, 5 and 10, stay null
    // and are caught by the checked entries.
    for (NumericEvaluatorEntry& e : NumericEvaluatorTable) e = NumericEvaluatorEntry{};
    // Types 1 and 3 calculate in integers, 2 and 4 in doubles; all four return an int64_t.
    NumericEvaluatorTable[1].asInt = EvalIntExpr;
    NumericEvaluatorTable[3].asInt = EvalIntExpr;
    NumericEvaluatorTable[2].asInt = EvalFloatExprToInt;
    NumericEvaluatorTable[4].asInt = EvalFloatExprToInt;
    NumericEvaluatorTable[6].asDouble = EvalIntExprAsDouble;
    NumericEvaluatorTable[8].asDouble = EvalIntExprAsDouble;
    for (int t : {7, 9, 11, 12, 13, 14}) NumericEvaluatorTable[t].asDouble = EvalFloatExpr;
    for (StringEvaluator& e : StringEvaluatorTable) e = nullptr;
    StringEvaluatorTable[1] = EvalStringExprInt;
    StringEvaluatorTable[2] = EvalStringExprInt;
    StringEvaluatorTable[3] = EvalStringExprInt;
    StringEvaluatorTable[4] = EvalStringExprFloat;
}

namespace {

// Its constructor fills both tables during static initialisation, without a call from elsewhere.
// C++ does not fix that order between source files, so another file's static constructor cannot
// count on the tables.
struct EvaluatorTableInitialiser {
    EvaluatorTableInitialiser() {
        InitEvaluatorTables();
        InitExpressionOpcodeTable(1);
    }
} evaluatorTableInitialiser;

}  // namespace

int64_t EvalNumeric(uint32_t valueType, const uint8_t* start, uint32_t length) {
    // The range test must come first, as it guards the table index. A type with a double evaluator
    // alone, such as 6, is refused here and served by EvalDouble.
    if (valueType >= kNumericEvaluatorCount || NumericEvaluatorTable[valueType].asInt == nullptr) {
        ReportScriptErrorPlain(kErrorDamagedScript, 1);
        return 0;
    }
    return NumericEvaluatorTable[valueType].asInt(start, length);
}

double EvalDouble(uint32_t valueType, const uint8_t* start, uint32_t length) {
    if (valueType >= kNumericEvaluatorCount || NumericEvaluatorTable[valueType].asDouble == nullptr) {
        ReportScriptErrorPlain(kErrorDamagedScript, 1);
        return 0.0;
    }
    return NumericEvaluatorTable[valueType].asDouble(start, length);
}

uint32_t EvalString(uint32_t valueType, char* out, const uint8_t* start, uint32_t length) {
    if (valueType >= kStringEvaluatorCount || StringEvaluatorTable[valueType] == nullptr) {
        // Emptied before the report, so the caller holds a valid text whatever the report does.
        out[0] = '\0';
        ReportScriptErrorPlain(kErrorDamagedScript, 1);
        return 0;
    }
    return StringEvaluatorTable[valueType](out, start, length);
}

void ResetExpressionState() {
    char* pool[kExprPoolTexts];
    // The buffer addresses are carried over the memset, which would otherwise lose the allocated
    // memory.
    std::memcpy(pool, Expr.Pool, sizeof pool);
    std::memset(&Expr, 0, sizeof Expr);
    std::memcpy(Expr.Pool, pool, sizeof pool);
    // Also brings the variable opcodes back if they had been switched to the forbidden handler.
    InitExpressionOpcodeTable(1);
}

// ---- the integer expression text parser -----------------------------------

namespace {

// token holds the one token of lookahead the parse functions decide on; it is empty once atEnd is
// set. It is as large as buffer because one run of digits can fill the whole text.
struct TextParser {
    char buffer[kExprParserTextBytes];
    size_t pos = 0;
    char token[kExprParserTextBytes];
    bool atEnd = false;
};

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

// A token is a run of digits or one other character: "12+3" gives 12, + and 3.
void NextExpressionToken(TextParser& p) {
    while (IsBlankChar(p.buffer[p.pos])) ++p.pos;
    const char c = p.buffer[p.pos];
    // A line feed ends the text like the terminator. The position does not move past it, so
    // further calls keep reporting the end.
    if (c == '\0' || c == '\n') {
        p.token[0] = '\0';
        p.atEnd = true;
        return;
    }
    size_t n = 0;
    if (c >= '0' && c <= '9') {
        while (p.buffer[p.pos] >= '0' && p.buffer[p.pos] <= '9') p.token[n++] = p.buffer[p.pos++];
    } else {
        p.token[n++] = p.buffer[p.pos++];
    }
    p.token[n] = '\0';
}

void BeginIntegerExpressionText(TextParser& p, const char* text) {
    size_t n = 0;
    // Text beyond 1023 bytes is left out.
    while (text[n] != '\0' && n < kExprParserTextBytes - 1) {
        p.buffer[n] = text[n];
        ++n;
    }
    p.buffer[n] = '\0';
    p.pos = 0;
    p.atEnd = false;
    // The parse functions expect their first token to be loaded already.
    NextExpressionToken(p);
}

int64_t ParseAdditive(TextParser& p, int depth);

int64_t ParsePrimary(TextParser& p, int depth) {
    const char c = p.token[0];
    if (c >= '0' && c <= '9') {
        uint64_t v = 0;
        // Summed up unsigned, so a number too long for 64 bits wraps instead of overflowing a
        // signed type.
        for (const char* d = p.token; *d != '\0'; ++d) v = v * 10 + static_cast<uint64_t>(*d - '0');
        NextExpressionToken(p);
        return static_cast<int64_t>(v);
    }
    if (c == '(' && p.token[1] == '\0') {
        NextExpressionToken(p);
        const int64_t v = ParseAdditive(p, depth + 1);
        // The closing bracket may be missing: "(1+2" gives 3.
        if (p.token[0] == ')') NextExpressionToken(p);
        return v;
    }
    // Anything else counts as 0 and is not consumed, so the caller sees it next: "3+*2" becomes 3
    // + 0*2 = 3.
    return 0;
}

int64_t ParseMultiplicative(TextParser& p, int depth) {
    int64_t v = ParsePrimary(p, depth);
    while (!p.atEnd && (p.token[0] == '*' || p.token[0] == '/' || p.token[0] == '%')) {
        const char op = p.token[0];
        NextExpressionToken(p);
        // An operator with nothing after it is ignored: "6*" gives 6.
        if (p.atEnd) return v;
        const int64_t r = ParsePrimary(p, depth);
        // A zero divisor leaves v as it was, unlike the byte code operators, which give 0: "7/0"
        // is 7 here.
        if (op == '*')
            v = WrapMul(v, r);
        else if (r != 0)
            v = op == '/' ? DivideI64(v, r) : RemainderI64(v, r);
    }
    return v;
}

int64_t ParseAdditive(TextParser& p, int depth) {
    // The text is at most 1023 bytes, so the nesting is bounded by it.
    bool negative = false;
    // One sign is accepted, at the start of the text or right after an opening bracket, and it
    // applies to the whole first product: "-2*3" is -(2*3) = -6.
    if (p.token[0] == '+' || p.token[0] == '-') {
        negative = p.token[0] == '-';
        NextExpressionToken(p);
    }
    int64_t v = ParseMultiplicative(p, depth);
    if (negative) v = WrapNeg(v);
    while (!p.atEnd && (p.token[0] == '+' || p.token[0] == '-')) {
        const char op = p.token[0];
        NextExpressionToken(p);
        if (p.atEnd) return v;
        const int64_t r = ParseMultiplicative(p, depth);
        v = op == '+' ? WrapAdd(v, r) : WrapSub(v, r);
    }
    return v;
}

}  // namespace

int64_t EvalIntegerExpressionText(const char* text) {
    // Static to keep two 1024-byte buffers off the call stack; BeginIntegerExpressionText sets it
    // up afresh for each text.
    static TextParser parser;
    // A parameter the script did not give has no text: it reads as empty.
    if (text == nullptr) text = "";
    BeginIntegerExpressionText(parser, text);
    // Whatever follows the first complete expression is ignored: "5 apples" gives 5.
    return ParseAdditive(parser, 0);
}

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

int32_t ParseNumberText(const char* text, int64_t* intValue, double* floatValue, bool* fraction) {
    *fraction = false;
    // The prefix must have a small x: "0X10" goes to the decimal scan below, fails at the X and
    // gives -1.
    if (text[0] == '0' && text[1] == 'x') {
        const char* digits = text + 2;
        size_t n = 0;
        while (IsHexDigit(digits[n])) ++n;
        // Sixteen digits fill 64 bits, and the top bit becomes the sign: sixteen f digits give -1.
        if (n == 0 || n > 16 || digits[n] != '\0') return 1;
        *intValue = static_cast<int64_t>(std::strtoull(digits, nullptr, 16));
        *floatValue = static_cast<double>(*intValue);
        return 0;
    }
    size_t n = 0;
    // Checks which characters occur, not where they stand: "1-2" passes and is read as 1, and an
    // empty text passes and is read as 0.
    for (;; ++n) {
        const uint8_t c = static_cast<uint8_t>(text[n]);
        if (c == 0 || IsLeadByte(c)) break;
        if (c == '.') {
            *fraction = true;
            continue;
        }
        if ((c < '0' || c > '9') && c != '-') break;
    }
    // The scan stopped before the end, at a character no number may contain or at the lead byte of
    // a two-byte one.
    if (text[n] != '\0') return -1;
    if (*fraction) {
        *floatValue = std::strtod(text, nullptr);
        *intValue = TruncToI64(*floatValue);
    } else {
        *intValue = std::strtoll(text, nullptr, 10);
        *floatValue = static_cast<double>(*intValue);
    }
    return 0;
}
