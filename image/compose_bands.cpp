// Job kind 105: a composition list over a band of target rows.
#include <algorithm>
#include <cstddef>

#include "image/compose_steps.h"
#include "image/layer_image.h"
#include "image/pixel_kernels.h"

// Draws a list of clears and blends over one band of target rows. RunComposeBands first has the
// adjusted source pixels made for the whole band, because the blends read them, then takes one
// tile of rows after another through the steps in list order. Each step is cut to the tile, with
// rows counted from the step's own top. A clear is done here, while other kinds go to RunBlendJob.
void RunBlendJob(WorkerJob* job);

namespace {

void ClearRows(const BlendJobParameters& p, int64_t firstRow, int64_t endRow) {
    const LayerImage* target = p.Target;
    if (target == nullptr || target->CurrentPixels == nullptr || p.PixelsPerRow <= 0) return;
    const int64_t x = p.DestinationX;
    // A rectangle that sticks out sideways is skipped whole, whereas rows outside the target are
    // skipped one by one.
    if (x < 0 || x + p.PixelsPerRow > target->Width) return;
    for (int64_t y = p.DestinationY + firstRow; y < p.DestinationY + endRow; ++y) {
        if (y < 0 || y >= target->Height) continue;
        PixelKernelTable.ZeroBytes(target->CurrentPixels + (y * target->Width + x) * 4, p.PixelsPerRow * 4);
    }
}

// The source rows of a step that the band [bandTop, bandEnd) of target
// rows rebuilds.
void AdjustSourceRows(const ComposeStep& step, int64_t bandTop, int64_t bandEnd) {
    LayerImage* source = step.Blend.Source;
    if (source == nullptr) return;
    const int64_t top = step.Blend.DestinationY;
    const int64_t end = top + step.Height;
    // Turns a target row into a source row: with SourceY 4 and DestinationY 10 the shift is -6, so
    // target row 12 reads source row 6.
    const int64_t shift = static_cast<int64_t>(step.Blend.SourceY) - top;
    int64_t first = std::max(bandTop, top) + shift;
    int64_t last = std::min(bandEnd, end) + shift;
    // Must come before the widening below, or a band that misses the layer would rebuild rows
    // belonging to another band.
    if (first >= last) return;
    if (bandTop <= top) first = 0;
    if (bandEnd >= end) last = source->Height;
    step.AdjustSource(source, static_cast<int32_t>(first), static_cast<int32_t>(last));
}

}  // namespace

void RunComposeBands(const ComposeBandsParameters& p) {
    if (p.Steps == nullptr) return;
    for (int32_t s = 0; s < p.StepCount; ++s)
        if (p.Steps[s].AdjustSource != nullptr) AdjustSourceRows(p.Steps[s], p.FirstRow, p.EndRow);
    for (int64_t tileTop = p.FirstRow; tileTop < p.EndRow; tileTop += kComposeTileRows) {
        const int64_t tileEnd = std::min<int64_t>(tileTop + kComposeTileRows, p.EndRow);
        for (int32_t s = 0; s < p.StepCount; ++s) {
            const ComposeStep& step = p.Steps[s];
            // The step's rows inside this tile, counted from its overlap's top.
            const int64_t top = step.Blend.DestinationY;
            // For tile rows 32 to 64 and a step of 10 rows at row 40, first is max(-8, 0) = 0 and
            // end is min(24, 10) = 10.
            const int64_t first = std::max<int64_t>(tileTop - top, 0);
            const int64_t end = std::min<int64_t>(tileEnd - top, step.Height);
            if (first >= end) continue;
            if (step.Kind == kComposeStepClear) {
                ClearRows(step.Blend, first, end);
                continue;
            }
            WorkerJob job{};
            job.Kind = step.Kind;
            // The row range is set on a copy, so the step list itself stays unchanged for later
            // tiles.
            job.Blend = step.Blend;
            job.Blend.FirstRow = static_cast<int32_t>(first);
            job.Blend.EndRow = static_cast<int32_t>(end);
            RunBlendJob(&job);
        }
    }
}
