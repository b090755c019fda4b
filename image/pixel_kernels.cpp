// Choosing the kernel set once at start-up, so that no kernel tests the
// processor or the settings in its loops.
#include "image/pixel_kernels.h"

#include "core/startup/user_settings.h"
#include "image/processor_level.h"

const PixelKernelSet& SsePixelKernels() {
    // The vector code needs SSE2; the level itself only says which roundings.
    if (!CpuFeatureFlags.Sse2) return SseScalarPixelKernels();
    return HasAvx2PixelKernels() && ProcessorHasAvx2() ? Avx2PixelKernels() : SseVectorPixelKernels();
}

void InstallPixelKernels(uint8_t level) {
    ProcessorLevel = level;
    PixelKernelTable = level >= kLevelSse ? SsePixelKernels() : PlainPixelKernels();
}

int32_t InitPixelKernelTable() {
    DetectCpuFeatures();
    InstallPixelKernels(ChooseProcessorLevel(CpuFeatureFlags, SseKernelsAllowed, Sse2KernelsAllowed));
    return 0;
}
