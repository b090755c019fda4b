// A composition list: the clears and blends that draw one picture, in
// drawing order, all into one target. The workers run it band by band: each
// takes its rows of the target through every step in tiles of a few rows,
// so a tile of the target stays in cache while the layers pass over it. A
// row's result is the same as drawing each step over the whole picture in
// turn, because no step reads the target rows of another band.
#pragma once

#include <cstdint>

#include "image/worker_job.h"

// Zero the step's rectangle of the target.
inline constexpr uint32_t kComposeStepClear = 0;
// Rows of the target a worker takes through every step at a time.
inline constexpr int32_t kComposeTileRows = 32;

// Rebuilds rows [firstRow, endRow) of a layer's colour-adjusted pixels.
using AdjustRowsFunction = void (*)(LayerImage* image, int32_t firstRow, int32_t endRow);

struct ComposeStep {
    uint32_t Kind;               // kComposeStepClear or kJobBlend .. kJobBlendAlphaMasked
    int32_t Height;              // rows of the overlap, from Blend.DestinationY down
    BlendJobParameters Blend;    // FirstRow and EndRow are set per tile; Source unused by a clear
    // When set, the source's pixels are made by the workers first: each
    // rebuilds the source rows its band reads, the band holding the overlap's
    // first row also those above it, the band holding its last row those
    // below. So every row is rebuilt once, by the worker that reads it.
    AdjustRowsFunction AdjustSource;
};

// Runs the steps over the target rows [p.FirstRow, p.EndRow).
void RunComposeBands(const ComposeBandsParameters& p);
