// Job kind 105: a composition list over a band of target rows.
#include <algorithm>
#include <cstddef>

#include "image/compose_steps.h"
#include "image/layer_image.h"
#include "image/pixel_kernels.h"

void RunBlendJob(WorkerJob* job);

namespace {

void ClearRows(const BlendJobParameters& p, int64_t firstRow, int64_t endRow) {
    const LayerImage* target = p.Target;
    if (target == nullptr || target->CurrentPixels == nullptr || p.PixelsPerRow <= 0) return;
    const int64_t x = p.DestinationX;
    if (x < 0 || x + p.PixelsPerRow > target->Width) return;
    for (int64_t y = p.DestinationY + firstRow; y < p.DestinationY + endRow; ++y) {
        if (y < 0 || y >= target->Height) continue;
        PixelKernelTable.ZeroBytes(target->CurrentPixels + (y * target->Width + x) * 4, p.PixelsPerRow * 4);
    }
}

}  // namespace

void RunComposeBands(const ComposeBandsParameters& p) {
    if (p.Steps == nullptr) return;
    for (int64_t tileTop = p.FirstRow; tileTop < p.EndRow; tileTop += kComposeTileRows) {
        const int64_t tileEnd = std::min<int64_t>(tileTop + kComposeTileRows, p.EndRow);
        for (int32_t s = 0; s < p.StepCount; ++s) {
            const ComposeStep& step = p.Steps[s];
            // The step's rows inside this tile, counted from its overlap's top.
            const int64_t top = step.Blend.DestinationY;
            const int64_t first = std::max<int64_t>(tileTop - top, 0);
            const int64_t end = std::min<int64_t>(tileEnd - top, step.Height);
            if (first >= end) continue;
            if (step.Kind == kComposeStepClear) {
                ClearRows(step.Blend, first, end);
                continue;
            }
            WorkerJob job{};
            job.Kind = step.Kind;
            job.Blend = step.Blend;
            job.Blend.FirstRow = static_cast<int32_t>(first);
            job.Blend.EndRow = static_cast<int32_t>(end);
            RunBlendJob(&job);
        }
    }
}
