#include "script/save_data/saved_layer_image.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/errors/message_box.h"
#include "core/little_endian.h"
#include "core/object_tree.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_image.h"
#include "render/dirty_rect.h"
#include "render/layers/layer_delete.h"
#include "script/save_data/save_format.h"
#include "script/save_data/save_loader.h"
#include "script/save_data/save_messages.h"
#include "script/script_errors.h"

int32_t LoadSavedLayerImage(ObjectNode* existing, const char* path, const uint8_t* record, size_t length,
                            const char* source) {
    if (length < 4 || ReadLe32(record) != kImageRecordBytes) {
        ReportScriptError(kErrorLoadImageTag, 1);
        return -1;
    }
    if (length < kImageRecordHeaderBytes) {
        ShowMessageBox("", kLoadDamagedText, source);
        return -1;
    }
    const uint32_t width = ReadLe32(record + 8 + kImageRecordWidthAt);
    const uint32_t height = ReadLe32(record + 8 + kImageRecordHeightAt);
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        ShowMessageBox("", kLoadImageTooLargeText, static_cast<int32_t>(width), static_cast<int32_t>(height));
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }
    // Sides of at most 8192 keep the count well inside 64 bits; the field
    // and the record must both agree with it.
    const uint64_t pixelBytes = uint64_t{width} * height * 4;
    if (ReadLe32(record + 4) != pixelBytes || length != kImageRecordHeaderBytes + pixelBytes) {
        ShowMessageBox("", kLoadDamagedText, source);
        return -1;
    }
    // Reports 104030 itself.
    uint8_t* pixels = AllocImagePixels(nullptr, static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr);
    if (pixels == nullptr) return -1;
    std::memcpy(pixels, record + kImageRecordHeaderBytes, static_cast<size_t>(pixelBytes));

    // The new node goes in before the old one leaves, so a failure here
    // still leaves the old layer standing. A new key sorts in front of an
    // equal one, and removal finds the old node by itself.
    const uint8_t group = existing->Group;
    ObjectNode* node = CreateNamedNode(GraphicsRoot, path, group, 1);
    if (node == nullptr) {
        std::free(pixels);
        return -1;
    }
    LayerImage* image = AttachNewImagePayload(node);
    if (image == nullptr) {
        std::free(pixels);
        DestroyLayer(node);
        return -1;
    }
    InstallCgPixels(image, pixels, static_cast<int32_t>(width), static_cast<int32_t>(height));
    // A fresh record counts as opaque: without the saved byte a picture
    // with transparent parts would come back as a solid rectangle.
    image->HasAlpha = record[8 + kImageRecordHasAlphaAt] != 0 ? 1 : 0;

    InvalidateLayerRect(existing);
    if (group != 0)
        DeleteLayerTree(existing);  // never leave children without their parent
    else
        DestroyLayer(existing);
    // Only the old area was dirtied: a picture larger than it, or standing
    // elsewhere, must be drawn whole.
    InvalidateLayerRect(node);
    return 0;
}
