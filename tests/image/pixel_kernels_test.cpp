// Every pixel kernel of every set against the reference: all byte pairs of
// the group, head and tail formulas, every destination phase mod 8, odd and
// even lengths, and the ends of the opacity range.
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "core/startup/user_settings.h"
#include "image/blend_kernels.h"
#include "image/pixel_kernels.h"
#include "image/processor_level.h"
#include "tests/image/kernel_reference.h"
#include "tests/image/kernel_test_rows.h"

using namespace kerneltest;

namespace {

// The size of the full cross product of two bytes, 256 * 256. A row of this many bytes whose index
// feeds PairDst and PairSrc meets each combination exactly once.
constexpr int32_t kPairs = 65536;
// Every (source, destination) byte pair once: destination low, source high.
uint8_t PairDst(int32_t i) { return static_cast<uint8_t>(i & 255); }
// Both generators mask their result, so an index past kPairs starts the pairs again instead of
// failing: 65536 gives pair (0, 0) like index 0. The rows below rely on this when they run a few
// bytes over. Index 0x1234 gives source 0x12 and destination 0x34.
uint8_t PairSrc(int32_t i) { return static_cast<uint8_t>((i >> 8) & 255); }

// The values sit on both sides of each place where rounding or a special case could change: the
// ends 0 and 256, the middle 128, and their neighbours. -7 and 300 lie outside 0 to 256, so a
// kernel must also agree with the reference on how such an opacity is treated.
const int32_t kOpacities[] = {0, 1, 2, 127, 128, 129, 254, 255, 256, -7, 300};
// Full rows are costly, so they run at four phases only: aligned, one past, the half-group
// position and one short of aligned. ShortRowsAtEveryPhase covers all eight.
const int32_t kLongPhases[] = {0, 1, 4, 7};

// A kernel call and its reference over the same arguments; each gets its own
// destination pointer.
using Call = std::function<void(uint8_t* dst)>;

// Each TEST_P body runs once for every kernel set. The level travels with the set because the
// right answer depends on it: AddBySourceAlpha of opaque white over black gives 255 at the plain
// level and 254 at the SSE level, so a reference called with the wrong level reports false
// differences.
class PixelKernelSetTest : public testing::TestWithParam<KernelSetCase> {
protected:
    const PixelKernelSet& K() const { return *GetParam().Set; }
    ref::Level L() const { return GetParam().Level; }

    // Fills the destination from dstGen, runs both, compares.
    template <class Gen>
    void Expect(RowPair& rows, int32_t phase, int32_t n, Gen dstGen, const std::function<void(uint8_t*)>& kernel,
                const std::function<void(uint8_t*)>& reference, const std::string& what) {
        // Only the fill length is clamped. The closures captured the caller's own count, so a
        // kernel under test still receives a negative n as it is.
        rows.Fill(phase, n > 0 ? n : 0, dstGen);
        // The kernels read the destination as well as write it, so the fill has to be repeated
        // before every run; a row left over from an earlier kernel would feed its output into the
        // next one.
        kernel(rows.Kernel(phase));
        reference(rows.Expected(phase));
        std::string diff = rows.Compare(phase);
        // ASSERT returns from this helper alone, not from the test that called it. The caller's
        // loops go on, so one broken kernel can report many failures, each with its own name,
        // phase and count.
        ASSERT_TRUE(diff.empty()) << what << " phase " << phase << " n " << n << ": " << diff;
    }
};

// Byte kernels of (dst, src, n) and (dst, src, op, n): the group formula
// over all pairs in one long row, the tail (and head) formulas over all
// pairs in rows of 7 bytes, and every short length at every phase.
using RefCopy = void (*)(ref::Level, uint8_t*, const uint8_t*, int32_t);
using RefCopyOp = void (*)(ref::Level, uint8_t*, const uint8_t*, int32_t, int32_t);

// Plain is a pointer to a member, so a case names a slot and not a function. The same table row
// therefore works for every set: the test binds the slot to the set at hand with K().*c.Plain.
struct ByteKernelCase {
    const char* Name;
    CopyKernel PixelKernelSet::*Plain;
    RefCopy Reference;
};
// The same scheme for kernels that take an opacity before the count. The argument order matters,
// because opacity and count are both int32_t and the compiler would accept them swapped.
struct ByteOpKernelCase {
    const char* Name;
    CopyOpKernel PixelKernelSet::*Kernel;
    RefCopyOp Reference;
};

// This table drives both the all-pairs test and the short-row test, so one new entry gives a
// kernel both kinds of coverage. Slot and reference must belong together; Name appears only in
// failure messages.
const ByteKernelCase kByteKernels[] = {
    {"CopyBytes", &PixelKernelSet::CopyBytes, ref::CopyBytes},
    {"AddBytesSaturate", &PixelKernelSet::AddBytesSaturate, ref::AddBytesSaturate},
    {"SubtractBytesSaturate", &PixelKernelSet::SubtractBytesSaturate, ref::SubtractBytesSaturate},
    {"MultiplyBytes", &PixelKernelSet::MultiplyBytes, ref::MultiplyBytes},
    {"ScreenBytes", &PixelKernelSet::ScreenBytes, ref::ScreenBytes},
    {"MaxBytes", &PixelKernelSet::MaxBytes, ref::MaxBytes},
    {"MinBytes", &PixelKernelSet::MinBytes, ref::MinBytes},
    {"LinearBurnBytes", &PixelKernelSet::LinearBurnBytes, ref::LinearBurnBytes},
    {"LinearLightBytes", &PixelKernelSet::LinearLightBytes, ref::LinearLightBytes},
};

// Entries here run once per opacity in the all-pairs test, which multiplies the cost of each by
// the length of kOpacities.
const ByteOpKernelCase kByteOpKernels[] = {
    {"LerpBytes", &PixelKernelSet::LerpBytes, ref::LerpBytes},
    {"AddBytesScaled", &PixelKernelSet::AddBytesScaled, ref::AddBytesScaled},
    {"ScreenBytesScaled", &PixelKernelSet::ScreenBytesScaled, ref::ScreenBytesScaled},
};

TEST_P(PixelKernelSetTest, ByteKernelsMatchReferenceOverAllPairs) {
    // The 16 spare bytes leave room for the phase and the odd lengths: the furthest destination
    // byte needed is at 7 + 65541, inside 65552.
    RowPair rows(kPairs + 16), shortRows(16);
    SourceRow source(kPairs + 16), shortSource(16);
    for (const ByteKernelCase& c : kByteKernels) {
        CopyKernel kernel = K().*c.Plain;
        for (int32_t phase : kLongPhases) {
            // The length changes with the phase so that the row's end moves as well as its start:
            // phases 0, 1, 4 and 7 give 65536, 65539, 65540 and 65541 bytes.
            int32_t n = kPairs + (phase * 3) % 8;
            // The exclusive or puts the source at another alignment than the destination: phases
            // 0, 1, 4 and 7 pair with 5, 4, 1 and 2. A kernel that assumed both pointers were
            // aligned together would be caught here.
            const uint8_t* src = source.Fill(phase ^ 5, n, [](int32_t i) { return PairSrc(i); });
            Expect(rows, phase, n, PairDst, [&](uint8_t* d) { kernel(d, src, n); },
                   [&](uint8_t* d) { c.Reference(L(), d, src, n); }, c.Name);
        }
        // Rows of 7 bytes: all tail at phase 0, all head at phase 1.
        for (int32_t phase : {0, 1}) {
            // 65536 is not a multiple of 7. The last row starts at 65534 and its final five bytes
            // wrap round to pairs 0 to 4, so no pair is left out and no shorter row is needed.
            for (int32_t start = 0; start < kPairs; start += 7) {
                // The generator adds start to its index, and the destination generator below does
                // the same. Both must use the same offset, or source and destination would no
                // longer form the pair that the index stands for.
                const uint8_t* src = shortSource.Fill(3, 7, [&](int32_t i) { return PairSrc(start + i); });
                Expect(shortRows, phase, 7, [&](int32_t i) { return PairDst(start + i); },
                       [&](uint8_t* d) { kernel(d, src, 7); }, [&](uint8_t* d) { c.Reference(L(), d, src, 7); },
                       c.Name);
            }
        }
    }
}

TEST_P(PixelKernelSetTest, ByteOpKernelsMatchReferenceOverAllPairs) {
    RowPair rows(kPairs + 16), shortRows(16);
    SourceRow source(kPairs + 16), shortSource(16);
    for (const ByteOpKernelCase& c : kByteOpKernels) {
        CopyOpKernel kernel = K().*c.Kernel;
        // Opacity is the outer loop, so each value goes through the long rows and the 7-byte rows
        // alike, and group, head and tail formulas are all held to the same treatment of values
        // such as -7 and 300.
        for (int32_t op : kOpacities) {
            std::string what = std::string(c.Name) + " op " + std::to_string(op);
            for (int32_t phase : kLongPhases) {
                int32_t n = kPairs + (phase * 3) % 8;
                // Here the exclusive or with 2 gives source phases 2, 3, 6 and 5 for destination
                // phases 0, 1, 4 and 7, again never the same alignment.
                const uint8_t* src = source.Fill(phase ^ 2, n, [](int32_t i) { return PairSrc(i); });
                Expect(rows, phase, n, PairDst, [&](uint8_t* d) { kernel(d, src, op, n); },
                       [&](uint8_t* d) { c.Reference(L(), d, src, op, n); }, what);
            }
            for (int32_t phase : {0, 1}) {
                for (int32_t start = 0; start < kPairs; start += 7) {
                    const uint8_t* src = shortSource.Fill(6, 7, [&](int32_t i) { return PairSrc(start + i); });
                    Expect(shortRows, phase, 7, [&](int32_t i) { return PairDst(start + i); },
                           [&](uint8_t* d) { kernel(d, src, op, 7); },
                           [&](uint8_t* d) { c.Reference(L(), d, src, op, 7); }, what);
                }
            }
        }
    }
}

// Short rows at every phase find the boundaries between head, groups and tail.
TEST_P(PixelKernelSetTest, ShortRowsAtEveryPhase) {
    RowPair rows(256);
    SourceRow source(256), second(256), mask(256);
    // A fixed seed makes a failure repeat exactly. All fills draw from this one generator in turn,
    // so adding or moving an Expect changes the bytes that every later case sees.
    std::mt19937 random(7);
    auto byte = [&](int32_t) { return static_cast<uint8_t>(random()); };
    // The table is global and the masked blend reads its weights from it, so each test that uses
    // BlendByMask fills it first and must not count on what another test left. The values here run
    // from -20 to 279 and so pass both ends of 0 to 256.
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = static_cast<int32_t>(random() % 300) - 20;
    for (int32_t phase = 0; phase < 8; ++phase) {
        // Counts start below zero to show that negative lengths are harmless to the comparison,
        // and reach 41 so that several groups fit between a head and a tail: at phase 1 that is 7
        // head bytes, four groups of 8 and 2 tail bytes.
        for (int32_t n = -4; n <= 41; ++n) {
            // The source rows need a real length, while the kernels get n itself. At n = -4 the
            // fills ask for 0 bytes and the kernel is still called with -4.
            int32_t len = n > 0 ? n : 0;
            // Source, second source and destination sit at phases 3 and 5 apart, so at no phase do
            // these three share an alignment. The mask follows the destination's phase.
            const uint8_t* src = source.Fill((phase + 3) % 8, len, byte);
            const uint8_t* b = second.Fill((phase + 5) % 8, len, byte);
            const uint8_t* m = mask.Fill(phase, len, byte);
            std::string at = " n " + std::to_string(n);
            for (const ByteKernelCase& c : kByteKernels) {
                CopyKernel kernel = K().*c.Plain;
                Expect(rows, phase, n, byte, [&](uint8_t* d) { kernel(d, src, n); },
                       [&](uint8_t* d) { c.Reference(L(), d, src, n); }, c.Name + at);
            }
            // The pixel kernels in this loop also run at counts that are not whole pixels and at
            // phases that are not multiples of 4, so the reference fixes what happens to a broken
            // pixel at the end of a row.
            for (int32_t op : {0, 77, 128, 200, 256}) {
                std::string atOp = at + " op " + std::to_string(op);
                for (const ByteOpKernelCase& c : kByteOpKernels) {
                    CopyOpKernel kernel = K().*c.Kernel;
                    Expect(rows, phase, n, byte, [&](uint8_t* d) { kernel(d, src, op, n); },
                           [&](uint8_t* d) { c.Reference(L(), d, src, op, n); }, c.Name + atOp);
                }
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().LerpTwoSources(d, src, b, op, n); },
                       [&](uint8_t* d) { ref::LerpTwoSources(L(), d, src, b, op, n); }, "LerpTwoSources" + atOp);
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().BlendBySourceAlphaScaled(d, src, op, n); },
                       [&](uint8_t* d) { ref::BlendBySourceAlphaScaled(L(), d, src, op, n); },
                       "BlendBySourceAlphaScaled" + atOp);
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().AddBySourceAlpha(d, src, op, n); },
                       [&](uint8_t* d) { ref::AddBySourceAlpha(L(), d, src, op, n); }, "AddBySourceAlpha" + atOp);
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().AddBySourceAlphaScaled(d, src, op, n); },
                       [&](uint8_t* d) { ref::AddBySourceAlphaScaled(L(), d, src, op, n); },
                       "AddBySourceAlphaScaled" + atOp);
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().CompositeOverScaled(d, src, op, n); },
                       [&](uint8_t* d) { ref::CompositeOverScaled(L(), d, src, op, n); }, "CompositeOverScaled" + atOp);
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().CompositeOverTargetScaled(d, src, op, n); },
                       [&](uint8_t* d) { ref::CompositeOverTargetScaled(L(), d, src, op, n); },
                       "CompositeOverTargetScaled" + atOp);
                // The two opacities add up to 256 here, which gives 0 with 256, 77 with 179 and so
                // on. CompositeKernelsOverAllAlphaPairs tries them independently of each other.
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().CompositeOverBothScaled(d, src, op, 256 - op, n); },
                       [&](uint8_t* d) { ref::CompositeOverBothScaled(L(), d, src, op, 256 - op, n); },
                       "CompositeOverBothScaled" + atOp);
            }
            Expect(rows, phase, n, byte, [&](uint8_t* d) { K().BlendBySourceAlpha(d, src, n); },
                   [&](uint8_t* d) { ref::BlendBySourceAlpha(L(), d, src, n); }, "BlendBySourceAlpha" + at);
            Expect(rows, phase, n, byte, [&](uint8_t* d) { K().CompositeOver(d, src, n); },
                   [&](uint8_t* d) { ref::CompositeOver(L(), d, src, n); }, "CompositeOver" + at);
            // v is the argument that BlendByMaskMatchesReference calls Vagueness; the threshold
            // stays at 120. The random table and mask supply the weights.
            for (int32_t v : {256, 0, 100, 255}) {
                Expect(rows, phase, n, byte, [&](uint8_t* d) { K().BlendByMask(d, src, m, 120, v, n); },
                       [&](uint8_t* d) { ref::BlendByMask(L(), d, src, m, 120, v, n); },
                       "BlendByMask v " + std::to_string(v) + at);
            }
            Expect(rows, phase, n, byte, [&](uint8_t* d) { K().ZeroBytes(d, n); },
                   [&](uint8_t* d) { ref::ZeroBytes(L(), d, n); }, "ZeroBytes" + at);
            Expect(rows, phase, n, byte, [&](uint8_t* d) { K().FillBytes(d, n, 0x3C); },
                   [&](uint8_t* d) { ref::FillBytes(L(), d, n, 0x3C); }, "FillBytes" + at);
            // The four bytes of the colour all differ, so a fill that starts its pattern at the
            // wrong byte after an unaligned head gives a visible mismatch.
            Expect(rows, phase, n, byte, [&](uint8_t* d) { K().FillPixels(d, n, 0x80112233u); },
                   [&](uint8_t* d) { ref::FillPixels(L(), d, n, 0x80112233u); }, "FillPixels" + at);
        }
    }
}

// Pixel kernels over all channel pairs: channel c of pixel p carries pair
// 3p + c; the source alpha is fixed per run, the destination alpha varies.
constexpr int32_t kPairPixels = (kPairs + 2) / 3;

// Alpha steps by 37 per pixel. Because 37 is odd, it takes all 256 values in every run of 256
// pixels: 11, 48, 85 and so on. Colour bytes follow the pair numbering, so byte 6, channel 2 of
// pixel 1, carries pair 5.
uint8_t PixelPairDst(int32_t i) {
    int32_t p = i / 4, c = i % 4;
    return c == 3 ? static_cast<uint8_t>(p * 37 + 11) : PairDst(3 * p + c);
}

// Source alpha multiplies the number of full rows, so it is limited to the ends, the middle and
// their neighbours.
const int32_t kAlphas[] = {0, 1, 2, 127, 128, 129, 254, 255};

TEST_P(PixelKernelSetTest, AlphaKernelsMatchReferenceOverAllPairs) {
    RowPair rows(4 * kPairPixels + 16);
    SourceRow source(4 * kPairPixels + 16);
    for (int32_t alpha : kAlphas) {
        // This must number the pairs exactly as PixelPairDst does, 3p + c, so that each colour
        // byte meets its partner. Alpha is captured by reference and takes the value of the
        // current run.
        auto srcGen = [&](int32_t i) {
            int32_t p = i / 4, c = i % 4;
            return c == 3 ? static_cast<uint8_t>(alpha) : PairSrc(3 * p + c);
        };
        for (int32_t phase : {0, 4}) {
            // With two pixels to a group, phase and extra together give the four shapes of a row.
            // At phase 0, 21846 pixels fill whole groups and 21847 leave a tail pixel; at phase 4
            // a head pixel comes first, so 21846 leaves a tail and 21847 does not.
            for (int32_t extra : {0, 1}) {
                int32_t n = 4 * (kPairPixels + extra);
                const uint8_t* src = source.Fill(phase ^ 1, n, srcGen);
                std::string at = " alpha " + std::to_string(alpha);
                Expect(rows, phase, n, PixelPairDst, [&](uint8_t* d) { K().BlendBySourceAlpha(d, src, n); },
                       [&](uint8_t* d) { ref::BlendBySourceAlpha(L(), d, src, n); }, "BlendBySourceAlpha" + at);
                // AddBySourceAlpha runs at opacity 256 only; the scaled variant goes through the
                // whole opacity list below, and ShortRowsAtEveryPhase gives this one other
                // opacities.
                Expect(rows, phase, n, PixelPairDst, [&](uint8_t* d) { K().AddBySourceAlpha(d, src, 256, n); },
                       [&](uint8_t* d) { ref::AddBySourceAlpha(L(), d, src, 256, n); }, "AddBySourceAlpha" + at);
                Expect(rows, phase, n, PixelPairDst, [&](uint8_t* d) { K().CompositeOver(d, src, n); },
                       [&](uint8_t* d) { ref::CompositeOver(L(), d, src, n); }, "CompositeOver" + at);
                for (int32_t op : kOpacities) {
                    std::string atOp = at + " op " + std::to_string(op);
                    Expect(rows, phase, n, PixelPairDst,
                           [&](uint8_t* d) { K().BlendBySourceAlphaScaled(d, src, op, n); },
                           [&](uint8_t* d) { ref::BlendBySourceAlphaScaled(L(), d, src, op, n); },
                           "BlendBySourceAlphaScaled" + atOp);
                    Expect(rows, phase, n, PixelPairDst, [&](uint8_t* d) { K().AddBySourceAlphaScaled(d, src, op, n); },
                           [&](uint8_t* d) { ref::AddBySourceAlphaScaled(L(), d, src, op, n); },
                           "AddBySourceAlphaScaled" + atOp);
                    Expect(rows, phase, n, PixelPairDst, [&](uint8_t* d) { K().CompositeOverScaled(d, src, op, n); },
                           [&](uint8_t* d) { ref::CompositeOverScaled(L(), d, src, op, n); },
                           "CompositeOverScaled" + atOp);
                }
            }
        }
    }
}

// The head and tail pixels of the aligned kernels, all channel pairs: rows of
// one pixel at phases 0 (tail) and 4 (head).
TEST_P(PixelKernelSetTest, SinglePixelRowsOverAllPairs) {
    RowPair rows(64);
    SourceRow source(64);
    for (int32_t alpha : {0, 128, 255}) {
        for (int32_t phase : {0, 4}) {
            for (int32_t p = 0; p < kPairPixels; ++p) {
                // The row is a single pixel, so the generator's index is the channel itself and p
                // has to come from the loop. The destination generator reaches the same pixel by
                // adding 4 * p to its index.
                const uint8_t* src = source.Fill(1, 4, [&](int32_t c) {
                    return c == 3 ? static_cast<uint8_t>(alpha) : PairSrc(3 * p + c);
                });
                auto dstGen = [&](int32_t c) { return PixelPairDst(4 * p + c); };
                Expect(rows, phase, 4, dstGen, [&](uint8_t* d) { K().BlendBySourceAlpha(d, src, 4); },
                       [&](uint8_t* d) { ref::BlendBySourceAlpha(L(), d, src, 4); }, "BlendBySourceAlpha");
                Expect(rows, phase, 4, dstGen, [&](uint8_t* d) { K().BlendBySourceAlphaScaled(d, src, 100, 4); },
                       [&](uint8_t* d) { ref::BlendBySourceAlphaScaled(L(), d, src, 100, 4); },
                       "BlendBySourceAlphaScaled");
            }
        }
    }
}

// Composition over every (source alpha, destination alpha) pair.
TEST_P(PixelKernelSetTest, CompositeKernelsOverAllAlphaPairs) {
    RowPair rows(4 * kPairs + 16);
    SourceRow source(4 * kPairs + 16);
    // Each pixel carries one pair in its alpha bytes, so 65536 pixels are needed, not kPairPixels.
    // The row starts at phase 0 and its length is a multiple of 8, so there is neither head nor
    // tail here.
    int32_t n = 4 * kPairs;
    // The colours only have to vary without following the alpha. The two generators use different
    // factors and shifts, so source and destination differ: byte 4 is 388 >> 3 = 48 in the source
    // and 212 >> 2 = 53 in the destination.
    const uint8_t* src = source.Fill(0, n, [](int32_t i) {
        return i % 4 == 3 ? PairSrc(i / 4) : static_cast<uint8_t>((i * 97) >> 3);
    });
    auto dstGen = [](int32_t i) { return i % 4 == 3 ? PairDst(i / 4) : static_cast<uint8_t>((i * 53) >> 2); };
    Expect(rows, 0, n, dstGen, [&](uint8_t* d) { K().CompositeOver(d, src, n); },
           [&](uint8_t* d) { ref::CompositeOver(L(), d, src, n); }, "CompositeOver");
    for (int32_t op : kOpacities) {
        std::string at = " op " + std::to_string(op);
        Expect(rows, 0, n, dstGen, [&](uint8_t* d) { K().CompositeOverScaled(d, src, op, n); },
               [&](uint8_t* d) { ref::CompositeOverScaled(L(), d, src, op, n); }, "CompositeOverScaled" + at);
        Expect(rows, 0, n, dstGen, [&](uint8_t* d) { K().CompositeOverTargetScaled(d, src, op, n); },
               [&](uint8_t* d) { ref::CompositeOverTargetScaled(L(), d, src, op, n); },
               "CompositeOverTargetScaled" + at);
        // Opacities from kOpacities are crossed with these four source opacities, so pairs that do
        // not add up to 256, such as 256 with 256 or 0 with 0, are covered too.
        for (int32_t sourceOp : {0, 1, 128, 256}) {
            Expect(rows, 0, n, dstGen, [&](uint8_t* d) { K().CompositeOverBothScaled(d, src, op, sourceOp, n); },
                   [&](uint8_t* d) { ref::CompositeOverBothScaled(L(), d, src, op, sourceOp, n); },
                   "CompositeOverBothScaled" + at + " source op " + std::to_string(sourceOp));
        }
    }
}

// The masked blend with a table holding weights below 0, 0, 1, 2, mid values,
// 256 and above; hard and soft edges.
TEST_P(PixelKernelSetTest, BlendByMaskMatchesReference) {
    RowPair rows(4 * kPairPixels + 16);
    SourceRow source(4 * kPairPixels + 16), mask(4 * kPairPixels + 16);
    const int32_t special[] = {-300, -1, 0, 1, 2, 3, 128, 255, 256, 257, 300};
    // Indexes 0 to 10 take the listed weights and the rest follow (i * 7) % 258, which stays
    // within 0 to 257: index 11 gives 77 and index 221 gives 257. The random mask below then picks
    // among all of them.
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = i < 11 ? special[i] : (i * 7) % 258;
    std::mt19937 random(11);
    int32_t n = 4 * kPairPixels + 4;
    // All four channels carry a pair here. Channel 3 of pixel p repeats the pair of channel 0 in
    // pixel p + 1, and the destination generator numbers its bytes the same way, so the pairs
    // still match.
    const uint8_t* src = source.Fill(2, n, [](int32_t i) { return PairSrc(3 * (i / 4) + i % 4); });
    const uint8_t* m = mask.Fill(5, n, [&](int32_t) { return static_cast<uint8_t>(random()); });
    struct Edge {
        int32_t Threshold, Vagueness;
    };
    // Besides ordinary edges the list holds zero and negative vagueness, a negative threshold, a
    // vagueness far above 256, and the two ends of the signed 16-bit range. Kernel and reference
    // must agree on each, including where the arithmetic could overflow a narrow lane.
    const Edge edges[] = {{100, 256}, {0, 256}, {256, 256}, {0, 0},    {256, 0},   {100, 1},    {100, 64},
                          {128, 128}, {200, 255}, {7, 2},   {100, -6}, {-3, 100}, {256, 1000}, {32767, -32768}};
    for (const Edge& e : edges) {
        // Phase 5 can never reach alignment by stepping whole pixels, while 0 and 4 can.
        for (int32_t phase : {0, 4, 5}) {
            Expect(rows, phase, n, [](int32_t i) { return PairDst(3 * (i / 4) + i % 4); },
                   [&](uint8_t* d) { K().BlendByMask(d, src, m, e.Threshold, e.Vagueness, n); },
                   [&](uint8_t* d) { ref::BlendByMask(L(), d, src, m, e.Threshold, e.Vagueness, n); },
                   "BlendByMask threshold " + std::to_string(e.Threshold) + " vagueness " +
                       std::to_string(e.Vagueness));
        }
    }
}

TEST_P(PixelKernelSetTest, HalveRowsMatchesReference) {
    std::mt19937 random(5);
    for (int32_t out = 0; out <= 40; ++out) {
        // The extra source pixels lie past the last pair that is halved. They make width differ
        // from 2 * out, so a kernel that worked out the start of the second row from out instead
        // of width would read the wrong pixels.
        for (int32_t extra : {0, 1, 3}) {
            int32_t width = 2 * out + extra;
            // Two source rows of width pixels at 4 bytes each make 8 * width bytes. The spare 8
            // keep the vector non-empty when out and extra are both 0.
            std::vector<uint8_t> src(static_cast<size_t>(8 * width + 8));
            for (uint8_t& b : src) b = static_cast<uint8_t>(random());
            RowPair rows(4 * out + 8);
            // The kernel counts output pixels while Expect counts bytes, hence out in the call and
            // 4 * out here. The phase moves with out and extra, so the destination alignment
            // varies without another loop.
            Expect(rows, (out + extra) % 8, 4 * out, [](int32_t) { return uint8_t{0}; },
                   [&](uint8_t* d) { K().HalveRows(d, src.data(), width, out); },
                   [&](uint8_t* d) { ref::HalveRows(L(), d, src.data(), width, out); },
                   "HalveRows width " + std::to_string(width));
        }
    }
}

// The fixture reaches its set through a pointer in the parameter, so the sets behind AllKernelSets
// have to stay alive for the whole test run.
INSTANTIATE_TEST_SUITE_P(Sets, PixelKernelSetTest, testing::ValuesIn(AllKernelSets()), SetName);

// Cases worked out by hand, through the real kernels at both levels: they
// hold the reference to the intended arithmetic as well.
struct LevelExample {
    const char* Name;
    std::function<void(const PixelKernelSet&, uint8_t* dst, uint8_t* src)> Run;
    // How many bytes are compared from the start of the destination. It must equal the size of
    // both expected vectors, since whole vectors are compared, and must not exceed the 32-byte
    // buffers.
    int32_t Bytes;
    std::vector<uint8_t> Dst, Src;
    // One answer per level. Where both are equal, the example pins behaviour that the levels
    // share; where they differ, it records the difference as intended.
    std::vector<uint8_t> ExpectPlain, ExpectSse;
};

TEST(PixelKernelExamples, LevelDifferencesWorkedByHand) {
    auto px = [](uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return std::vector<uint8_t>{b, g, r, a}; };
    // The first vector is taken by value, so it can be extended and returned without changing the
    // caller's; nested calls build rows of several pixels.
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<uint8_t> nine255(9, 255);
    std::vector<LevelExample> examples = {
        // Bytes 0..7 form a group, byte 8 is the tail.
        {"LerpBytes t=128 on 255 and 255",
         [](const PixelKernelSet& k, uint8_t* d, uint8_t* s) { k.LerpBytes(d, s, 128, 9); }, 9, nine255, nine255,
         {254, 254, 254, 254, 254, 254, 254, 254, 255}, nine255},
        {"AddBySourceAlpha of an opaque white over black",
         [](const PixelKernelSet& k, uint8_t* d, uint8_t* s) { k.AddBySourceAlpha(d, s, 256, 4); }, 4,
         px(0, 0, 0, 7), px(255, 255, 255, 255), px(255, 255, 255, 7), px(254, 254, 254, 7)},
        {"SubtractBytesSaturate is source minus destination",
         [](const PixelKernelSet& k, uint8_t* d, uint8_t* s) { k.SubtractBytesSaturate(d, s, 2); }, 2, {200, 50},
         {50, 200}, {0, 150}, {0, 150}},
        {"CompositeOver of a clear source onto a clear destination",
         [](const PixelKernelSet& k, uint8_t* d, uint8_t* s) { k.CompositeOver(d, s, 4); }, 4, px(10, 20, 30, 0),
         px(200, 100, 50, 0), px(10, 20, 30, 0), px(10, 20, 30, 0)},
        // A black pixel at half opacity onto a clear grey one: the weight
        // passes a whole, and the colour holds at 0 instead of wrapping.
        {"CompositeOverScaled holds its colour in range",
         [](const PixelKernelSet& k, uint8_t* d, uint8_t* s) { k.CompositeOverScaled(d, s, 128, 4); }, 4,
         px(128, 128, 128, 0), px(0, 0, 0, 255), px(0, 0, 0, 127), px(0, 0, 0, 127)},
    };
    // Opaque source over three pixels at an aligned row: pixels 0 and 1 form a
    // group (alpha set to 255), pixel 2 is the tail (alpha kept).
    examples.push_back({"BlendBySourceAlpha sets alpha in groups only",
                        [](const PixelKernelSet& k, uint8_t* d, uint8_t* s) { k.BlendBySourceAlpha(d, s, 12); }, 12,
                        cat(cat(px(0, 0, 0, 9), px(0, 0, 0, 9)), px(0, 0, 0, 9)),
                        cat(cat(px(255, 255, 255, 255), px(255, 255, 255, 255)), px(255, 255, 255, 255)),
                        cat(cat(px(255, 255, 255, 255), px(255, 255, 255, 255)), px(255, 255, 255, 9)),
                        cat(cat(px(255, 255, 255, 255), px(255, 255, 255, 255)), px(255, 255, 255, 9))});
    for (const KernelSetCase& set : AllKernelSets()) {
        for (const LevelExample& e : examples) {
            // The alignment is part of the examples. The destination starts at phase 0, so there
            // is no head and the split into groups and tail comes out as the expected bytes
            // assume: 9 bytes are one group and one tail byte.
            alignas(16) uint8_t dst[32] = {}, src[32] = {};
            std::memcpy(dst, e.Dst.data(), e.Dst.size());
            std::memcpy(src, e.Src.data(), e.Src.size());
            e.Run(*set.Set, dst, src);
            // The reference formulas are not called here; the set's level only selects which
            // hand-worked vector applies.
            const std::vector<uint8_t>& want = set.Level == ref::kPlain ? e.ExpectPlain : e.ExpectSse;
            EXPECT_EQ(std::vector<uint8_t>(dst, dst + e.Bytes), want) << set.Name << ": " << e.Name;
        }
    }
}

TEST(PixelKernelExamples, BlendBySourceAlphaLeavesHeadAlphaAlone) {
    // A head pixel (address 4 mod 8) at the SSE level keeps its alpha.
    alignas(16) uint8_t dst[16] = {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9};
    alignas(16) uint8_t src[16];
    std::memset(src, 255, sizeof src);
    for (const KernelSetCase& set : AllKernelSets()) {
        // The expected alpha bytes hold for the SSE level, so sets of another level are passed
        // over.
        if (set.Level != ref::kSse) continue;
        alignas(16) uint8_t row[16];
        // The kernel writes in place, so each set gets a fresh copy with alpha 9 in bytes 7, 11
        // and 15.
        std::memcpy(row, dst, 16);
        // row is aligned to 16, so row + 4 is at phase 4. Bytes 4 to 7 are the head pixel, and
        // bytes 8 to 15 form one aligned group whose two alphas become 255.
        set.Set->BlendBySourceAlpha(row + 4, src, 12);  // head, then a group
        EXPECT_EQ(row[7], 9) << set.Name;
        EXPECT_EQ(row[11], 255) << set.Name;
        EXPECT_EQ(row[15], 255) << set.Name;
    }
}

// A soft mask edge at the SSE level takes the tail byte by byte through the
// table, so bytes behind the last whole pixel move as well; the plain set
// blends whole pixels and leaves alpha and odd bytes alone.
TEST(PixelKernelExamples, SoftMaskTailTakesEveryByteOfTheCount) {
    // With the same weight in every entry, the mask's contents cannot affect the result, and the
    // test sees only which bytes are touched.
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = 256;
    for (const KernelSetCase& set : AllKernelSets()) {
        // Both counts end in three bytes that do not make a pixel. 7 is a tail without a group, 15
        // is one group followed by such a tail.
        for (int32_t n : {7, 15}) {
            alignas(16) uint8_t dst[16] = {}, src[16], mask[16] = {};
            std::memset(src, 200, sizeof src);
            // Threshold 256, vagueness 100: group weights come out at 256.
            set.Set->BlendByMask(dst, src, mask, 256, 100, n);
            for (int32_t i = 0; i < 16; ++i) {
                uint8_t want = 0;
                // For n = 7 the plain set changes bytes 0 to 2 only: byte 3 is alpha, and bytes 4
                // to 6 lie past 7 / 4 * 4 = 4. The SSE set changes all of 0 to 6. Bytes from n on
                // must stay 0 in both, which is why the loop runs to 16.
                if (i < n) want = set.Level == ref::kSse ? 200 : ((i % 4 != 3 && i < n / 4 * 4) ? 200 : 0);
                EXPECT_EQ(dst[i], want) << set.Name << " n " << n << " byte " << i;
            }
        }
    }
}

TEST(PixelKernelExamples, NothingHappensForEmptyOrNegativeCounts) {
    alignas(16) uint8_t dst[16], src[16], mask[16] = {};
    for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = 256;
    for (const KernelSetCase& set : AllKernelSets()) {
        const PixelKernelSet& k = *set.Set;
        // The last value is the smallest int32_t, written as a difference because 2147483648 does
        // not fit an int. A kernel that subtracted from the count before testing its sign would
        // overflow on it.
        for (int32_t n : {0, -1, -8, -2147483647 - 1}) {
            // Destination and source start with different bytes, so a copied byte shows. The fills
            // above use 0, which differs from 0x11 as well.
            std::memset(dst, 0x11, sizeof dst);
            std::memset(src, 0xEE, sizeof src);
            k.ZeroBytes(dst, n);
            k.FillBytes(dst, n, 0);
            k.FillPixels(dst, n, 0);
            k.CopyBytes(dst, src, n);
            k.LerpBytes(dst, src, 100, n);
            k.BlendBySourceAlpha(dst, src, n);
            k.BlendBySourceAlphaScaled(dst, src, 100, n);
            // The masked blend is called twice because its vagueness can select another path: 256
            // here, then 100, the value used by the soft edge test.
            k.BlendByMask(dst, src, mask, 100, 256, n);
            k.BlendByMask(dst, src, mask, 100, 100, n);
            k.LerpTwoSources(dst, src, src, 100, n);
            k.AddBytesSaturate(dst, src, n);
            k.AddBytesScaled(dst, src, 100, n);
            k.AddBySourceAlpha(dst, src, 100, n);
            k.AddBySourceAlphaScaled(dst, src, 100, n);
            k.SubtractBytesSaturate(dst, src, n);
            k.MultiplyBytes(dst, src, n);
            k.ScreenBytes(dst, src, n);
            k.ScreenBytesScaled(dst, src, 100, n);
            k.MaxBytes(dst, src, n);
            k.MinBytes(dst, src, n);
            k.LinearBurnBytes(dst, src, n);
            k.LinearLightBytes(dst, src, n);
            // The count here is in output pixels, and the width of 2 is a valid row for one of
            // them, so only n keeps the kernel from writing.
            k.HalveRows(dst, src, 2, n);
            k.CompositeOver(dst, src, n);
            k.CompositeOverScaled(dst, src, 100, n);
            k.CompositeOverTargetScaled(dst, src, 100, n);
            k.CompositeOverBothScaled(dst, src, 100, 100, n);
            // All kernels run before this one check, so a failure names the set and the count but
            // not the kernel. ASSERT ends the test at the first changed byte.
            for (uint8_t b : dst) ASSERT_EQ(b, 0x11) << set.Name << " n " << n;
        }
    }
}

// Level choice from the processor's flags and the two settings.
TEST(ProcessorLevel, ChoiceFromFlagsAndSettings) {
    struct Case {
        uint8_t Sse, Sse2, SseAllowed, Sse2Allowed, Level;
    };
    // The rows spell out an order of preference: level 3 needs SSE2 present and allowed, otherwise
    // level 2 needs SSE present and allowed, otherwise 1. The last row shows that SSE2 alone is
    // enough, even with the SSE flag clear.
    const Case cases[] = {
        {1, 1, 0, 1, 3},  // SSE2 allowed wins whatever the SSE setting says
        {1, 1, 1, 1, 3}, {1, 1, 1, 0, 2}, {1, 1, 0, 0, 1},
        {1, 0, 0, 1, 1},  // SSE without SSE2 and SSE not allowed: plain
        {1, 0, 1, 1, 2}, {0, 0, 1, 1, 1}, {0, 1, 0, 1, 3},
    };
    for (const Case& c : cases) {
        // Every case starts from zeroed flags, so no other processor feature can influence the
        // choice.
        CpuFeatureSet flags = {};
        flags.Sse = c.Sse;
        flags.Sse2 = c.Sse2;
        // The casts in the message print the flags as digits; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(ChooseProcessorLevel(flags, c.SseAllowed, c.Sse2Allowed), c.Level)
            << "sse " << int(c.Sse) << " sse2 " << int(c.Sse2) << " allowed " << int(c.SseAllowed) << "/"
            << int(c.Sse2Allowed);
    }
}

TEST(ProcessorLevel, DetectionReadsThisProcessor) {
    // Detection relies on the cpuid instruction, so the test stops here if it is not available.
    ASSERT_TRUE(IsCpuidAvailable());
    DetectCpuFeatures();
#if defined(__x86_64__)
    // Every x86-64 processor has these three.
    EXPECT_EQ(CpuFeatureFlags.Mmx, 1);
    EXPECT_EQ(CpuFeatureFlags.Sse, 1);
    EXPECT_EQ(CpuFeatureFlags.Sse2, 1);
#endif
    // Each flag must be exactly 0 or 1. A detector that stored a masked register bit, such as 4,
    // would pass a truth test but fail here.
    for (uint8_t flag : {CpuFeatureFlags.Mmx, CpuFeatureFlags.Now3D, CpuFeatureFlags.Now3DExtensions,
                         CpuFeatureFlags.Sse, CpuFeatureFlags.Sse2, CpuFeatureFlags.Sse3, CpuFeatureFlags.Ssse3,
                         CpuFeatureFlags.Sse41, CpuFeatureFlags.Sse42, CpuFeatureFlags.Sse4a, CpuFeatureFlags.Xop})
        EXPECT_LE(flag, 1);
}

TEST(ProcessorLevel, SettingsPinTheInstalledSet) {
    // The settings are process-wide, so they are saved for restoring at the end. The checks in
    // between are EXPECT and not ASSERT, because an early return would skip the restoring.
    uint8_t savedSse = SseKernelsAllowed, savedSse2 = Sse2KernelsAllowed;
    SseKernelsAllowed = 0;
    Sse2KernelsAllowed = 0;
    // InitPixelKernelTable reads the settings when it is called, so they must be set first. With
    // both off the plain level follows whatever the processor offers.
    EXPECT_EQ(InitPixelKernelTable(), 0);
    EXPECT_EQ(ProcessorLevel, kLevelPlain);
    EXPECT_EQ(PixelKernelTable.LerpBytes, PlainPixelKernels().LerpBytes);
    SseKernelsAllowed = 0;
    // SSE stays off while SSE2 is on, which matches the first row of the choice table: the SSE2
    // setting is enough by itself. This half of the test needs a processor with SSE2.
    Sse2KernelsAllowed = 1;
    InitPixelKernelTable();
    EXPECT_EQ(ProcessorLevel, kLevelSse2);
    EXPECT_EQ(PixelKernelTable.LerpBytes, SsePixelKernels().LerpBytes);
    // This makes the check before it meaningful: if both sets shared one LerpBytes, the table's
    // slot could not tell which set was installed.
    EXPECT_NE(PixelKernelTable.LerpBytes, PlainPixelKernels().LerpBytes);
    // Slots without an SSE variant hold the same kernel at every level.
    EXPECT_EQ(PixelKernelTable.CopyBytes, PlainPixelKernels().CopyBytes);
    // A later SSE variant for either of these two slots would make these checks fail, and they
    // would then have to change with it.
    EXPECT_EQ(PixelKernelTable.SubtractBytesSaturate, PlainPixelKernels().SubtractBytesSaturate);
    SseKernelsAllowed = savedSse;
    Sse2KernelsAllowed = savedSse2;
    // Restoring the settings does not touch the table, so the plain kernels are installed
    // explicitly and tests that run later in the process do not depend on the level chosen above.
    InstallPixelKernels(kLevelPlain);
}

}  // namespace
