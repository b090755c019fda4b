// Infix expressions of the script source compiled to the engine's postfix
// byte code: tokens of {opcode, u16 payload length, payload}.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/vtasm/byte_writer.h"
#include "tools/vtasm/line_lexer.h"

namespace vtasm {

struct VarRef {
    int number = 0;
    uint8_t type = 0;  // 1 integer, 2 float, 3 text, 0 unknown
};

// Resolves a variable as written after '$': "name", "@144" or "_name".
using VarResolver = std::function<VarRef(const std::string& spelled, LineLexer& lx)>;

struct CompiledExpr {
    Bytes code;
    bool is_text = false;     // the result is a text
    bool float_arith = false; // a float value takes part outside subscripts
    bool whole_ref = false;   // the expression is '&$v', a whole-variable reference
    bool is_variable = false; // the expression is one variable access
    int var_number = -1;      // that variable
    uint8_t var_type = 0;
    // Value type byte of an argument record: 1 integer, 2 float, 3 text with
    // integer arithmetic, 4 text with float arithmetic.
    uint8_t ValueType() const {
        if (is_text) return float_arith ? 4 : 3;
        return float_arith ? 2 : 1;
    }
};

// Compiles the expression at the lexer's position (stops at a token that
// cannot continue it: ',', ')', ']', '}' or a name at top level).
CompiledExpr CompileExpression(LineLexer& lx, const VarResolver& resolve);

// Token writers, also used for fixed parts of instructions.
void EmitToken(Bytes& out, uint8_t opcode, const Bytes& payload);
void EmitInteger(Bytes& out, int64_t v);  // smallest of B, W, I, L
void EmitDouble(Bytes& out, double v);
// A text literal: picks a delimiter that the text lacks, doubles backslashes
// and never touches the trail byte of a two-byte character.
void EmitTextLiteral(Bytes& out, const std::string& cp932, const SourcePos& pos);
void EmitVariable(Bytes& out, uint8_t opcode, char sigil, int number);

// Readable one-line form of byte code, in the rpn{...} syntax the assembler
// reads back. Malformed code is shown up to the fault and marked.
// `name` gives a variable's name for its number ("" when it has none); the
// number is shown otherwise.
using VariableNamer = std::function<std::string(int number)>;
std::string DescribeExpression(const uint8_t* code, size_t length, const VariableNamer& name = {});

}  // namespace vtasm
