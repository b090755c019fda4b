// The blend kernel family: every mode gets the same six row kernels around
// its lookup table, except where a pixel kernel of the table does the job
// (and then the pixel kernel's own rounding, at the chosen level, holds).
#include "image/blend_kernels.h"

#include <atomic>
#include <utility>

#include "image/blend_modes.h"
#include "image/kernel_common.h"
#include "image/processor_level.h"

using namespace kernels;

// Fills one table of row kernels, indexed by blend mode and opacity class, and picks the kernel
// for a job from it. Templates that take the mode's value as a type parameter go in first, vector
// versions may then replace them, and thin forwarders to PixelKernelTable go in last. The lookup
// tables must be built before drawing, since the value structs of the modes other than Normal read
// them byte by byte. Masked kernels also share MaskAlphaTable, which must hold its weights before
// a masked row is drawn.
BlendKernelRows BlendKernelTable = {};
int32_t MaskAlphaTable[256];

namespace {

// The value a mode gives for source byte s over destination byte d.
struct NormalValue {
    static int32_t Get(int32_t s, int32_t) { return s; }
};
struct AddValue {
    // The sum of two bytes is 0..510, which the 511 entries just cover; 200 over 100 reads entry
    // 300, which holds 255.
    static int32_t Get(int32_t s, int32_t d) { return AddLookupTable[d + s]; }
};
struct SubtractValue {
    // Adding 255 moves the difference from -255..255 to 0..510. Source 80 over 50 reads entry 285
    // and gives 30; 50 over 80 reads entry 225 and gives 0.
    static int32_t Get(int32_t s, int32_t d) { return SubtractLookupTable[s - d + 255]; }
};
template <int32_t kMode>
struct TableValue {
    // The source byte picks the row and the destination byte the column; swapped, modes such as
    // Divide would give other results.
    static int32_t Get(int32_t s, int32_t d) { return BlendLookupTables[kMode - kFirstTableMode][s][d]; }
};

template <class V>
void R0Full(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
    // Runs over bytes, not pixels, so the alpha byte of the destination goes through the mode as
    // well.
    for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(V::Get(src[i], dst[i]));
}

template <class V>
void R0Partial(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = ClampOp(op);
    for (int32_t i = 0; i < n; ++i) {
        int32_t d = dst[i];
        // The shift rounds down, so small falls count and small rises may not: at opacity 128 a
        // value one below d = 100 gives 99, while one above it leaves 100.
        dst[i] = static_cast<uint8_t>(d + (((V::Get(src[i], d) - d) * op) >> 8));
    }
}

// Difference at partial opacity rounds toward zero instead of down.
template <class V>
void R0PartialTowardZero(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = ClampOp(op);
    for (int32_t i = 0; i < n; ++i) {
        int32_t d = dst[i];
        // The product is formed before the division, which drops the fraction: -1 * 128 / 256 is
        // 0, so d = 100 stays 100 where R0Partial would give 99.
        dst[i] = static_cast<uint8_t>(d + (V::Get(src[i], d) - d) * op / 256);
    }
}

template <class V>
void R1Full(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
    // Only whole pixels are drawn; one to three spare bytes stay untouched, and a zero or negative
    // n draws nothing.
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        // The added 1 turns alpha 255 into weight 256, so that the shift by 8 gives the mode's
        // value exactly.
        int32_t w = s[3] + 1;
        // Three channels only: the destination keeps its own alpha.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((V::Get(s[c], d[c]) - d[c]) * w) >> 8));
    }
}

template <class V>
void R1Partial(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = ClampOp(op);
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        // Opacity and layer alpha fold into one weight: opacity 128 with alpha 255 gives 128, and
        // opacity 127 with alpha 1 gives 254 >> 8 = 0.
        int32_t w = (op * (s[3] + 1)) >> 8;
        if (w == 0) continue;  // clear layer pixels: nothing moves
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((V::Get(s[c], d[c]) - d[c]) * w) >> 8));
    }
}

template <class V>
void R2Masked(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, int32_t n) {
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        // One byte per mask pixel decides for all three colours. Threshold and vagueness go unused
        // because the table already holds the finished weight.
        int32_t w = MaskAlphaTable[mask[4 * p]];
        // Weight 1 must be skipped too: rounding down turns any negative difference times 1 into
        // -1, which would darken pixels the mask leaves out.
        if (w <= 1) continue;
        w = ClampWeight(w);
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((V::Get(s[c], d[c]) - d[c]) * w) >> 8));
    }
}

// kAlphaBias 1 weighs by A + 1; Normal weighs by A, so a fully opaque layer
// under a full mask stops one short of its own colour.
template <class V, int32_t kAlphaBias>
void R3Masked(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, int32_t n) {
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        int32_t w = MaskAlphaTable[mask[4 * p]];
        if (w <= 1) continue;
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        // The weight is now a product of two factors up to 256, hence the shift by 16. With both
        // at full, value 255 over 0 gives 255 under bias 1 (65536) and 254 under bias 0 (65280).
        w = ClampWeight(w) * (s[3] + kAlphaBias);
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((V::Get(s[c], d[c]) - d[c]) * w) >> 16));
    }
}

// Entries that hand the row to a pixel kernel, read from the table at the
// call so that the chosen level applies.
void NormalCopy(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.CopyBytes(dst, src, n); }
void NormalLerp(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) { PixelKernelTable.LerpBytes(dst, src, op, n); }
void NormalAlpha(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.BlendBySourceAlpha(dst, src, n); }
void NormalAlphaScaled(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    PixelKernelTable.BlendBySourceAlphaScaled(dst, src, op, n);
}
// Unlike R2Masked, this hands threshold and vagueness on, so the caller must supply real values
// for them.
void NormalMask(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold, int32_t vagueness, int32_t n) {
    PixelKernelTable.BlendByMask(dst, src, mask, threshold, vagueness, n);
}
void AddSaturate(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.AddBytesSaturate(dst, src, n); }
void AddScaled(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) { PixelKernelTable.AddBytesScaled(dst, src, op, n); }
void AddAlpha(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) { PixelKernelTable.AddBySourceAlpha(dst, src, op, n); }
void AddAlphaScaled(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    PixelKernelTable.AddBySourceAlphaScaled(dst, src, op, n);
}
void SubtractSaturate(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.SubtractBytesSaturate(dst, src, n); }
void MultiplyFull(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.MultiplyBytes(dst, src, n); }
void ScreenFull(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.ScreenBytes(dst, src, n); }
void ScreenScaled(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) { PixelKernelTable.ScreenBytesScaled(dst, src, op, n); }
void LightenFull(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.MaxBytes(dst, src, n); }
void DarkenFull(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.MinBytes(dst, src, n); }
void LinearBurnFull(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.LinearBurnBytes(dst, src, n); }
void LinearLightFull(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) { PixelKernelTable.LinearLightBytes(dst, src, n); }

// Installs the generic kernels of one mode at its entry pair, even for partial and odd for full
// opacity. The forwarders overwrite some of them later.
template <class V>
void FillFamily(int32_t mode) {
    BlendKernelTable.R0[2 * mode] = R0Partial<V>;
    BlendKernelTable.R0[2 * mode + 1] = R0Full<V>;
    BlendKernelTable.R1[2 * mode] = R1Partial<V>;
    BlendKernelTable.R1[2 * mode + 1] = R1Full<V>;
    BlendKernelTable.R2[2 * mode] = R2Masked<V>;
    // Both opacity classes share one kernel, since the opacity is already in the mask weights.
    BlendKernelTable.R2[2 * mode + 1] = R2Masked<V>;
    // The odd R3 entry stays null, so lookups in R3 must use the even one.
    BlendKernelTable.R3[2 * mode] = R3Masked<V, 1>;
}

// The sequence counts from 0, so kFirstTableMode is added to reach modes 3 to 18; the fold calls
// FillFamily once for each.
template <int32_t... kModes>
void FillTableFamilies(std::integer_sequence<int32_t, kModes...>) {
    (FillFamily<TableValue<kModes + kFirstTableMode>>(kModes + kFirstTableMode), ...);
}

// The order matters, because each later group overwrites entries of an earlier one.
void FillKernelEntries(BlendKernelCode code) {
    FillFamily<NormalValue>(kBlendNormal);
    FillFamily<AddValue>(kBlendAdd);
    FillFamily<SubtractValue>(kBlendSubtract);
    FillTableFamilies(std::make_integer_sequence<int32_t, kBlendModeCount - kFirstTableMode>());
    // This and the Difference exception must precede the vector fills, which keep the entries they
    // find for the row ends. Set later, they would replace the vector kernels, and the row ends
    // would round differently from the rest.
    BlendKernelTable.R3[2 * kBlendNormal] = R3Masked<NormalValue, 0>;
    BlendKernelTable.R0[2 * kBlendDifference] = R0PartialTowardZero<TableValue<kBlendDifference>>;
    // Runs for AVX2 as well, since the AVX2 fill builds on the SSE2 entries.
    if (code != BlendKernelCode::kScalar) FillSseBlendKernels(&BlendKernelTable);
    if (code == BlendKernelCode::kAvx2) FillAvx2BlendKernels(&BlendKernelTable);

    // From here on the forwarders replace whatever kind was installed, so the requested code does
    // not affect these entries; PixelKernelTable decides their speed and rounding.
    BlendKernelTable.R0[2 * kBlendNormal + 1] = NormalCopy;
    BlendKernelTable.R0[2 * kBlendNormal] = NormalLerp;
    BlendKernelTable.R1[2 * kBlendNormal + 1] = NormalAlpha;
    BlendKernelTable.R1[2 * kBlendNormal] = NormalAlphaScaled;
    // Only the full-opacity entry forwards; at partial opacity Normal keeps the kernel that reads
    // MaskAlphaTable.
    BlendKernelTable.R2[2 * kBlendNormal + 1] = NormalMask;

    BlendKernelTable.R0[2 * kBlendAdd + 1] = AddSaturate;
    BlendKernelTable.R0[2 * kBlendAdd] = AddScaled;
    BlendKernelTable.R1[2 * kBlendAdd + 1] = AddAlpha;
    BlendKernelTable.R1[2 * kBlendAdd] = AddAlphaScaled;

    BlendKernelTable.R0[2 * kBlendSubtract + 1] = SubtractSaturate;
    BlendKernelTable.R0[2 * kBlendMultiply + 1] = MultiplyFull;
    BlendKernelTable.R0[2 * kBlendScreen + 1] = ScreenFull;
    BlendKernelTable.R0[2 * kBlendScreen] = ScreenScaled;
    BlendKernelTable.R0[2 * kBlendLighten + 1] = LightenFull;
    BlendKernelTable.R0[2 * kBlendDarken + 1] = DarkenFull;
    BlendKernelTable.R0[2 * kBlendLinearBurn + 1] = LinearBurnFull;
    BlendKernelTable.R0[2 * kBlendLinearLight + 1] = LinearLightFull;
}

// Set with release after the tables are filled and read with acquire, so a thread that sees true
// also sees their contents.
std::atomic<bool> TablesBuilt{false};

}  // namespace

BlendKernelCode BestBlendKernelCode() {
    if (!ProcessorHasSse2()) return BlendKernelCode::kScalar;
    return HasAvx2BlendKernels() && ProcessorHasAvx2() ? BlendKernelCode::kAvx2 : BlendKernelCode::kSse2;
}

void BuildBlendTables() {
    // A kind pinned earlier through InstallBlendKernelEntries therefore survives a later call to
    // this function.
    if (TablesBuilt.load(std::memory_order_acquire)) return;
    InstallBlendKernelEntries(BestBlendKernelCode());
}

void InstallBlendKernelEntries(BlendKernelCode code) {
    // The lookup tables are the same for every kind of code, so switching kinds rebuilds only the
    // kernel entries.
    if (!TablesBuilt.load(std::memory_order_acquire)) BuildBlendLookupTables();
    // Entries are null from here until the fill ends, so no row may be drawn during the switch.
    BlendKernelTable = {};
    FillKernelEntries(code);
    TablesBuilt.store(true, std::memory_order_release);
}

void InstallBlendKernelEntries(bool vectorCode) {
    InstallBlendKernelEntries(vectorCode ? BestBlendKernelCode() : BlendKernelCode::kScalar);
}

int32_t BlendKernelEntry(uint8_t mode, int32_t op) {
    int32_t m = mode < kBlendModeCount ? static_cast<int32_t>(mode) : 0;
    // The shift gives 1 only at 256. Screen (5) takes entry 10 at opacity 255 and entry 11 at 256
    // or, after clamping, at 300.
    return 2 * m + (ClampBlendOpacity(op) >> 8);
}

CopyOpKernel SelectOpacityBlendKernel(bool layerAlpha, uint8_t mode, int32_t op) {
    int32_t entry = BlendKernelEntry(mode, op);
    return layerAlpha ? BlendKernelTable.R1[entry] : BlendKernelTable.R0[entry];
}

MaskKernel SelectMaskBlendKernel(bool layerAlpha, uint8_t mode, int32_t op) {
    // Passing opacity 0 forces the even entry; with the real opacity, a full 256 would pick an
    // empty one.
    if (layerAlpha) return BlendKernelTable.R3[BlendKernelEntry(mode, 0)];
    return BlendKernelTable.R2[BlendKernelEntry(mode, op)];
}
