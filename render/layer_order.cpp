#include "render/layer_order.h"

#include "core/object_tree.h"

uint32_t SetLayerPriority(ObjectNode* node, int64_t priority) {
    if (node == nullptr || node->Parent == nullptr) return 0;
    ObjectNode* parent = node->Parent;
    UnlinkChildNode(parent, node);
    InsertChildByPriority(parent, node, priority);
    return 1;
}
