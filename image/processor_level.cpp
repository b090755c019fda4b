// Processor identification. Both kernel sets need MMX, which every processor
// the engine starts on has, so it is recorded but never tested.
#include "image/processor_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Asks the processor through CPUID which instruction set extensions it has and boils the answer
// down to one kernel level. DetectCpuFeatures fills the shared CpuFeatureFlags, which then go with
// the player's settings into ChooseProcessorLevel. The two ProcessorHas functions query CPUID
// themselves and leave the shared flags alone. On targets other than x86 the flags stay 0 and
// those queries answer false.
CpuFeatureSet CpuFeatureFlags = {};
uint8_t ProcessorLevel = kLevelPlain;

bool IsCpuidAvailable() {
#if defined(__x86_64__)
    return true;
#elif defined(__i386__)
    // Toggle the ID bit (21) of EFLAGS and see whether the change sticks.
    uint32_t before, after;
    // The first push keeps the original flags for the closing popfl, so the toggled bit does not
    // leak out. With flags 0x202 the code writes 0x200202; if the bit sticks, the XOR of both
    // readings is 0x200000.
    __asm__ volatile(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "popfl\n\t"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
    return ((before ^ after) & 0x200000u) != 0;
#else
    return false;
#endif
}

void DetectCpuFeatures() {
    CpuFeatureFlags = {};
#if defined(__x86_64__) || defined(__i386__)
    if (!IsCpuidAvailable()) return;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // Leaf 0 returns the highest basic leaf in a, so leaf 1 is asked only when it exists.
    __cpuid(0, a, b, c, d);
    if (a > 0) {
        __cpuid(1, a, b, c, d);
        CpuFeatureFlags.Mmx = (d >> 23) & 1;
        CpuFeatureFlags.Sse = (d >> 25) & 1;
        CpuFeatureFlags.Sse2 = (d >> 26) & 1;
        CpuFeatureFlags.Sse3 = c & 1;
        CpuFeatureFlags.Ssse3 = (c >> 9) & 1;
        CpuFeatureFlags.Sse41 = (c >> 19) & 1;
        CpuFeatureFlags.Sse42 = (c >> 20) & 1;
    }
    __cpuid(0x80000000u, a, b, c, d);
    // The highest extended leaf must be at least 0x80000001. A processor without extended leaves
    // returns a smaller value here and keeps these flags at 0.
    if (a > 0x80000000u) {
        __cpuid(0x80000001u, a, b, c, d);
        CpuFeatureFlags.Now3D = (d >> 31) & 1;
        CpuFeatureFlags.Now3DExtensions = (d >> 30) & 1;
        CpuFeatureFlags.Sse4a = (c >> 6) & 1;
        CpuFeatureFlags.Xop = (c >> 11) & 1;
    }
#endif
}

bool ProcessorHasSse2() {
#if defined(__x86_64__)
    return true;
#elif defined(__i386__)
    if (!IsCpuidAvailable()) return false;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    if (a == 0) return false;
    __cpuid(1, a, b, c, d);
    return ((d >> 26) & 1) != 0;
#else
    return false;
#endif
}

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    // The static initialiser runs the probe on the first call only; later calls return the stored
    // answer.
    static const bool has = [] {
        if (!IsCpuidAvailable()) return false;
        unsigned int a = 0, b = 0, c = 0, d = 0;
        __cpuid(0, a, b, c, d);
        if (a < 7) return false;
        __cpuid(1, a, b, c, d);
        // AVX, and OSXSAVE so that the system's register state can be asked.
        if (((c >> 27) & 1) == 0 || ((c >> 28) & 1) == 0) return false;
        uint32_t low = 0, high = 0;
        // xgetbv faults unless OSXSAVE is set, so the test above must come first. Register 0 tells
        // which states the system saves: 7 passes the mask below, while 3 (no YMM) fails.
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        if ((low & 6u) != 6u) return false;  // XMM and YMM state both saved
        __cpuid_count(7, 0, a, b, c, d);
        return ((b >> 5) & 1) != 0;
    }();
    return has;
#else
    return false;
#endif
}

// With SSE2 present but disallowed and SSE allowed the result is 2. SsePixelKernels looks at the
// processor flags and not at these settings, so level 2 can still run vector code.
uint8_t ChooseProcessorLevel(const CpuFeatureSet& flags, uint8_t sseAllowed, uint8_t sse2Allowed) {
    if (flags.Sse2 && sse2Allowed) return kLevelSse2;
    if (flags.Sse && sseAllowed) return kLevelSse;
    return kLevelPlain;
}
