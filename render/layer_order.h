// The order of children in every object tree: priorities and exchanges.
#pragma once

#include <cstdint>

struct ObjectNode;

// Re-links the node among its siblings at the new priority, behind every
// sibling of equal priority (even when the value did not change). Nothing is
// marked dirty: callers mark. 1 done, 0 when the node or its parent is missing.
uint32_t SetLayerPriority(ObjectNode* node, int64_t priority);
