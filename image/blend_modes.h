// The 19 blend modes of a layer and their per-byte arithmetic, precomputed
// into lookup tables at start-up so that no kernel divides, takes a square
// root or branches per byte.
#pragma once

#include <cstdint>

enum BlendMode : uint8_t {
    kBlendNormal = 0,
    kBlendAdd = 1,
    kBlendSubtract = 2,
    kBlendMultiply = 3,
    kBlendDivide = 4,
    kBlendScreen = 5,
    kBlendLighten = 6,
    kBlendDarken = 7,
    kBlendDifference = 8,
    kBlendExclusion = 9,
    kBlendOverlay = 10,
    kBlendColorDodge = 11,
    kBlendColorBurn = 12,
    kBlendLinearBurn = 13,
    kBlendHardLight = 14,
    kBlendSoftLight = 15,
    kBlendVividLight = 16,
    kBlendLinearLight = 17,
    kBlendPinLight = 18,
};
inline constexpr int32_t kBlendModeCount = 19;
// Modes with a 256 x 256 table: Multiply (3) to PinLight (18).
inline constexpr int32_t kFirstTableMode = 3;

// T[s][d] per mode 3..18 at BlendLookupTables[mode - 3][s][d], s the byte of
// the layer drawn, d the byte below it.
extern uint8_t BlendLookupTables[16][256][256];
// Add: indexed by d + s (0..510). Subtract: indexed by s - d + 255.
extern uint8_t AddLookupTable[511];
extern uint8_t SubtractLookupTable[511];

// The mode's arithmetic, straight from its definition (the tables hold
// exactly these values). Normal gives s.
uint8_t BlendModeValue(int32_t mode, int32_t s, int32_t d);

// Fills the tables above.
void BuildBlendLookupTables();
