// Dirty-rectangle upkeep of the layer tree: a changed area climbs from a
// layer into its ancestors, which the next frame recomposes.
#pragma once

#include <cstdint>

struct ObjectNode;

// Merges the node's dirty rectangle (and its visible children's areas) into
// the node and its ancestors below GraphicsRoot. -1 for a missing node.
int32_t PropagateDirtyRect(ObjectNode* node);
// Marks the whole image of the layer dirty in its ancestors below
// GraphicsRoot. -1 for a missing node or image, else 0.
int32_t InvalidateLayerRect(ObjectNode* node);
