// The expression compiler against byte code worked out by hand from the
// token format: {opcode, u16 payload length, payload}, postfix order.
#include <gtest/gtest.h>

#include "tests/tools/vtasm_test_support.h"
#include "tools/vtasm/expression_compiler.h"
#include "tools/vtasm/line_lexer.h"

namespace {

using vtasm_test::Bytes;
using vtasm_test::HexBytes;

// Variables of the table: $i (1000, integer), $f (1001, float), $s (1002,
// text); built-ins by number.
vtasm::VarRef Resolve(const std::string& name, vtasm::LineLexer& lx) {
    if (name == "i") return {1000, 1};
    if (name == "f") return {1001, 2};
    if (name == "s") return {1002, 3};
    if (name[0] == '@') return {std::stoi(name.substr(1)), 1};
    lx.Error("unknown variable " + name);
}

vtasm::CompiledExpr Compile(const std::string& source) {
    vtasm::LineLexer lx(source, vtasm::SourcePos{"t", 1});
    vtasm::CompiledExpr e = vtasm::CompileExpression(lx, Resolve);
    EXPECT_TRUE(lx.AtEnd()) << source;
    return e;
}

struct Case {
    const char* source;
    const char* hex;
    int value_type;
};

class ExpressionBytes : public testing::TestWithParam<Case> {};

TEST_P(ExpressionBytes, CompilesToTheHandWrittenTokens) {
    const Case& c = GetParam();
    vtasm::CompiledExpr e = Compile(c.source);
    EXPECT_EQ(e.code, HexBytes(c.hex)) << c.source;
    EXPECT_EQ(e.ValueType(), c.value_type) << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpressionBytes,
    testing::Values(
        // Integers take the smallest signed immediate; negatives fold.
        Case{"5", "42 0100 05", 1}, Case{"-1", "42 0100 FF", 1}, Case{"127", "42 0100 7F", 1},
        Case{"128", "57 0200 8000", 1}, Case{"-32768", "57 0200 0080", 1}, Case{"70000", "49 0400 70110100", 1},
        Case{"5000000000", "4C 0800 00F2052A01000000", 1},
        Case{"-9223372036854775808", "4C 0800 0000000000000080", 1},
        Case{"0xFFFFFFFFFFFFFFFF", "42 0100 FF", 1},
        // 1.5 = 0x3FF8000000000000: a float makes the whole argument float.
        Case{"1.5", "46 0800 000000000000F83F", 2}, Case{"1 + 0.5", "42 0100 01 46 0800 000000000000E03F 2B 0000", 2},
        // Postfix order and precedence.
        Case{"2+3*4", "42010002 42010003 42010004 2A0000 2B0000", 1},
        Case{"(2+3)*4", "42010002 42010003 2B0000 42010004 2A0000", 1},
        Case{"1 < 2 && 3 >= 4 || 5 != 6",
             "42010001 42010002 3C0000 42010003 42010004 5A0000 260000 42010005 42010006 210000 7C0000", 1},
        Case{"1 <= 2 == 1 > 0", "42010001 42010002 530000 42010001 42010000 3E0000 3D0000", 1},
        Case{"7 & 3 | 8 ^ 1", "42010007 42010003 410000 42010008 42010001 5E0000 4F0000", 1},
        Case{"7 % 2 - 8 / 2", "42010007 42010002 250000 42010008 42010002 2F0000 2D0000", 1},
        Case{"-2.5", "46 0800 00000000000004C0", 2}, Case{"3 - -5", "42010003 420100FB 2D0000", 1},
        Case{"-(2)", "42010002 520000", 1}, Case{"$f < 1", "480300 24E903 42010001 3C0000", 2},
        Case{"-$i", "48 0300 24E803 520000", 1}, Case{"!$i", "48 0300 24E803 42010000 3D0000", 1},
        // Variables: sigil byte and u16 number; element access V ... ).
        Case{"$i", "48 0300 24E803", 1}, Case{"$f", "48 0300 24E903", 2}, Case{"$s", "48 0300 24EA03", 3},
        Case{"$i[1, 2]", "56 0300 24E803 42010001 42010002 290000", 1},
        Case{"$i[1][$i]", "56 0300 24E803 42010001 48 0300 24E803 290000", 1},
        Case{"`$i[3]", "56 0300 60E803 42010003 290000", 1}, Case{"#$s", "48 0300 23EA03", 1},
        Case{"&$i", "76 0300 24E803", 1}, Case{"$@144[65]", "56 0300 249000 42010041 290000", 1},
        // A float subscript does not make the argument float.
        Case{"$i[$f]", "56 0300 24E803 48 0300 24E903 290000", 1},
        // Texts: delimiter chosen from what the text lacks.
        Case{"\"ab\"", "4D 0400 22616222", 3}, Case{"\"\"", "4D 0200 2222", 3},
        Case{"\"say \\\"hi\\\"\"", "4D 0A00 27 736179202268692227", 3},
        Case{"\"a\\\\b\"", "4D 0600 22 615C5C62 22", 3}, Case{"\"a\\nb\"", "4D 0500 22 610A62 22", 3},
        Case{"\"ab\" + str($i)", "4D0400 22616222 480300 24E803 730000 2B0000", 3},
        Case{"str($f)", "480300 24E903 730000", 4}, Case{"num(\"12\")", "4D0400 22313222 690000", 1},
        Case{"\"ab\" == $s", "4D0400 22616222 480300 24EA03 3D0000", 1},
        // Shift-JIS: the trail byte 0x5C of ソ is not doubled.
        Case{"\"ソ\"", "4D 0400 22 835C 22", 3}, Case{"\"\\x83\\x5C\\\\\"", "4D 0600 22 835C 5C5C 22", 3},
        // Raw tokens, written as they stand.
        Case{"rpn{ B:5 W:-2 I:7 L:9 + , op:0x7E }",
             "420100 05 570200 FEFF 490400 07000000 4C0800 0900000000000000 2B0000 2C0000 7E0000", 1},
        Case{"rpn{ M:\"a\" H:$i V:#$i ) v:$s A O R S Z i s raw:\"4201\" }",
             "4D0300 226122 480300 24E803 560300 23E803 290000 760300 24EA03 410000 4F0000 520000 530000 5A0000 "
             "690000 730000 4201",
             3}));

TEST(ExpressionErrors, BadSourcesNameTheProblem) {
    struct Bad {
        const char* source;
        const char* message;
    } cases[] = {
        {"$nosuch", "unknown variable"},     {"1 +", "expression expected"},   {"(1", "expected ')'"},
        {"\"abc", "closing quote"},          {"\"a\\q\"", "unknown escape"},   {"\"a\\x4\"", "\\x needs"},
        {"$i[1,2,3,4,5,6,7,8,9]", "8 subscripts"}, {"-\"a\"", "cannot be negated"},
        {"\"\\x83\"", "inside a two-byte"},   {"\"a\\x00\"", "zero byte"},       {"$i[\"a\"]", "subscript must be a number"},
        {"rpn{ Q:1 }", "unknown rpn token"}, {"rpn{ B:1", "closing }"},         {"99999999999999999999", "does not fit"},
    };
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    const std::string negations = std::string(5000, '-') + "$i";
    for (const Bad& b : {Bad{deep.c_str(), "nested too deeply"}, Bad{negations.c_str(), "nested too deeply"}}) {
        try {
            vtasm::LineLexer lx(b.source, vtasm::SourcePos{"src.vts", 7});
            vtasm::CompileExpression(lx, Resolve);
            ADD_FAILURE() << "accepted deep nesting";
        } catch (const vtasm::AsmError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
    for (const Bad& b : cases) {
        try {
            vtasm::LineLexer lx(b.source, vtasm::SourcePos{"src.vts", 7});
            vtasm::CompileExpression(lx, Resolve);
            ADD_FAILURE() << "accepted: " << b.source;
        } catch (const vtasm::AsmError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << b.source << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("src.vts:7:", 0), 0u) << e.what();
        }
    }
}

// The listing of byte code reads back to the same bytes, also for texts
// that need another delimiter or hold two-byte characters.
TEST(ExpressionListing, DescribedCodeCompilesBackToTheSameBytes) {
    const char* sources[] = {"2+3*4", "\"say \\\"hi\\\"\"", "\"ソ\\\\\"", "$i[1][2] + `$i[0]", "-5000000000 * 1.25",
                             "str($f) + \"x\"", "rpn{ op:0x7E raw:\"4201000A\" }"};
    for (const char* s : sources) {
        Bytes code = Compile(s).code;
        std::string listing = vtasm::DescribeExpression(code.data(), code.size());
        // Variable numbers are listed as $@n; the resolver answers them.
        vtasm::LineLexer lx(listing, vtasm::SourcePos{"listing", 1});
        vtasm::CompiledExpr again = vtasm::CompileExpression(lx, Resolve);
        EXPECT_EQ(again.code, code) << s << " -> " << listing;
    }
}

TEST(ExpressionListing, MalformedCodeIsListedWithoutReadingPastIt) {
    // A token whose length runs past the expression, and a cut header.
    Bytes runs_past = HexBytes("42 0500 01");
    EXPECT_NE(vtasm::DescribeExpression(runs_past.data(), runs_past.size()).find("runs past"), std::string::npos);
    Bytes cut = HexBytes("42 01");
    EXPECT_NE(vtasm::DescribeExpression(cut.data(), cut.size()).find("cut token"), std::string::npos);
    // A text without its closing delimiter is shown as raw bytes.
    Bytes open_text = HexBytes("4D 0300 226162");
    EXPECT_NE(vtasm::DescribeExpression(open_text.data(), open_text.size()).find("raw:"), std::string::npos);
}

}  // namespace
