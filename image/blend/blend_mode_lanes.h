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
//   LoadV, StoreV, ZeroV, AndV, OrV, CmpLtV
//   AsFloats         the bits of an integer vector as floats
//   Select(mask, a, b)  mask ? a : b, lane by lane (mask lanes all 0 or all 1)
//   MaskTableWords   MaskAlphaTable at the blue byte of each pixel of one
//                    vector of mask bytes, as 32-bit words in pixel order
//   AnyNonZero       true when any bit of a vector is set
//   VT_LANES_BYTE_SHUFFLE  defined when the width has a byte shuffle
//   EndRows          the entries that take whatever is left after the last
//                    whole vector of a row
//
// The arithmetic works on 16-bit lanes, two pixels per 128 bits. The wider
// instructions unpack and pack each 128-bit half on its own, so every
// formula below sees the same pixels in the same lanes at any width, and the
// values are exactly those of the scalar kernels.

VT_LANES inline VL Splat(int16_t v) { return VX(set1_epi16)(v); }

// The low (kHalf 0) or high half of a vector of bytes in 16-bit lanes.
template <int kHalf>
VT_LANES inline VL Widen(VL bytes) {
    return kHalf == 0 ? VX(unpacklo_epi8)(bytes, ZeroV()) : VX(unpackhi_epi8)(bytes, ZeroV());
}
VT_LANES inline VL OnesV() { return VX(set1_epi32)(-1); }

// x / 255 for 0 <= x <= 255 * 255 in unsigned 16-bit lanes.
VT_LANES inline VL Div255Lanes(VL x) {
    VL t = VX(add_epi16)(VX(add_epi16)(x, Splat(1)), VX(srli_epi16)(x, 8));
    return VX(srli_epi16)(t, 8);
}

// min(32767, floor(num / den)) on non-negative 16-bit lanes, num <= 65535
// and 1 <= den <= 256; the modes that divide hold it to 255 themselves. The
// division is correctly rounded: a whole quotient comes out whole, and one
// that is not lies at least 1/den (1/256) from the integers around it, far
// more than the rounding error of a quotient below 256 (2^-16); a larger
// one stays above 255.
VT_LANES inline VL Quotient(VL num, VL den) {
    VL z = ZeroV();
    VF nl = VX(cvtepi32_ps)(VX(unpacklo_epi16)(num, z)), nh = VX(cvtepi32_ps)(VX(unpackhi_epi16)(num, z));
    VF dl = VX(cvtepi32_ps)(VX(unpacklo_epi16)(den, z)), dh = VX(cvtepi32_ps)(VX(unpackhi_epi16)(den, z));
    VL ql = VX(cvttps_epi32)(VX(div_ps)(nl, dl));
    VL qh = VX(cvttps_epi32)(VX(div_ps)(nh, dh));
    return VX(packs_epi32)(ql, qh);
}
VT_LANES inline VL QuotientTo255(VL num, VL den) { return VX(min_epi16)(Quotient(num, den), Splat(255)); }

// The same from operands already floats (low and high halves of the lanes).
VT_LANES inline VL FloatQuotientTo255(VF nl, VF nh, VF dl, VF dh) {
    VL q = VX(packs_epi32)(VX(cvttps_epi32)(VX(div_ps)(nl, dl)), VX(cvttps_epi32)(VX(div_ps)(nh, dh)));
    return VX(min_epi16)(q, Splat(255));
}
// The lanes of v (0..255) as 32768 + v / 256: v in the low bits of the
// mantissa of a float of exponent 15, with no conversion. A divisor that is
// a byte plus or minus a constant, over 256, then takes one subtraction, and
// dividing by it gives the same correctly rounded quotient as dividing 256
// times the numerator by the integer divisor.
VT_LANES inline void Floats32768(VL v, VF* lo, VF* hi) {
    VL exponent = Splat(0x4700);
    *lo = AsFloats(VX(unpacklo_epi16)(v, exponent));
    *hi = AsFloats(VX(unpackhi_epi16)(v, exponent));
}
// The lanes of v as floats, low and high halves.
VT_LANES inline void Floats(VL v, VF* lo, VF* hi) {
    *lo = VX(cvtepi32_ps)(VX(unpacklo_epi16)(v, ZeroV()));
    *hi = VX(cvtepi32_ps)(VX(unpackhi_epi16)(v, ZeroV()));
}

#ifdef VT_LANES_BYTE_SHUFFLE
// Quotients of the colour bytes only. The rows that weigh by alpha or by a
// mask leave the alpha bytes as they are, so the modes that divide work out
// their colour bytes alone, 12 of each 16, in three vectors of 32-bit words
// where the alpha bytes would take four; the byte shuffle fills the words
// straight from the pixels and puts the quotients back in pixel order.

// Part k (0..2) of the colour bytes of each 128-bit lane (B0 G0 R0 B1 |
// G1 R1 B2 G2 | R2 B3 G3 R3) as 32-bit words, each byte at bit 8 kByte.
template <int kPart, int kByte>
struct ColourWordsTable {
    alignas(32) int8_t Bytes[32];
    constexpr ColourWordsTable() : Bytes() {
        for (int i = 0; i < 32; ++i) {
            int word = (i % 16) / 4, place = i % 4, colour = 4 * kPart + word;
            Bytes[i] = place == kByte ? static_cast<int8_t>(4 * (colour / 3) + colour % 3) : -128;
        }
    }
};
template <int kPart, int kByte>
inline constexpr ColourWordsTable<kPart, kByte> kColourWords{};

template <int kPart, int kByte>
VT_LANES inline VF ColourFloats(VL bytes) {
    VL pick = LoadV(reinterpret_cast<const uint8_t*>(kColourWords<kPart, kByte>.Bytes));
    return VX(cvtepi32_ps)(VX(shuffle_epi8)(bytes, pick));
}

// The three parts' quotients (non-negative, below 2^31) truncated and held
// to 0..255 by the packs: colour bytes 0..11 of each 128-bit lane, then 8..11
// again. ColourBytesInPixelOrder puts them back among the pixels' bytes, the
// alpha bytes 0.
VT_LANES inline VL ColourQuotientBytes(VF q0, VF q1, VF q2) {
    VL c01 = VX(packs_epi32)(VX(cvttps_epi32)(q0), VX(cvttps_epi32)(q1));
    VL c2 = VX(cvttps_epi32)(q2);
    return VX(packus_epi16)(c01, VX(packs_epi32)(c2, c2));
}
// floor(256 x / (y + 1)) and floor(k x / y) of the colour bytes x and y,
// held to 0..255, in the packs' order.
VT_LANES inline VL ColourQuotients256(VL x, VL y) {
    VF one = VX(set1_ps)(1.0f);
    VF q0 = VX(div_ps)(ColourFloats<0, 1>(x), VX(add_ps)(ColourFloats<0, 0>(y), one));
    VF q1 = VX(div_ps)(ColourFloats<1, 1>(x), VX(add_ps)(ColourFloats<1, 0>(y), one));
    VF q2 = VX(div_ps)(ColourFloats<2, 1>(x), VX(add_ps)(ColourFloats<2, 0>(y), one));
    return ColourQuotientBytes(q0, q1, q2);
}
VT_LANES inline VL ColourScaledQuotients(float k, VL x, VL y) {
    VF scale = VX(set1_ps)(k);
    VF q0 = VX(div_ps)(VX(mul_ps)(ColourFloats<0, 0>(x), scale), ColourFloats<0, 0>(y));
    VF q1 = VX(div_ps)(VX(mul_ps)(ColourFloats<1, 0>(x), scale), ColourFloats<1, 0>(y));
    VF q2 = VX(div_ps)(VX(mul_ps)(ColourFloats<2, 0>(x), scale), ColourFloats<2, 0>(y));
    return ColourQuotientBytes(q0, q1, q2);
}
VT_LANES inline VL ColourBytesInPixelOrder(VL colours) {
    constexpr int8_t z = -128;
    return VX(shuffle_epi8)(colours, VX(setr_epi8)(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z, 0, 1, 2, z, 3, 4,
                                                    5, z, 6, 7, 8, z, 9, 10, 11, z));
}
#endif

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
#ifdef VT_LANES_BYTE_SHUFFLE
    VT_LANES static VL ColourBytes(VL s, VL d) {
        VL q = ColourScaledQuotients(255.0f, s, VX(max_epu8)(d, VX(set1_epi8)(1)));
        return ColourBytesInPixelOrder(q);
    }
#endif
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
// branch (d for Overlay, s for Hard Light). Both branches are one product
// other f / 255: below the middle f = 2 light, above it f = 512 - 2 light
// with 2 light - 257 (> 0 there) added; the middle gives the other byte,
// which f = 255 gives too. So f = min(2 light, 255, 512 - 2 light) and the
// term added is max(0, 2 light - 257): no select.
VT_LANES inline VL OverlayOf(VL other, VL light) {
    VL twice = VX(add_epi16)(light, light);
    VL factor = VX(min_epi16)(VX(min_epi16)(twice, Splat(255)), VX(sub_epi16)(Splat(512), twice));
    VL v = Div255Lanes(VX(mullo_epi16)(other, factor));
    return VX(add_epi16)(v, VX(max_epi16)(VX(sub_epi16)(twice, Splat(257)), ZeroV()));
}
struct OverlayLanes {
    VT_LANES static VL Get(VL s, VL d) { return OverlayOf(s, d); }
};
struct HardLightLanes {
    VT_LANES static VL Get(VL s, VL d) { return OverlayOf(d, s); }
};
struct ColorDodgeLanes {
    // 256 d / (256 - s) as d / (1 - s / 256).
    VT_LANES static VL Get(VL s, VL d) {
        VF nl, nh, sl, sh;
        Floats(d, &nl, &nh);
        Floats32768(s, &sl, &sh);
        VF top = VX(set1_ps)(32769.0f);
        return FloatQuotientTo255(nl, nh, VX(sub_ps)(top, sl), VX(sub_ps)(top, sh));
    }
#ifdef VT_LANES_BYTE_SHUFFLE
    // 256 d / ((255 - s) + 1).
    VT_LANES static VL ColourBytes(VL s, VL d) {
        return ColourBytesInPixelOrder(ColourQuotients256(d, VX(sub_epi8)(OnesV(), s)));
    }
#endif
};
struct ColorBurnLanes {
    // 256 (255 - d) / (s + 1) as ((255 - d) / 256) / ((s + 1) / 65536): both
    // operands are floats made from the bytes by their bits (d at exponent
    // 15, s at exponent 7, whose mantissa's lowest bit is 2^-16) and one
    // subtraction each. The quotient may pass 255 (the packs hold it to
    // 32767) and the subtraction from 255 saturates.
    VT_LANES static VL Get(VL s, VL d) {
        VF dl, dh;
        Floats32768(d, &dl, &dh);
        VL exponent7 = Splat(0x4300);
        VF sl = AsFloats(VX(unpacklo_epi16)(s, exponent7)), sh = AsFloats(VX(unpackhi_epi16)(s, exponent7));
        VF top = VX(set1_ps)(32768.0f + 255.0f / 256), bottom = VX(set1_ps)(128.0f - 1.0f / 65536);
        VF nl = VX(sub_ps)(top, dl), nh = VX(sub_ps)(top, dh);
        VF ql = VX(div_ps)(nl, VX(sub_ps)(sl, bottom)), qh = VX(div_ps)(nh, VX(sub_ps)(sh, bottom));
        VL q = VX(packs_epi32)(VX(cvttps_epi32)(ql), VX(cvttps_epi32)(qh));
        return VX(subs_epu16)(Splat(255), q);
    }
#ifdef VT_LANES_BYTE_SHUFFLE
    // 255 - 256 (255 - d) / (s + 1), the quotient held to 255 by the packs.
    VT_LANES static VL ColourBytes(VL s, VL d) {
        VL q = ColourQuotients256(VX(sub_epi8)(OnesV(), d), s);
        return ColourBytesInPixelOrder(VX(sub_epi8)(OnesV(), q));
    }
#endif
};
struct LinearBurnLanes {
    VT_LANES static VL Get(VL s, VL d) { return VX(subs_epu16)(VX(add_epi16)(s, d), Splat(255)); }
};
// Soft Light without its table or a square root. All three curves are
// d + floor(u F / 65536) with u = s - 128 (the high half of a signed
// product), F depending on d and on which curve:
// - s < 128: the curve's factor k = 16384 - c, c = ceil(sqrt(256 - d))
//   (1..16), gives d + floor(u k / 32768) = d + floor(u / 2 + |u| c / 32768),
//   whose added fraction lies in (0, 1/16]: floor(u / 2), which any F in
//   32512..32767 gives (u F / 65536 = u / 2 + |u| (32768 - F) / 65536, and
//   |u| (32768 - F) / 65536 <= 1/2, below 1/2 for an odd u);
// - s >= 128, d > 32: d + floor(u k / 65536) = d + floor(u / 4 - u c / 65536),
//   less than u / 4 by at most 127 * 16 / 65536 (< 1/4) and by something
//   when u > 0, for any c in 1..16: any F in 16253..16383 gives the same;
// - s >= 128, d <= 32: the curve's k = floor(16384 - sqrt(256 - d)
//   (768 - 8d)) gives d + floor(u k / 32768). F need not be 2k, only give
//   the same floor for every u in 0..127; 8192 + floor(x (657 - x) 30325 /
//   65536) does for every x = d in 0..32 (a quadratic fitted to the 33
//   levels' ranges of such F; no product leaves 16 bits). At x = 28 it is
//   16341, inside the range of the light curve above: x is d up to 32 and
//   28 above it, worked out on whole vectors of bytes.
struct SoftLightLanes {
    template <int kHalf>
    VT_LANES static VL FromBytes(VL sBytes, VL dBytes) {
        VL level = VX(min_epu8)(dBytes, VX(set1_epi8)(33));
        level = VX(sub_epi8)(level, AndV(VX(cmpeq_epi8)(level, VX(set1_epi8)(33)), VX(set1_epi8)(33 - 28)));
        VL x = Widen<kHalf>(level), d = Widen<kHalf>(dBytes);
        VL f = VX(mullo_epi16)(x, VX(sub_epi16)(Splat(657), x));
        f = VX(add_epi16)(VX(mulhi_epu16)(f, Splat(30325)), Splat(8192));
        VL u = VX(sub_epi16)(Widen<kHalf>(sBytes), Splat(128));
        // Below the middle u is negative and its bits 8..14 are set: F = 0x7Fxx
        // gives floor(u / 2) as well as 32767 does (u F / 65536 stays below
        // u / 2 + 1/2), and a positive u leaves F alone.
        f = OrV(f, AndV(u, Splat(0x7F00)));
        return Clamp255Lanes(VX(add_epi16)(d, VX(mulhi_epi16)(u, f)));
    }
};
struct VividLightLanes {
    // Below the middle: 255 max(0, d + 2s - 255) / 2s (0 for s = 0, whose
    // numerator is 0); above it: 255 d / (510 - 2s), held to 255; s = 255
    // gives 255. Both halves' operands come from saturating byte arithmetic
    // on whole vectors, with n = 255 - s: the amount the dark half takes off
    // d is max(0, n - s) (0 above the middle), and the divisor is
    // 2 min(s, n). s = 0 and s = 255 divide by 1: s = 0 has numerator 0, and
    // s = 255 sets the lowest bit of its numerator so that it holds to 255.
    VT_LANES static void Operands(VL s, VL d, VL* x, VL* den) {
        VL n = VX(sub_epi8)(OnesV(), s);
        *x = OrV(VX(subs_epu8)(d, VX(subs_epu8)(n, s)), VX(subs_epu8)(s, VX(set1_epi8)(static_cast<int8_t>(254))));
        VL m = VX(min_epu8)(s, n);
        *den = VX(max_epu8)(VX(add_epi8)(m, m), VX(set1_epi8)(1));
    }
    template <int kHalf>
    VT_LANES static VL FromBytes(VL s, VL d) {
        VL x, den;
        Operands(s, d, &x, &den);
        return QuotientTo255(VX(mullo_epi16)(Widen<kHalf>(x), Splat(255)), Widen<kHalf>(den));
    }
#ifdef VT_LANES_BYTE_SHUFFLE
    // 127.5 x / min(s, n): the same quotient with the divisor's factor 2 in
    // the numerator. Here s = 255 is set to 255 after the division instead
    // (its divisor 0 counts as 1, like s = 0's).
    VT_LANES static VL ColourBytes(VL s, VL d) {
        VL n = VX(sub_epi8)(OnesV(), s);
        VL x = VX(subs_epu8)(d, VX(subs_epu8)(n, s));
        VL q = ColourScaledQuotients(127.5f, x, VX(max_epu8)(VX(min_epu8)(s, n), VX(set1_epi8)(1)));
        return OrV(ColourBytesInPixelOrder(q), VX(cmpeq_epi8)(s, OnesV()));
    }
#endif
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

// Each pixel's alpha in all four 16-bit lanes of one half of a vector of
// pixels, and in its colour lanes only (its alpha lane 0). A width with a
// byte shuffle picks the alpha bytes straight out of the pixels.
#ifdef VT_LANES_BYTE_SHUFFLE
template <int kHalf>
VT_LANES inline VL AlphaWords(VL sBytes) {
    constexpr int8_t z = -128, a = 8 * kHalf + 3, b = 8 * kHalf + 7;
    return VX(shuffle_epi8)(sBytes, VX(setr_epi8)(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z, a, z, a, z, a,
                                                  z, b, z, b, z, b, z, b, z));
}
template <int kHalf>
VT_LANES inline VL ColourAlphaWords(VL sBytes) {
    constexpr int8_t z = -128, a = 8 * kHalf + 3, b = 8 * kHalf + 7;
    return VX(shuffle_epi8)(sBytes, VX(setr_epi8)(a, z, a, z, a, z, z, z, b, z, b, z, b, z, z, z, a, z, a, z, a, z, z,
                                                  z, b, z, b, z, b, z, z, z));
}
#else
template <int kHalf>
VT_LANES inline VL AlphaWords(VL sBytes) {
    return BroadcastAlpha16(Widen<kHalf>(sBytes));
}
template <int kHalf>
VT_LANES inline VL ColourAlphaWords(VL sBytes) {
    return AndV(AlphaWords<kHalf>(sBytes), ColourLanes());
}
#endif

// 1 in the colour lanes, 0 in the alpha lanes.
VT_LANES inline VL ColourOnes() { return VX(set1_epi64x)(0x0000000100010001ll); }

// The value of mode V on one half of a vector of pixels. A mode that works
// on whole vectors of bytes first (FromBytes) gets the vectors; the others
// get the half's 16-bit lanes. Whatever two halves compute alike from the
// same bytes, the compiler computes once.
template <class V, int kHalf>
VT_LANES inline VL ModeValue(VL dBytes, VL sBytes) {
    if constexpr (requires { V::template FromBytes<kHalf>(sBytes, dBytes); })
        return V::template FromBytes<kHalf>(sBytes, dBytes);
    else
        return V::Get(Widen<kHalf>(sBytes), Widen<kHalf>(dBytes));
}

// The same for the rows that leave the alpha lanes alone: a mode with a
// colour-only form (ColourBytes, its values as bytes in pixel order) uses it.
template <class V, int kHalf>
VT_LANES inline VL ColourModeValue(VL dBytes, VL sBytes) {
    if constexpr (requires { V::ColourBytes(sBytes, dBytes); })
        return Widen<kHalf>(V::ColourBytes(sBytes, dBytes));
    else
        return ModeValue<V, kHalf>(dBytes, sBytes);
}

// Whole vectors of a row: body.Half<h>(d, s) works on the low or high half
// of the destination and source bytes and gives that half of the result in
// 16-bit lanes; returns the bytes done.
template <class Body>
VT_LANES inline int32_t Blocks(uint8_t* dst, const uint8_t* src, int32_t n, Body body) {
    int32_t i = 0;
    for (; i + kLaneBytes <= n; i += kLaneBytes) {
        VL d = LoadV(dst + i), s = LoadV(src + i);
        VL lo = body.template Half<0>(d, s);
        VL hi = body.template Half<1>(d, s);
        StoreV(dst + i, VX(packus_epi16)(lo, hi));
    }
    return i;
}

// The bodies of the rows: the value of one half of a vector of pixels.
template <class V>
struct FullBody {
    template <int kHalf>
    VT_LANES VL Half(VL d, VL s) const {
        return ModeValue<V, kHalf>(d, s);
    }
};
template <class V>
struct PartialBody {
    VL w;
    template <int kHalf>
    VT_LANES VL Half(VL d, VL s) const {
        return Mix256(Widen<kHalf>(d), ModeValue<V, kHalf>(d, s), w);
    }
};
// Difference at partial opacity rounds its step toward zero.
template <class V>
struct PartialTowardZeroBody {
    VL w;
    template <int kHalf>
    VT_LANES VL Half(VL dBytes, VL s) const {
        VL d = Widen<kHalf>(dBytes), v = ModeValue<V, kHalf>(dBytes, s);
        VL up = VX(srli_epi16)(VX(mullo_epi16)(VX(subs_epu16)(v, d), w), 8);
        VL down = VX(srli_epi16)(VX(mullo_epi16)(VX(subs_epu16)(d, v), w), 8);
        return VX(sub_epi16)(VX(add_epi16)(d, up), down);
    }
};
template <class V>
struct AlphaBody {
    template <int kHalf>
    VT_LANES VL Half(VL d, VL s) const {
        VL w = VX(add_epi16)(ColourAlphaWords<kHalf>(s), ColourOnes());
        return Mix256(Widen<kHalf>(d), ColourModeValue<V, kHalf>(d, s), w);
    }
};
// floor(op (A + 1) / 256) as the high half of (op << 8) (A + 1); scaled
// holds op << 8 in the colour lanes and 0 in the alpha lanes, which so get
// weight 0.
template <class V>
struct AlphaScaledBody {
    VL scaled;
    template <int kHalf>
    VT_LANES VL Half(VL d, VL s) const {
        VL w = VX(mulhi_epu16)(scaled, VX(add_epi16)(AlphaWords<kHalf>(s), Splat(1)));
        return Mix256(Widen<kHalf>(d), ColourModeValue<V, kHalf>(d, s), w);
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
    int32_t i = Blocks(dst, src, n, AlphaScaledBody<V>{AndV(Splat(static_cast<int16_t>(op << 8)), ColourLanes())});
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
    int32_t i = 0;
    for (; i + kLaneBytes <= n; i += kLaneBytes) {
        VL wlo, whi;
        if (!TableMaskWeights(mask + i, &wlo, &whi)) continue;
        VL d = LoadV(dst + i), s = LoadV(src + i);
        VL lo = body.template Half<0>(d, s, wlo);
        VL hi = body.template Half<1>(d, s, whi);
        StoreV(dst + i, VX(packus_epi16)(lo, hi));
    }
    return i;
}

template <class V>
struct MaskedBody {
    template <int kHalf>
    VT_LANES VL Half(VL d, VL s, VL w) const {
        return Mix256(Widen<kHalf>(d), ColourModeValue<V, kHalf>(d, s), w);
    }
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
    template <int kHalf>
    VT_LANES VL Half(VL dBytes, VL sBytes, VL wm) const {
        VL d = Widen<kHalf>(dBytes);
        VL wa = VX(add_epi16)(AlphaWords<kHalf>(sBytes), Splat(kAlphaBias));
        VL low = VX(mullo_epi16)(wm, wa), high = VX(mulhi_epu16)(wm, wa);
        VL wl = AndV(low, Splat(255));
        VL wh = OrV(VX(srli_epi16)(low, 8), VX(slli_epi16)(high, 8));
        VL step = VX(sub_epi16)(ColourModeValue<V, kHalf>(dBytes, sBytes), d);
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
