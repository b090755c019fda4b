// Conversions between numbers and texts where C runtimes are known to part
// ways: correctly rounded reading of long decimal texts, exact "%f" output of
// large and tiny doubles, signed zeros, infinities and NaNs. The same table
// runs in the native build and in the Windows builds, so each build must give
// these bytes and bits.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/engine_state.h"
#include "script/expression.h"
#include "tests/script/script_test_support.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kSmallestSubnormal = 4.9406564584124654e-324;

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

class NumberTextEdges : public ScriptMachineTest {
protected:
    static double ReadAsFloat(const std::string& text) {
        const Ex ex = Ex().S(text).Op('i');
        return EvalFloatExpr(ex.data(), ex.size());
    }
    static int64_t ReadAsInt(const std::string& text) {
        const Ex ex = Ex().S(text).Op('i');
        return EvalIntExpr(ex.data(), ex.size());
    }
    static std::string FloatText(const Ex& ex) {
        char text[kExprTextBytes];
        const uint32_t n = EvalStringExprFloat(text, ex.data(), ex.size());
        EXPECT_EQ(n, std::strlen(text));
        return text;
    }
};

struct ReadCase {
    std::string text;
    double value;  // the compiler's own reading of the same digits
};

TEST_F(NumberTextEdges, DecimalTextsReadAsTheNearestDouble) {
    const std::string zeros307(307, '0');
    const std::string zeros323(323, '0');
    const ReadCase cases[] = {
        {"0.1", 0.1},
        {"0.3", 0.3},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.25", -0.25},
        // 2^53 + 1 lies halfway between two doubles: the even one wins, and
        // any digit past the halfway point, however far, tips it up.
        {"9007199254740993.0", 9007199254740992.0},
        {"9007199254740993.00000000000000000001", 9007199254740994.0},
        // Halfway between 1 and the next double, then just above it.
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.000000000000000111022302462515654042363166809082031250001", 1.0000000000000002},
        {"123456789012345678901234567890.5", 123456789012345678901234567890.5},
        {"0." + std::string(41, '0') + "12345678901234567890123", 1.2345678901234567890123e-42},
        // The smallest normal's neighbour, and the smallest subnormal.
        {"0." + zeros307 + "22250738585072011", 2.2250738585072011e-308},
        {"0." + zeros323 + "494065645841246544", kSmallestSubnormal},
        // A second point ends the number.
        {"1.5.7", 1.5},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text.size() > 60 ? c.text.substr(0, 20) + "..." + c.text.substr(c.text.size() - 20) : c.text);
        ClearReport();
        EXPECT_EQ(Bits(ReadAsFloat(c.text)), Bits(c.value)) << ReadAsFloat(c.text);
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    }
}

TEST_F(NumberTextEdges, SignedZeroAndOutOfRangeTexts) {
    EXPECT_TRUE(std::signbit(ReadAsFloat("-0.0")));
    EXPECT_EQ(ReadAsFloat("-0.0"), 0.0);

    // Too large for a double: infinity, which has no integer value.
    const std::string huge = std::string("1").append(400, '0').append(".0");
    EXPECT_EQ(ReadAsFloat(huge), kInf);
    EXPECT_EQ(ReadAsFloat("-" + huge), -kInf);
    EXPECT_EQ(ReadAsInt(huge), std::numeric_limits<int64_t>::min());
    // Too small for a double: zero of its sign.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(Bits(ReadAsFloat(tiny)), Bits(0.0));
    EXPECT_EQ(Bits(ReadAsFloat("-" + tiny)), Bits(-0.0));

    // Integer texts outside 64 bits stop at the nearest end of the range.
    EXPECT_EQ(ReadAsInt("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadAsInt("9223372036854775808"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadAsInt("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ReadAsInt("-99999999999999999999"), std::numeric_limits<int64_t>::min());
    // A fraction too large for 64 bits has no integer value.
    EXPECT_EQ(ReadAsInt("99999999999999999999.0"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ReadAsInt("-12.9"), -12);
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(HaltFlag, 0);
}

struct TextCase {
    double value;
    const char* text;
};

TEST_F(NumberTextEdges, FloatsBecomeTheirExactDecimalWithSixPlaces) {
    const TextCase cases[] = {
        // Every digit of the double, not a rounded approximation.
        {1e300,
         "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443"
         "832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081"
         "119038967640880074652742780142494579258788820056842838115669472196386865459400540160.000000"},
        // The longest text a double makes.
        {-1.7976931348623157e308,
         "-1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781715404589"
         "53514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583"
         "236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000"},
        {1e22, "10000000000000000000000.000000"},
        {9223372036854775808.0, "9223372036854775808.000000"},
        {4503599627370495.5, "4503599627370495.500000"},
        {-1.0 / 3.0, "-0.333333"},
        // Rounded at the sixth place by the double's exact value: 1.0000005
        // is slightly above its written value, 5e-7 slightly below.
        {1.0000005, "1.000001"},
        {3.0000015, "3.000002"},
        {0.0000125, "0.000013"},
        {5e-7, "0.000000"},
        {-0.0, "-0.000000"},
        {kSmallestSubnormal, "0.000000"},
        {-kSmallestSubnormal, "-0.000000"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.value);
        ClearReport();
        EXPECT_EQ(FloatText(Ex().F(c.value).Op('s')), c.text);
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    }
}

TEST_F(NumberTextEdges, NaNTextsCarryNoSign) {
    EXPECT_EQ(FloatText(Ex().F(std::numeric_limits<double>::quiet_NaN()).Op('s')), "nan");
    // Infinity minus infinity: the processor's NaN has its sign bit set.
    EXPECT_EQ(FloatText(Ex().F(kInf).F(kInf).Op('-').Op('s')), "nan");
    EXPECT_EQ(FloatText(Ex().F(-std::numeric_limits<double>::quiet_NaN()).Op('s')), "nan");
}

TEST_F(NumberTextEdges, DoubleArithmeticRoundsOnceToDouble) {
    // 1 + (2^-53 + 2^-105) lies just above halfway to the next double: one
    // rounding gives the next double; rounding first to a wider format lands
    // on the halfway point and then on 1.
    const double justOverHalfUlp = 0x1.0000000000001p-53;
    const Ex sum = Ex().F(1.0).F(justOverHalfUlp).Op('+');
    EXPECT_EQ(Bits(EvalFloatExpr(sum.data(), sum.size())), Bits(0x1.0000000000001p+0));
    // Overflow gives infinity, which has no integer value.
    const Ex overflow = Ex().F(1e308).N(10).Op('*');
    EXPECT_EQ(EvalFloatExpr(overflow.data(), overflow.size()), kInf);
    EXPECT_EQ(EvalFloatExprToInt(overflow.data(), overflow.size()), std::numeric_limits<int64_t>::min());
    // A 64-bit integer taken as a double rounds to the nearest (even) one.
    const Ex wide = Ex().L(9007199254740993);
    EXPECT_EQ(Bits(EvalIntExprAsDouble(wide.data(), wide.size())), Bits(9007199254740992.0));
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
}

TEST_F(NumberTextEdges, IntegersBecomeTheirDecimal) {
    char text[kExprTextBytes];
    for (const int64_t v : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), int64_t{-1},
                            int64_t{4294967296}}) {
        const Ex ex = Ex().L(v).Op('s');
        EvalStringExprInt(text, ex.data(), ex.size());
        EXPECT_EQ(std::string(text), std::to_string(v));
    }
}

}  // namespace
