// The order of children in every object tree: priorities and exchanges.
#pragma once

#include <cstdint>

struct ObjectNode;

// Re-links the node among its siblings at the new priority, behind every
// sibling of equal priority (even when the value did not change). Nothing is
// marked dirty: callers mark. 1 done, 0 when the node or its parent is missing.
uint32_t SetLayerPriority(ObjectNode* node, int64_t priority);

// Exchanges the priorities of two nodes: a takes b's old priority, then b
// takes a's; each goes behind the siblings that already had its new value.
// 1 done, 0 when either is missing.
uint32_t SwapLayerOrder(ObjectNode* a, ObjectNode* b);

// How much of two layers SwapLayers exchanges besides places and names.
enum SwapLayersMode : int8_t {
    kSwapNamesOnly = 0,
    kSwapWithPositions = 1,
    kSwapWithAttributes = 2,  // positions, visible, opacity, mask threshold and vagueness, blend mode
};

// Marks both layers' areas dirty, exchanges their priorities and their
// names (each parent's name index follows, so both are found under their new
// names), and by mode their positions and display attributes. 0, or -1 when
// a node is missing.
int32_t SwapLayers(ObjectNode* a, ObjectNode* b, int8_t mode);
