// The SSE set's arithmetic without vector instructions. The SSE set is
// defined by its roundings, not by the instructions that produce them, so a
// processor with SSE but without SSE2 runs these and draws the same pixels.
#include "image/kernels_sse_scalar.h"

#include "image/blend_kernels.h"
#include "image/kernel_common.h"
#include "image/pixel_kernels.h"

using namespace kernels;

namespace {

// For t from 0 to 256 the result stays between base and other, and 256 gives other exactly. The
// shift rounds down, so halfway from 10 to 9 and halfway from 9 to 10 both give 9.
inline uint8_t LerpExact(int32_t base, int32_t other, int32_t t) {
    return static_cast<uint8_t>(base + (((other - base) * t) >> 8));
}

// At 128 the average rounds up instead: 9 and 10 give 10 where LerpExact gives 9.
inline uint8_t LerpGroup(int32_t base, int32_t other, int32_t t) {
    return t == 128 ? static_cast<uint8_t>((base + other + 1) >> 1) : LerpExact(base, other, t);
}

// Head and tail pixels of slots 5 and 6: B, G and R toward the source.
inline void BlendColourToward(uint8_t* d, const uint8_t* s, int32_t a) {
    // Adding 1 turns alpha 255 into weight 256, which copies the source exactly. Byte 3, the
    // destination's alpha, is left alone.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * (a + 1)) >> 8));
}

// Single pixels up to HeadPixels, then whole pairs, then an odd last pixel. The split shows in the
// output, because pairs round differently and also write alpha.
template <bool kScaled>
void BlendBySourceAlphaSseImpl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    int32_t pixels = n / 4;
    int32_t head = HeadPixels(dst, pixels);
    for (int32_t p = 0; p < head; ++p) {
        int32_t a = kScaled ? (src[4 * p + 3] * op) >> 8 : src[4 * p + 3];
        BlendColourToward(dst + 4 * p, src + 4 * p, a);
    }
    int32_t groupEnd = head + ((pixels - head) & ~1);
    for (int32_t p = head; p < groupEnd; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int32_t a = kScaled ? (s[3] * op) >> 8 : s[3];
        // Each product is truncated on its own, so equal colours can drop by one: 100 over 100 at
        // alpha 100 gives 60 + 39 = 99, where BlendColourToward keeps 100.
        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(Min(255, ((d[c] * (256 - a)) >> 8) + ((s[c] * (a + 1)) >> 8)));
    }
    if (groupEnd < pixels) {
        int32_t a = kScaled ? (src[4 * groupEnd + 3] * op) >> 8 : src[4 * groupEnd + 3];
        BlendColourToward(dst + 4 * groupEnd, src + 4 * groupEnd, a);
    }
}

template <bool kScaled>
void AddBySourceAlphaSseImpl(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    if (n <= 0) return;
    op = ClampOp(op);
    int32_t pixels = n / 4;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        // Capped at 255, so alpha 254 and 255 weigh the same.
        int32_t w = Min(s[3] + 1, 255);
        if (kScaled) w = (w * op) >> 8;
        // The source is cut to the room left before it is weighed, so the sum cannot pass 255.
        // With d 200, s 100 and w 128, 55 is weighed down to 27 and gives 227.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + ((Min(s[c], 255 - d[c]) * w) >> 8));
    }
}

}  // namespace

void LerpBytesSseScalar(uint8_t* dst, const uint8_t* src, int32_t t, int32_t n) {
    if (n <= 0) return;
    t = ClampOp(t);
    int32_t head = HeadBytes(dst, n);
    for (int32_t i = 0; i < head; ++i) dst[i] = LerpExact(dst[i], src[i], t);
    // Whole groups of 8 behind the head: n 21 with head 3 gives groupEnd 19 and a tail of 2. Only
    // at t 128 can this boundary change a byte.
    int32_t groupEnd = head + ((n - head) & ~7);
    for (int32_t i = head; i < groupEnd; ++i) dst[i] = LerpGroup(dst[i], src[i], t);
    for (int32_t i = groupEnd; i < n; ++i) dst[i] = LerpExact(dst[i], src[i], t);
}

void LerpTwoSourcesSseScalar(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n) {
    if (n <= 0) return;
    t = ClampOp(t);
    int32_t groups = n & ~7;
    for (int32_t i = 0; i < groups; ++i) dst[i] = LerpGroup(a[i], b[i], t);
    for (int32_t i = groups; i < n; ++i) dst[i] = LerpExact(a[i], b[i], t);
}

void BlendBySourceAlphaSseScalar(uint8_t* dst, const uint8_t* src, int32_t n) {
    BlendBySourceAlphaSseImpl<false>(dst, src, 256, n);
}

void BlendBySourceAlphaScaledSseScalar(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    BlendBySourceAlphaSseImpl<true>(dst, src, op, n);
}

void BlendByMaskBytesSse(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        int32_t w = MaskAlphaTable[mask[i]];
        // Weight 1 would still lift a darker byte by one, since the shift of a negative difference
        // rounds down.
        if (w <= 1) continue;
        w = ClampWeight(w);
        dst[i] = static_cast<uint8_t>(dst[i] - (((dst[i] - src[i]) * w) >> 8));
    }
}

// A soft mask edge weighs every channel by the same channel of the mask,
// straight from threshold and vagueness; the table (and with it the layer's
// opacity) serves only the tail.
void BlendByMaskSseScalar(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                          int32_t vagueness, int32_t n) {
    if (vagueness == 256) {
        BlendByMaskPlain(dst, src, mask, threshold, vagueness, n);
        return;
    }
    if (n <= 0) return;
    threshold = ClampInt16(threshold);
    vagueness = ClampInt16(vagueness);
    // Groups of 8 bytes, then every remaining byte of the count (odd bytes
    // behind the last whole pixel included) through the table.
    int32_t groups = n & ~7;
    int32_t half = vagueness >> 1;
    // With threshold 128 and vagueness 8, half is 4 and base is -384: mask 96 gives w 1, 128 gives
    // 129 and 160 gives 256.
    int32_t base = threshold * (1 + half) - 128 * vagueness;
    for (int32_t i = 0; i < groups; ++i) {
        // The added 1 makes the top weight 256, which yields src exactly; at weight 1 both shifts
        // below give 0 and dst stays.
        int32_t w = Min(255, Max(0, mask[i] * half + base)) + 1;
        dst[i] = static_cast<uint8_t>(Min(255, dst[i] + ((src[i] * w) >> 8) - ((dst[i] * w) >> 8)));
    }
    BlendByMaskBytesSse(dst + groups, src + groups, mask + groups, n - groups);
}

void AddBySourceAlphaSseScalar(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaSseImpl<false>(dst, src, op, n);
}

void AddBySourceAlphaScaledSseScalar(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddBySourceAlphaSseImpl<true>(dst, src, op, n);
}

void HalveRowsSseScalar(uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t outputPixels) {
    const uint8_t* below = src + static_cast<intptr_t>(sourceWidth) * 4;
    for (int32_t i = 0; i < outputPixels; ++i) {
        for (int c = 0; c < 4; ++c) {
            // Each column is averaged first, then the two results, rounding up each time, so the
            // order matters: a left column of 0, 0 and a right one of 0, 1 give 1.
            int32_t left = (src[8 * i + c] + below[8 * i + c] + 1) >> 1;
            int32_t right = (src[8 * i + 4 + c] + below[8 * i + 4 + c] + 1) >> 1;
            dst[4 * i + c] = static_cast<uint8_t>((left + right + 1) >> 1);
        }
    }
}

// Built once, on the first call, from the plain set, so a kernel not assigned here stays plain.
const PixelKernelSet& SseScalarPixelKernels() {
    static const PixelKernelSet set = [] {
        PixelKernelSet s = PlainPixelKernels();
        s.LerpBytes = LerpBytesSseScalar;
        s.BlendBySourceAlpha = BlendBySourceAlphaSseScalar;
        s.BlendBySourceAlphaScaled = BlendBySourceAlphaScaledSseScalar;
        s.BlendByMask = BlendByMaskSseScalar;
        s.LerpTwoSources = LerpTwoSourcesSseScalar;
        s.AddBySourceAlpha = AddBySourceAlphaSseScalar;
        s.AddBySourceAlphaScaled = AddBySourceAlphaScaledSseScalar;
        s.HalveRows = HalveRowsSseScalar;
        return s;
    }();
    return set;
}
