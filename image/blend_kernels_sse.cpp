// The blend-mode row kernels in SSE2 vector code. Each mode's value is
// worked out in 16-bit lanes from its definition (or, for Soft Light, read
// from its table lane by lane), and the opacity, alpha and mask weighting is
// done four pixels at a time. The values are exactly those of the scalar
// kernels: the modes do not depend on the kernel level. Whatever is left of a
// row after its last whole 16 bytes goes to the scalar kernel of the entry.
#include <cstdint>

#include "image/blend_kernels.h"
#include "image/blend_modes.h"
#include "image/kernel_common.h"

#include "image/sse_lanes.h"

using namespace sse;

namespace {


// x / 255 for 0 <= x <= 255 * 255 in unsigned 16-bit lanes.
VT_SSE2 inline __m128i Div255Lanes(__m128i x) {
    __m128i t = _mm_add_epi16(_mm_add_epi16(x, Splat(1)), _mm_srli_epi16(x, 8));
    return _mm_srli_epi16(t, 8);
}

// Truncating quotient of non-negative 16-bit lanes, num <= 65535 and
// 1 <= den <= 256, exact wherever it is below 256 (every mode that divides
// holds its quotient to 255, so larger ones need only stay large). The
// reciprocal estimate with one Newton step is off by less than 2^-21 of the
// quotient, 1.3e-4 below 256; adding 1/1024 lifts a whole quotient safely
// above its integer, while one that is not whole lies at least 1/den (1/256)
// below the next integer, so neither crosses an integer when truncated.
VT_SSE2 inline __m128 QuotientOf(__m128 num, __m128 den) {
    __m128 r = _mm_rcp_ps(den);
    r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(den, r)));
    return _mm_add_ps(_mm_mul_ps(num, r), _mm_set1_ps(1.0f / 1024.0f));
}

VT_SSE2 inline __m128i DivideLanes(__m128i num, __m128i den) {
    __m128i z = _mm_setzero_si128();
    __m128 nl = _mm_cvtepi32_ps(_mm_unpacklo_epi16(num, z)), nh = _mm_cvtepi32_ps(_mm_unpackhi_epi16(num, z));
    __m128 dl = _mm_cvtepi32_ps(_mm_unpacklo_epi16(den, z)), dh = _mm_cvtepi32_ps(_mm_unpackhi_epi16(den, z));
    __m128i ql = _mm_cvttps_epi32(QuotientOf(nl, dl)), qh = _mm_cvttps_epi32(QuotientOf(nh, dh));
    // Quotients up to 65535 pass the signed pack only after a shift of bias.
    __m128i bias = _mm_set1_epi32(32768);
    return _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(ql, bias), _mm_sub_epi32(qh, bias)), Splat(-32768));
}

// mask ? a : b
VT_SSE2 inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// min(q, 255) for unsigned lanes (SSE2 has no unsigned 16-bit minimum).
VT_SSE2 inline __m128i Min255Unsigned(__m128i q) {
    return Select(_mm_cmpeq_epi16(_mm_srli_epi16(q, 8), _mm_setzero_si128()), q, Splat(255));
}

VT_SSE2 inline __m128i Clamp255Lanes(__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), Splat(255)); }

// Mode values on eight lanes of s and d (0..255 each).
struct NormalLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i) { return s; }
};
struct AddLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return _mm_min_epi16(_mm_add_epi16(s, d), Splat(255)); }
};
struct SubtractLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return _mm_subs_epu16(s, d); }
};
struct MultiplyLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return Div255Lanes(_mm_mullo_epi16(s, d)); }
};
struct DivideLanesMode {
    // d = 0 gives 255 for any s > 0 and 0 for s = 0, as d = 1 does once held to 255.
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        return Min255Unsigned(DivideLanes(_mm_mullo_epi16(s, Splat(255)), _mm_max_epi16(d, Splat(1))));
    }
};
struct ScreenLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        return _mm_sub_epi16(_mm_add_epi16(s, d), Div255Lanes(_mm_mullo_epi16(s, d)));
    }
};
struct LightenLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return _mm_max_epi16(s, d); }
};
struct DarkenLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return _mm_min_epi16(s, d); }
};
struct DifferenceLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return _mm_or_si128(_mm_subs_epu16(s, d), _mm_subs_epu16(d, s)); }
};
struct ExclusionLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        __m128i p = Div255Lanes(_mm_mullo_epi16(s, d));
        return _mm_sub_epi16(_mm_add_epi16(s, d), _mm_add_epi16(p, p));
    }
};
// Overlay with the roles of its two bytes given: the "light" byte picks the
// branch (d for Overlay, s for Hard Light). Both branches are one product:
// below the middle 2 light other / 255, above it other (512 - 2 light) / 255
// + 2 light - 257; the middle gives the other byte.
VT_SSE2 inline __m128i OverlayOf(__m128i other, __m128i light) {
    __m128i twice = _mm_add_epi16(light, light);
    __m128i below = _mm_cmplt_epi16(light, Splat(128));
    __m128i factor = Select(below, twice, _mm_sub_epi16(Splat(512), twice));
    __m128i v = Div255Lanes(_mm_mullo_epi16(other, factor));
    v = _mm_add_epi16(v, _mm_andnot_si128(below, _mm_sub_epi16(twice, Splat(257))));
    return Select(_mm_cmpeq_epi16(light, Splat(128)), other, v);
}
struct OverlayLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return OverlayOf(s, d); }
};
struct HardLightLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return OverlayOf(d, s); }
};
struct ColorDodgeLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        return Min255Unsigned(DivideLanes(_mm_slli_epi16(d, 8), _mm_sub_epi16(Splat(256), s)));
    }
};
struct ColorBurnLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        __m128i q = DivideLanes(_mm_slli_epi16(_mm_sub_epi16(Splat(255), d), 8), _mm_add_epi16(s, Splat(1)));
        // 255 - q below 0 is 0; q itself may pass 32767, so subtract saturating.
        return _mm_subs_epu16(Splat(255), q);
    }
};
struct LinearBurnLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) { return _mm_subs_epu16(_mm_add_epi16(s, d), Splat(255)); }
};
// Soft Light's curves take a square root; its table is the definition.
struct SoftLightLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        alignas(16) uint16_t sv[8], dv[8], out[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(sv), s);
        _mm_store_si128(reinterpret_cast<__m128i*>(dv), d);
        const uint8_t(*table)[256] = BlendLookupTables[kBlendSoftLight - kFirstTableMode];
        for (int i = 0; i < 8; ++i) out[i] = table[sv[i]][dv[i]];
        return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
    }
};
struct VividLightLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        // Below the middle: max(0, 255 (d + 2s - 255)) / 2s (0 for s = 0);
        // above it: 255 d / (510 - 2s), held to 255; s = 255 gives 255.
        __m128i twoS = _mm_add_epi16(s, s);
        __m128i lowSum = _mm_subs_epu16(_mm_add_epi16(d, twoS), Splat(255));   // max(0, d + 2s - 255) <= 254
        __m128i lowNum = _mm_mullo_epi16(lowSum, Splat(255));
        __m128i lowDen = _mm_max_epi16(twoS, Splat(1));
        __m128i highNum = _mm_mullo_epi16(d, Splat(255));
        __m128i highDen = _mm_max_epi16(_mm_sub_epi16(Splat(510), twoS), Splat(1));
        __m128i isLow = _mm_cmplt_epi16(s, Splat(128));
        __m128i q = DivideLanes(Select(isLow, lowNum, highNum), Select(isLow, lowDen, highDen));
        return Select(_mm_cmpeq_epi16(s, Splat(255)), Splat(255), Min255Unsigned(q));
    }
};
struct LinearLightLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        return Clamp255Lanes(_mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(s, s), d), Splat(256)));
    }
};
struct PinLightLanes {
    VT_SSE2 static __m128i Get(__m128i s, __m128i d) {
        __m128i twoS = _mm_add_epi16(s, s);
        __m128i low = _mm_min_epi16(d, twoS);
        __m128i high = _mm_max_epi16(d, _mm_sub_epi16(twoS, Splat(255)));
        return Select(_mm_cmplt_epi16(s, Splat(128)), low, high);
    }
};


// The scalar entries each vector entry hands its row ends to.
BlendKernelRows ScalarRows;

template <class V, int32_t kEntry>
VT_SSE2 void R0FullSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int32_t i = Blocks(dst, src, n, [](__m128i d, __m128i s) { return V::Get(s, d); });
    if (i < n) ScalarRows.R0[kEntry](dst + i, src + i, op, n - i);
}

template <class V, int32_t kEntry>
VT_SSE2 void R0PartialSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    const __m128i w = Splat(static_cast<int16_t>(kernels::ClampOp(op)));
    int32_t i = Blocks(dst, src, n, [w](__m128i d, __m128i s) { return Mix256(d, V::Get(s, d), w); });
    if (i < n) ScalarRows.R0[kEntry](dst + i, src + i, op, n - i);
}

// Difference at partial opacity rounds its step toward zero.
template <class V, int32_t kEntry>
VT_SSE2 void R0PartialTowardZeroSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    const __m128i w = Splat(static_cast<int16_t>(kernels::ClampOp(op)));
    int32_t i = Blocks(dst, src, n, [w](__m128i d, __m128i s) {
        __m128i v = V::Get(s, d);
        __m128i up = _mm_srli_epi16(_mm_mullo_epi16(_mm_subs_epu16(v, d), w), 8);
        __m128i down = _mm_srli_epi16(_mm_mullo_epi16(_mm_subs_epu16(d, v), w), 8);
        return _mm_sub_epi16(_mm_add_epi16(d, up), down);
    });
    if (i < n) ScalarRows.R0[kEntry](dst + i, src + i, op, n - i);
}

template <class V, int32_t kEntry>
VT_SSE2 void R1FullSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int32_t i = Blocks(dst, src, n, [](__m128i d, __m128i s) {
        __m128i w = _mm_and_si128(_mm_add_epi16(BroadcastAlpha16(s), Splat(1)), ColourLanes());
        return Mix256(d, V::Get(s, d), w);
    });
    if (i < n) ScalarRows.R1[kEntry](dst + i, src + i, op, n - i);
}

template <class V, int32_t kEntry>
VT_SSE2 void R1PartialSse(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = kernels::ClampOp(op);
    if (op == 256) {
        R1FullSse<V, kEntry + 1>(dst, src, op, n);
        return;
    }
    // floor(op (A + 1) / 256) as the high half of (op << 8) (A + 1).
    const __m128i scaled = Splat(static_cast<int16_t>(op << 8));
    int32_t i = Blocks(dst, src, n, [scaled](__m128i d, __m128i s) {
        __m128i w = _mm_mulhi_epu16(scaled, _mm_add_epi16(BroadcastAlpha16(s), Splat(1)));
        return Mix256(d, V::Get(s, d), _mm_and_si128(w, ColourLanes()));
    });
    if (i < n) ScalarRows.R1[kEntry](dst + i, src + i, op, n - i);
}

// The same for the masked rows: a block whose four mask weights are all 0
// (a clear stretch of the mask) is left as it is.
template <class Body>
VT_SSE2 inline int32_t MaskedBlocks(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t n, Body body) {
    __m128i z = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i wlo, whi;
        if (!TableMaskWeights(mask + i, &wlo, &whi)) continue;
        __m128i d = Load16(dst + i), s = Load16(src + i);
        __m128i lo = body(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), wlo);
        __m128i hi = body(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), whi);
        Store16(dst + i, _mm_packus_epi16(lo, hi));
    }
    return i;
}

template <class V, int32_t kEntry>
VT_SSE2 void R2MaskedSse(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold, int32_t vagueness,
                         int32_t n) {
    int32_t i = MaskedBlocks(dst, src, mask, n, [](__m128i d, __m128i s, __m128i w) { return Mix256(d, V::Get(s, d), w); });
    if (i < n) ScalarRows.R2[kEntry](dst + i, src + i, mask + i, threshold, vagueness, n - i);
}

// 32-bit products of signed 16-bit lanes, low four and high four.
VT_SSE2 inline void Multiply32(__m128i a, __m128i b, __m128i* lo, __m128i* hi) {
    __m128i l = _mm_mullo_epi16(a, b), h = _mm_mulhi_epi16(a, b);
    *lo = _mm_unpacklo_epi16(l, h);
    *hi = _mm_unpackhi_epi16(l, h);
}

// d + floor((v - d) W / 65536) with W = mask weight (0..256) x (A + bias),
// which reaches 65536: W is split into its high byte Wh (0..256) and low
// byte Wl, and (v - d) W = (v - d) Wl + ((v - d) Wh << 8) in 32 bits.
template <class V, int32_t kAlphaBias, int32_t kEntry>
VT_SSE2 void R3MaskedSse(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold, int32_t vagueness,
                         int32_t n) {
    int32_t i = MaskedBlocks(dst, src, mask, n, [](__m128i d, __m128i s, __m128i wm) {
        __m128i wa = _mm_add_epi16(BroadcastAlpha16(s), Splat(kAlphaBias));
        __m128i low = _mm_mullo_epi16(wm, wa), high = _mm_mulhi_epu16(wm, wa);
        __m128i wl = _mm_and_si128(low, Splat(255));
        __m128i wh = _mm_or_si128(_mm_srli_epi16(low, 8), _mm_slli_epi16(high, 8));
        __m128i step = _mm_sub_epi16(V::Get(s, d), d);
        __m128i a0, a1, b0, b1;
        Multiply32(step, wl, &a0, &a1);
        Multiply32(step, wh, &b0, &b1);
        __m128i p0 = _mm_add_epi32(a0, _mm_slli_epi32(b0, 8));
        __m128i p1 = _mm_add_epi32(a1, _mm_slli_epi32(b1, 8));
        return _mm_add_epi16(d, _mm_packs_epi32(_mm_srai_epi32(p0, 16), _mm_srai_epi32(p1, 16)));
    });
    if (i < n) ScalarRows.R3[kEntry](dst + i, src + i, mask + i, threshold, vagueness, n - i);
}

template <class V, int32_t kMode>
void FillFamily(BlendKernelRows* rows, bool towardZero) {
    constexpr int32_t partial = 2 * kMode, full = 2 * kMode + 1;
    rows->R0[partial] = towardZero ? R0PartialTowardZeroSse<V, partial> : R0PartialSse<V, partial>;
    rows->R0[full] = R0FullSse<V, full>;
    rows->R1[partial] = R1PartialSse<V, partial>;
    rows->R1[full] = R1FullSse<V, full>;
    rows->R2[partial] = rows->R2[full] = R2MaskedSse<V, partial>;
    rows->R3[partial] = R3MaskedSse<V, kMode == kBlendNormal ? 0 : 1, partial>;
}

}  // namespace

void FillSseBlendKernels(BlendKernelRows* rows) {
    ScalarRows = *rows;
    FillFamily<NormalLanes, kBlendNormal>(rows, false);
    FillFamily<AddLanes, kBlendAdd>(rows, false);
    FillFamily<SubtractLanes, kBlendSubtract>(rows, false);
    FillFamily<MultiplyLanes, kBlendMultiply>(rows, false);
    FillFamily<DivideLanesMode, kBlendDivide>(rows, false);
    FillFamily<ScreenLanes, kBlendScreen>(rows, false);
    FillFamily<LightenLanes, kBlendLighten>(rows, false);
    FillFamily<DarkenLanes, kBlendDarken>(rows, false);
    FillFamily<DifferenceLanes, kBlendDifference>(rows, true);
    FillFamily<ExclusionLanes, kBlendExclusion>(rows, false);
    FillFamily<OverlayLanes, kBlendOverlay>(rows, false);
    FillFamily<ColorDodgeLanes, kBlendColorDodge>(rows, false);
    FillFamily<ColorBurnLanes, kBlendColorBurn>(rows, false);
    FillFamily<LinearBurnLanes, kBlendLinearBurn>(rows, false);
    FillFamily<HardLightLanes, kBlendHardLight>(rows, false);
    FillFamily<SoftLightLanes, kBlendSoftLight>(rows, false);
    FillFamily<VividLightLanes, kBlendVividLight>(rows, false);
    FillFamily<LinearLightLanes, kBlendLinearLight>(rows, false);
    FillFamily<PinLightLanes, kBlendPinLight>(rows, false);
}
