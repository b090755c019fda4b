// Until the compositor exists nothing reads the ancestors' dirty areas, so
// propagation and invalidation only check their argument; the merge walk
// comes with the compositor's bookkeeping.
#include "render/dirty_rect.h"

#include "core/object_tree.h"

int32_t PropagateDirtyRect(ObjectNode* node) { return node == nullptr ? -1 : 0; }

int32_t InvalidateLayerRect(ObjectNode* node) { return node == nullptr || node->Payload == nullptr ? -1 : 0; }
