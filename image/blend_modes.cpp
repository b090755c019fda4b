// The per-byte arithmetic of the blend modes and the tables built from it.
#include "image/blend_modes.h"

#include <cmath>
#include <cstdlib>

// Works out what a blend mode gives for a pair of source and destination bytes and stores the
// results for the kernels to look up. BuildBlendLookupTables runs BlendModeValue over all 65,536
// pairs of each mode from kFirstTableMode up. Add and Subtract get flat tables, as they depend
// only on a sum or a difference. Until it has run the tables hold zeros, so it must come before
// any blend that reads them.
uint8_t BlendLookupTables[16][256][256];
uint8_t AddLookupTable[511];
uint8_t SubtractLookupTable[511];

namespace {

inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Three curves joined by hand: below the middle source level, above it over
// a dark destination, and above it over the rest. The joins are not smooth
// (a full source over level 32 gives 65, over 33 gives 64); that is the
// mode's look.
int32_t SoftLightValue(int32_t s, int32_t d) {
    // 256 - d is at least 1, so the root lies between 1 and 16.
    double root = std::sqrt(static_cast<double>(256 - d));
    if (s < 128) {
        // k is just under 16384, so the shift by 15 moves d by about half of s - 128: source 0
        // over 255 gives 191.
        int32_t k = static_cast<int32_t>(std::floor(16384.0 - root));
        return Clamp255(d + (((s - 128) * k) >> 15));
    }
    if (d <= 32) {
        // k grows from 4096 at d = 0 to 8721 at d = 32, so a full source lifts black only to 15.
        int32_t k = static_cast<int32_t>(std::floor(16384.0 - root * (768 - 8 * d)));
        return Clamp255(d + (((s - 128) * k) >> 15));
    }
    int32_t k = static_cast<int32_t>(std::floor(16384.0 - root));
    return Clamp255(d + (((s - 128) * k) >> 16));
}

}  // namespace

uint8_t BlendModeValue(int32_t mode, int32_t s, int32_t d) {
    int32_t v = s;
    switch (mode) {
    case kBlendNormal: v = s; break;
    case kBlendAdd: v = s + d > 255 ? 255 : s + d; break;
    case kBlendSubtract: v = s - d < 0 ? 0 : s - d; break;
    case kBlendMultiply: v = s * d / 255; break;
    case kBlendDivide:
        // Division by zero is settled here: a non-zero source gives 255, and zero over zero gives
        // 0.
        if (d == 0) v = s > 0 ? 255 : 0;
        else v = 255 * s / d > 255 ? 255 : 255 * s / d;
        break;
    case kBlendScreen: v = s + d - s * d / 255; break;
    case kBlendLighten: v = s > d ? s : d; break;
    case kBlendDarken: v = s < d ? s : d; break;
    case kBlendDifference: v = std::abs(s - d); break;
    case kBlendExclusion: v = s + d - 2 * (s * d / 255); break;
    case kBlendOverlay:
        if (d < 128) v = 2 * s * d / 255;
        else if (d == 128) v = s;
        else v = s * (512 - 2 * d) / 255 + 2 * d - 257;
        break;
    // The divisor 256 - s is at least 1, so source 255 needs no case of its own.
    case kBlendColorDodge: v = 256 * d / (256 - s) > 255 ? 255 : 256 * d / (256 - s); break;
    case kBlendColorBurn: v = 255 - 256 * (255 - d) / (s + 1) < 0 ? 0 : 255 - 256 * (255 - d) / (s + 1); break;
    case kBlendLinearBurn: v = s + d - 255 < 0 ? 0 : s + d - 255; break;
    case kBlendHardLight:
        // The same formulas as Overlay with s and d exchanged.
        if (s < 128) v = 2 * s * d / 255;
        else if (s == 128) v = d;
        else v = d * (512 - 2 * s) / 255 + 2 * s - 257;
        break;
    case kBlendSoftLight: v = SoftLightValue(s, d); break;
    case kBlendVividLight:
        // Sources 0 and 255 are split off because 2 * s and 510 - 2 * s would be zero divisors
        // there.
        if (s == 0) {
            v = 0;
        } else if (s < 128) {
            // A negative numerator ends at 0 whichever way it rounds.
            int32_t num = 255 * (d + 2 * s - 255);
            v = num <= 0 ? 0 : num / (2 * s);
        } else if (s < 255) {
            v = Clamp255(255 * d / (510 - 2 * s));
        } else {
            v = 255;
        }
        break;
    case kBlendLinearLight: v = Clamp255(2 * s + d - 256); break;
    case kBlendPinLight:
        // Source 100 caps d at 200; source 200 raises it to at least 145.
        if (s < 128) v = d < 2 * s ? d : 2 * s;
        else v = d > 2 * s - 255 ? d : 2 * s - 255;
        break;
    default: v = s; break;
    }
    return static_cast<uint8_t>(v);
}

void BuildBlendLookupTables() {
    for (int32_t mode = kFirstTableMode; mode < kBlendModeCount; ++mode)
        for (int32_t s = 0; s < 256; ++s)
            for (int32_t d = 0; d < 256; ++d) BlendLookupTables[mode - kFirstTableMode][s][d] = BlendModeValue(mode, s, d);
    for (int32_t i = 0; i < 511; ++i) {
        AddLookupTable[i] = static_cast<uint8_t>(i > 255 ? 255 : i);
        // Entry 255 stands for equal bytes and gives 0; entry 300 gives 45.
        SubtractLookupTable[i] = static_cast<uint8_t>(i < 255 ? 0 : i - 255);
    }
}
