// What the processor offers, read once at start-up through the CPUID
// instruction, and the kernel level chosen from it and the player's settings.
#pragma once

#include <cstdint>

// One byte per extension, 0 or 1; all 0 until DetectCpuFeatures runs.
struct CpuFeatureSet {
    uint8_t Mmx;
    uint8_t Now3D;
    uint8_t Now3DExtensions;
    uint8_t Sse;
    uint8_t Sse2;
    uint8_t Sse3;
    uint8_t Ssse3;
    uint8_t Sse41;
    uint8_t Sse42;
    uint8_t Sse4a;
    uint8_t Xop;
};
static_assert(sizeof(CpuFeatureSet) == 11);

extern CpuFeatureSet CpuFeatureFlags;

// Kernel levels: 1 the plain set; 2 (SSE) and 3 (SSE2) both the SSE set.
inline constexpr uint8_t kLevelPlain = 1;
inline constexpr uint8_t kLevelSse = 2;
inline constexpr uint8_t kLevelSse2 = 3;

// The level InitPixelKernelTable chose (1 until it runs).
extern uint8_t ProcessorLevel;

// True when bit 21 of the flags register can be toggled (always on x86-64).
bool IsCpuidAvailable();
// Fills CpuFeatureFlags from leaves 0, 1, 0x80000000 and 0x80000001; flags of
// leaves the processor does not have stay 0.
void DetectCpuFeatures();

// Asks the processor itself, whether or not DetectCpuFeatures has run.
bool ProcessorHasSse2();
// AVX2 present and its registers saved by the system (read once).
bool ProcessorHasAvx2();

// The choice itself: SSE2 present and allowed gives 3, whatever the SSE
// setting says; else SSE present and allowed gives 2; else 1.
uint8_t ChooseProcessorLevel(const CpuFeatureSet& flags, uint8_t sseAllowed, uint8_t sse2Allowed);
