// The blend modes' vector row kernels, written once for any vector width.
//
// Each instruction-set file includes this inside an unnamed namespace after
// defining its vector words, so that it gets a copy of its own compiled for
// its own instructions: nothing compiled for AVX2 can be picked by the linker
// for a processor that only has SSE2. The includer defines:
//   VL, VF           the integer and float vector types
//   VX(name)         the intrinsic of that name at the width (_mm_name, _mm256_name)
//   VT_LANES         the attribute that enables the width's instructions
//   kLaneBytes       bytes in one vector
//   LoadV, StoreV, ZeroV, AndV, OrV, AndNotV, CmpLtV
//   MaskTableWords   MaskAlphaTable at the blue byte of each pixel of one
//                    vector of mask bytes, as 32-bit words in pixel order
//   AnyNonZero       true when any bit of a vector is set
//   VT_SOFT_LIGHT_BY_TABLE, when defined: Soft Light comes from the
//                    includer's SoftLightLookup (its table at (s, d) lane by
//                    lane) instead of the arithmetic below
//   EndRows          the entries that take whatever is left after the last
//                    whole vector of a row
//
// The arithmetic works on 16-bit lanes, two pixels per 128 bits. The wider
// instructions unpack and pack each 128-bit half on its own, so every
// formula below sees the same pixels in the same lanes at any width, and the
// values are exactly those of the scalar kernels.

VT_LANES inline VL Splat(int16_t v) { return VX(set1_epi16)(v); }

// x / 255 for 0 <= x <= 255 * 255 in unsigned 16-bit lanes.
VT_LANES inline VL Div255Lanes(VL x) {
    VL t = VX(add_epi16)(VX(add_epi16)(x, Splat(1)), VX(srli_epi16)(x, 8));
    return VX(srli_epi16)(t, 8);
}

// min(255, floor(num / den)) on non-negative 16-bit lanes, num <= 65535 and
// 1 <= den <= 256 (every mode that divides holds its quotient to 255). The
// division is correctly rounded: a whole quotient comes out whole, and one
// that is not lies at least 1/den (1/256) from the integers around it, far
// more than the rounding error of a quotient below 256 (2^-16); a larger
// one stays above 255.
VT_LANES inline VL QuotientTo255(VL num, VL den) {
    VL z = ZeroV();
    VF top = VX(set1_ps)(255.0f);
    VF nl = VX(cvtepi32_ps)(VX(unpacklo_epi16)(num, z)), nh = VX(cvtepi32_ps)(VX(unpackhi_epi16)(num, z));
    VF dl = VX(cvtepi32_ps)(VX(unpacklo_epi16)(den, z)), dh = VX(cvtepi32_ps)(VX(unpackhi_epi16)(den, z));
    VL ql = VX(cvttps_epi32)(VX(min_ps)(VX(div_ps)(nl, dl), top));
    VL qh = VX(cvttps_epi32)(VX(min_ps)(VX(div_ps)(nh, dh), top));
    return VX(packs_epi32)(ql, qh);
}

// mask ? a : b
VT_LANES inline VL Select(VL mask, VL a, VL b) { return OrV(AndV(mask, a), AndNotV(mask, b)); }

VT_LANES inline VL Clamp255Lanes(VL v) { return VX(min_epi16)(VX(max_epi16)(v, ZeroV()), Splat(255)); }

// Each 16-bit lane of a pixel gets that pixel's alpha.
VT_LANES inline VL BroadcastAlpha16(VL px16) { return VX(shufflehi_epi16)(VX(shufflelo_epi16)(px16, 0xFF), 0xFF); }

// The colour lanes of the pixels in 16-bit lanes (alpha lanes 0).
VT_LANES inline VL ColourLanes() { return VX(set1_epi64x)(0x0000FFFFFFFFFFFFll); }

// d + floor((v - d) w / 256) for weights 0..256, as
// floor((d (256 - w) + v w) / 256), whose terms fit unsigned 16 bits.
VT_LANES inline VL Mix256(VL d, VL v, VL w) {
    VL sum = VX(add_epi16)(VX(mullo_epi16)(d, VX(sub_epi16)(Splat(256), w)), VX(mullo_epi16)(v, w));
    return VX(srli_epi16)(sum, 8);
}

// Mode values on the lanes of s and d (0..255 each).
struct NormalLanes {
    VT_LANES static VL Get(VL s, VL) { return s; }
};
struct AddLanes {
    VT_LANES static VL Get(VL s, VL d) { return VX(min_epi16)(VX(add_epi16)(s, d), Splat(255)); }
};
struct SubtractLanes {
    VT_LANES static VL Get(VL s, VL d) { return VX(subs_epu16)(s, d); }
};
struct MultiplyLanes {
    VT_LANES static VL Get(VL s, VL d) { return Div255Lanes(VX(mullo_epi16)(s, d)); }
};
struct DivideLanesMode {
    // d = 0 gives 255 for any s > 0 and 0 for s = 0, as d = 1 does once held to 255.
    VT_LANES static VL Get(VL s, VL d) {
        return QuotientTo255(VX(mullo_epi16)(s, Splat(255)), VX(max_epi16)(d, Splat(1)));
    }
};
struct ScreenLanes {
    VT_LANES static VL Get(VL s, VL d) {
        return VX(sub_epi16)(VX(add_epi16)(s, d), Div255Lanes(VX(mullo_epi16)(s, d)));
    }
};
struct LightenLanes {
    VT_LANES static VL Get(VL s, VL d) { return VX(max_epi16)(s, d); }
};
struct DarkenLanes {
    VT_LANES static VL Get(VL s, VL d) { return VX(min_epi16)(s, d); }
};
struct DifferenceLanes {
    VT_LANES static VL Get(VL s, VL d) { return OrV(VX(subs_epu16)(s, d), VX(subs_epu16)(d, s)); }
};
struct ExclusionLanes {
    VT_LANES static VL Get(VL s, VL d) {
        VL p = Div255Lanes(VX(mullo_epi16)(s, d));
        return VX(sub_epi16)(VX(add_epi16)(s, d), VX(add_epi16)(p, p));
    }
};
// Overlay with the roles of its two bytes given: the "light" byte picks the
// branch (d for Overlay, s for Hard Light). Both branches are one product:
// below the middle 2 light other / 255, above it other (512 - 2 light) / 255
// + 2 light - 257; the middle gives the other byte.
VT_LANES inline VL OverlayOf(VL other, VL light) {
    VL twice = VX(add_epi16)(light, light);
    VL below = CmpLtV(light, Splat(128));
    VL factor = Select(below, twice, VX(sub_epi16)(Splat(512), twice));
    VL v = Div255Lanes(VX(mullo_epi16)(other, factor));
    v = VX(add_epi16)(v, AndNotV(below, VX(sub_epi16)(twice, Splat(257))));
    return Select(VX(cmpeq_epi16)(light, Splat(128)), other, v);
}
struct OverlayLanes {
    VT_LANES static VL Get(VL s, VL d) { return OverlayOf(s, d); }
};
struct HardLightLanes {
    VT_LANES static VL Get(VL s, VL d) { return OverlayOf(d, s); }
};
struct ColorDodgeLanes {
    VT_LANES static VL Get(VL s, VL d) {
        return QuotientTo255(VX(slli_epi16)(d, 8), VX(sub_epi16)(Splat(256), s));
    }
};
struct ColorBurnLanes {
    VT_LANES static VL Get(VL s, VL d) {
        VL q = QuotientTo255(VX(slli_epi16)(VX(sub_epi16)(Splat(255), d), 8), VX(add_epi16)(s, Splat(1)));
        return VX(sub_epi16)(Splat(255), q);
    }
};
struct LinearBurnLanes {
    VT_LANES static VL Get(VL s, VL d) { return VX(subs_epu16)(VX(add_epi16)(s, d), Splat(255)); }
};
#if defined(VT_SOFT_LIGHT_BY_TABLE)
struct SoftLightLanes {
    VT_LANES static VL Get(VL s, VL d) { return SoftLightLookup(s, d); }
};
#else
// Soft Light without its table. Its factor k depends on d alone, and in two
// of its three curves the root hardly matters: with u = s - 128 and
// c = ceil(sqrt(256 - d)) (1..16), k = 16384 - c, so
// - s < 128: u k / 32768 = u / 2 + |u| c / 32768, whose fraction part lies
//   in (0, 1/16]: the floor is floor(u / 2);
// - s >= 128, d > 32: u k / 65536 = u / 4 - u c / 65536, less than u / 4 by
//   at most 127 * 16 / 65536 (< 1/4) and by something when u > 0: the floor
//   is floor((u - 1) / 4), 0 for u = 0.
// Only over a dark destination (d <= 32) is k = floor(16384 - sqrt(256 - d)
// (768 - 8d)) worked out, in single precision: each of those 33 products
// lies at least 0.024 from a whole number, far beyond the error of the
// rounded square root and product. 2k < 65536, so floor(u k / 32768) is the
// high half of u * 2k.
VT_LANES inline VL SoftLightDarkFactor(VL d) {
    VL z = ZeroV();
    VL dc = VX(min_epi16)(d, Splat(32));
    VF halves[2] = {VX(cvtepi32_ps)(VX(unpacklo_epi16)(dc, z)), VX(cvtepi32_ps)(VX(unpackhi_epi16)(dc, z))};
    VL k[2];
    for (int i = 0; i < 2; ++i) {
        VF root = VX(sqrt_ps)(VX(sub_ps)(VX(set1_ps)(256.0f), halves[i]));
        VF weight = VX(sub_ps)(VX(set1_ps)(768.0f), VX(mul_ps)(halves[i], VX(set1_ps)(8.0f)));
        k[i] = VX(cvttps_epi32)(VX(sub_ps)(VX(set1_ps)(16384.0f), VX(mul_ps)(root, weight)));
    }
    VL packed = VX(packs_epi32)(k[0], k[1]);
    return VX(add_epi16)(packed, packed);
}
struct SoftLightLanes {
    VT_LANES static VL Get(VL s, VL d) {
        VL z = ZeroV();
        VL u = VX(sub_epi16)(s, Splat(128));
        VL low = VX(max_epi16)(VX(add_epi16)(d, VX(srai_epi16)(u, 1)), z);
        VL lifted = VX(max_epi16)(VX(srai_epi16)(VX(sub_epi16)(u, Splat(1)), 2), z);
        VL high = VX(min_epi16)(VX(add_epi16)(d, lifted), Splat(255));
        VL isLow = CmpLtV(s, Splat(128));
        VL isDark = AndNotV(isLow, CmpLtV(d, Splat(33)));
        VL v = Select(isLow, low, high);
        // The square roots only where a lane needs them.
        if (!AnyNonZero(isDark)) return v;
        VL dark = VX(add_epi16)(d, VX(mulhi_epu16)(u, SoftLightDarkFactor(d)));
        return Select(isDark, dark, v);
    }
};
#endif
struct VividLightLanes {
    VT_LANES static VL Get(VL s, VL d) {
        // Below the middle: 255 max(0, d + 2s - 255) / 2s (0 for s = 0, whose
        // numerator is 0); above it: 255 d / (510 - 2s), held to 255; s = 255
        // gives 255.
        VL twoS = VX(add_epi16)(s, s);
        VL lowSum = VX(subs_epu16)(VX(add_epi16)(d, twoS), Splat(255));   // <= 254
        VL isLow = CmpLtV(s, Splat(128));
        VL num = VX(mullo_epi16)(Select(isLow, lowSum, d), Splat(255));
        VL den = VX(max_epi16)(Select(isLow, twoS, VX(sub_epi16)(Splat(510), twoS)), Splat(1));
        return OrV(QuotientTo255(num, den), VX(srli_epi16)(VX(cmpeq_epi16)(s, Splat(255)), 8));
    }
};
struct LinearLightLanes {
    VT_LANES static VL Get(VL s, VL d) {
        return Clamp255Lanes(VX(sub_epi16)(VX(add_epi16)(VX(add_epi16)(s, s), d), Splat(256)));
    }
};
struct PinLightLanes {
    VT_LANES static VL Get(VL s, VL d) {
        VL twoS = VX(add_epi16)(s, s);
        VL low = VX(min_epi16)(d, twoS);
        VL high = VX(max_epi16)(d, VX(sub_epi16)(twoS, Splat(255)));
        return Select(CmpLtV(s, Splat(128)), low, high);
    }
};

// Whole vectors of a row: body(d, s) works on the low or high half of the
// bytes unpacked to 16-bit lanes and gives that half of the result; returns
// the bytes done.
template <class Body>
VT_LANES inline int32_t Blocks(uint8_t* dst, const uint8_t* src, int32_t n, Body body) {
    VL z = ZeroV();
    int32_t i = 0;
    for (; i + kLaneBytes <= n; i += kLaneBytes) {
        VL d = LoadV(dst + i), s = LoadV(src + i);
        VL lo = body(VX(unpacklo_epi8)(d, z), VX(unpacklo_epi8)(s, z));
        VL hi = body(VX(unpackhi_epi8)(d, z), VX(unpackhi_epi8)(s, z));
        StoreV(dst + i, VX(packus_epi16)(lo, hi));
    }
    return i;
}

// The bodies of the rows: the value of one half of a vector of pixels.
template <class V>
struct FullBody {
    VT_LANES VL operator()(VL d, VL s) const { return V::Get(s, d); }
};
template <class V>
struct PartialBody {
    VL w;
    VT_LANES VL operator()(VL d, VL s) const { return Mix256(d, V::Get(s, d), w); }
};
// Difference at partial opacity rounds its step toward zero.
template <class V>
struct PartialTowardZeroBody {
    VL w;
    VT_LANES VL operator()(VL d, VL s) const {
        VL v = V::Get(s, d);
        VL up = VX(srli_epi16)(VX(mullo_epi16)(VX(subs_epu16)(v, d), w), 8);
        VL down = VX(srli_epi16)(VX(mullo_epi16)(VX(subs_epu16)(d, v), w), 8);
        return VX(sub_epi16)(VX(add_epi16)(d, up), down);
    }
};
template <class V>
struct AlphaBody {
    VT_LANES VL operator()(VL d, VL s) const {
        VL w = AndV(VX(add_epi16)(BroadcastAlpha16(s), Splat(1)), ColourLanes());
        return Mix256(d, V::Get(s, d), w);
    }
};
// floor(op (A + 1) / 256) as the high half of (op << 8) (A + 1).
template <class V>
struct AlphaScaledBody {
    VL scaled;
    VT_LANES VL operator()(VL d, VL s) const {
        VL w = VX(mulhi_epu16)(scaled, VX(add_epi16)(BroadcastAlpha16(s), Splat(1)));
        return Mix256(d, V::Get(s, d), AndV(w, ColourLanes()));
    }
};

template <class V, int32_t kEntry>
VT_LANES void R0FullLanes(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int32_t i = Blocks(dst, src, n, FullBody<V>{});
    if (i < n) EndRows.R0[kEntry](dst + i, src + i, op, n - i);
}

template <class V, int32_t kEntry>
VT_LANES void R0PartialLanes(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int32_t i = Blocks(dst, src, n, PartialBody<V>{Splat(static_cast<int16_t>(kernels::ClampOp(op)))});
    if (i < n) EndRows.R0[kEntry](dst + i, src + i, op, n - i);
}

template <class V, int32_t kEntry>
VT_LANES void R0PartialTowardZeroLanes(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int32_t i = Blocks(dst, src, n, PartialTowardZeroBody<V>{Splat(static_cast<int16_t>(kernels::ClampOp(op)))});
    if (i < n) EndRows.R0[kEntry](dst + i, src + i, op, n - i);
}

template <class V, int32_t kEntry>
VT_LANES void R1FullLanes(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    int32_t i = Blocks(dst, src, n, AlphaBody<V>{});
    if (i < n) EndRows.R1[kEntry](dst + i, src + i, op, n - i);
}

template <class V, int32_t kEntry>
VT_LANES void R1PartialLanes(uint8_t* dst, const uint8_t* src, int32_t op, int32_t n) {
    op = kernels::ClampOp(op);
    if (op == 256) {
        R1FullLanes<V, kEntry + 1>(dst, src, op, n);
        return;
    }
    int32_t i = Blocks(dst, src, n, AlphaScaledBody<V>{Splat(static_cast<int16_t>(op << 8))});
    if (i < n) EndRows.R1[kEntry](dst + i, src + i, op, n - i);
}

// The weights of one vector's pixels from MaskAlphaTable at their mask's blue
// bytes, as the masked kernels take them: a value of 1 or less leaves the
// pixel (weight 0), one above 256 counts as 256. Each weight lands in its
// pixel's colour lanes of the low or high half. True when any is non-zero.
VT_LANES inline bool TableMaskWeights(const uint8_t* mask, VL* lo, VL* hi) {
    VL w = MaskTableWords(mask);
    w = VX(packs_epi32)(w, w);
    w = AndV(VX(min_epi16)(w, Splat(256)), VX(cmpgt_epi16)(w, Splat(1)));
    if (!AnyNonZero(w)) return false;
    w = VX(unpacklo_epi16)(w, w);
    *lo = AndV(VX(unpacklo_epi32)(w, w), ColourLanes());
    *hi = AndV(VX(unpackhi_epi32)(w, w), ColourLanes());
    return true;
}

// The same for the masked rows: a block whose mask weights are all 0 (a
// clear stretch of the mask) is left as it is.
template <class Body>
VT_LANES inline int32_t MaskedBlocks(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t n, Body body) {
    VL z = ZeroV();
    int32_t i = 0;
    for (; i + kLaneBytes <= n; i += kLaneBytes) {
        VL wlo, whi;
        if (!TableMaskWeights(mask + i, &wlo, &whi)) continue;
        VL d = LoadV(dst + i), s = LoadV(src + i);
        VL lo = body(VX(unpacklo_epi8)(d, z), VX(unpacklo_epi8)(s, z), wlo);
        VL hi = body(VX(unpackhi_epi8)(d, z), VX(unpackhi_epi8)(s, z), whi);
        StoreV(dst + i, VX(packus_epi16)(lo, hi));
    }
    return i;
}

template <class V>
struct MaskedBody {
    VT_LANES VL operator()(VL d, VL s, VL w) const { return Mix256(d, V::Get(s, d), w); }
};

template <class V, int32_t kEntry>
VT_LANES void R2MaskedLanes(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                            int32_t vagueness, int32_t n) {
    int32_t i = MaskedBlocks(dst, src, mask, n, MaskedBody<V>{});
    if (i < n) EndRows.R2[kEntry](dst + i, src + i, mask + i, threshold, vagueness, n - i);
}

// 32-bit products of signed 16-bit lanes, low and high halves.
VT_LANES inline void Multiply32(VL a, VL b, VL* lo, VL* hi) {
    VL l = VX(mullo_epi16)(a, b), h = VX(mulhi_epi16)(a, b);
    *lo = VX(unpacklo_epi16)(l, h);
    *hi = VX(unpackhi_epi16)(l, h);
}

// d + floor((v - d) W / 65536) with W = mask weight (0..256) x (A + bias),
// which reaches 65536: W is split into its high byte Wh (0..256) and low
// byte Wl, and (v - d) W = (v - d) Wl + ((v - d) Wh << 8) in 32 bits.
template <class V, int32_t kAlphaBias>
struct MaskedAlphaBody {
    VT_LANES VL operator()(VL d, VL s, VL wm) const {
        VL wa = VX(add_epi16)(BroadcastAlpha16(s), Splat(kAlphaBias));
        VL low = VX(mullo_epi16)(wm, wa), high = VX(mulhi_epu16)(wm, wa);
        VL wl = AndV(low, Splat(255));
        VL wh = OrV(VX(srli_epi16)(low, 8), VX(slli_epi16)(high, 8));
        VL step = VX(sub_epi16)(V::Get(s, d), d);
        VL a0, a1, b0, b1;
        Multiply32(step, wl, &a0, &a1);
        Multiply32(step, wh, &b0, &b1);
        VL p0 = VX(add_epi32)(a0, VX(slli_epi32)(b0, 8));
        VL p1 = VX(add_epi32)(a1, VX(slli_epi32)(b1, 8));
        return VX(add_epi16)(d, VX(packs_epi32)(VX(srai_epi32)(p0, 16), VX(srai_epi32)(p1, 16)));
    }
};

template <class V, int32_t kAlphaBias, int32_t kEntry>
VT_LANES void R3MaskedLanes(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t threshold,
                            int32_t vagueness, int32_t n) {
    int32_t i = MaskedBlocks(dst, src, mask, n, MaskedAlphaBody<V, kAlphaBias>{});
    if (i < n) EndRows.R3[kEntry](dst + i, src + i, mask + i, threshold, vagueness, n - i);
}

template <class V, int32_t kMode>
void FillLaneFamily(BlendKernelRows* rows, bool towardZero) {
    constexpr int32_t partial = 2 * kMode, full = 2 * kMode + 1;
    rows->R0[partial] = towardZero ? R0PartialTowardZeroLanes<V, partial> : R0PartialLanes<V, partial>;
    rows->R0[full] = R0FullLanes<V, full>;
    rows->R1[partial] = R1PartialLanes<V, partial>;
    rows->R1[full] = R1FullLanes<V, full>;
    rows->R2[partial] = rows->R2[full] = R2MaskedLanes<V, partial>;
    rows->R3[partial] = R3MaskedLanes<V, kMode == kBlendNormal ? 0 : 1, partial>;
}

// Every mode's family; the entries found become the row ends' entries.
inline void FillLaneFamilies(BlendKernelRows* rows) {
    EndRows = *rows;
    FillLaneFamily<NormalLanes, kBlendNormal>(rows, false);
    FillLaneFamily<AddLanes, kBlendAdd>(rows, false);
    FillLaneFamily<SubtractLanes, kBlendSubtract>(rows, false);
    FillLaneFamily<MultiplyLanes, kBlendMultiply>(rows, false);
    FillLaneFamily<DivideLanesMode, kBlendDivide>(rows, false);
    FillLaneFamily<ScreenLanes, kBlendScreen>(rows, false);
    FillLaneFamily<LightenLanes, kBlendLighten>(rows, false);
    FillLaneFamily<DarkenLanes, kBlendDarken>(rows, false);
    FillLaneFamily<DifferenceLanes, kBlendDifference>(rows, true);
    FillLaneFamily<ExclusionLanes, kBlendExclusion>(rows, false);
    FillLaneFamily<OverlayLanes, kBlendOverlay>(rows, false);
    FillLaneFamily<ColorDodgeLanes, kBlendColorDodge>(rows, false);
    FillLaneFamily<ColorBurnLanes, kBlendColorBurn>(rows, false);
    FillLaneFamily<LinearBurnLanes, kBlendLinearBurn>(rows, false);
    FillLaneFamily<HardLightLanes, kBlendHardLight>(rows, false);
    FillLaneFamily<SoftLightLanes, kBlendSoftLight>(rows, false);
    FillLaneFamily<VividLightLanes, kBlendVividLight>(rows, false);
    FillLaneFamily<LinearLightLanes, kBlendLinearLight>(rows, false);
    FillLaneFamily<PinLightLanes, kBlendPinLight>(rows, false);
}
