/*
 * Checks the engine's one-time setup and the 64-bit arithmetic and conversion helpers. The setup
 * tests call ResetEngineInit before InitEngine, because a repeated InitEngine leaves everything as
 * it is, and then read the global tables and buffers it filled. Those globals are shared, so a
 * test that alters them has to mind the tests after it. The arithmetic tests pass plain values and
 * need no setup.
 */
#include "script/engine_init.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "script/command_handler.h"
#include "script/expression.h"
#include "script/mersenne_twister.h"
#include "script/script_arith.h"

namespace {

// The second index of the signed tables is offset by 255, so j = 0 stands for -255 and j = 511 for
// 256. In the product table 128 * 128 = 16384, and 16384 / 255 cuts to 64.
TEST(EngineInit, ArithmeticTablesMatchTheirFormulas) {
    ResetEngineInit();
    InitEngine();
    EXPECT_EQ(SignedScale256Table[256][0], -255);
    EXPECT_EQ(SignedScale256Table[256][511], 256);
    EXPECT_EQ(SignedScale255Table[255][0], -255);
    EXPECT_EQ(ProductDiv255Table[255][255], 255);
    EXPECT_EQ(ProductDiv255Table[128][128], 64);
    EXPECT_EQ(ProductDiv255Table[1][254], 0);
    for (int c = 0; c <= 256; ++c) {
        for (int j = 0; j < 512; ++j) {
            // Truncation toward zero, computed another way.
            const double exact256 = c * (j - 255) / 256.0, exact255 = c * (j - 255) / 255.0;
            // ASSERT ends the test at the first wrong entry; a wrong formula could otherwise print
            // a failure for each of 257 * 512 entries.
            ASSERT_EQ(SignedScale256Table[c][j], static_cast<int16_t>(std::trunc(exact256))) << c << "," << j;
            ASSERT_EQ(SignedScale255Table[c][j], static_cast<int16_t>(std::trunc(exact255))) << c << "," << j;
        }
    }
    for (int j = 0; j < 512; ++j) ASSERT_EQ(SignedScale256Table[0][j], 0);
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j < 256; ++j) ASSERT_EQ(ProductDiv255Table[c][j], c * j / 255);
    EXPECT_STREQ(ScratchMessageBuffer, "revrotnav");
    for (uint8_t option : CommandOptionBytes) EXPECT_EQ(option, 1);
    EXPECT_NE(NumericEvaluatorTable[1].asInt, nullptr);
    EXPECT_NE(StringEvaluatorTable[4], nullptr);
}

TEST(EngineInit, ASecondCallChangesNothing) {
    ResetEngineInit();
    InitEngine();
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(SignedScale256Table),
                                reinterpret_cast<uint8_t*>(SignedScale256Table) + sizeof SignedScale256Table);
    SeedMersenneTwister(1234);
    const uint32_t expected = NextRandom32();
    // Seeding again rewinds the generator, so the next draw must repeat the number just taken
    // unless InitEngine disturbs the sequence.
    SeedMersenneTwister(1234);
    // Setup writes 1 and "revrotnav" here, so these other values would be lost if it ran again.
    CommandOptionBytes[5] = 0;
    std::strcpy(ScratchMessageBuffer, "changed");
    InitEngine();
    EXPECT_EQ(NextRandom32(), expected) << "the generator is not seeded again";
    EXPECT_EQ(CommandOptionBytes[5], 0);
    EXPECT_STREQ(ScratchMessageBuffer, "changed");
    EXPECT_EQ(std::memcmp(before.data(), SignedScale256Table, before.size()), 0);
    // Puts back the value that setup gave, since the array is global.
    CommandOptionBytes[5] = 1;
}

TEST(ScriptArithmetic, WrapsAndNeverTraps) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(WrapAdd(kMax, 1), kMin);
    EXPECT_EQ(WrapSub(kMin, 1), kMax);
    EXPECT_EQ(WrapMul(kMax, 2), -2);
    EXPECT_EQ(WrapNeg(kMin), kMin);
    struct Row {
        int64_t a, b, q, r;
    };
    // Each row keeps a = q * b + r with r taking the sign of a: -7 = -3 * 2 - 1. The minimum
    // divided by -1 has no 64-bit result, and a plain machine division can trap on it; here it
    // wraps to the minimum with remainder 0.
    for (const Row& row : {Row{7, 2, 3, 1}, Row{-7, 2, -3, -1}, Row{7, -2, -3, 1}, Row{-7, -2, 3, -1},
                           Row{kMin, -1, kMin, 0}, Row{kMin, 1, kMin, 0}, Row{kMax, -1, -kMax, 0},
                           Row{kMin, kMax, -1, -1}}) {
        SCOPED_TRACE(::testing::Message() << row.a << " / " << row.b);
        EXPECT_EQ(DivideI64(row.a, row.b), row.q);
        EXPECT_EQ(RemainderI64(row.a, row.b), row.r);
    }
}

TEST(ScriptArithmetic, DoubleToIntegerTruncatesOrGivesTheMinimum) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Row {
        double v;
        int64_t expected;
    };
    // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63, and still converts
    // exactly. 2^63 itself is out of range and gives the minimum, while for -2^63 the minimum is
    // the true value.
    for (const Row& row : {Row{2.9, 2}, Row{-2.9, -2}, Row{-0.5, 0}, Row{0.0, 0},
                           Row{9223372036854774784.0, 9223372036854774784}, Row{9223372036854775808.0, kMin},
                           Row{-9223372036854775808.0, kMin}, Row{1e300, kMin}, Row{-1e300, kMin},
                           Row{std::numeric_limits<double>::infinity(), kMin},
                           Row{-std::numeric_limits<double>::infinity(), kMin},
                           Row{std::numeric_limits<double>::quiet_NaN(), kMin}}) {
        SCOPED_TRACE(row.v);
        EXPECT_EQ(TruncToI64(row.v), row.expected);
    }
}

}  // namespace
