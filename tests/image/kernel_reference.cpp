/*
 * Computes row by row what each pixel kernel and blend mode should produce, so that another
 * implementation can be compared byte for byte. The arithmetic is done in 64-bit integers with
 * explicit rounding, and narrowed to a byte only at the store. ByteRole and PixelRole decide which
 * formula a position gets, because a byte inside a group of 8 may round differently from the same
 * byte in a head or tail. BlendRow first hands the entries that have a kernel of their own to that
 * kernel, and works the others out from ModeValue and a weight. Nothing is kept between calls; the
 * one outside input is MaskAlphaTable, read through MaskWeight.
 */
#include "tests/image/kernel_reference.h"

#include <cmath>
#include <cstring>

#include "image/blend_kernels.h"

namespace ref {

// C++ division drops the fraction toward zero, so a quotient with a remainder and operands of
// opposite sign is lowered by one: -7 / 256 gives 0, then -1. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Differs from FloorDiv only for inexact negative quotients: -7 by 256 is 0 here and -1 there.
int64_t TruncDiv(int64_t a, int64_t b) { return a / b; }

namespace {

int64_t Lo(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Hi(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Opacities are fractions of 256, so 256 is the whole weight; values outside 0..256 are pulled to
// the nearer end.
int64_t Op(int64_t op) { return Clamp(op, 0, 256); }
uint8_t B(int64_t v) { return static_cast<uint8_t>(v); }

// Distance from dst to the next multiple of 8 (0 when dst is one).
int32_t ToAligned(const uint8_t* dst) {
    uintptr_t a = reinterpret_cast<uintptr_t>(dst);
    // For an address with a % 8 == 5 this is 3. The outer % 8 turns the 8 of an aligned address
    // into 0.
    return static_cast<int32_t>((8 - a % 8) % 8);
}

// Flooring pulls an inexact step downward whichever way it goes: base 10, other 5, t 128 is 10 +
// floor(-2.5) = 7. At t 0 the result is base, at t 256 it is other.
int64_t Exact(int64_t base, int64_t other, int64_t t) { return base + FloorDiv((other - base) * t, 256); }

// Both lerp slots.
void Lerp(Level level, uint8_t* dst, const uint8_t* a, const uint8_t* b, int64_t t, int32_t n, bool aligned) {
    // Both inputs are read before dst[i] is written, so dst may be the same row as a, as LerpBytes
    // passes it.
    t = Op(t);
    for (int32_t i = 0; i < n; ++i) {
        int64_t base = a[i], other = b[i];
        // Half weight has its own rounding, but only inside groups. For 3 and 5 the plain level
        // halves each first, 1 + 2 = 3, while the SSE average gives 4. For 3 and 6 they give 4 and
        // 5, and Exact gives 4.
        if (ByteRole(dst, i, n, aligned) == kGroup && t == 128) {
            dst[i] = B(level == kPlain ? base / 2 + other / 2 : (base + other + 1) / 2);
        } else {
            dst[i] = B(Exact(base, other, t));
        }
    }
}

// The cap keeps 256 as the full weight, at which the mask formulas yield exactly the source; a
// larger weight would step past it.
int64_t MaskWeight(int32_t level) {
    int64_t w = MaskAlphaTable[level];
    return w > 256 ? 256 : w;
}

}  // namespace

// Positions come from the address of dst alone, not of the sources. With dst % 8 == 5, n 20 and
// aligned set, bytes 0..2 are head, 3..18 group and 19 tail; unaligned, 0..15 are group and the
// rest tail. A row shorter than the distance to alignment is all head.
Role ByteRole(const uint8_t* dst, int32_t i, int32_t n, bool aligned) {
    int32_t head = aligned ? static_cast<int32_t>(Lo(ToAligned(dst), n)) : 0;
    if (i < head) return kHead;
    int32_t groupEnd = head + (n - head) / 8 * 8;
    return i < groupEnd ? kGroup : kTail;
}

// The head is the whole pixels that fit before the next multiple of 8, so it is one pixel at most:
// dst % 8 == 4 gives one, dst % 8 == 5 leaves 3 bytes and gives none.
Role PixelRole(const uint8_t* dst, int32_t p, int32_t pixels, bool aligned) {
    int32_t head = aligned ? static_cast<int32_t>(Lo(ToAligned(dst) / 4, pixels)) : 0;
    if (p < head) return kHead;
    int32_t groupEnd = head + (pixels - head) / 2 * 2;
    return p < groupEnd ? kGroup : kTail;
}

// The level has no name here or in the other kernels whose result is the same at both levels.
void ZeroBytes(Level, uint8_t* dst, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = 0;
}

void FillBytes(Level, uint8_t* dst, int32_t n, uint8_t value) {
    for (int32_t i = 0; i < n; ++i) dst[i] = value;
}

// The lowest byte of the pixel goes first: 0x11223344 is stored as 44 33 22 11. Up to three bytes
// past the last whole pixel are left as they were.
void FillPixels(Level, uint8_t* dst, int32_t n, uint32_t pixel) {
    for (int32_t p = 0; p < n / 4; ++p)
        for (int c = 0; c < 4; ++c) dst[4 * p + c] = B(pixel >> (8 * c));
}

void CopyBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

// Only the SSE level has an aligned head, so at t 128 its result depends on the address of dst:
// head bytes use the exact formula, group bytes the rounded average.
void LerpBytes(Level level, uint8_t* dst, const uint8_t* src, int32_t t, int32_t n) {
    Lerp(level, dst, dst, src, t, n, level == kSse);
}

// No head at either level, whatever the address of dst.
void LerpTwoSources(Level level, uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t t, int32_t n) {
    Lerp(level, dst, a, b, t, n, false);
}

namespace {

void BlendAlpha(Level level, uint8_t* dst, const uint8_t* src, bool scaled, int64_t op, int32_t n) {
    op = Op(op);
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int64_t alpha = s[3];
        // Alpha 255 with op 128 gives 127. The source weight is a + 1, so an alpha of 255 at full
        // opacity reaches 256 and replaces the colour.
        int64_t a = scaled ? FloorDiv(alpha * op, 256) : alpha;
        Role role = PixelRole(dst, p, pixels, level == kSse);
        if (role == kGroup) {
            // Groups blend all four channels, so destination alpha changes here, while the other
            // branches leave it alone. The weights sum to 257, and 255 * 257 / 256 still floors to
            // 255. One floor or two matters: d 1, s 1, a 127 is 257 / 256 = 1 at the plain level
            // but 0 + 0 at the SSE level.
            for (int c = 0; c < 4; ++c) {
                if (level == kPlain) d[c] = B(FloorDiv(d[c] * (256 - a) + s[c] * (a + 1), 256));
                else d[c] = B(Lo(255, FloorDiv(d[c] * (256 - a), 256) + FloorDiv(s[c] * (a + 1), 256)));
            }
        } else if (level == kPlain) {
            // The plain level has no head, so this is the odd last pixel. The scaled form floors
            // twice and the unscaled one floors the difference, so opacity 256 need not give the
            // same byte as the unscaled kernel.
            for (int c = 0; c < 3; ++c) {
                if (scaled) d[c] = B(FloorDiv(d[c] * (256 - a), 256) + FloorDiv(s[c] * (a + 1), 256));
                else d[c] = B(d[c] + FloorDiv((s[c] - d[c]) * (alpha + 1), 256));
            }
        } else {
            for (int c = 0; c < 3; ++c) d[c] = B(d[c] + FloorDiv((s[c] - d[c]) * (a + 1), 256));
        }
    }
}

void AddAlpha(Level level, uint8_t* dst, const uint8_t* src, bool scaled, int64_t op, int32_t n) {
    op = Op(op);
    int32_t pixels = n > 0 ? n / 4 : 0;
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int64_t w;
        // The plain weight reaches 256 at alpha 255; the SSE level stops at 255 before opacity is
        // applied.
        if (level == kPlain) w = scaled ? FloorDiv(op * (s[3] + 1), 256) : s[3] + 1;
        else w = scaled ? FloorDiv(Lo(s[3] + 1, 255) * op, 256) : Lo(s[3] + 1, 255);
        // The source is cut to the room left under 255 before it is weighed, so the sum cannot
        // overflow. With d 200, s 100 and alpha 255 the room is 55: plain gives 255, SSE adds
        // floor(55 * 255 / 256) = 54 and gives 254. Alpha is not written.
        for (int c = 0; c < 3; ++c) d[c] = B(d[c] + FloorDiv(Lo(s[c], 255 - d[c]) * w, 256));
    }
}

}  // namespace

void BlendBySourceAlpha(Level level, uint8_t* dst, const uint8_t* src, int32_t n) {
    BlendAlpha(level, dst, src, false, 256, n);
}

void BlendBySourceAlphaScaled(Level level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    BlendAlpha(level, dst, src, true, op, n);
}

// The first path weighs a whole pixel by the first byte of its mask pixel and leaves alpha alone;
// the soft path works on single bytes. The threshold is read only by the soft path.
void BlendByMask(Level level, uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                 int32_t vagueness, int32_t n) {
    int32_t pixels = n > 0 ? n / 4 : 0;
    if (level == kPlain || vagueness == 256) {
        for (int32_t p = 0; p < pixels; ++p) {
            int64_t w = MaskWeight(mask[4 * p]);
            // Weight 1 is skipped along with 0. It would still move some bytes: d 0 and s 255
            // would give 0 - floor(-255 / 256) = 1.
            if (w <= 1) continue;
            for (int c = 0; c < 3; ++c) {
                uint8_t& d = dst[4 * p + c];
                // Subtracting a floored difference rounds the opposite way from Exact: d 10, s 5,
                // w 128 is 10 - 2 = 8, not 7.
                d = B(d - FloorDiv((d - src[4 * p + c]) * w, 256));
            }
        }
        return;
    }
    // Both settings are held to the range of a signed 16-bit number before they are multiplied.
    int64_t v = Clamp(vagueness, -32768, 32767), t = Clamp(threshold, -32768, 32767);
    int64_t h = FloorDiv(v, 2);
    // Soft edge: the groups weigh each byte by its own mask byte; the tail
    // (the last n mod 8 bytes, whole pixels or not) goes byte by byte through
    // the table, alpha included.
    for (int32_t i = 0; i < n; ++i) {
        if (ByteRole(dst, i, n, false) == kGroup) {
            // The result lies in 1..256. With v 2 and t 128, h is 1 and the sum is mask + 256 -
            // 256, so mask 99 gives weight 100.
            int64_t w = Lo(255, Hi(0, mask[i] * h + t * (1 + h) - 128 * v)) + 1;
            dst[i] = B(Lo(255, dst[i] + FloorDiv(src[i] * w, 256) - FloorDiv(dst[i] * w, 256)));
        } else {
            int64_t w = MaskWeight(mask[i]);
            if (w <= 1) continue;
            dst[i] = B(dst[i] - FloorDiv((dst[i] - src[i]) * w, 256));
        }
    }
}

void AddBytesSaturate(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = B(Lo(dst[i] + src[i], 255));
}

void AddBytesScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int64_t o = Op(op);
    for (int32_t i = 0; i < n; ++i) {
        int64_t d = dst[i], s = src[i];
        // Groups scale the source and then cap; the tail caps the sum and then scales the gain.
        // For d 200, s 100, o 128 the group gives 250, the tail 200 + floor(55 / 2) = 227.
        if (ByteRole(dst, i, n, false) == kGroup) dst[i] = B(Lo(255, d + FloorDiv(s * o, 256)));
        else dst[i] = B(d + FloorDiv((Lo(d + s, 255) - d) * o, 256));
    }
}

// The opacity argument is accepted to keep the signature but ignored; the 256 passed on is not
// read either when scaled is false.
void AddBySourceAlpha(Level level, uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
    AddAlpha(level, dst, src, false, 256, n);
}

void AddBySourceAlphaScaled(Level level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    AddAlpha(level, dst, src, true, op, n);
}

// Source minus destination, not the reverse: s 80 over d 50 leaves 30, s 50 over d 80 leaves 0.
void SubtractBytesSaturate(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = B(Hi(0, src[i] - dst[i]));
}

void MultiplyBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    // The split is at whole groups of 4 bytes rather than 8, so ByteRole does not apply. For d 2,
    // s 127 the two divisions differ: 256 / 256 = 1 against 254 / 255 = 0.
    int32_t whole = n > 0 ? n / 4 * 4 : 0;
    for (int32_t i = 0; i < n; ++i) {
        int64_t d = dst[i], s = src[i];
        dst[i] = B(i < whole ? FloorDiv(d * (s + 1), 256) : FloorDiv(s * d, 255));
    }
}

void ScreenBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        int64_t d = dst[i], s = src[i];
        // The product rounds as in MultiplyBytes: d 2, s 127 gives 128 in a group and 129 in the
        // tail.
        if (ByteRole(dst, i, n, false) == kGroup) dst[i] = B(Lo(255, d + s - FloorDiv(d * (s + 1), 256)));
        else dst[i] = B(d + s - FloorDiv(s * d, 255));
    }
}

void ScreenBytesScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int64_t o = Op(op);
    for (int32_t i = 0; i < n; ++i) {
        int64_t d = dst[i], s = src[i];
        // Divides by 255 at each position, so opacity 256 can still differ from ScreenBytes inside
        // a group.
        int64_t screen = s + d - FloorDiv(s * d, 255);
        dst[i] = B(d + FloorDiv((screen - d) * o, 256));
    }
}

void MaxBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = B(Hi(dst[i], src[i]));
}

void MinBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = B(Lo(dst[i], src[i]));
}

void LinearBurnBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = B(Hi(0, dst[i] + src[i] - 255));
}

// A source of 128 leaves the destination unchanged; each step away from it counts double.
void LinearLightBytes(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = B(Lo(255, Hi(0, dst[i] + 2 * src[i] - 256)));
}

// Averages 2 x 2 blocks, so both source rows must hold 2 * outputPixels pixels. The stride is
// widened to 64 bits before it is multiplied.
void HalveRows(Level level, uint8_t* dst, const uint8_t* src, int32_t sourceWidth, int32_t outputPixels) {
    const uint8_t* below = src + static_cast<int64_t>(sourceWidth) * 4;
    for (int32_t i = 0; i < outputPixels; ++i) {
        for (int c = 0; c < 4; ++c) {
            int64_t tl = src[8 * i + c], tr = src[8 * i + 4 + c];
            int64_t bl = below[8 * i + c], br = below[8 * i + 4 + c];
            if (level == kPlain) {
                dst[4 * i + c] = B((tl + tr + bl + br) / 4);
            } else {
                // Two rounded-up averages can exceed the plain one: for 0, 0, 0, 1 the halves are
                // 0 and 1 and the result is 1, where the plain level gives 0.
                int64_t left = (tl + bl + 1) / 2, right = (tr + br + 1) / 2;
                dst[4 * i + c] = B((left + right + 1) / 2);
            }
        }
    }
}

namespace {

// The destination alpha comes as an argument so that a caller can scale it first. For da 128 and
// sa 128 the combined alpha is 256 - 64 = 192 and the weight 32768 / 192 = 170.
void OverWithAlpha(uint8_t* d, const uint8_t* s, int64_t da) {
    int64_t sa = s[3];
    int64_t combined = da + sa - FloorDiv(da * sa, 255);
    d[3] = B(combined);
    // Zero combined alpha would divide by zero; the colours are then left alone. Combined is at
    // least sa, so the weight stays within 256 and the colours need no clamp.
    int64_t w = combined == 0 ? 0 : FloorDiv(sa * 256, combined);
    for (int c = 0; c < 3; ++c) d[c] = B(d[c] + FloorDiv((s[c] - d[c]) * w, 256));
}

}  // namespace

void CompositeOver(Level, uint8_t* dst, const uint8_t* src, int32_t n) {
    for (int32_t p = 0; p < (n > 0 ? n / 4 : 0); ++p) OverWithAlpha(dst + 4 * p, src + 4 * p, dst[4 * p + 3]);
}

// Colours held to 0..255 where the weight passes a whole.
void CompositeOverScaled(Level, uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int64_t o = Op(op);
    for (int32_t p = 0; p < (n > 0 ? n / 4 : 0); ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int64_t da = d[3], sa = s[3];
        int64_t combined = da + FloorDiv((sa - FloorDiv(da * sa, 255)) * o, 256);
        d[3] = B(combined);
        // Opacity can make combined smaller than sa, so the weight may pass 65536: da 0, sa 255, o
        // 2 gives combined 1 and weight 65280 * 2 = 130560. That is why the colours are clamped.
        int64_t w = combined == 0 ? 0 : FloorDiv(sa * 256, combined) * o;
        for (int c = 0; c < 3; ++c) d[c] = B(Clamp(d[c] + FloorDiv((s[c] - d[c]) * w, 65536), 0, 255));
    }
}

void CompositeOverTargetScaled(Level, uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t n) {
    int64_t o = Op(targetOp);
    for (int32_t p = 0; p < (n > 0 ? n / 4 : 0); ++p) {
        // Scaled before compositing, so the lowered alpha decides both the combined alpha and the
        // colour weight: alpha 200 at 128 counts as 100.
        int64_t scaled = FloorDiv(dst[4 * p + 3] * o, 256);
        dst[4 * p + 3] = B(scaled);
        OverWithAlpha(dst + 4 * p, src + 4 * p, scaled);
    }
}

void CompositeOverBothScaled(Level, uint8_t* dst, const uint8_t* src, int32_t targetOp, int32_t sourceOp, int32_t n) {
    int64_t to = Op(targetOp), so = Op(sourceOp);
    for (int32_t p = 0; p < (n > 0 ? n / 4 : 0); ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int64_t sa = s[3];
        int64_t scaled = FloorDiv(d[3] * to, 256);
        int64_t combined = scaled + FloorDiv((sa - FloorDiv((sa + 1) * scaled, 256)) * so, 256);
        d[3] = B(combined);
        for (int c = 0; c < 3; ++c) {
            int64_t step = FloorDiv((s[c] - d[c]) * so, 256);
            // The + 1 keeps the divisor above zero when both alphas are 0. The step is floored,
            // but this quotient is cut toward zero: step -3, sa 100, combined 199 gives -1, not
            // -2.
            d[c] = B(Clamp(d[c] + TruncDiv(step * sa, combined + 1), 0, 255));
        }
    }
}

// Expects s and d in 0..255; the divisors of cases 11 and 12 and the root of case 15 rely on it. A
// mode without a case yields s.
int32_t ModeValue(int32_t mode, int32_t s, int32_t d) {
    auto clamp = [](int64_t v) { return static_cast<int32_t>(Clamp(v, 0, 255)); };
    switch (mode) {
    case 0: return s;
    case 1: return static_cast<int32_t>(Lo(255, s + d));
    case 2: return static_cast<int32_t>(Hi(0, s - d));
    case 3: return s * d / 255;
    case 4: return d == 0 ? (s > 0 ? 255 : 0) : static_cast<int32_t>(Lo(255, 255 * s / d));
    case 5: return s + d - s * d / 255;
    case 6: return s > d ? s : d;
    case 7: return s < d ? s : d;
    case 8: return s > d ? s - d : d - s;
    // Divided before it is doubled: s 100, d 130 gives 230 - 2 * 50 = 130, where doubling first
    // would give 129.
    case 9: return s + d - 2 * (s * d / 255);
    case 10:
        if (d < 128) return 2 * s * d / 255;
        if (d == 128) return s;
        return s * (512 - 2 * d) / 255 + 2 * d - 257;
    case 11: return static_cast<int32_t>(Lo(255, 256 * d / (256 - s)));
    case 12: return static_cast<int32_t>(Hi(0, 255 - 256 * (255 - d) / (s + 1)));
    case 13: return static_cast<int32_t>(Hi(0, s + d - 255));
    case 14:
        if (s < 128) return 2 * s * d / 255;
        if (s == 128) return d;
        return d * (512 - 2 * s) / 255 + 2 * s - 257;
    case 15: {
        // s 128 leaves d unchanged in each branch. For d 100, k is 16371: s 0 gives 100 - 64 = 36,
        // s 255 gives 100 + 31 = 131. For d 0 and s 255, k is 4096 and the result 15.
        double root = std::sqrt(256.0 - d);
        if (s < 128) {
            int64_t k = static_cast<int64_t>(std::floor(16384 - root));
            return clamp(d + FloorDiv((s - 128) * k, 32768));
        }
        if (d <= 32) {
            int64_t k = static_cast<int64_t>(std::floor(16384 - root * (768 - 8 * d)));
            return clamp(d + FloorDiv((s - 128) * k, 32768));
        }
        int64_t k = static_cast<int64_t>(std::floor(16384 - root));
        return clamp(d + FloorDiv((s - 128) * k, 65536));
    }
    case 16:
        // s 0 and s 255 are answered apart because their divisors, 2 * s and 510 - 2 * s, would be
        // zero.
        if (s == 0) return 0;
        if (s < 128) return static_cast<int32_t>(Hi(0, FloorDiv(255 * (d + 2 * s - 255), 2 * s)));
        if (s < 255) return static_cast<int32_t>(Lo(255, 255 * d / (510 - 2 * s)));
        return 255;
    case 17: return clamp(2 * s + d - 256);
    case 18:
        if (s < 128) return static_cast<int32_t>(Lo(d, 2 * s));
        return static_cast<int32_t>(Hi(d, 2 * s - 255));
    }
    return s;
}

namespace {

// The template family of a mode: mix by w / N.
int64_t Mix(int64_t d, int64_t target, int64_t w, int64_t scale) { return d + FloorDiv((target - d) * w, scale); }

}  // namespace

void BlendRow(Level level, int32_t row, int32_t mode, bool full, uint8_t* dst, const uint8_t* src,
              const uint8_t* mask, int32_t op, int32_t threshold, int32_t vagueness, int32_t n) {
    // Entries handed to the pixel kernels.
    if (row == 0 && full) {
        switch (mode) {
        case 0: return CopyBytes(level, dst, src, n);
        case 1: return AddBytesSaturate(level, dst, src, n);
        case 2: return SubtractBytesSaturate(level, dst, src, n);
        case 3: return MultiplyBytes(level, dst, src, n);
        case 5: return ScreenBytes(level, dst, src, n);
        case 6: return MaxBytes(level, dst, src, n);
        case 7: return MinBytes(level, dst, src, n);
        case 13: return LinearBurnBytes(level, dst, src, n);
        case 17: return LinearLightBytes(level, dst, src, n);
        }
    }
    if (row == 0 && !full) {
        switch (mode) {
        case 0: return LerpBytes(level, dst, src, op, n);
        case 1: return AddBytesScaled(level, dst, src, op, n);
        case 5: return ScreenBytesScaled(level, dst, src, op, n);
        }
    }
    if (row == 1 && mode == 0) {
        return full ? BlendBySourceAlpha(level, dst, src, n) : BlendBySourceAlphaScaled(level, dst, src, op, n);
    }
    if (row == 1 && mode == 1) {
        return full ? AddBySourceAlpha(level, dst, src, op, n) : AddBySourceAlphaScaled(level, dst, src, op, n);
    }
    if (row == 2 && mode == 0 && full) return BlendByMask(level, dst, src, mask, threshold, vagueness, n);

    int64_t o = Op(op);
    int32_t pixels = n > 0 ? n / 4 : 0;
    if (row == 0) {
        // Row 0 covers each of the n bytes, alpha and a partial last pixel included; the other
        // rows change colours of whole pixels only.
        for (int32_t i = 0; i < n; ++i) {
            int64_t d = dst[i], t = ModeValue(mode, src[i], dst[i]);
            if (full) dst[i] = B(t);
            else if (mode == 8) dst[i] = B(d + TruncDiv((t - d) * o, 256));
            else dst[i] = B(Mix(d, t, o, 256));
        }
        return;
    }
    for (int32_t p = 0; p < pixels; ++p) {
        uint8_t* d = dst + 4 * p;
        const uint8_t* s = src + 4 * p;
        int64_t w, scale = 256;
        if (row == 1) {
            w = full ? s[3] + 1 : FloorDiv(o * (s[3] + 1), 256);
        } else {
            w = MaskWeight(mask[4 * p]);
            if (w <= 1) continue;
            if (row == 3) {
                // Mode 0 multiplies by alpha itself, so an opaque source under a full mask weighs
                // 65280 of 65536: d 0, s 255 ends at 254. The other modes reach the whole 65536.
                w *= mode == 0 ? s[3] : s[3] + 1;
                scale = 65536;
            }
        }
        for (int c = 0; c < 3; ++c) d[c] = B(Mix(d[c], ModeValue(mode, s[c], d[c]), w, scale));
    }
}

}  // namespace ref
