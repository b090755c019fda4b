// Software composition of a window's layer tree into its picture, and of a
// group's children into the group's own picture.
#pragma once

#include <cstdint>

#include "image/layer_image.h"

struct ObjectNode;
struct WindowRecord;

// A mask layer whose size differs from its layer's.
inline constexpr uint32_t kErrorMaskSizeMismatch = 100310;

// Renders one window in a drawing frame: HaltFlag (0 or 1), or -1 when the
// composition failed.
int32_t RenderWindow(WindowRecord* window);

// Recomposes the dirty part of group's picture. window 0..3: the group
// belongs to that window's layer set and every nested group is flattened
// into the set's picture; -1: child groups are composed into their own
// pictures first and blended like any layer. The top call passes depth 0,
// offsets 0 and the whole picture as clip. 0, or -1 after a reported error.
int32_t ComposeLayerTree(ObjectNode* group, int32_t window, int32_t depth, int64_t offsetX, int64_t offsetY,
                         DirtyRect clip);

// Unions the image's dirty rectangle into its update rectangle; a pending
// full update makes it the whole picture.
void AccumulateUpdateRect(LayerImage* image);

// Makes the layer's current pixels its own pixels with tone, then
// saturation, applied (an adjusted copy kept with the record); with both
// neutral the current pixels are the own pixels and a copy left from
// earlier values is freed. 0, or -1 after a fatal report.
int32_t ApplyLayerAdjustments(LayerImage* image);
// Its two halves: the copy made ready and made the current pixels (1; 0 when
// both are neutral; -1 after a fatal report), and rows [firstRow, endRow)
// of it rebuilt from the own pixels.
int32_t PrepareAdjustedCopy(LayerImage* image);
void AdjustLayerRows(LayerImage* image, int32_t firstRow, int32_t endRow);
