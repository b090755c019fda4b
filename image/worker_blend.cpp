// Blend jobs 101 to 104: rows of a layer drawn onto the picture below it
// with the row kernel of the layer's blend mode and opacity.
#include "image/blend_kernels.h"
#include "image/layer_image.h"
#include "image/worker_job.h"

namespace {

// The row span [x, x + pixels) of row y lies inside a picture of width x
// height. A record without pixels has no rows.
bool RowInside(const LayerImage* image, const uint8_t* pixels, int64_t x, int64_t y, int64_t pixelsPerRow) {
    return pixels != nullptr && y >= 0 && y < image->Height && x >= 0 && x + pixelsPerRow <= image->Width;
}

uint8_t* RowAt(uint8_t* pixels, int32_t width, int64_t x, int64_t y) {
    return pixels + (y * width + x) * 4;
}

}  // namespace

void RunBlendJob(WorkerJob* job) {
    const BlendJobParameters& p = job->Blend;
    LayerImage* target = p.Target;
    LayerImage* source = p.Source;
    if (target == nullptr || source == nullptr || p.PixelsPerRow <= 0) return;
    const bool masked = job->Kind == kJobBlendMasked || job->Kind == kJobBlendAlphaMasked;
    if (masked && (p.Mask == nullptr || p.MaskPixels == nullptr)) return;

    // The kernel is chosen once per job; the opacity it gets is read again
    // for every row.
    const uint8_t mode = source->BlendMode;
    const int32_t entry = BlendKernelEntry(mode, source->Opacity);
    CopyOpKernel opacityKernel = nullptr;
    MaskKernel maskKernel = nullptr;
    switch (job->Kind) {
    case kJobBlend:
        opacityKernel = BlendKernelTable.R0[entry];
        break;
    case kJobBlendAlpha:
        opacityKernel = BlendKernelTable.R1[entry];
        break;
    case kJobBlendMasked:
        maskKernel = BlendKernelTable.R2[entry];
        break;
    default:
        maskKernel = BlendKernelTable.R3[BlendKernelEntry(mode, 0)];
        break;
    }
    if (opacityKernel == nullptr && maskKernel == nullptr) return;

    const int64_t n = p.PixelsPerRow;
    const int32_t bytes = static_cast<int32_t>(n * 4);
    for (int64_t y = p.FirstRow; y < p.EndRow; ++y) {
        const int64_t dy = p.DestinationY + y;
        const int64_t sy = p.SourceY + y;
        if (!RowInside(target, target->CurrentPixels, p.DestinationX, dy, n) ||
            !RowInside(source, source->CurrentPixels, p.SourceX, sy, n))
            continue;
        uint8_t* dst = RowAt(target->CurrentPixels, target->Width, p.DestinationX, dy);
        const uint8_t* src = RowAt(source->CurrentPixels, source->Width, p.SourceX, sy);
        if (maskKernel != nullptr) {
            uint8_t* maskPixels = const_cast<uint8_t*>(p.MaskPixels);
            if (!RowInside(p.Mask, maskPixels, p.SourceX, sy, n)) continue;
            const uint8_t* mask = RowAt(maskPixels, p.Mask->Width, p.SourceX, sy);
            maskKernel(dst, src, mask, source->MaskThreshold, source->MaskVagueness, bytes);
        } else {
            opacityKernel(dst, src, source->Opacity, bytes);
        }
    }
}
