#include "render/layers/layer_delete.h"

#include <cstdlib>

#include "core/object_tree.h"
#include "core/startup/helper_libraries.h"
#include "image/image_sets/image_set_table.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "image/readers/gif_reader.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/dirty_rect.h"
#include "render/direct3d/emote_players.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "sound/movies/theora_movie.h"

namespace {

constexpr uint8_t kLayerDeleteCommand = 3;

// The node is about to go: nothing may keep pointing at it.
void ForgetNode(ObjectNode* node, LayerImage* image) {
    // Every record is scanned, whatever the image's shown flag says: another
    // window may have cleared the flag while this one still shows the node.
    if (image != nullptr) image->WindowShown = 0;
    for (WindowRecord& record : WindowRecords)
        if (record.ShownLayerSet == node) record.ShownLayerSet = nullptr;
    if (CaptureLayer == node) CaptureLayer = nullptr;
    if (DragLayerNode == node) {
        DragLayerNode = nullptr;
        DragLayerImage = nullptr;
        DragLayerSet = 0;
    }
    if (OgvLayer == node) OgvLayer = nullptr;
}

void FreeImage(LayerImage* image) {
    ReleaseImageTextures(image);
    if (image->AdjustedCopy != image->OwnPixels) std::free(image->AdjustedCopy);
    std::free(image->OwnPixels);
    image->AdjustedCopy = nullptr;
    image->OwnPixels = nullptr;
    image->CurrentPixels = nullptr;
    std::free(image->MaskPath);
    std::free(image->CrossFadePath);
    image->MaskPath = nullptr;
    image->CrossFadePath = nullptr;
    ReleaseImageSet(image);
    ReleaseGifFrames(image);
    if (EmoteAvailable != 0) {
        ReleaseEmotePlayer(image);
        GpuRedrawRequest = 1;
    }
    image->TextureKind = 0;
    if (DragLayerImage == image) {
        DragLayerImage = nullptr;
        DragLayerNode = nullptr;
        DragLayerSet = 0;
    }
    std::free(image);
}

// A group of width or height 0 has no picture that covers its children:
// they are drawn straight into the picture above it, so each child's area
// is marked there, and so on down through groups of that kind. Below a group
// with a picture the children are clipped to it, and its own area is marked.
void InvalidatePassThroughChildren(ObjectNode* group) {
    const auto* image = static_cast<const LayerImage*>(group->Payload);
    if (image == nullptr || (image->Width != 0 && image->Height != 0)) return;
    for (ObjectNode* child = group->FirstChild; child != nullptr; child = child->NextSibling) {
        InvalidateLayerRect(child);
        if (child->Group != 0) InvalidatePassThroughChildren(child);
    }
}

}  // namespace

void DestroyLayer(ObjectNode* node) {
    if (node == nullptr || node->Parent == nullptr) return;
    auto* image = static_cast<LayerImage*>(node->Payload);
    ForgetNode(node, image);
    DetachNode(node);
    if (image != nullptr) {
        // A count of 0 or below means the record is not counted: keep it.
        const auto count = static_cast<int64_t>(image->ReferenceCount);
        if (count > 0) {
            image->ReferenceCount = static_cast<uint64_t>(count - 1);
            if (count == 1) {
                FreeImage(image);
                node->Payload = nullptr;
            }
        }
    }
    FreeObjectNode(node);
}

void DeleteLayerChildren(ObjectNode* node) {
    if (node == nullptr) return;
    ObjectNode* child = node->FirstChild;
    while (child != nullptr) {
        if (child->Group != 0) DeleteLayerChildren(child);
        ObjectNode* next = child->NextSibling;
        DestroyLayer(child);
        child = next;
    }
}

void DeleteLayerTree(ObjectNode* node) {
    DeleteLayerChildren(node);
    DestroyLayer(node);
}

int32_t RunLayerDeleteCommand() {
    if (FetchCommandArguments(kLayerDeleteCommand) != 0) return -1;
    ObjectNode* node = nullptr;
    const int32_t group = FindLayerFromArguments(&node);
    if (group < 0) return -1;
    if (node == nullptr || node->Payload == nullptr || node == GraphicsRoot) return 0;
    InvalidateLayerRect(node);
    if (group == 1) {
        InvalidatePassThroughChildren(node);
        DeleteLayerTree(node);
    } else {
        DestroyLayer(node);
    }
    return 0;
}
