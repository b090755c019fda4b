// Until the compositor exists nothing reads the ancestors' dirty areas, so
// propagation only checks its argument; the merge walk comes with the
// compositor's bookkeeping.
#include "render/dirty_rect.h"

#include "core/object_tree.h"

int32_t PropagateDirtyRect(ObjectNode* node) { return node == nullptr ? -1 : 0; }
