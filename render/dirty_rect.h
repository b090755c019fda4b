// Dirty-rectangle upkeep of the layer tree: a changed area climbs from a
// layer into its ancestors, which the next frame recomposes, and the end of
// every drawing frame puts the marks back to rest.
#pragma once

#include <cstdint>

#include "image/layer_image.h"

struct ObjectNode;

// An update rectangle that covers nothing: any union with a real rectangle
// gives that rectangle.
inline constexpr DirtyRect EmptyUpdateRect{999999999, 999999999, -999999999, -999999999};
// What MergeDirtyRect leaves in its argument when the rectangle misses the image.
inline constexpr DirtyRect OutsideRect{-999999999, -999999999, -999999999, -999999999};

// Clips rect to the group's image (not for a group of width or height 0, a
// pass-through group) and unions it into the group's dirty rectangle; sets
// redraw. 0, or -1 when rect misses the image (rect then holds OutsideRect)
// or the node has no image.
int32_t MergeDirtyRect(ObjectNode* group, DirtyRect* rect);

// Marks the layer's whole picture dirty in every ancestor below
// GraphicsRoot, each level clipping what it passes on. The layer's own
// rectangle is not touched. -1 for a missing node or image.
int32_t InvalidateLayerRect(ObjectNode* node);

// Merges the areas of the node's drawable children, then the node's own
// dirty rectangle into the node and, shifted by the positions, into every
// ancestor below GraphicsRoot. -1 for a missing node or image.
int32_t PropagateDirtyRect(ObjectNode* node);

// Merges the rectangle of every drawable leaf below the group into its
// parent group's dirty rectangle. -1 for a missing node.
int32_t InvalidateVisibleChildren(ObjectNode* group);

// Recomposes a group's children into the group's own picture over its whole
// area. 0 when the node or its image is missing, else the compositor's result.
int32_t RecomposeLayer(ObjectNode* group);

// End of a drawing frame: every group image from first (the first child of
// GraphicsRoot) and its siblings down, and every window screen image, gets
// its merge count stored, dirty valid, redraw cleared and an empty update
// rectangle. Leaf images keep their flags.
void ResetDirtyRects(ObjectNode* first);

// A whole image marked for recomposition and presentation.
void MarkWholeImage(LayerImage* image);
