/*
 * Compiles infix expressions to postfix byte code in one recursive-descent pass, and turns such
 * byte code back into readable text. Each precedence level calls the next tighter one, and code is
 * appended as soon as an operand or operator is complete, so no syntax tree is built. The Val
 * returned upward carries the static type, while out_ gathers the bytes and the facts about the
 * expression as a whole. The token writers below serve both the compiler and DescribeExpression,
 * which encodes a text again to check that its readable form would give the same bytes.
 */
#include "tools/vtasm/expression_compiler.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vtasm {

namespace {

// Lead bytes of two-byte characters in code page 932. The byte after one may equal an ASCII
// character such as '\\' or '|', so scanners must step over the pair as a unit.
bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Static type of a subexpression. Both flags can be set at once: str(1.5) is a text that still
// remembers its float operand.
struct Val {
    bool text = false;
    bool flt = false;
};

class Compiler {
public:
    Compiler(LineLexer& lx, const VarResolver& resolve) : lx_(lx), resolve_(resolve) {}

    // The same buffer is handed down through all levels, so the order of the calls is the order of
    // the bytes. Parsing stops at the first token that no level takes, which stays unread for the
    // caller.
    CompiledExpr Run() {
        Val v = Or(out_.code);
        out_.is_text = v.text;
        return out_;
    }

private:
    LineLexer& lx_;
    const VarResolver& resolve_;
    CompiledExpr out_;
    // A counter and not a flag, because subscripts nest, as in $a[$b[1]].
    int subscript_level_ = 0;
    int depth_ = 0;

    // Nesting is bounded so that a pathological source gets an error, not
    // a stack overflow of the tool.
    struct DepthGuard {
        Compiler& c;
        explicit DepthGuard(Compiler& compiler) : c(compiler) {
            // Or and Unary each hold a guard, so one pair of parentheses costs two levels while a
            // repeated '-' or '!' costs one. The outermost Or and Unary take 2, so 99 nested pairs
            // reach exactly 200 and the hundredth is an error.
            if (++c.depth_ > 200) c.lx_.Error("expression nested too deeply");
        }
        ~DepthGuard() { --c.depth_; }
    };

    // float_arith is only ever switched on. A comparison or num() that yields an integer therefore
    // does not erase the float that went into it, while a float inside a subscript is not counted.
    void Note(const Val& v) {
        if (v.flt && subscript_level_ == 0) out_.float_arith = true;
    }

    // Parses one left-associative level: 1-2-3 becomes 1 2 - 3 -, because each operator is written
    // right after its right operand and the result becomes the new left side. The two tables run
    // in parallel and ops must end with a null pointer.
    Val Binary(Bytes& code, Val (Compiler::*next)(Bytes&), const char* const* ops, const uint8_t* opcodes) {
        Val a = (this->*next)(code);
        while (true) {
            // Whole tokens are compared and the lexer has already joined two-character operators,
            // so "<" does not match the start of "<=" and the order within a table is free.
            int k = -1;
            for (int i = 0; ops[i]; ++i)
                if (lx_.IsPunct(ops[i])) k = i;
            if (k < 0) return a;
            lx_.Next();
            Val b = (this->*next)(code);
            PutU8(code, opcodes[k]);
            PutU16(code, 0);
            // The first operand may have marked the expression as a plain variable; with an
            // operator applied it no longer is one.
            out_.is_variable = false;
            uint8_t op = opcodes[k];
            // Only text + text stays a text. Other arithmetic gives a number that is float if
            // either side is, and comparisons and logical operators give an integer.
            if (op == '+' && a.text && b.text) {
                a = Val{true, a.flt || b.flt};
            } else if (op == '+' || op == '-' || op == '*' || op == '/' || op == '%' || op == 'A' || op == 'O' ||
                       op == '^') {
                a = Val{false, a.flt || b.flt};
            } else {
                a = Val{false, false};
            }
            Note(a);
        }
    }

    // Loosest level, and the entry for every nested expression: parentheses, str(), num() and
    // subscripts. Both sides are always written before the operator, so the code holds no jump
    // that skips the right side.
    Val Or(Bytes& c) {
        DepthGuard guard(*this);
        static const char* const ops[] = {"||", nullptr};
        static const uint8_t codes[] = {'|'};
        return Binary(c, &Compiler::And, ops, codes);
    }
    Val And(Bytes& c) {
        static const char* const ops[] = {"&&", nullptr};
        static const uint8_t codes[] = {'&'};
        return Binary(c, &Compiler::BitOr, ops, codes);
    }
    Val BitOr(Bytes& c) {
        static const char* const ops[] = {"|", nullptr};
        // Opcode '|' already stands for "||", so the single bar maps to 'O'. In the same way '&'
        // is "&&" and the single ampersand maps to 'A'. Mixing them up would still give
        // well-formed code.
        static const uint8_t codes[] = {'O'};
        return Binary(c, &Compiler::BitXor, ops, codes);
    }
    Val BitXor(Bytes& c) {
        static const char* const ops[] = {"^", nullptr};
        static const uint8_t codes[] = {'^'};
        return Binary(c, &Compiler::BitAnd, ops, codes);
    }
    // Binds more loosely than equality, as in C: $a & $b == 1 groups as $a & ($b == 1).
    Val BitAnd(Bytes& c) {
        static const char* const ops[] = {"&", nullptr};
        static const uint8_t codes[] = {'A'};
        return Binary(c, &Compiler::Equality, ops, codes);
    }
    Val Equality(Bytes& c) {
        static const char* const ops[] = {"==", "!=", nullptr};
        static const uint8_t codes[] = {'=', '!'};
        return Binary(c, &Compiler::Relation, ops, codes);
    }
    Val Relation(Bytes& c) {
        static const char* const ops[] = {"<", "<=", ">", ">=", nullptr};
        static const uint8_t codes[] = {'<', 'S', '>', 'Z'};
        return Binary(c, &Compiler::Sum, ops, codes);
    }
    Val Sum(Bytes& c) {
        static const char* const ops[] = {"+", "-", nullptr};
        static const uint8_t codes[] = {'+', '-'};
        return Binary(c, &Compiler::Product, ops, codes);
    }
    Val Product(Bytes& c) {
        static const char* const ops[] = {"*", "/", "%", nullptr};
        static const uint8_t codes[] = {'*', '/', '%'};
        return Binary(c, &Compiler::Unary, ops, codes);
    }

    Val Unary(Bytes& code) {
        DepthGuard guard(*this);
        // A plus sign writes nothing, so +$a still counts as a plain variable access.
        if (lx_.Accept("+")) return Unary(code);
        if (lx_.IsPunct("-")) {
            lx_.Next();
            // A minus directly before a number is folded into the literal. -128 thus becomes a
            // one-byte B token instead of a two-byte 128 followed by 'R', and the lowest 64-bit
            // value can be written at all.
            if (lx_.Peek().kind == TokenKind::Number) return Literal(code, true);
            Val v = Unary(code);
            if (v.text) lx_.Error("a text cannot be negated");
            PutU8(code, 'R');
            PutU16(code, 0);
            out_.is_variable = false;
            return v;
        }
        if (lx_.Accept("!")) {
            // Logical not is compiled as a comparison with zero: !$a gives the access, B:0 and
            // '='. The opcode '!' is no substitute, since it means "!=".
            Unary(code);
            EmitInteger(code, 0);
            PutU8(code, '=');
            PutU16(code, 0);
            out_.is_variable = false;
            return Val{false, false};
        }
        return Primary(code);
    }

    Val Literal(Bytes& code, bool negative) {
        std::string s = lx_.Next().text;
        // The prefix test is needed because 'e' is also a hexadecimal digit: 0x1E is the integer
        // 30, not a float.
        bool is_float = s.find_first_of(".eE") != std::string::npos && s.rfind("0x", 0) != 0 &&
                        s.rfind("0X", 0) != 0;
        if (is_float) {
            double d = std::strtod(s.c_str(), nullptr);
            EmitDouble(code, negative ? -d : d);
            Val v{false, true};
            Note(v);
            return v;
        }
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        unsigned long long u = std::strtoull(s.c_str(), nullptr, 0);
        if (errno == ERANGE) lx_.Error("number " + s + " does not fit 64 bits");
        // Negating as unsigned wraps without undefined behaviour. Magnitudes above the signed
        // range are kept as bit patterns: 0xFFFFFFFFFFFFFFFF becomes -1, which EmitInteger then
        // stores in one byte.
        int64_t v = static_cast<int64_t>(negative ? 0 - u : u);
        EmitInteger(code, v);
        return Val{false, false};
    }

    Val Primary(Bytes& code) {
        // The reference keeps naming the first token even after a sigil has been consumed below,
        // so the final message quotes the token where the operand began.
        const Token& t = lx_.Peek();
        if (t.kind == TokenKind::Number) return Literal(code, false);
        if (t.kind == TokenKind::String) {
            EmitTextLiteral(code, lx_.Next().text, lx_.Pos());
            return Val{true, false};
        }
        // Parentheses only steer the parse and leave no bytes, so ($a) compiles exactly like $a.
        if (lx_.Accept("(")) {
            Val v = Or(code);
            lx_.Expect(")");
            return v;
        }
        if (t.kind == TokenKind::Ident && (t.text == "str" || t.text == "num") && lx_.IsPunct("(", 1)) {
            bool to_text = t.text == "str";
            lx_.Next();
            lx_.Next();
            Val v = Or(code);
            lx_.Expect(")");
            PutU8(code, to_text ? 's' : 'i');
            PutU16(code, 0);
            out_.is_variable = false;
            // str() passes the float flag on and num() drops it. For str(1.5) the result is a text
            // with float_arith set, which ValueType reports as 4.
            return Val{to_text, to_text ? v.flt : false};
        }
        if (t.kind == TokenKind::Ident && t.text == "rpn" && lx_.IsPunct("{", 1)) {
            lx_.Next();
            lx_.Next();
            return RawTokens(code);
        }
        // In operand position '&' starts a reference. The binary '&' is consumed by Binary before
        // an operand is asked for, so the two cannot be confused. Subscripts are not read here.
        if (lx_.IsPunct("&") && lx_.IsPunct("$", 1)) {
            lx_.Next();
            lx_.Next();
            VarRef v = resolve_(Spelled(), lx_);
            EmitVariable(code, 'v', '$', v.number);
            out_.whole_ref = true;
            out_.is_variable = true;
            out_.var_number = v.number;
            out_.var_type = v.type;
            return Val{false, false};
        }
        // '$' is the sigil when none is written. A '`' or '#' must be followed by the '$' of the
        // variable, otherwise the operand is rejected.
        char sigil = '$';
        if (lx_.IsPunct("`") || lx_.IsPunct("#")) sigil = lx_.Next().text[0];
        if (lx_.Accept("$")) return Access(code, sigil);
        if (t.kind == TokenKind::End) lx_.Error("expression expected");
        lx_.Error("unexpected '" + t.text + "' in an expression");
    }

    std::string Spelled() {
        if (lx_.Accept("@")) {
            if (lx_.Peek().kind != TokenKind::Number) lx_.Error("expected a built-in number after $@");
            return "@" + lx_.Next().text;
        }
        return lx_.ExpectIdent();
    }

    // Writes H for a bare variable, or V, the subscripts and a closing ')' for an indexed one.
    // $a[1,2] and $a[1][2] both give V:$a B:1 B:2 ), with no count stored, so the ')' alone marks
    // where the subscripts end.
    Val Access(Bytes& code, char sigil) {
        VarRef v = resolve_(Spelled(), lx_);
        // Must be read before the access is written. The buffer is empty only for the first token
        // of the expression, so in $a[$b] the recorded variable is $a.
        bool first_access = code.empty();
        if (!lx_.IsPunct("[")) {
            EmitVariable(code, 'H', sigil, v.number);
        } else {
            EmitVariable(code, 'V', sigil, v.number);
            int count = 0;
            ++subscript_level_;
            while (lx_.Accept("[")) {
                do {
                    Val s = Or(code);
                    if (s.text) lx_.Error("a subscript must be a number");
                    ++count;
                } while (lx_.Accept(","));
                lx_.Expect("]");
            }
            --subscript_level_;
            // The limit covers all bracket groups together, whether separated by commas or by
            // brackets.
            if (count > 8) lx_.Error("at most 8 subscripts");
            PutU8(code, ')');
            PutU16(code, 0);
        }
        if (first_access) {
            // Set after the subscripts on purpose: an operator inside them, as in $a[$i+1], clears
            // is_variable, and this restores it for the outer access.
            out_.is_variable = true;
            out_.var_number = v.number;
            out_.var_type = v.type;
        }
        // With '`' or '#' the result is treated as an integer whatever the type of the variable.
        // Otherwise an unknown type 0 counts as an integer as well.
        if (sigil != '$') return Val{false, false};
        Val r{v.type == 3, v.type == 2};
        Note(r);
        return r;
    }

    // rpn{ ... }: tokens written one by one, for exact or malformed code.
    Val RawTokens(Bytes& code) {
        out_.is_variable = false;
        Val result{false, false};
        static const char kSingle[] = "!%&)*+,-/<=>^|";
        while (!lx_.Accept("}")) {
            if (lx_.AtEnd()) lx_.Error("rpn{ without its closing }");
            Token t = lx_.Next();
            if (t.kind == TokenKind::Punct && t.text.size() == 1 && std::strchr(kSingle, t.text[0])) {
                PutU8(code, static_cast<uint8_t>(t.text[0]));
                PutU16(code, 0);
                continue;
            }
            if (t.kind != TokenKind::Ident) lx_.Error("unknown rpn token '" + t.text + "'");
            if (t.text.size() == 1 && std::strchr("AORSZis", t.text[0]) && !lx_.IsPunct(":")) {
                PutU8(code, static_cast<uint8_t>(t.text[0]));
                PutU16(code, 0);
                if (t.text == "s") result.text = true;
                continue;
            }
            lx_.Expect(":");
            const std::string& op = t.text;
            // The letter fixes the width, unlike EmitInteger, which takes the smallest: L:5 keeps
            // its eight bytes. The low byte goes first, so W:-2 becomes FE FF.
            if (op == "B" || op == "W" || op == "I" || op == "L") {
                bool neg = lx_.Accept("-");
                if (lx_.Peek().kind != TokenKind::Number) lx_.Error("rpn " + op + " needs a number");
                uint64_t u = std::strtoull(lx_.Next().text.c_str(), nullptr, 0);
                uint64_t v = neg ? 0 - u : u;
                Bytes p;
                int size = op == "B" ? 1 : op == "W" ? 2 : op == "I" ? 4 : 8;
                for (int i = 0; i < size; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
                EmitToken(code, static_cast<uint8_t>(op[0]), p);
            } else if (op == "F") {
                bool neg = lx_.Accept("-");
                // No decimal point is required, since DescribeExpression prints 1.0 as F:1.
                double d = std::strtod(lx_.Next().text.c_str(), nullptr);
                Bytes p;
                PutDouble(p, neg ? -d : d);
                EmitToken(code, 'F', p);
                result.flt = true;
            } else if (op == "M") {
                if (lx_.Peek().kind != TokenKind::String) lx_.Error("rpn M needs a text");
                EmitTextLiteral(code, lx_.Next().text, lx_.Pos());
                result.text = true;
            } else if (op == "H" || op == "V" || op == "v") {
                char sigil = '$';
                if (lx_.IsPunct("`") || lx_.IsPunct("#")) sigil = lx_.Next().text[0];
                lx_.Expect("$");
                VarRef v = resolve_(Spelled(), lx_);
                // Only the variable token itself is written. The subscripts and the ')' that
                // belong to a V are spelled out as tokens of their own.
                EmitVariable(code, static_cast<uint8_t>(op[0]), sigil, v.number);
            } else if (op == "op") {
                if (lx_.Peek().kind != TokenKind::Number) lx_.Error("rpn op needs an opcode number");
                PutU8(code, std::strtoul(lx_.Next().text.c_str(), nullptr, 0));
                PutU16(code, 0);
            } else if (op == "raw") {
                if (lx_.Peek().kind != TokenKind::String) lx_.Error("rpn raw needs a text of hexadecimal digits");
                // The digits go in without a header, so they must supply opcode and length too:
                // raw:"42010005" is the same token as B:5.
                std::string hex = lx_.Next().text;
                if (hex.size() % 2) lx_.Error("odd number of hexadecimal digits");
                for (size_t i = 0; i < hex.size(); i += 2) {
                    char* end;
                    std::string two = hex.substr(i, 2);
                    long b = std::strtol(two.c_str(), &end, 16);
                    if (*end) lx_.Error("bad hexadecimal digits '" + two + "'");
                    PutU8(code, b);
                }
            } else {
                lx_.Error("unknown rpn token '" + op + "'");
            }
        }
        return result;
    }
};

}  // namespace

// A new Compiler per call starts with clean flags and zero depth, while the caller's lexer moves
// on, so several expressions can be read one after another from one line.
CompiledExpr CompileExpression(LineLexer& lx, const VarResolver& resolve) { return Compiler(lx, resolve).Run(); }

// The length field has 16 bits, so a payload must stay below 65536 bytes for a reader to find the
// next token.
void EmitToken(Bytes& out, uint8_t opcode, const Bytes& payload) {
    PutU8(out, opcode);
    PutU16(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
}

// The ranges are signed because readers extend the sign: 127 is B with 7F, but 128 needs W with 80
// 00.
void EmitInteger(Bytes& out, int64_t v) {
    Bytes p;
    uint8_t op;
    int size;
    if (v >= -128 && v <= 127) op = 'B', size = 1;
    else if (v >= -32768 && v <= 32767) op = 'W', size = 2;
    else if (v >= INT32_MIN && v <= INT32_MAX) op = 'I', size = 4;
    else op = 'L', size = 8;
    for (int i = 0; i < size; ++i) p.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    EmitToken(out, op, p);
}

void EmitDouble(Bytes& out, double v) {
    Bytes p;
    PutDouble(p, v);
    EmitToken(out, 'F', p);
}

// Encodes in one pass while noting which bytes occur, then picks the delimiter. For say "hi" the
// double quote is taken, so the payload is 'say "hi"' in single quotes.
void EmitTextLiteral(Bytes& out, const std::string& text, const SourcePos& pos) {
    std::string body;
    bool present[256] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = text[i];
        if (c == 0) Fail(pos, "a text cannot hold a zero byte");
        // Tested before the backslash rule, because a trail byte can be 5C: the pair 83 5C is
        // copied unchanged. Trail bytes are not noted as present, since a reader skips them and
        // cannot mistake them for the delimiter.
        if (IsLead(c)) {
            if (i + 1 >= text.size()) Fail(pos, "text ends inside a two-byte character");
            body += text[i];
            body += text[i + 1];
            present[c] = true;
            ++i;
            continue;
        }
        present[c] = true;
        if (c == '\\') body += '\\';
        body += static_cast<char>(c);
    }
    uint8_t delimiter = 0;
    for (int c : {'"', '\'', '|', '~', '`', '#', '@'})
        if (!present[c]) {
            delimiter = c;
            break;
        }
    // Fallback over the remaining ASCII bytes. The backslash is left out because it escapes, and 0
    // because it means that none has been chosen yet.
    for (int c = 1; !delimiter && c < 0x80; ++c)
        if (!present[c] && c != '\\') delimiter = c;
    if (!delimiter) Fail(pos, "no delimiter is free for this text");
    Bytes p;
    p.push_back(delimiter);
    PutText(p, body);
    p.push_back(delimiter);
    EmitToken(out, 'M', p);
}

// The payload is three bytes, sigil first and then the variable number; DescribeExpression accepts
// no other length as a variable.
void EmitVariable(Bytes& out, uint8_t opcode, char sigil, int number) {
    Bytes p;
    p.push_back(static_cast<uint8_t>(sigil));
    PutU16(p, number);
    EmitToken(out, opcode, p);
}

// Prints token by token and falls back to raw: digits for whatever has no readable form. Broken
// framing ends the loop, with the note placed after the closing brace.
std::string DescribeExpression(const uint8_t* code, size_t length, const VariableNamer& name) {
    std::string s = "rpn{";
    std::string note;
    size_t i = 0;
    char buf[64];
    while (i < length) {
        // One or two bytes cannot hold the opcode and the length, so GetU16 must not be reached
        // with them.
        if (length - i < 3) {
            s += " raw:\"";
            for (; i < length; ++i) {
                std::snprintf(buf, sizeof buf, "%02X", code[i]);
                s += buf;
            }
            s += '"';
            note = " !! cut token";
            break;
        }
        uint8_t op = code[i];
        size_t n = GetU16(code + i + 1);
        const uint8_t* p = code + i + 3;
        s += ' ';
        // Dumps from the opcode on, header included, because the assembler adds none to raw:
        // digits.
        auto Raw = [&](size_t count) {
            s += "raw:\"";
            for (size_t k = 0; k < count; ++k) {
                std::snprintf(buf, sizeof buf, "%02X", code[i + k]);
                s += buf;
            }
            s += '"';
        };
        // With 42 04 00 05 left, the token claims 3 + 4 bytes where 4 remain. Checked before the
        // payload is read.
        if (i + 3 + n > length) {
            Raw(length - i);
            note = " !! token runs past the expression";
            break;
        }
        auto Int = [&](size_t size) {
            uint64_t v = 0;
            for (size_t k = 0; k < size; ++k) v |= static_cast<uint64_t>(p[k]) << (8 * k);
            // Moves the sign bit to the top and back to extend it: for one byte 80 the shift is 56
            // and the result is -128.
            int shift = 64 - static_cast<int>(size) * 8;
            int64_t sv = shift ? static_cast<int64_t>(v << shift) >> shift : static_cast<int64_t>(v);
            std::snprintf(buf, sizeof buf, "%c:%lld", op, static_cast<long long>(sv));
            s += buf;
        };
        // strchr also finds the terminating zero of its string, so opcode 0 has to be excluded
        // explicitly.
        bool plain = n == 0 && std::strchr("!%&)*+,-/<=>^|AORSZis", op) && op != 0;
        if (plain) {
            s += static_cast<char>(op);
        } else if (op == 'B' && n == 1) Int(1);
        else if (op == 'W' && n == 2) Int(2);
        else if (op == 'I' && n == 4) Int(4);
        else if (op == 'L' && n == 8) Int(8);
        else if (op == 'F' && n == 8) {
            double d;
            uint64_t v = GetU64(p);
            std::memcpy(&d, &v, 8);
            std::snprintf(buf, sizeof buf, "F:%.17g", d);
            s += buf;
        } else if ((op == 'H' || op == 'V' || op == 'v') && n == 3) {
            char sig = static_cast<char>(p[0]);
            // The namer is optional, and calling an empty std::function would throw.
            const std::string named = name ? name(GetU16(p + 1)) : std::string();
            if (named.empty())
                std::snprintf(buf, sizeof buf, "%c:%s$@%u", op, sig == '`' ? "`" : sig == '#' ? "#" : "", GetU16(p + 1));
            else
                std::snprintf(buf, sizeof buf, "%c:%s$%s", op, sig == '`' ? "`" : sig == '#' ? "#" : "", named.c_str());
            s += buf;
            // A sigil byte outside these three cannot be spelled, so the text just added is taken
            // back and the token is shown as raw digits.
            if (sig != '$' && sig != '`' && sig != '#') {
                s.resize(s.size() - std::strlen(buf));
                Raw(3 + n);
            }
        } else if (op == 'M' && n >= 2) {
            // The text runs to the next delimiter that is not a trail byte.
            uint8_t d = p[0];
            std::string text;
            size_t k = 1;
            bool closed = false;
            while (k < n) {
                uint8_t c = p[k];
                if (IsLead(c) && k + 1 < n) {
                    text += static_cast<char>(c);
                    text += static_cast<char>(p[k + 1]);
                    k += 2;
                    continue;
                }
                if (c == d) {
                    // A delimiter before the last payload byte leaves stray bytes behind it, so
                    // such a token is not treated as a proper text.
                    closed = k == n - 1;
                    break;
                }
                if (c == '\\' && k + 1 < n) {
                    uint8_t e = p[k + 1];
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : static_cast<char>(e);
                    k += 2;
                    continue;
                }
                text += static_cast<char>(c);
                ++k;
            }
            std::string redo;
            // The readable form is used only if encoding it again gives identical bytes. A stored
            // 'abc' in single quotes fails this, since the encoder would choose double quotes, and
            // so does an escaped newline, which would come back as one byte 0A.
            Bytes again;
            bool same = false;
            if (closed) {
                try {
                    EmitTextLiteral(again, text, SourcePos{});
                    same = again.size() == 3 + n && std::memcmp(again.data(), code + i, 3 + n) == 0;
                } catch (const AsmError&) {
                }
            }
            if (same) s += "M:\"" + Cp932ToUtf8Display(text) + "\"";
            else Raw(3 + n);
        } else {
            Raw(3 + n);
        }
        i += 3 + n;
    }
    s += " }" + note;
    return s;
}

}  // namespace vtasm
