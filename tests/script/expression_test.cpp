/*
 * Runs hand-built postfix byte code through the expression evaluator and compares values, texts,
 * report codes and the halt flag. The fixture declares a few variables with telling contents, Ex
 * assembles the byte code, and Check sends each table row to the entry point its mode names. Other
 * tests probe limits, or set modes in the shared Expr state and the opcode table; they put these
 * back themselves, because later evaluations use the same globals. The last test leaves byte code
 * aside and evaluates sums and products straight from text.
 */
#include "script/expression.h"

#include <cmath>
#include <limits>

#include "core/engine_state.h"
#include "script/variables.h"
#include "tests/script/script_test_support.h"

namespace {

// Chooses the evaluator entry that Check calls and with it the field of Case that holds the
// expected result. The same byte code can give different results by mode: 7 2 / is 3 in kInt and
// 3.5 in kFloat.
enum Mode { kInt = 1, kFloat = 2, kTextInt = 3, kTextFloat = 4, kFloatToInt = 5, kIntToDouble = 6 };

// With a nonzero error the numeric results are not compared, and a text result must be empty. The
// defaults let a row name just the fields its mode reads.
struct Case {
    const char* what;
    Mode mode;
    Ex ex;
    int64_t i = 0;          // kInt, kFloatToInt
    double f = 0.0;         // kFloat, kIntToDouble
    std::string text = "";  // kTextInt, kTextFloat
    uint32_t error = 0;     // expected report (0 none)
};

// These helpers fill Case by position, so a change in the order of its fields must be carried into
// all four of them and into the table rows written with braces.
Case I(const char* what, Ex ex, int64_t v) { return {what, kInt, ex, v}; }
Case F(const char* what, Ex ex, double v) { return {what, kFloat, ex, 0, v}; }
Case T(const char* what, Ex ex, std::string v, Mode m = kTextInt) { return {what, m, ex, 0, 0.0, v}; }
Case Err(const char* what, Mode m, Ex ex, uint32_t code) { return {what, m, ex, 0, 0.0, "", code}; }

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Builds the value a reference has in an expression: the variable number in the upper 32 bits and
// the flat element index in the lower. RefOf(1004, 2) is 1004 * 2^32 + 2. The sum is made in
// unsigned arithmetic, where a shift into the top bit is defined.
int64_t RefOf(uint32_t variable, int64_t element) {
    return static_cast<int64_t>((static_cast<uint64_t>(variable) << 32) + static_cast<uint64_t>(element));
}

class Expressions : public ScriptMachineTest {
protected:
    // Gives every test the same variables. 1005 is left undeclared here, and several tests rely on
    // that to show what an access to an empty slot gives.
    void SetUp() override {
        ScriptMachineTest::SetUp();
        DeclareInt(1000, {}, 42);
        DeclareInt(1001, {2, 3, 4});
        VariableRecord* cube = FindVariable(1001);
        // Each element holds its own flat index, so the value read back is the fold of the
        // subscripts: [1][2][3] in a 2 by 3 by 4 array is 1 * 12 + 2 * 4 + 3 = 23.
        for (int64_t k = 0; k < cube->ElementCount; ++k) cube->IntElements[k] = k;
        DeclareFloat(1002, {}, 2.5);
        DeclareString(1003, {3});
        StoreStringElement(1003, 0, "x");
        StoreStringElement(1003, 1, "yy");
        StoreStringElement(1003, 2, "zzz");
        DeclareInt(1004, {5});
        // Gives 10, 20, 30, 40, 50. No value equals its index, so reading the index in place of
        // the element shows at once.
        for (int k = 0; k < 5; ++k) StoreNumberElement(1004, k, 10 * (k + 1));
        // The dereferencing built-ins with their declared types.
        DeclareInt(50, {});
        DeclareFloat(51, {});
        DeclareString(52, {});
        DeclareInt(70, {});
    }

    // Evaluates one row and checks result, report and halt flag together. SCOPED_TRACE adds the
    // row's name to each failure, since the failing line is the same for all rows of a mode.
    void Check(const Case& c) {
        SCOPED_TRACE(c.what);
        // All rows run on one machine, so a report from the row before must not count for this
        // one.
        ClearReport();
        char text[kExprTextBytes];
        // Fills the buffer with a visible character so that an evaluator that writes nothing
        // cannot pass for one that gave an empty text. The zero set at the end keeps the string
        // comparisons inside the buffer in that case.
        std::memset(text, '?', sizeof text);
        text[sizeof text - 1] = '\0';
        switch (c.mode) {
        case kInt: {
            const int64_t v = EvalIntExpr(c.ex.data(), c.ex.size());
            if (c.error == 0) { EXPECT_EQ(v, c.i); }
            break;
        }
        case kFloatToInt: {
            const int64_t v = EvalFloatExprToInt(c.ex.data(), c.ex.size());
            if (c.error == 0) { EXPECT_EQ(v, c.i); }
            break;
        }
        case kFloat: {
            const double v = EvalFloatExpr(c.ex.data(), c.ex.size());
            if (c.error == 0) { EXPECT_DOUBLE_EQ(v, c.f); }
            break;
        }
        case kIntToDouble: {
            const double v = EvalIntExprAsDouble(c.ex.data(), c.ex.size());
            if (c.error == 0) { EXPECT_DOUBLE_EQ(v, c.f); }
            break;
        }
        case kTextInt:
        case kTextFloat: {
            const uint32_t n = c.mode == kTextInt ? EvalStringExprInt(text, c.ex.data(), c.ex.size())
                                                  : EvalStringExprFloat(text, c.ex.data(), c.ex.size());
            if (c.error == 0) {
                EXPECT_EQ(std::string(text), c.text);
                // The return value is the length in bytes without the terminator, and it must
                // agree with the text that was written.
                EXPECT_EQ(n, c.text.size());
            } else {
                EXPECT_EQ(n, 0u);
                EXPECT_STREQ(text, "") << "a failed text leaves nothing of before";
            }
            break;
        }
        }
        EXPECT_EQ(ReportedCode(), c.error) << ReportedText();
        // The flag has to follow the report both ways: an error stops the script, and a valid
        // expression must not.
        EXPECT_EQ(HaltFlag, c.error != 0 ? 1 : 0);
    }
};

// Operands come before their operator, so 2+3*4 is the sequence 2 3 4 * +, which makes 12 and then
// 14. V opens an element access, the expressions after it are its subscripts, and Close ends it; H
// is a variable without subscripts.
TEST_F(Expressions, TableOfValuesAndErrors) {
    // Lengths around the limit of 4095 bytes for one text: 2048 + 2048 is one byte too long and
    // leaves the left text, while 2047 + 2048 just fits.
    const std::string a2048(2048, 'a'), b2048(2048, 'b'), a2047(2047, 'a');
    const std::string long5000(5000, 'q');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Some results need working out. Subscripts use integer arithmetic even in a float evaluation,
    // so 7 / 2 picks element 3 of 1004, which is 40. In the nested row the inner element 0 gives
    // 10, less 9 is 1, and element 1 is 20. Missing subscripts count as 0, so [1] in the cube is 1
    // * 12 = 12. Through built-in 50 the reference comes first and its subscripts follow; there a
    // wrong subscript count is an error, except that no subscripts at all are accepted. Division
    // by zero gives 0 without a report.
    const std::vector<Case> cases = {
        // Integer arithmetic and its edges.
        I("7 / 0", Ex().N(7).N(0).Op('/'), 0),
        I("7 % 0", Ex().N(7).N(0).Op('%'), 0),
        I("-7 / 2 truncates", Ex().N(-7).N(2).Op('/'), -3),
        I("-7 % 2 keeps the sign", Ex().N(-7).N(2).Op('%'), -1),
        I("7 % -2", Ex().N(7).N(-2).Op('%'), 1),
        I("min / -1 wraps", Ex().L(kMin).N(-1).Op('/'), kMin),
        I("min % -1", Ex().L(kMin).N(-1).Op('%'), 0),
        I("max + 1 wraps", Ex().L(kMax).N(1).Op('+'), kMin),
        I("min - 1 wraps", Ex().L(kMin).N(1).Op('-'), kMax),
        I("min * -1 wraps", Ex().L(kMin).N(-1).Op('*'), kMin),
        I("negate min", Ex().L(kMin).Op('R'), kMin),
        I("negate", Ex().N(5).Op('R'), -5),
        I("2+3*4 as compiled", Ex().N(2).N(3).N(4).Op('*').Op('+'), 14),
        I("(2+3)*4 as compiled", Ex().N(2).N(3).Op('+').N(4).Op('*'), 20),
        I("10-3-2 left to right", Ex().N(10).N(3).Op('-').N(2).Op('-'), 5),
        I("1 < 2", Ex().N(1).N(2).Op('<'), 1),
        I("2 < 1", Ex().N(2).N(1).Op('<'), 0),
        I("2 <= 2", Ex().N(2).N(2).Op('S'), 1),
        I("2 >= 3", Ex().N(2).N(3).Op('Z'), 0),
        I("3 > 2", Ex().N(3).N(2).Op('>'), 1),
        I("3 == 3", Ex().N(3).N(3).Op('='), 1),
        I("3 != 3", Ex().N(3).N(3).Op('!'), 0),
        I("signed compare", Ex().N(-1).N(1).Op('<'), 1),
        I("6 and 3", Ex().N(6).N(3).Op('A'), 2),
        I("6 or 3", Ex().N(6).N(3).Op('O'), 7),
        I("6 xor 3", Ex().N(6).N(3).Op('^'), 5),
        I("0 && 5", Ex().N(0).N(5).Op('&'), 0),
        I("2 && 5", Ex().N(2).N(5).Op('&'), 1),
        I("0 || 0", Ex().N(0).N(0).Op('|'), 0),
        I("0 || 7", Ex().N(0).N(7).Op('|'), 1),
        I("int8 sign-extends", Ex().B(-128), -128),
        I("int16", Ex().W(-300), -300),
        I("int32", Ex().I(70000), 70000),
        I("int64", Ex().L(int64_t{1} << 40), int64_t{1} << 40),
        I("double truncates toward zero", Ex().F(7.9), 7),
        I("negative double truncates toward zero", Ex().F(-7.9), -7),
        I("NaN has no integer", Ex().F(nan), kMin),
        I("1e30 has no integer", Ex().F(1e30), kMin),
        I("-inf has no integer", Ex().F(-std::numeric_limits<double>::infinity()), kMin),
        I("comma does nothing", Ex().N(5).Op(','), 5),
        I("empty expression", Ex(), 0),
        // Float arithmetic.
        F("7.5 / 0.0", Ex().F(7.5).F(0.0).Op('/'), 0.0),
        F("7.5 % 2.0 leaves the left", Ex().F(7.5).F(2.0).Op('%'), 7.5),
        F("and leaves the left", Ex().F(6.0).F(3.0).Op('A'), 6.0),
        F("or leaves the left", Ex().F(6.0).F(3.0).Op('O'), 6.0),
        F("xor leaves the left", Ex().F(6.0).F(3.0).Op('^'), 6.0),
        F("1.5 + 2.25", Ex().F(1.5).F(2.25).Op('+'), 3.75),
        F("integers divide as doubles", Ex().N(7).N(2).Op('/'), 3.5),
        F("comparison gives 1.0", Ex().F(1.5).N(2).Op('<'), 1.0),
        F("negate", Ex().F(2.5).Op('R'), -2.5),
        F("0.5 && 2", Ex().F(0.5).N(2).Op('&'), 1.0),
        F("0.0 || 0.0", Ex().F(0.0).F(0.0).Op('|'), 0.0),
        F("texts equal in float arithmetic", Ex().S("ab").S("ab").Op('='), 1.0),
        F("subscripts are integer arithmetic", Ex().V(1004).N(7).N(2).Op('/').Close(), 40.0),
        {"float to int", kFloatToInt, Ex().F(-7.9), -7},
        {"float to int of a sum", kFloatToInt, Ex().F(0.6).F(0.6).Op('+'), 1},
        {"int as double", kIntToDouble, Ex().N(7).N(2).Op('/'), 0, 3.0},
        I("texts equal give integer 1", Ex().S("ab").S("ab").Op('='), 1),
        I("texts differ", Ex().S("ab").S("ac").Op('!'), 1),
        // Texts.
        T("join", Ex().S("ab").S("cd").Op('+'), "abcd"),
        T("join 2048 + 2048 leaves the left", Ex().S(a2048).S(b2048).Op('+'), a2048),
        T("join 2047 + 2048 fits 4095", Ex().S(a2047).S(b2048).Op('+'), a2047 + b2048),
        T("a long literal is cut at 4095", Ex().S(long5000), std::string(4095, 'q')),
        T("escaped other byte", Ex().S("a\\qb"), "aqb"),
        T("escaped backslash", Ex().S("a\\\\b"), "a\\b"),
        T("escaped n and t", Ex().S("a\\nb\\tc"), "a\nb\tc"),
        T("escaped delimiter ends the text", Ex().S("ab\\\"cd"), "ab"),
        T("other delimiter", Ex().S("it's", '\''), "it"),
        T("lead byte keeps a delimiter trail", Ex().Raw('M', "\"\x82\"x"), "\x82\"x"),
        T("unterminated literal stops at its payload", Ex().Raw('M', "\"abc").N(1).Op(','), "abc"),
        T("unterminated literal alone", Ex().Raw('M', "\"abc"), "abc"),
        T("lead byte at the payload's end", Ex().Raw('M', "\"a\x82"), "a\x82"),
        T("number result is empty", Ex().N(5), ""),
        T("to text", Ex().N(-42).Op('s'), "-42"),
        T("to text of a double", Ex().F(2.5).Op('s'), "2.500000", kTextFloat),
        T("to text then join", Ex().S("n=").N(7).Op('s').Op('+'), "n=7"),
        T("variable text", Ex().V(1003).N(1).Close(), "yy"),
        T("variable text joined", Ex().V(1003).N(2).Close().S("!").Op('+'), "zzz!"),
        T("text through a reference", Ex().V(52).V(1003, '`').N(2).Close().Close(), "zzz"),
        T("float variable to text", Ex().H(1002).Op('s'), "2.500000", kTextFloat),
        Err("text + number", kTextInt, Ex().S("ab").N(1).Op('+'), 160010),
        Err("number + text", kTextInt, Ex().N(1).S("ab").Op('+'), 160010),
        Err("text == number", kInt, Ex().S("ab").N(1).Op('='), 160010),
        Err("number != text", kInt, Ex().N(1).S("ab").Op('!'), 160010),
        // Conversions of texts to numbers.
        I("0x1F", Ex().S("0x1F").Op('i'), 31),
        I("sixteen F digits wrap", Ex().S("0xFFFFFFFFFFFFFFFF").Op('i'), -1),
        I("decimal", Ex().S("-42").Op('i'), -42),
        I("12.5 in integer arithmetic", Ex().S("12.5").Op('i'), 12),
        F("12.5 in float arithmetic", Ex().S("12.5").Op('i'), 12.5),
        F("integer text in float arithmetic", Ex().S("7").Op('i'), 7.0),
        I("empty text is 0", Ex().S("").Op('i'), 0),
        I("a number stays", Ex().N(9).Op('i'), 9),
        Err("1e5 is not a number", kInt, Ex().S("1e5").Op('i'), 108210),
        Err("a double-byte character is not a number", kInt, Ex().S("12\x82\xa0").Op('i'), 108210),
        // Variables and elements.
        I("scalar", Ex().H(1000), 42),
        I("scalar in a sum", Ex().H(1000).N(8).Op('+'), 50),
        I("row-major fold", Ex().V(1001).N(1).N(2).N(3).Close(), 23),
        I("missing subscripts count as 0", Ex().V(1001).N(1).Close(), 12),
        I("no subscripts is element 0", Ex().V(1004).Close(), 10),
        I("last element", Ex().V(1004).N(4).Close(), 50),
        I("nested element", Ex().V(1004).V(1004).N(0).Close().N(9).Op('-').Close(), 20),
        I("float variable truncates", Ex().H(1002), 2),
        F("float variable", Ex().H(1002), 2.5),
        I("int variable in float arithmetic", Ex().H(1000).N(2).Op('/'), 21),
        F("int variable as a double", Ex().H(1000).N(8).Op('/'), 5.25),
        I("undeclared variable reads 0", Ex().H(1005).N(1).Op('+'), 1),
        I("undeclared element reads 0", Ex().V(1005).N(3).Close().N(1).Op('+'), 1),
        I("reference of a scalar", Ex().H(1000, '`'), RefOf(1000, 0)),
        I("reference of an element", Ex().V(1004, '`').N(2).Close(), RefOf(1004, 2)),
        I("hash sigil also refers", Ex().V(1004, '#').N(3).Close(), RefOf(1004, 3)),
        I("built-in with a sigil is 0", Ex().H(50, '`'), 0),
        I("dereference", Ex().V(50).V(1004, '`').N(3).Close().Close(), 40),
        I("dereference with a subscript", Ex().V(50).H(1004, '`').N(1).Close(), 20),
        I("dereference folds three subscripts", Ex().V(50).H(1001, '`').N(1).N(2).N(3).Close(), 23),
        F("float dereference", Ex().V(51).H(1002, '`').Close(), 2.5),
        I("type through a reference", Ex().V(70).H(1002, '`').Close(), 2),
        I("reference to no variable reads 0", Ex().V(50).L(RefOf(999999, 0)).Close(), 0),
        I("reference below 1000 reads 0", Ex().V(50).L(RefOf(50, 0)).Close(), 0),
        Err("reference to no variable with a subscript", kInt, Ex().V(50).L(RefOf(999999, 0)).N(1).Close(), 107020),
        Err("dereference with the wrong subscript count", kInt, Ex().V(50).H(1001, '`').N(1).N(2).Close(), 107020),
        Err("dereference subscript outside", kInt, Ex().V(50).H(1004, '`').N(5).Close(), 107010),
        Err("subscript -1", kInt, Ex().V(1004).N(-1).Close(), 107010),
        Err("subscript = size", kInt, Ex().V(1004).N(5).Close(), 107010),
        Err("second subscript outside", kInt, Ex().V(1001).N(0).N(3).N(0).Close(), 107010),
        Err("text subscript", kInt, Ex().V(1004).S("a").Close(), 160010),
        Err("nine subscripts", kInt,
            Ex().V(1001).N(0).N(0).N(0).N(0).N(0).N(0).N(0).N(0).N(0).Close(), 900080),
        Err("variable beyond the table", kInt, Ex().H(2000), 108010),
        Err("element of a variable beyond the table", kInt, Ex().V(5000).N(0).Close(), 108010),
        // Malformed byte code.
        Err("unknown opcode", kInt, Ex().N(1).Op('Q'), 900030),
        Err("operator without operands", kInt, Ex().Op('+'), 900080),
        Err("operator with one operand", kInt, Ex().N(1).Op('*'), 900080),
        Err("negate of nothing", kInt, Ex().Op('R'), 900080),
        Err("close without open", kInt, Ex().N(1).Close(), 900080),
        Err("subscript operator takes the placeholder", kInt, Ex().V(1004).Op('+').Close(), 900080),
        Err("subscript operators take the placeholder and below", kInt, Ex().N(1).V(1004).Op('*').Op('R').Close(),
            900080),
        Err("token cut short", kInt, Ex().Bytes(std::string("I\x04\x00\x01", 4)), 900080),
        Err("payload too short for its opcode", kInt, Ex().Raw('I', std::string("\x01\x02", 2)), 900080),
        Err("variable payload too short", kInt, Ex().Raw('H', std::string("$\x01", 2)), 900080),
        Err("token header cut short", kInt, Ex().N(1).Bytes("I"), 900080),
    };
    for (const Case& c : cases) Check(c);
}

// Each limit is tried at the last size that works and at the first that does not, so a limit moved
// by one in either direction fails.
TEST_F(Expressions, StackAndPoolLimitsAreErrorsNotOverruns) {
    Ex deep;
    // All 1024 values lie on the stack before the first operator runs. The 1023 additions then
    // fold them into one, and the sum of the ones is 1024.
    for (int k = 0; k < 1024; ++k) deep.N(1);
    for (int k = 0; k < 1023; ++k) deep.Op('+');
    EXPECT_EQ(EvalIntExpr(deep.data(), deep.size()), 1024);
    EXPECT_EQ(ReportedCode(), 0u);

    Ex tooDeep;
    for (int k = 0; k < 1025; ++k) tooDeep.N(1);
    // The result is ignored because the report is what counts here.
    EvalIntExpr(tooDeep.data(), tooDeep.size());
    EXPECT_EQ(ReportedCode(), 900080u);

    // 1023 texts fit one evaluation's pool; the 1024th does not.
    ClearReport();
    Ex texts;
    texts.S("a");
    // Each join follows its literal at once, so no more than two operands lie on the stack and the
    // stack limit plays no part. What fills up is the text pool, whose slots a join does not give
    // back. One "a" and 1022 empty texts make 1023.
    for (int k = 1; k < 1023; ++k) texts.S("").Op('+');
    char out[kExprTextBytes];
    EXPECT_EQ(EvalStringExprInt(out, texts.data(), texts.size()), 1u);
    EXPECT_EQ(ReportedCode(), 0u);
    // Appends to the same byte code, which is then evaluated from its start with one text more.
    texts.S("").Op('+');
    EXPECT_EQ(EvalStringExprInt(out, texts.data(), texts.size()), 0u);
    EXPECT_EQ(ReportedCode(), 900080u);

    // 127 open element accesses are fine, 128 are refused.
    ClearReport();
    // A single element holding 0 can be its own subscript at any depth: each level reads element 0
    // and hands 0 to the level outside it. Variable 1004 would not do, as its element 0 holds 10,
    // which lies outside its 5 elements.
    DeclareInt(1006, {1}, 0);
    Ex nested;
    for (int k = 0; k < 127; ++k) nested.V(1006);
    nested.N(0);
    for (int k = 0; k < 127; ++k) nested.Close();
    EXPECT_EQ(EvalIntExpr(nested.data(), nested.size()), 0);
    EXPECT_EQ(ReportedCode(), 0u);
    Ex tooNested;
    for (int k = 0; k < 128; ++k) tooNested.V(1004);
    EvalIntExpr(tooNested.data(), tooNested.size());
    EXPECT_EQ(ReportedCode(), 900080u);
}

// The four texts fail in different ways: no digits, a letter beyond F, 17 digits where 16 are the
// most, and a sign after the prefix. A bad decimal text is reported with 108210, but a bad
// hexadecimal one ends the evaluation while the script may go on.
TEST_F(Expressions, BadHexTextEndsTheEvaluationWithoutAReport) {
    for (const char* text : {"0x", "0x1G", "0x11111111111111111", "0x-1"}) {
        SCOPED_TRACE(text);
        const Ex ex = Ex().S(text).Op('i');
        // Calls RunExpression itself because its -1 shows the abort, which neither the report nor
        // the halt flag gives away.
        EXPECT_EQ(RunExpression(ex.data(), ex.size()), -1);
        EXPECT_EQ(ReportedCode(), 0u);
        EXPECT_EQ(HaltFlag, 0);
    }
}

// The pool buffer first holds an earlier, longer text, so a cut that left
// a byte unwritten would show that text's byte.
TEST_F(Expressions, ALiteralCutAtATwoByteCharacterEndsCleanly) {
    // 4093 + 2 bytes reach 4095 exactly, while 4094 + 2 would be 4096, so the whole pair is left
    // out. In the last row a single b would still fit as byte 4095, but copying must end at the
    // dropped pair, or the text would have a gap in its middle.
    const std::string a4093(4093, 'a'), a4094(4094, 'a');
    struct Row {
        const char* what;
        std::string literal;
        std::string expected;
    } rows[] = {
        {"a pair that fits ends at 4095", a4093 + "\x82\xa0", a4093 + "\x82\xa0"},
        {"a pair that does not fit is left out", a4094 + "\x82\xa0", a4094},
        {"nothing follows a pair left out", a4094 + "\x82\xa0" + "b", a4094},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        char out[kExprTextBytes];
        const Ex filler = Ex().S(std::string(5000, 'x'));
        // An ASSERT, because a row proves nothing about leftover bytes unless the long filler was
        // really written first.
        ASSERT_EQ(EvalStringExprInt(out, filler.data(), filler.size()), 4095u);
        const Ex ex = Ex().S(r.literal);
        // Length and text are compared separately: a stray byte between the last whole character
        // and the terminator would show in the text even if the length were right.
        EXPECT_EQ(EvalStringExprInt(out, ex.data(), ex.size()), r.expected.size());
        EXPECT_EQ(std::string(out), r.expected);
        EXPECT_EQ(ReportedCode(), 0u);
    }
}

// The evaluator leaves facts about the last variable access in Expr, where a caller can read them
// beside the value. They have to be read before the next evaluation, which overwrites them.
TEST_F(Expressions, VariableFactsNameTheLastAccess) {
    const Ex element = Ex().V(1004).N(3).Close().N(1).Op('+');
    // Element 3 holds 40, plus 1 is 41. The addition after the access must not disturb the facts.
    EXPECT_EQ(EvalIntExpr(element.data(), element.size()), 41);
    EXPECT_EQ(Expr.LastVariable, 1004u);
    EXPECT_EQ(Expr.LastElement, 3);
    EXPECT_EQ(Expr.ReferenceFlag, 0);
    EXPECT_EQ(Expr.SubscriptCount, 1);

    const Ex whole = Ex().Ref(1003);
    // The value of a whole-variable reference is 0 here; the variable number and the flag in Expr
    // carry the information.
    EXPECT_EQ(EvalIntExpr(whole.data(), whole.size()), 0);
    EXPECT_EQ(Expr.LastVariable, 1003u);
    EXPECT_EQ(Expr.ReferenceFlag, 1);

    // A dereference leaves the variable it reached.
    const Ex deref = Ex().V(50).H(1004, '`').N(2).Close();
    // Element 2 holds 30. The facts name 1004 and not the built-in 50 through which it was
    // reached.
    EXPECT_EQ(EvalIntExpr(deref.data(), deref.size()), 30);
    EXPECT_EQ(Expr.LastVariable, 1004u);
    EXPECT_EQ(Expr.LastElement, 2);
}

// In target mode an access records its variable and subscripts instead of reading an element.
// Variable 1005 does not exist yet, so 7 and 3 cannot be checked against any sizes and are kept as
// they are.
TEST_F(Expressions, TargetModeRecordsTheVariableAndItsSizes) {
    Expr.TargetMode = 1;
    const Ex target = Ex().V(1005).N(7).N(3).Close();
    EvalIntExpr(target.data(), target.size());
    // The mode is global state and is cleared by hand, so that later accesses read elements again.
    Expr.TargetMode = 0;
    EXPECT_EQ(Expr.LastVariable, 1005u);
    EXPECT_EQ(Expr.SubscriptCount, 2);
    EXPECT_EQ(Expr.Subscripts[0], 7);
    EXPECT_EQ(Expr.Subscripts[1], 3);
    EXPECT_EQ(ReportedCode(), 0u);

    // A target beyond the table is refused even here.
    Expr.TargetMode = 1;
    const Ex beyond = Ex().V(4000).N(1).Close();
    EvalIntExpr(beyond.data(), beyond.size());
    Expr.TargetMode = 0;
    EXPECT_EQ(ReportedCode(), 108010u);
}

// With the opcode table built for 0, the first variable access ends the evaluation. The text then
// comes back empty without a report, and VariableUsed is what tells this case from a text that
// really is empty.
TEST_F(Expressions, VariablesForbiddenModeAbortsQuietly) {
    InitExpressionOpcodeTable(0);
    // Cleared before the evaluation, since a 1 left from an earlier one would look like a variable
    // in this text.
    Expr.VariableUsed = 0;
    char out[kExprTextBytes];
    const Ex label = Ex().S("L").H(1003).Op('+');
    EXPECT_EQ(EvalStringExprInt(out, label.data(), label.size()), 0u);
    EXPECT_EQ(Expr.VariableUsed, 1);
    EXPECT_EQ(ReportedCode(), 0u);
    // A text of constants alone still evaluates normally in this mode.
    const Ex constant = Ex().S("LABEL");
    Expr.VariableUsed = 0;
    EXPECT_EQ(EvalStringExprInt(out, constant.data(), constant.size()), 5u);
    EXPECT_EQ(Expr.VariableUsed, 0);
    // Builds the normal table again; it is global, and with the table for 0 in place, later
    // expressions that use variables would be cut off.
    InitExpressionOpcodeTable(1);
}

// These entries take the value type as an argument and must check it before using it to choose an
// evaluator. Types 1 and 4 are accepted and 0 and 5 are refused, so both edges of the range are
// covered; a refused numeric call returns 0.
TEST_F(Expressions, CheckedEntriesRefuseValueTypesWithoutAnEvaluator) {
    const Ex five = Ex().N(5);
    char out[kExprTextBytes];
    struct Row {
        const char* what;
        uint32_t type;
        bool numeric;
        bool valid;
    };
    for (const Row& r : {Row{"int 1", 1, true, true}, Row{"int 4", 4, true, true}, Row{"int 0", 0, true, false},
                         Row{"int 5", 5, true, false}, Row{"int 200", 200, true, false},
                         Row{"text 4", 4, false, true}, Row{"text 0", 0, false, false},
                         Row{"text 5", 5, false, false}}) {
        SCOPED_TRACE(r.what);
        ClearReport();
        if (r.numeric)
            EXPECT_EQ(EvalNumeric(r.type, five.data(), five.size()), r.valid ? 5 : 0);
        else
            EvalString(r.type, out, five.data(), five.size());
        EXPECT_EQ(ReportedCode(), r.valid ? 0u : 900060u);
    }
    ClearReport();
    EXPECT_DOUBLE_EQ(EvalDouble(6, five.data(), five.size()), 5.0);
    // 6 and 14 both lead to a double evaluator but 10 between them does not, so the check cannot
    // be a plain range.
    EXPECT_DOUBLE_EQ(EvalDouble(14, five.data(), five.size()), 5.0);
    EXPECT_EQ(ReportedCode(), 0u);
    EvalDouble(10, five.data(), five.size());
    EXPECT_EQ(ReportedCode(), 900060u);
}

// A character the parser does not know ends the evaluation, and the value so far is the result: "2
// x 3" gives 2. A missing operand or a zero divisor leaves the left side, so "7/0" is 7 here,
// whereas the byte code gives 0.
TEST(IntegerExpressionText, ParsesSumsProductsAndStopsAtStrangers) {
    struct Row {
        const char* text;
        int64_t value;
    };
    // In "8/-2" no number follows the slash, so 8 stays and -2 is then subtracted, giving 6.
    // "100/7*7" goes from left to right as 14 * 7 = 98. A line break is no blank and stops
    // "10\n+5" at 10, and an unclosed parenthesis is accepted.
    for (const Row& r : {Row{"2+3*4", 14}, Row{"(2+3)*4", 20}, Row{"-5%3", -2}, Row{"7/0", 7}, Row{"7%0", 7},
                         Row{"2 x 3", 2}, Row{" 10 ", 10}, Row{"\t-4 * 2", -8}, Row{"2+", 2}, Row{"2*", 2},
                         Row{"((1+2)", 3}, Row{"10\n+5", 10}, Row{"", 0}, Row{"+7", 7}, Row{"8/-2", 6},
                         Row{"-9223372036854775808/1", INT64_MIN}, Row{"9223372036854775807+1", INT64_MIN},
                         Row{"100/7*7", 98}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(EvalIntegerExpressionText(r.text), r.value);
    }
    // A text longer than the parser's buffer is cut at 1023 bytes.
    std::string ones;
    for (int k = 0; k < 1000; ++k) ones += "1+";
    // The 1023 bytes kept are 512 ones with 511 plus signs between them, so the sum is 512.
    EXPECT_EQ(EvalIntegerExpressionText(ones.c_str()), 512);
    EXPECT_EQ(EvalIntegerExpressionText(nullptr), 0) << "no text reads as empty";
    std::string nested(3000, '(');
    // The cut leaves nothing but opening parentheses and the 5 is never reached. It also bounds
    // how deep the parser can nest, to 1023 levels at most.
    EXPECT_EQ(EvalIntegerExpressionText((nested + "5").c_str()), 0);
}

}  // namespace
