// Blends handed to the drawing workers: the four single-blend posters, and
// the composition list through which the compositor draws a whole picture
// with one hand-over.
#pragma once

#include <cstdint>

#include "image/compose_steps.h"

struct ClipBlitRect;
struct LayerImage;

// One blend of the overlap the rectangle describes (source offset,
// destination, width, height), split by rows over the workers; returns when
// every row is drawn. The masked kinds read MaskAlphaTable, which the caller
// builds first.
void ComposeOnWorkers(LayerImage* target, LayerImage* source, const ClipBlitRect* rect);                 // 101
void ComposeMaskedOnWorkers(LayerImage* target, LayerImage* source, LayerImage* mask,
                            const ClipBlitRect* rect);                                                    // 102
void ComposeAlphaOnWorkers(LayerImage* target, LayerImage* source, const ClipBlitRect* rect);            // 103
void ComposeAlphaMaskedOnWorkers(LayerImage* target, LayerImage* source, LayerImage* mask,
                                 const ClipBlitRect* rect);                                               // 104

// The blend step of a kind 101..104 for the rectangle's overlap.
ComposeStep MakeBlendStep(uint32_t kind, LayerImage* target, LayerImage* source, LayerImage* mask,
                          const ClipBlitRect* rect);
// A step that zeroes columns left..right of rows top..bottom of the target
// (inclusive, clipped to the picture).
ComposeStep MakeClearStep(LayerImage* target, int64_t left, int64_t top, int64_t right, int64_t bottom);

// Appends a step to the pending list. The list is drawn first when the step
// has another target, or reads the pending target's pixels, so every step
// sees the pixels the steps before it left.
void AddComposeStep(const ComposeStep& step);
// True when a pending step reads or writes the image's pixels.
bool ComposeStepsTouch(const LayerImage* image);
// True when a pending step writes the image's pixels: draws into it, or
// rebuilds its adjusted copy.
bool ComposeStepsWrite(const LayerImage* image);
// True when a pending step reads MaskAlphaTable.
bool ComposeStepsMasked();
// Draws the pending list on the workers with one hand-over and empties it.
void FlushComposeSteps();
