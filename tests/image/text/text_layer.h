// A layer node with an image of its own for the text drawing's tests and
// benchmarks: every pixel starts as the given word.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/object_tree.h"
#include "image/layer_image.h"

// Frees the node's image, if any, and leaves the node empty.
inline void FreeTextLayer(ObjectNode* node) {
    if (node->Payload != nullptr) {
        auto* image = static_cast<LayerImage*>(node->Payload);
        while (ReleaseImagePayload(image) != 0) {
        }
    }
    *node = ObjectNode{};
}

// Gives the node a w x h image whose every pixel holds fill; the node.
inline ObjectNode* MakeTextLayer(ObjectNode* node, int32_t w, int32_t h, uint32_t fill) {
    FreeTextLayer(node);
    if (CreateImagePayload(node) != 0) return node;
    auto* image = static_cast<LayerImage*>(node->Payload);
    image->OwnPixels = AllocImagePixels(nullptr, w, h, "text");
    image->CurrentPixels = image->OwnPixels;
    image->Width = w;
    image->Height = h;
    image->HasAlpha = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(w) * h; ++i) std::memcpy(image->OwnPixels + i * 4, &fill, 4);
    return node;
}

inline uint32_t TextLayerPixel(const ObjectNode& node, int32_t x, int32_t y) {
    const auto* image = static_cast<const LayerImage*>(node.Payload);
    uint32_t v;
    std::memcpy(&v, image->OwnPixels + (static_cast<size_t>(y) * image->Width + x) * 4, 4);
    return v;
}
