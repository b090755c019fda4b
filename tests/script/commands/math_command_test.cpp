// The math command's functions, random integers from fixed seeds and the
// generator itself.
#include <cmath>

#include "script/mersenne_twister.h"
#include "tests/script/commands/command_scripts.h"

namespace {

using MathScripts = CommandScripts;

// Checks the random generator against known sequences, then RandomInRange with chosen draws, then
// the math command inside assembled scripts. The script tests start their result variables at
// values such as -1, so a command that stores nothing can be told from one that stores a result.
// The generator's state is shared by the whole program, so a test that depends on its draws seeds
// it first.
TEST(MersenneTwister, StandardSequencesFromFixedSeeds) {
    SeedMersenneTwister(5489);
    for (uint32_t expected : {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u})
        EXPECT_EQ(NextRandom32(), expected);
    SeedMersenneTwister(1);
    for (uint32_t expected : {1791095845u, 4282876139u, 3093770124u}) EXPECT_EQ(NextRandom32(), expected);
    // Past the first regeneration of the 624 words.
    SeedMersenneTwister(5489);
    // These draws are thrown away; they use up the 624-word state many times over, so a mistake in
    // regenerating it would show in the next value.
    for (int i = 0; i < 9999; ++i) NextRandom32();
    EXPECT_EQ(NextRandom32(), 4123659995u) << "the 10000th draw of the reference generator";
}

// The third argument is the raw draw. The result is the lower bound plus the draw modulo the
// number of values: for 5 and 1 there are five, so draw 4 gives 5 and draw 5 wraps to 1. With -10
// and -20, draw 3 gives -20 + 3 = -17.
TEST(RandomInRange, BoundsSwappedAndTheWholeRange) {
    EXPECT_EQ(RandomInRange(5, 1, 0), 1);
    EXPECT_EQ(RandomInRange(5, 1, 4), 5);
    EXPECT_EQ(RandomInRange(5, 1, 5), 1);
    EXPECT_EQ(RandomInRange(3, 3, 123456), 3);
    EXPECT_EQ(RandomInRange(-10, -20, 3), -17);
    // The span of the whole 64-bit range is 2^64: no division by its wrap to 0.
    EXPECT_EQ(RandomInRange(INT64_MIN, INT64_MAX, 7), INT64_MIN + 7);
    // Two values are possible, so draw 3 leaves remainder 1 and lands on the upper bound without
    // overflowing.
    EXPECT_EQ(RandomInRange(INT64_MAX - 1, INT64_MAX, 3), INT64_MAX);
}

TEST_F(MathScripts, FunctionsSelectorsAndStores) {
    Run("global float $f[16] @1000 = -1.0\n"
        "global int $i[8] @1001 = -1\n"
        "global str $t @1002 = \"123456789\"\n"
        "label SYSTEM_START\n"
        "  @math result=$f[0] x=1 sin\n"
        "  @math result=$f[1] x=1 sin cos\n"
        "  @math result=$f[2] x=0.5 asin\n"
        "  @math result=$f[3] x=1 y=-1 atan2\n"
        "  @math result=$f[4] x=2 y=10 pow\n"
        "  @math result=$f[5] x=-2.5 abs\n"
        "  @math result=$f[6] x=1000 log10\n"
        "  @math result=$f[7] x=1 exp\n"
        "  @math result=$f[8] x=-1 sqrt\n"
        "  @math result=$f[9] x=2 tanh\n"
        "  @math result=$f[10] x=-7 abs\n"
        "  @math result=$f[11] x=2 y=3\n"
        "  @math result=$i[0] x=2 sqrt\n"
        "  @math result=$i[1] text=$t crc\n"
        "  @math result=$i[2] text=\"2+3*4\" eval\n"
        "  @math result=$i[3] x=3 y=3 random\n"
        "  @math result=$i[4] x=1.9 cos\n"
        "  @math result=$i[5] x=-1 sqrt\n"
        "  stop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_NEAR(GetFloatElement(1000, 0), 0.8414709848078965, 1e-12) << "an integer operand in float arithmetic";
    EXPECT_NEAR(GetFloatElement(1000, 1), std::sin(1.0), 1e-12) << "sin is looked for before cos";
    EXPECT_NEAR(GetFloatElement(1000, 2), std::asin(0.5), 1e-12);
    // x is the first argument of atan2 and y the second, so x=1 y=-1 gives about 2.356; swapped,
    // it would be about -0.785.
    EXPECT_NEAR(GetFloatElement(1000, 3), std::atan2(1.0, -1.0), 1e-12);
    EXPECT_DOUBLE_EQ(GetFloatElement(1000, 4), 1024.0);
    EXPECT_DOUBLE_EQ(GetFloatElement(1000, 5), 2.5) << "a float operand has an absolute value too";
    EXPECT_NEAR(GetFloatElement(1000, 6), 3.0, 1e-12);
    EXPECT_NEAR(GetFloatElement(1000, 7), std::exp(1.0), 1e-12);
    EXPECT_TRUE(std::isnan(GetFloatElement(1000, 8))) << "the runtime's result outside the domain";
    EXPECT_NEAR(GetFloatElement(1000, 9), std::tanh(2.0), 1e-12);
    EXPECT_DOUBLE_EQ(GetFloatElement(1000, 10), 7.0);
    EXPECT_DOUBLE_EQ(GetFloatElement(1000, 11), -1.0) << "no selector stores nothing";
    EXPECT_EQ(GetIntElement(1001, 0), 1) << "sqrt(2) truncated into an integer";
    // The value is above 2^31, so a signed 32-bit result would read -873187034 here.
    EXPECT_EQ(GetIntElement(1001, 1), 3421780262) << "CRC-32 as an unsigned number";
    EXPECT_EQ(GetIntElement(1001, 2), 14);
    EXPECT_EQ(GetIntElement(1001, 3), 3);
    EXPECT_EQ(GetIntElement(1001, 4), 0) << "cos(1.9) = -0.32 truncated toward zero";
    EXPECT_EQ(GetIntElement(1001, 5), INT64_MIN) << "NaN into an integer";
}

TEST_F(MathScripts, RandomIntegersFromTheSeededGenerator) {
    // Seeded before the script runs, so that its draws can be replayed below from the same start.
    SeedMersenneTwister(5489);
    Run("global int $r[200] @1000 = 0\n"
        "global int $k @1001 = 0\n"
        "label SYSTEM_START\n"
        "  loop 200\n"
        "    @math result=$r[$k] x=5 y=1 random\n"
        "    $k += 1\n"
        "  endloop\n"
        "  stop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    SeedMersenneTwister(5489);
    int seen[6] = {};
    for (int i = 0; i < 200; ++i) {
        // Repeats the command's arithmetic: the bounds 5 and 1 are swapped, leaving five values
        // from 1. The first draw, 3499211612, leaves remainder 2 and gives 3. The comparison holds
        // only while each command takes exactly one draw and nothing else draws in between.
        const int64_t expected = 1 + NextRandom32() % 5;
        EXPECT_EQ(GetIntElement(1000, i), expected) << i;
        ++seen[GetIntElement(1000, i)];
    }
    // Equality alone would not show that the seed covers the range, so each of the five values
    // must also turn up.
    for (int v = 1; v <= 5; ++v) EXPECT_GT(seen[v], 0) << v;
}

}  // namespace
