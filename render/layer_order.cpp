/*
 * Changes sibling order by unlinking a node and inserting it again at a new priority, and builds
 * the exchange of two layers on that. SwapLayers marks the old areas before anything moves, then
 * exchanges priorities, names and keys, and lastly the image fields the mode selects. Each node
 * stays under its own parent throughout.
 */
#include "render/layer_order.h"

#include <utility>

#include "core/object_tree.h"
#include "image/layer_image.h"
#include "render/dirty_rect.h"

uint32_t SetLayerPriority(ObjectNode* node, int64_t priority) {
    if (node == nullptr || node->Parent == nullptr) return 0;
    // Taken before the unlinking, so the insertion does not depend on what that leaves in the
    // node.
    ObjectNode* parent = node->Parent;
    UnlinkChildNode(parent, node);
    InsertChildByPriority(parent, node, priority);
    return 1;
}

uint32_t SwapLayerOrder(ObjectNode* a, ObjectNode* b) {
    if (a == nullptr || b == nullptr) return 0;
    // Both values are read first: with 10 and 20, a already holds 20 when b is given the 10.
    const int64_t priorityA = a->Priority;
    const int64_t priorityB = b->Priority;
    SetLayerPriority(a, priorityB);
    SetLayerPriority(b, priorityA);
    return 1;
}

int32_t SwapLayers(ObjectNode* a, ObjectNode* b, int8_t mode) {
    if (a == nullptr || b == nullptr) return -1;
    InvalidateLayerRect(a);
    InvalidateLayerRect(b);
    SwapLayerOrder(a, b);

    // The parents' indexes are sorted by key: both nodes leave them under
    // their old keys and come back under the new ones.
    if (a->Parent != nullptr) RemoveFromChildIndex(a->Parent, a);
    // When a and b are the same node, it must leave and enter the index only once.
    if (b != a && b->Parent != nullptr) RemoveFromChildIndex(b->Parent, b);
    std::swap(a->Name, b->Name);
    std::swap(a->NameLength, b->NameLength);
    std::swap(a->Key, b->Key);
    if (a->Parent != nullptr) InsertChildKey(a->Parent, a);
    if (b != a && b->Parent != nullptr) InsertChildKey(b->Parent, b);

    auto* imageA = static_cast<LayerImage*>(a->Payload);
    auto* imageB = static_cast<LayerImage*>(b->Payload);
    // Priorities and names are already exchanged here, so this still counts as done; nodes sharing
    // one image have no fields to exchange.
    if (imageA == nullptr || imageB == nullptr || imageA == imageB) return 0;
    if (mode == kSwapWithPositions || mode == kSwapWithAttributes) {
        std::swap(imageA->X, imageB->X);
        std::swap(imageA->Y, imageB->Y);
    }
    if (mode == kSwapWithAttributes) {
        std::swap(imageA->Visible, imageB->Visible);
        std::swap(imageA->Opacity, imageB->Opacity);
        std::swap(imageA->MaskThreshold, imageB->MaskThreshold);
        std::swap(imageA->MaskVagueness, imageB->MaskVagueness);
        std::swap(imageA->BlendMode, imageB->BlendMode);
    }
    // Pictures of different sizes cover new areas at their new places.
    if (mode == kSwapWithPositions || mode == kSwapWithAttributes) {
        InvalidateLayerRect(a);
        InvalidateLayerRect(b);
    }
    return 0;
}
