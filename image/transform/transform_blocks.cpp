/*
 * Provides the pixel blocks and layer records a transform routine starts from. OpenTransformPair
 * resolves both nodes through ImageOfNode and selects the source's pixels through ReadablePixels.
 * Work pictures come from the replaceable WorkPictureHeap, pictures to be installed from
 * AllocCommandPixels; either way the caller must test for null.
 */
#include "image/transform/transform_blocks.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/object_tree.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_image.h"
#include "render/dirty_rect.h"

uint8_t* (*WorkPictureHeap)(size_t bytes) = AllocZeroed;

uint8_t* AllocWorkPicture(int32_t width, int32_t height) {
    uint8_t* block = WorkPictureHeap(PixelBlockBytes(width, height));
    if (block == nullptr) ReportError(kErrorFileOutOfMemory, 1, "");
    return block;
}

uint8_t* AllocFreshPicture(int64_t width, int64_t height) {
    uint8_t* block = AllocCommandPixels(nullptr, width, height);
    // The narrowing casts come after the null test, so they only see sizes AllocCommandPixels has
    // accepted.
    if (block != nullptr) std::memset(block, 0, PixelBlockBytes(static_cast<int32_t>(width), static_cast<int32_t>(height)));
    return block;
}

LayerImage* ImageOfNode(const ObjectNode* node) {
    return node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr;
}

const uint8_t* ReadablePixels(const LayerImage* image) {
    if (image == nullptr) return nullptr;
    return image->CurrentPixels != nullptr ? image->CurrentPixels : image->OwnPixels;
}

bool OpenTransformPair(ObjectNode* sourceNode, ObjectNode* resultNode, TransformPair* pair) {
    pair->resultNode = resultNode;
    pair->source = ImageOfNode(sourceNode);
    pair->result = ImageOfNode(resultNode);
    if (pair->source == nullptr || pair->result == nullptr) return false;
    // Runs before the pixel and area test, so the result's layer is marked dirty even when an
    // empty source makes this return false.
    InvalidateLayerRect(resultNode);
    pair->pixels = ReadablePixels(pair->source);
    return pair->pixels != nullptr && pair->source->Width >= 1 && pair->source->Height >= 1;
}
