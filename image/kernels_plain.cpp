// The plain kernel set: portable integer code that runs on any processor.
// Its roundings are the reference the SSE set is measured against; where the
// two differ, the difference is the engine's behaviour, not a fault.
#include <cstring>

#include "image/blend_kernels.h"
#include "image/kernel_common.h"
#include "image/pixel_kernels.h"

using namespace kernels;

namespace {

// Implements byte and pixel kernels that combine a source run into a destination run, mostly in
// place, with integer arithmetic. Counts are in bytes except in HalveRowsPlain, a pixel is four
// bytes with alpha last, and a count of zero or less leaves the destination alone. Several kernels
// treat whole groups and the leftover tail with different formulas, so cutting one run at another
// point can change its result. Callers reach the kernels through kPlainSet, which also gives
// PixelKernelTable its initial contents.
void ZeroBytesPlain(uint8_t* dst, int32_t n) {
    // The test must precede the cast: a negative n would turn into an enormous size_t.
    if (n > 0) std::memset(dst, 0, static_cast<size_t>(n));
}

void FillBytesPlain(uint8_t* dst, int32_t n, uint8_t value) {
    if (n > 0) std::memset(dst, value, static_cast<size_t>(n));
}

void FillPixelsPlain(uint8_t* dst, int32_t n, uint32_t pixel) {
    // Up to three bytes past the last whole pixel stay unwritten. The copy goes through memcpy
    // because dst need not be 4-byte aligned.
    int32_t count = n > 0 ? n / 4 : 0;
    for (int32_t i = 0; i < count; ++i) std::memcpy(dst + 4 * i, &pixel, 4);
}

void CopyBytesPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
}

inline uint8_t LerpExact(int32_t base, int32_t other, int32_t t) {
    // The shift rounds down, also for negative steps: base 10, other 5, t 128 gives -640 >> 8 =
    // -3, hence 7. A t of 256 yields other exactly.
    return static_cast<uint8_t>(base + (((other - base) * t) >> 8));
}

void LerpTwoSourcesPlain(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n) {
    if (n <= 0) return;
    t = ClampOp(t);
    int32_t groups = n & ~7;
    if (t == 128) {
        // Each input loses its low bit before the sum, so two bytes of 255 give 254 here, while
        // the tail's LerpExact gives 255.
        for (int32_t i = 0; i < groups; ++i) dst[i] = static_cast<uint8_t>((a[i] >> 1) + (b[i] >> 1));
    } else {
        for (int32_t i = 0; i < groups; ++i) dst[i] = LerpExact(a[i], b[i], t);
    }
    for (int32_t i = groups; i < n; ++i) dst[i] = LerpExact(a[i], b[i], t);
}

void LerpBytesPlain(uint8_t* dst, const uint8_t* src, int32_t t, int32_t n) {
    // Passing dst as the first source works because each byte is read before the same index is
    // written.
    LerpTwoSourcesPlain(dst, dst, src, t, n);
}

// Slots 5 and 6 share the group formula; they differ in the tail pixel.
template <bool kScaled>
void BlendBySourceAlphaPlainImpl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    int32_t pixels = n / 4;
    // Pixels go in pairs; with an odd count the last one takes the tail formula, which also leaves
    // its alpha as it was.
    int32_t groupPixels = pixels & ~1;
    for (int32_t p = 0; p < groupPixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int32_t a = kScaled ? (s[3] * op) >> 8 : s[3];
        // The weights sum to 257, so both ends are exact: a = 0 returns d and a = 255 returns s.
        // The largest sum, 255 * 257 = 65535, still shifts down to 255. Alpha is blended like a
        // colour.
        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>((d[c] * (256 - a) + s[c] * (a + 1)) >> 8);
    }
    if (pixels & 1) {
        uint8_t* d = dst + 4 * groupPixels;
        const uint8_t* s = src + 4 * groupPixels;
        int32_t alpha = s[3];
        if (kScaled) {
            int32_t a = (alpha * op) >> 8;
            // Each product is rounded down separately, which can land one below the group result:
            // d 100, s 50, a 100 gives 60 + 19 = 79, against 80 from the joint sum.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(((d[c] * (256 - a)) >> 8) + ((s[c] * (a + 1)) >> 8));
        } else {
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * (alpha + 1)) >> 8));
        }
    }
}

void BlendBySourceAlphaPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    BlendBySourceAlphaPlainImpl<false>(dst, src, 256, n);
}

void BlendBySourceAlphaScaledPlain(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    BlendBySourceAlphaPlainImpl<true>(dst, src, op, n);
}

void AddBytesSaturatePlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(Min(dst[i] + src[i], 255));
}

void AddBytesScaledPlain(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    int32_t groups = n & ~7;
    // Groups scale the source first and saturate afterwards: d 200, s 100, op 128 gives 250.
    for (int32_t i = 0; i < groups; ++i) dst[i] = static_cast<uint8_t>(Min(255, dst[i] + ((src[i] * op) >> 8)));
    for (int32_t i = groups; i < n; ++i) {
        int32_t d = dst[i];
        // The tail saturates first and then scales the room that was used: the same 200, 100 and
        // 128 give 200 + (55 * 128 >> 8) = 227.
        dst[i] = static_cast<uint8_t>(d + (((Min(d + src[i], 255) - d) * op) >> 8));
    }
}

// Per pixel, B, G and R only, weight w from the source alpha.
template <bool kScaled>
void AddBySourceAlphaPlainImpl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    int32_t pixels = n / 4;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        // Adding 1 lets alpha 255 reach the full weight 256, while alpha 0 gives weight 1, too
        // small to add anything after the shift. Only the scaled form lets op into the weight.
        int32_t w = kScaled ? (op * (s[3] + 1)) >> 8 : s[3] + 1;
        // The increment is cut to the room left below 255 before weighting, so the sum cannot
        // wrap.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + ((Min(s[c], 255 - d[c]) * w) >> 8));
    }
}

void AddBySourceAlphaPlain(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaPlainImpl<false>(dst, src, op, n);
}

void AddBySourceAlphaScaledPlain(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaPlainImpl<true>(dst, src, op, n);
}

void SubtractBytesSaturatePlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    // The destination is taken from the source, not the reverse: dst 50 and src 200 store 150, and
    // swapped they store 0.
    for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(Max(0, src[i] - dst[i]));
}

void MultiplyBytesPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    if (n <= 0) return;
    int32_t whole = n & ~3;
    // Whole pixels, alpha included, use the shift form, where src 255 keeps dst exactly. It can
    // exceed the division used for the last n mod 4 bytes: dst 254, src 1 gives 1 here and 0
    // there.
    for (int32_t i = 0; i < whole; ++i) dst[i] = static_cast<uint8_t>((dst[i] * (src[i] + 1)) >> 8);
    for (int32_t i = whole; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] * dst[i] / 255);
}

void ScreenBytesPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    if (n <= 0) return;
    int32_t groups = n & ~7;
    for (int32_t i = 0; i < groups; ++i) {
        int32_t d = dst[i], s = src[i];
        dst[i] = static_cast<uint8_t>(Min(255, d + s - ((d * (s + 1)) >> 8)));
    }
    for (int32_t i = groups; i < n; ++i) {
        int32_t d = dst[i], s = src[i];
        // Dividing by 255 can differ by one from the groups: d 254, s 1 gives 255 here and 254
        // there.
        dst[i] = static_cast<uint8_t>(d + s - s * d / 255);
    }
}

void ScreenBytesScaledPlain(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = ClampOp(op);
    for (int32_t i = 0; i < n; ++i) {
        int32_t d = dst[i], s = src[i];
        // Every byte takes this one formula, so unlike ScreenBytesPlain the result does not depend
        // on where a byte falls in the run.
        int32_t screen = s + d - Div255(s * d);
        dst[i] = static_cast<uint8_t>(d + (((screen - d) * op) >> 8));
    }
}

void MaxBytesPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = dst[i] > src[i] ? dst[i] : src[i];
}

void MinBytesPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = dst[i] < src[i] ? dst[i] : src[i];
}

void LinearBurnBytesPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(Max(0, dst[i] + src[i] - 255));
}

void LinearLightBytesPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    // A source of 128 is neutral; lower values darken and higher ones lighten.
    for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(ClampByte(dst[i] + 2 * src[i] - 256));
}

void HalveRowsPlain(uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t outputPixels) {
    // sourceWidth is in pixels and the rows must be contiguous, without padding. Widening before
    // the multiplication keeps a large offset from overflowing 32 bits where pointers are wider.
    const uint8_t* below = src + static_cast<intptr_t>(sourceWidth) * 4;
    for (int32_t i = 0; i < outputPixels; ++i) {
        for (int c = 0; c < 4; ++c) {
            int32_t sum = src[8 * i + c] + src[8 * i + 4 + c] + below[8 * i + c] + below[8 * i + 4 + c];
            // Rounds down: samples 1, 1, 1, 0 give 0, whereas the SSE kernel's two rounded-up
            // means give 1.
            dst[4 * i + c] = static_cast<uint8_t>(sum >> 2);
        }
    }
}

// Over a destination of alpha d: the source's weight is its share of the
// combined alpha D.
inline void CompositeOverPixel(uint8_t* d, const uint8_t* s, int32_t da) {
    int32_t sa = s[3];
    int32_t combined = da + sa - da * sa / 255;
    d[3] = static_cast<uint8_t>(combined);
    // Two transparent pixels make combined 0; weight 0 then avoids the division and keeps the
    // colour. Over a transparent destination combined equals sa, so w is 256 and the source colour
    // is copied exactly. With both alphas 128, combined is 192 and w is 170.
    int32_t w = combined != 0 ? sa * 256 / combined : 0;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * w) >> 8));
}

void CompositeOverPlain(uint8_t* dst, const uint8_t* src, int32_t n) {
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) CompositeOverPixel(dst + 4 * p, src + 4 * p, dst[4 * p + 3]);
}

// The weight floor(256 s / D) x op can pass 65536 because D is rounded down;
// the colour is held to 0..255 so that such a pixel saturates instead of
// wrapping round to the opposite end.
void CompositeOverScaledPlain(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = ClampOp(op);
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int32_t da = d[3], sa = s[3];
        int32_t combined = da + (((sa - da * sa / 255) * op) >> 8);
        d[3] = static_cast<uint8_t>(combined);
        // With da 0, sa 255 and op 2, combined is 1 and w is 130560, almost twice 65536. Going
        // from 50 towards 200 would then reach 348, which the limit below turns into 255.
        int64_t w = combined != 0 ? static_cast<int64_t>(sa * 256 / combined) * op : 0;
        for (int c = 0; c < 3; ++c) {
            int64_t v = d[c] + ((static_cast<int64_t>(s[c] - d[c]) * w) >> 16);
            d[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

void CompositeOverTargetScaledPlain(uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t n) {
    targetOp = ClampOp(targetOp);
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        // The destination fades before compositing, and the faded alpha is what sets the source's
        // share. At targetOp 0 a visible source therefore replaces the colour completely.
        int32_t scaled = (d[3] * targetOp) >> 8;
        d[3] = static_cast<uint8_t>(scaled);
        CompositeOverPixel(d, src + 4 * p, scaled);
    }
}

// The divisor D + 1 can be far below the source alpha at a low source
// opacity, so the colour step is held to 0..255 as above.
void CompositeOverBothScaledPlain(uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t sourceOp, int32_t n) {
    targetOp = ClampOp(targetOp);
    sourceOp = ClampOp(sourceOp);
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int32_t sa = s[3];
        int32_t scaled = (d[3] * targetOp) >> 8;
        // The sa + 1 makes an opaque source exact: 256 * scaled >> 8 is scaled, so at full
        // sourceOp the combined alpha is 255.
        int32_t combined = scaled + (((sa - (((sa + 1) * scaled) >> 8)) * sourceOp) >> 8);
        d[3] = static_cast<uint8_t>(combined);
        for (int c = 0; c < 3; ++c) {
            int32_t step = ((s[c] - d[c]) * sourceOp) >> 8;
            // The + 1 keeps the divisor above zero when both pixels are transparent. This division
            // truncates toward zero, unlike the shift that formed step.
            d[c] = static_cast<uint8_t>(ClampByte(d[c] + step * sa / (combined + 1)));
        }
    }
}

}  // namespace

// Masked blend of the plain set, also the SSE set's kernel at a hard mask
// edge (vagueness 256): rounds toward the source.
void BlendByMaskPlain(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, int32_t n) {
    // The SSE hard-edge kernel calls this directly for its last one to three pixels, so the
    // function must stay visible outside this file. The two unnamed parameters have no effect; the
    // weights come from MaskAlphaTable alone.
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        int32_t w = MaskAlphaTable[mask[4 * p]];
        // Skipping is not just a shortcut: at w = 1 a destination of 10 under a source of 50 would
        // become 11, because -40 >> 8 is -1.
        if (w <= 1) continue;
        w = ClampWeight(w);
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        // Subtracting a rounded-down difference rounds the result up: d 10, s 15, w 128 gives 13,
        // where LerpExact would give 12. Alpha is not touched.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] - (((d[c] - s[c]) * w) >> 8));
    }
}

namespace {
// Entries are matched to the fields of PixelKernelSet by position. Many share a signature, so
// swapping two, such as max and min, would still compile.
constexpr PixelKernelSet kPlainSet = {
    ZeroBytesPlain,
    FillBytesPlain,
    FillPixelsPlain,
    CopyBytesPlain,
    LerpBytesPlain,
    BlendBySourceAlphaPlain,
    BlendBySourceAlphaScaledPlain,
    BlendByMaskPlain,
    LerpTwoSourcesPlain,
    AddBytesSaturatePlain,
    AddBytesScaledPlain,
    AddBySourceAlphaPlain,
    AddBySourceAlphaScaledPlain,
    SubtractBytesSaturatePlain,
    MultiplyBytesPlain,
    ScreenBytesPlain,
    ScreenBytesScaledPlain,
    MaxBytesPlain,
    MinBytesPlain,
    LinearBurnBytesPlain,
    LinearLightBytesPlain,
    HalveRowsPlain,
    CompositeOverPlain,
    CompositeOverScaledPlain,
    CompositeOverTargetScaledPlain,
    CompositeOverBothScaledPlain,
};
}  // namespace

// Constant-initialised, so that fill and copy work before start-up chooses.
PixelKernelSet PixelKernelTable = kPlainSet;

// Returns the constant set rather than PixelKernelTable, so reassigning the table has no effect
// here. The SSE set copies it as its base and uses it for tails; going through the table instead
// could lead an SSE kernel back into itself.
const PixelKernelSet& PlainPixelKernels() { return kPlainSet; }
