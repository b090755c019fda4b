// The expression byte code evaluator. Every argument of a compiled
// instruction is a postfix sequence of tokens {u8 opcode, u16 payload length
// L, L payload bytes} in block 3 of its script. The stacks, the text pool and
// the facts of the last variable access are global: the evaluator is not
// re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kExprStackDepth = 1024;
inline constexpr int kExprPoolTexts = 1024;
inline constexpr size_t kExprTextBytes = 4096;
inline constexpr int kExprSubscriptLevels = 128;
inline constexpr int kExprMaxSubscripts = 8;
inline constexpr size_t kExprParserTextBytes = 1024;

enum ExprMode : uint8_t {
    kExprModeInt = 1,
    kExprModeFloat = 2,
    kExprModeTextInt = 3,
    kExprModeTextFloat = 4,
};

struct ExpressionStacks {
    int64_t IntValues[kExprStackDepth];
    double FloatValues[kExprStackDepth];
    uint16_t StringTags[kExprStackDepth];  // 0 a number, else the pool index of its text
    char* Pool[kExprPoolTexts];            // kExprTextBytes each, made on first use
    uint16_t NextPoolIndex;
    uint16_t Depth;
    uint8_t Mode;
    int8_t SubscriptLevel;
    int32_t LevelPosition[kExprSubscriptLevels];
    uint32_t LevelVariable[kExprSubscriptLevels];
    uint8_t LevelSigil[kExprSubscriptLevels];
    const uint8_t* Token;
    const uint8_t* End;                    // end of the running expression
    char* ResultText;
    uint32_t ResultLength;
    // Facts of the last variable access.
    uint32_t LastVariable;
    int64_t LastElement;
    uint8_t ReferenceFlag;
    uint8_t SigilKind;
    int8_t SubscriptCount;
    int64_t Subscripts[kExprMaxSubscripts];
    uint8_t TargetMode;
    // The dereferencing built-in (50, 51 or 52) through which the last
    // access reached the variable it left as the last one; 0 for none.
    uint32_t DereferencedThrough;
    // Set when a variable was read in the variables-forbidden mode.
    uint8_t VariableUsed;
};

extern ExpressionStacks Expr;

using ExprOpcodeHandler = int32_t (*)();
extern ExprOpcodeHandler ExpressionOpcodeTable[256];
// Fills the whole table; allowVariables 0 makes 'H', 'V' and 'v' abort and
// set VariableUsed (used while labels are resolved at load time).
void InitExpressionOpcodeTable(uint8_t allowVariables);

// 0, or -1 when an opcode aborted (it has reported, fatally as a rule).
int32_t RunExpression(const uint8_t* start, uint32_t length);

using NumericEvaluator = int64_t (*)(const uint8_t* start, uint32_t length);
using DoubleEvaluator = double (*)(const uint8_t* start, uint32_t length);
using StringEvaluator = uint32_t (*)(char* out, const uint8_t* start, uint32_t length);

int64_t EvalIntExpr(const uint8_t* start, uint32_t length);
int64_t EvalFloatExprToInt(const uint8_t* start, uint32_t length);
double EvalIntExprAsDouble(const uint8_t* start, uint32_t length);
double EvalFloatExpr(const uint8_t* start, uint32_t length);
// out holds kExprTextBytes; the text's length, 0 (and an empty text) when
// the result is a number or the evaluation failed.
uint32_t EvalStringExprInt(char* out, const uint8_t* start, uint32_t length);
uint32_t EvalStringExprFloat(char* out, const uint8_t* start, uint32_t length);

// By value type: integer entries are 1..4 (the i64 results), double entries
// 6..14. An entry an index cannot have is empty.
inline constexpr int kNumericEvaluatorCount = 15;
inline constexpr int kStringEvaluatorCount = 5;
struct NumericEvaluatorEntry {
    NumericEvaluator asInt;    // value types 1..4
    DoubleEvaluator asDouble;  // value types 6..14
};
extern NumericEvaluatorEntry NumericEvaluatorTable[kNumericEvaluatorCount];
extern StringEvaluator StringEvaluatorTable[kStringEvaluatorCount];
void InitEvaluatorTables();

// Checked entries by value type: a type without an evaluator reports 900060
// (fatal) and gives 0 / 0.0 / an empty text.
int64_t EvalNumeric(uint32_t valueType, const uint8_t* start, uint32_t length);
double EvalDouble(uint32_t valueType, const uint8_t* start, uint32_t length);
uint32_t EvalString(uint32_t valueType, char* out, const uint8_t* start, uint32_t length);

// A text read as a number the way the evaluator's conversion reads it: "0x"
// with 1 to 16 hexadecimal digits, else digits, '.' and '-' (a '.' makes it
// a fraction). 0 read, 1 a bad "0x" text, -1 not a number (108210 is the
// caller's to report).
int32_t ParseNumberText(const char* text, int64_t* intValue, double* floatValue, bool* fraction);

// The small integer-expression text parser of the math command.
int64_t EvalIntegerExpressionText(const char* text);

// Back to a fresh state (the pool's buffers are kept).
void ResetExpressionState();
