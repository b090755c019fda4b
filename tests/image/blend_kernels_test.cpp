// The blend modes' tables and every blend kernel entry against the
// reference, at every kernel level.
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "image/blend_kernels.h"
#include "image/blend_modes.h"
#include "image/pixel_kernels.h"
#include "tests/image/kernel_reference.h"
#include "tests/image/kernel_test_rows.h"

using namespace kerneltest;

namespace {

// Checks the blend arithmetic in two layers. The first tests build the tables once and only read
// them: they compare table values with the reference and with figures worked by hand, then check
// which kernel entry a mode and an opacity lead to. The parameterized tests then run the kernels
// behind those entries on real rows and compare the bytes with ref::BlendRow or with fixed
// expectations. The kernels depend on process-wide state (PixelKernelTable, the installed entries,
// MaskAlphaTable), so each run sets what it needs before it calls a kernel.
class BlendTablesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { BuildBlendTables(); }
};

// Walks all 65536 source and destination pairs of each mode. The reference value is computed once
// per pair and held against BlendModeValue and whichever lookup table serves the mode. ASSERT ends
// the test at the first wrong pair, since a broken mode could otherwise print tens of thousands of
// failures.
TEST_F(BlendTablesTest, EveryTableEntryIsTheModesValue) {
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        for (int32_t s = 0; s < 256; ++s) {
            for (int32_t d = 0; d < 256; ++d) {
                int32_t want = ref::ModeValue(mode, s, d);
                ASSERT_EQ(BlendModeValue(mode, s, d), want) << "mode " << mode << " s " << s << " d " << d;
                if (mode >= kFirstTableMode) {
                    // The tables are indexed source first, then destination; swapped indices would
                    // still pass for symmetric modes and fail for the others.
                    ASSERT_EQ(BlendLookupTables[mode - kFirstTableMode][s][d], want);
                }
                if (mode == kBlendAdd) {
                    // The sum runs from 0 to 510, so the table needs 511 entries.
                    ASSERT_EQ(AddLookupTable[d + s], want);
                }
                if (mode == kBlendSubtract) {
                    // The shift by 255 keeps the index from going negative: s 0 with d 255 reads
                    // entry 0, s 255 with d 0 reads entry 510.
                    ASSERT_EQ(SubtractLookupTable[s - d + 255], want);
                }
            }
        }
    }
}

// These figures don't come from the reference, so an error shared by the reference and the tables
// still shows here.
TEST_F(BlendTablesTest, ValuesWorkedByHand) {
    struct Case {
        int32_t Mode, S, D, Value;
    };
    // The cases sit where a formula changes branch: division by a destination of 0, the midpoint
    // 128, and soft light at 32 and 33, where the result falls from 65 to 64 although the
    // destination rises.
    const Case cases[] = {
        {kBlendDivide, 1, 0, 255},        {kBlendDivide, 0, 0, 0},          {kBlendDivide, 200, 0, 255},
        {kBlendSubtract, 255, 0, 255},    {kBlendSubtract, 0, 255, 0},      {kBlendOverlay, 77, 128, 77},
        {kBlendHardLight, 128, 201, 201}, {kBlendVividLight, 255, 0, 255},  {kBlendVividLight, 255, 131, 255},
        {kBlendSoftLight, 0, 100, 36},    {kBlendSoftLight, 0, 30, 0},      {kBlendSoftLight, 128, 99, 99},
        {kBlendSoftLight, 255, 0, 15},    {kBlendSoftLight, 255, 32, 65},   {kBlendSoftLight, 255, 33, 64},
        {kBlendSoftLight, 255, 255, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendModeValue(c.Mode, c.S, c.D), c.Value) << "mode " << c.Mode << " s " << c.S << " d " << c.D;
    // Holds one operand at a value that reduces the mode to something simple and runs the other
    // through its whole range; soft light with source 0, for example, turns 100 into 36 and
    // anything up to 64 into 0.
    for (int32_t x = 0; x < 256; ++x) {
        EXPECT_EQ(BlendModeValue(kBlendOverlay, x, 128), x);
        EXPECT_EQ(BlendModeValue(kBlendHardLight, 128, x), x);
        EXPECT_EQ(BlendModeValue(kBlendVividLight, 255, x), 255);
        EXPECT_EQ(BlendModeValue(kBlendSoftLight, 0, x), x > 64 ? x - 64 : 0);
        EXPECT_EQ(BlendModeValue(kBlendSoftLight, 128, x), x);
    }
}

// Entries lie in pairs, 2 * mode for partial opacity and 2 * mode + 1 for full. Nineteen modes
// therefore fill 38 entries in R0, R1 and R2, while R3 has just the even ones, 19 in all.
TEST_F(BlendTablesTest, KernelEntriesAreFilledAsTheRowsSay) {
    int32_t filled[4] = {};
    for (int32_t e = 0; e < kBlendKernelEntries; ++e) {
        filled[0] += BlendKernelTable.R0[e] != nullptr;
        filled[1] += BlendKernelTable.R1[e] != nullptr;
        filled[2] += BlendKernelTable.R2[e] != nullptr;
        filled[3] += BlendKernelTable.R3[e] != nullptr;
    }
    EXPECT_EQ(filled[0], 38);
    EXPECT_EQ(filled[1], 38);
    EXPECT_EQ(filled[2], 38);
    EXPECT_EQ(filled[3], 19);
    for (int32_t m = 0; m < kBlendModeCount; ++m) {
        EXPECT_EQ(BlendKernelTable.R3[2 * m + 1], nullptr) << m;
        if (m != kBlendNormal) {
            EXPECT_EQ(BlendKernelTable.R2[2 * m], BlendKernelTable.R2[2 * m + 1]) << m;
        }
    }
    // Normal is the one mode whose R2 kernels differ between partial and full.
    EXPECT_NE(BlendKernelTable.R2[0], BlendKernelTable.R2[1]);
    for (int32_t e : {38, 39}) {
        EXPECT_EQ(BlendKernelTable.R0[e], nullptr);
        EXPECT_EQ(BlendKernelTable.R3[e], nullptr);
    }
}

// The entry is 2 * mode, plus 1 when the opacity is 256 after clamping: mode 5 gives 11 at 256 and
// 10 at 255, and mode 3 at 511 is held to 256 and gives 7.
TEST_F(BlendTablesTest, EntryChoiceByModeAndOpacity) {
    struct Case {
        uint8_t Mode;
        int32_t Op, Entry;
    };
    const Case cases[] = {
        {0, 256, 1},   {0, 255, 0},  {5, 256, 11}, {5, 255, 10}, {18, 0, 36}, {18, 256, 37},
        // Out of range: an unknown mode draws as Normal, the opacity is held to 0..256.
        {19, 256, 1},  {255, 10, 0}, {3, 300, 7},  {3, 511, 7},  {3, -5, 6},  {3, 1000000, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendKernelEntry(c.Mode, c.Op), c.Entry) << "mode " << int(c.Mode) << " op " << c.Op;
        EXPECT_NE(SelectOpacityBlendKernel(false, c.Mode, c.Op), nullptr);
        EXPECT_NE(SelectOpacityBlendKernel(true, c.Mode, c.Op), nullptr);
        EXPECT_NE(SelectMaskBlendKernel(false, c.Mode, c.Op), nullptr);
        // With layer alpha and a mask, one kernel serves every opacity.
        EXPECT_EQ(SelectMaskBlendKernel(true, c.Mode, c.Op), SelectMaskBlendKernel(true, c.Mode, 0));
    }
    EXPECT_EQ(SelectOpacityBlendKernel(false, 9, 256), BlendKernelTable.R0[19]);
    EXPECT_EQ(SelectOpacityBlendKernel(true, 9, 255), BlendKernelTable.R1[18]);
    EXPECT_EQ(SelectMaskBlendKernel(false, 9, 256), BlendKernelTable.R2[19]);
    // Full opacity still leads to the even entry here, because R3[19] is null.
    EXPECT_EQ(SelectMaskBlendKernel(true, 9, 256), BlendKernelTable.R3[18]);
}

// Every entry at every level: the kernels that hand a row to the pixel table
// follow the installed set, so the set is installed for each run.
class BlendKernelLevelTest : public testing::TestWithParam<KernelSetCase> {
protected:
    void SetUp() override {
        BuildBlendTables();
        PixelKernelTable = *GetParam().Set;
    }
    // The table is global, so the plain set goes back in before another test of this process runs.
    void TearDown() override { PixelKernelTable = PlainPixelKernels(); }
};

void CheckEveryEntry(ref::Level level);

constexpr int32_t kPairs = 65536;
// Three colour bytes a pixel carry one pair each, so the division rounds up: 65538 / 3 = 21846
// pixels. The two pairs left over wrap round to the first two.
constexpr int32_t kPairPixels = (kPairs + 2) / 3;

// Gives byte i of a row so that source and destination together pass through every pair of colour
// values. Byte 1025 is channel 1 of pixel 256, thus pair 769, with source 3 and destination 1.
uint8_t PairByte(int32_t i, bool source) {
    int32_t p = i / 4, c = i % 4;
    int32_t pair = 3 * p + c;
    if (c == 3) {
        // Alpha: the source runs through every level including 0 and 255.
        return static_cast<uint8_t>(source ? (p * 251) % 256 : (p * 37 + 11) % 256);
    }
    return static_cast<uint8_t>(source ? (pair >> 8) & 255 : pair & 255);
}

// Run with the scalar entries and every kind of vector entries the processor
// runs: each must give the reference's bytes.
TEST_P(BlendKernelLevelTest, EveryEntryMatchesReference) {
    const struct {
        BlendKernelCode Code;
        const char* Name;
        bool Runs;
    } codes[] = {
        {BlendKernelCode::kScalar, "scalar entries", true},
        {BlendKernelCode::kSse2, "SSE2 entries", ProcessorHasSse2()},
        {BlendKernelCode::kAvx2, "AVX2 entries", BestBlendKernelCode() == BlendKernelCode::kAvx2},
    };
    for (const auto& c : codes) {
        if (!c.Runs) continue;
        SCOPED_TRACE(c.Name);
        InstallBlendKernelEntries(c.Code);
        CheckEveryEntry(GetParam().Level);
    }
    // A failed ASSERT in CheckEveryEntry returns from that function alone, so this line is still
    // reached and later tests get the best entries again.
    InstallBlendKernelEntries(BestBlendKernelCode());
}

// Runs each filled entry of the four rows over the pair rows and compares the outcome with the
// reference at the given level.
void CheckEveryEntry(ref::Level level) {
    RowPair rows(4 * kPairPixels + 16);
    SourceRow source(4 * kPairPixels + 16), mask(4 * kPairPixels + 16);
    const int32_t special[] = {-50, 0, 1, 2, 3, 255, 256, 300};
    // The first eight weights include some outside 0..256, namely -50 and 300. The rest spread
    // over 0..256: index 20 gives 260 % 257 = 3 and index 79 gives 256.
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = i < 8 ? special[i] : (i * 13) % 257;
    // A fixed seed makes the mask bytes the same on every run, so a failure can be repeated.
    std::mt19937 random(3);
    struct Edge {
        int32_t Threshold, Vagueness;
    };
    const Edge edges[] = {{100, 256}, {60, 100}};
    for (int32_t phase : {0, 4, 1}) {
        // Phase 1 gets one pixel more, 21847 instead of 21846, so an odd pixel count is covered as
        // well.
        int32_t n = 4 * kPairPixels + (phase == 1 ? 4 : 0);
        // The source phase is 2, 6 or 3 for destination phases 0, 4 and 1, so the two never
        // coincide; the mask shares the destination's phase.
        const uint8_t* src = source.Fill((phase + 2) % 8, n, [](int32_t i) { return PairByte(i, true); });
        const uint8_t* m = mask.Fill(phase, n, [&](int32_t) { return static_cast<uint8_t>(random()); });
        auto dstGen = [](int32_t i) { return PairByte(i, false); };
        for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
            for (int32_t row = 0; row < 4; ++row) {
                for (bool full : {false, true}) {
                    // R3's odd entries are null, and calling one would crash.
                    if (row == 3 && full) continue;
                    std::string what = "mode " + std::to_string(mode) + " row R" + std::to_string(row) +
                                       (full ? " full" : " partial") + " phase " + std::to_string(phase);
                    if (row < 2) {
                        CopyOpKernel kernel = (row == 0 ? BlendKernelTable.R0 : BlendKernelTable.R1)[2 * mode + full];
                        // An opacity of 256 is the only one that selects a full entry; partial
                        // entries get both ends of their range, 0 and 255, and two values between.
                        std::vector<int32_t> ops = full ? std::vector<int32_t>{256} : std::vector<int32_t>{0, 1, 128, 255};
                        for (int32_t op : ops) {
                            // Kernels blend in place, so the destination must be filled afresh
                            // before each run or the next opacity would start from blended bytes.
                            rows.Fill(phase, n, dstGen);
                            kernel(rows.Kernel(phase), src, op, n);
                            ref::BlendRow(level, row, mode, full, rows.Expected(phase), src, nullptr, op, 0, 0, n);
                            std::string diff = rows.Compare(phase);
                            ASSERT_TRUE(diff.empty()) << what << " op " << op << ": " << diff;
                        }
                    } else {
                        MaskKernel kernel = (row == 2 ? BlendKernelTable.R2 : BlendKernelTable.R3)[2 * mode + full];
                        for (const Edge& e : edges) {
                            rows.Fill(phase, n, dstGen);
                            kernel(rows.Kernel(phase), src, m, e.Threshold, e.Vagueness, n);
                            ref::BlendRow(level, row, mode, full, rows.Expected(phase), src, m, 0, e.Threshold,
                                          e.Vagueness, n);
                            std::string diff = rows.Compare(phase);
                            ASSERT_TRUE(diff.empty()) << what << " vagueness " << e.Vagueness << ": " << diff;
                        }
                    }
                }
            }
        }
    }
}

// Rows with layer alpha leave the destination's alpha alone; rows without it
// change it, and full Normal copies the layer's. Normal with layer alpha is
// the exception: its pixel kernels blend the alpha of whole groups too.
TEST_P(BlendKernelLevelTest, DestinationAlphaByRow) {
    std::mt19937 random(9);
    alignas(16) uint8_t src[64], dst[64], before[64], mask[64];
    // Every mask byte now weighs 256, so the mask holds nothing back and a kernel that touched
    // alpha would show it.
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = 256;
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        for (int32_t i = 0; i < 64; ++i) {
            src[i] = static_cast<uint8_t>(random());
            before[i] = static_cast<uint8_t>(random());
            mask[i] = 255;
        }
        for (int32_t entry : {2 * mode, 2 * mode + 1}) {
            // Skips just the R1 check; Normal still goes through the R3 check below.
            if (mode == kBlendNormal) continue;
            std::memcpy(dst, before, 64);
            // The odd entry is the full one and gets 256, the even one a partial 200.
            BlendKernelTable.R1[entry](dst, src, entry & 1 ? 256 : 200, 64);
            for (int32_t p = 0; p < 16; ++p) ASSERT_EQ(dst[4 * p + 3], before[4 * p + 3]) << "R1 mode " << mode;
        }
        std::memcpy(dst, before, 64);
        BlendKernelTable.R3[2 * mode](dst, src, mask, 100, 256, 64);
        for (int32_t p = 0; p < 16; ++p) ASSERT_EQ(dst[4 * p + 3], before[4 * p + 3]) << "R3 mode " << mode;
    }
    std::memcpy(dst, before, 64);
    BlendKernelTable.R0[1](dst, src, 256, 64);
    for (int32_t p = 0; p < 16; ++p) EXPECT_EQ(dst[4 * p + 3], src[4 * p + 3]);
}

TEST_P(BlendKernelLevelTest, MaskWeightOneLeavesThePixelTwoMovesIt) {
    // Mask byte 10 weighs 1 and byte 20 weighs 2. With a full white target the moves are floor(255
    // / 256) = 0 and floor(510 / 256) = 1.
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = i == 10 ? 1 : (i == 20 ? 2 : 0);
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        for (MaskKernel kernel : {BlendKernelTable.R2[2 * mode], BlendKernelTable.R2[2 * mode + 1],
                                  BlendKernelTable.R3[2 * mode]}) {
            // Source white and opaque over a destination of 0 where every mode
            // gives something else than the destination.
            alignas(16) uint8_t dst[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            alignas(16) uint8_t src[8] = {255, 255, 255, 255, 255, 255, 255, 255};
            alignas(16) uint8_t mask[8] = {10, 0, 0, 0, 20, 0, 0, 0};
            kernel(dst, src, mask, 0, 256, 8);
            EXPECT_EQ(dst[0], 0) << "mode " << mode;
            // Weight 2 moves by floor(2 T / 256): visible where T is 128 or more.
            if (ref::ModeValue(mode, 255, 0) >= 128) {
                EXPECT_NE(dst[4], 0) << "mode " << mode;
            }
        }
    }
}

// Pins a loss of one step at full weight: white over 0 ends at 254 under Normal, and the
// destination's alpha stays 0. Lighten then starts from a cleared destination and gets to 255, so
// the loss belongs to Normal's kernel and not to the mask weight.
TEST_P(BlendKernelLevelTest, NormalWithAlphaUnderFullMaskStopsShortOfTheSource) {
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = 256;
    alignas(16) uint8_t dst[8] = {}, mask[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    alignas(16) uint8_t src[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    BlendKernelTable.R3[0](dst, src, mask, 0, 256, 8);
    EXPECT_EQ(dst[0], 254);
    EXPECT_EQ(dst[3], 0);
    // Another mode with the same source reaches it.
    std::memset(dst, 0, 8);
    BlendKernelTable.R3[2 * kBlendLighten](dst, src, mask, 0, 256, 8);
    EXPECT_EQ(dst[0], 255);
}

// Runs each test of the level suite once for every kernel set, with SetName supplying the suffix
// that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Sets, BlendKernelLevelTest, testing::ValuesIn(AllKernelSets()), SetName);

}  // namespace
