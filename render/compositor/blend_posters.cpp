/*
 * Turns layer blends and clears into work for the worker pool, by two routes. The ComposeOnWorkers
 * family posts a single blend at once, while AddComposeStep collects steps that FlushComposeSteps
 * later posts as one job covering the rows they all span. The collected steps share one target and
 * keep their order, since later layers lie over earlier ones. The steps hold plain pointers to
 * images, so those images and their mask pixels must stay in place until the flush; the
 * ComposeSteps queries let a caller find out whether it must flush before changing them.
 */
#include "render/compositor/blend_posters.h"

#include <algorithm>
#include <vector>

#include "image/layer_image.h"
#include "image/worker_pool.h"
#include "render/compositor/clip_blit.h"

namespace {

// Not guarded by a lock, so adding, asking and flushing belong to one thread.
std::vector<ComposeStep> PendingSteps;

bool IsMaskedKind(uint32_t kind) { return kind == kJobBlendMasked || kind == kJobBlendAlphaMasked; }

// Goes straight to the pool without flushing PendingSteps, so a caller mixing both routes has to
// flush first to keep the drawing order. Rows are counted from the top of the blend, 0 to Height,
// not in target rows as in FlushComposeSteps.
void PostBlend(uint32_t kind, LayerImage* target, LayerImage* source, LayerImage* mask, const ClipBlitRect* rect) {
    if (rect == nullptr || rect->Width < 1 || rect->Height < 1) return;
    WorkerJob job{};
    job.Kind = kind;
    job.Blend = MakeBlendStep(kind, target, source, mask, rect).Blend;
    PostRowJob(job, 0, rect->Height, rect->Width);
}

}  // namespace

// rect must not be null here. AdjustSource stays empty; the caller sets it when the source's
// adjusted rows are still to be rebuilt.
ComposeStep MakeBlendStep(uint32_t kind, LayerImage* target, LayerImage* source, LayerImage* mask,
                          const ClipBlitRect* rect) {
    ComposeStep step{};
    step.Kind = kind;
    step.Height = rect->Height;
    BlendJobParameters& p = step.Blend;
    p.PixelsPerRow = rect->Width;
    p.SourceX = static_cast<int32_t>(rect->SourceOffsetX);
    p.SourceY = static_cast<int32_t>(rect->SourceOffsetY);
    p.DestinationX = static_cast<int32_t>(rect->DestinationX);
    p.DestinationY = static_cast<int32_t>(rect->DestinationY);
    p.Target = target;
    p.Source = source;
    if (IsMaskedKind(kind) && mask != nullptr) {
        p.Mask = mask;
        // The address is taken now, not when the step is drawn: reallocating the mask's pixels
        // before the flush would leave it dangling.
        p.MaskPixels = mask->CurrentPixels;
    }
    return step;
}

// Edges are inclusive and may lie outside the picture. For a target 100 wide, left -5 and right
// 120 become 0 and 99, giving 100 pixels per row. Clamping in 64 bits first is what makes the
// narrowing casts below lossless.
ComposeStep MakeClearStep(LayerImage* target, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    ComposeStep step{};
    step.Kind = kComposeStepClear;
    step.Blend.Target = target;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, static_cast<int64_t>(target->Width) - 1);
    bottom = std::min<int64_t>(bottom, static_cast<int64_t>(target->Height) - 1);
    if (right < left || bottom < top) return step;  // height 0: draws nothing
    step.Blend.DestinationX = static_cast<int32_t>(left);
    step.Blend.DestinationY = static_cast<int32_t>(top);
    step.Blend.PixelsPerRow = static_cast<int32_t>(right - left + 1);
    step.Height = static_cast<int32_t>(bottom - top + 1);
    return step;
}

void ComposeOnWorkers(LayerImage* target, LayerImage* source, const ClipBlitRect* rect) {
    PostBlend(kJobBlend, target, source, nullptr, rect);
}
void ComposeMaskedOnWorkers(LayerImage* target, LayerImage* source, LayerImage* mask, const ClipBlitRect* rect) {
    PostBlend(kJobBlendMasked, target, source, mask, rect);
}
void ComposeAlphaOnWorkers(LayerImage* target, LayerImage* source, const ClipBlitRect* rect) {
    PostBlend(kJobBlendAlpha, target, source, nullptr, rect);
}
void ComposeAlphaMaskedOnWorkers(LayerImage* target, LayerImage* source, LayerImage* mask,
                                 const ClipBlitRect* rect) {
    PostBlend(kJobBlendAlphaMasked, target, source, mask, rect);
}

// Queues a copy of the step, flushing the earlier ones first when it cannot share a job with them.
void AddComposeStep(const ComposeStep& step) {
    if (step.Height < 1 || step.Blend.PixelsPerRow < 1) {
        // Nothing to draw, but the source's adjusted pixels are still owed.
        if (step.AdjustSource != nullptr && step.Blend.Source != nullptr)
            step.AdjustSource(step.Blend.Source, 0, step.Blend.Source->Height);
        return;
    }
    if (!PendingSteps.empty()) {
        const LayerImage* target = PendingSteps.front().Blend.Target;
        // The queued steps are drawn band by band, so a step that reads the target could meet rows
        // of another band that are not finished yet. Looking at the first step is enough, as this
        // test keeps one target for the whole queue.
        if (step.Blend.Target != target || step.Blend.Source == target || step.Blend.Mask == target)
            FlushComposeSteps();
    }
    PendingSteps.push_back(step);
}

// Asked before an image's pixels are moved or freed, when even a pending read matters.
bool ComposeStepsTouch(const LayerImage* image) {
    for (const ComposeStep& step : PendingSteps)
        if (step.Blend.Target == image || step.Blend.Source == image || step.Blend.Mask == image) return true;
    return false;
}

// Narrower than ComposeStepsTouch: a source counts only when AdjustSource is set, because the
// workers then rebuild its rows as they blend.
bool ComposeStepsWrite(const LayerImage* image) {
    for (const ComposeStep& step : PendingSteps)
        if (step.Blend.Target == image || (step.Blend.Source == image && step.AdjustSource != nullptr)) return true;
    return false;
}

bool ComposeStepsMasked() {
    for (const ComposeStep& step : PendingSteps)
        if (IsMaskedKind(step.Kind)) return true;
    return false;
}

// Does nothing on an empty queue, which also keeps the extreme starting values below out of the
// arithmetic.
void FlushComposeSteps() {
    if (PendingSteps.empty()) return;
    int64_t firstRow = INT64_MAX;
    int64_t endRow = INT64_MIN;
    int64_t pixels = 0;
    for (const ComposeStep& step : PendingSteps) {
        firstRow = std::min<int64_t>(firstRow, step.Blend.DestinationY);
        endRow = std::max<int64_t>(endRow, static_cast<int64_t>(step.Blend.DestinationY) + step.Height);
        pixels += static_cast<int64_t>(step.Height) * step.Blend.PixelsPerRow;
    }
    const int64_t rows = endRow - firstRow;
    WorkerJob job{};
    job.Kind = kJobComposeBands;
    job.Compose.Steps = PendingSteps.data();
    job.Compose.StepCount = static_cast<int32_t>(PendingSteps.size());
    // The last argument is the average pixels per row, rounded up. A clear of rows 0 to 9, 100
    // wide, and a blend of rows 5 to 19, 50 wide, give 1750 pixels over 20 rows, hence 88. rows is
    // at least 1 because AddComposeStep drops steps without height.
    PostRowJob(job, static_cast<int32_t>(firstRow), static_cast<int32_t>(endRow), (pixels + rows - 1) / rows);
    // The job points into this vector's storage, so clearing here relies on PostRowJob being done
    // with the steps when it returns.
    PendingSteps.clear();
}
