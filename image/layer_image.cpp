// For now the record holds only what the object trees need: a zeroed record
// counted once. Defaults, path buffers and pixel blocks come with the image
// records.
#include "image/layer_image.h"

#include <cstdlib>

#include "core/error_report.h"
#include "core/object_tree.h"

int32_t CreateImagePayload(ObjectNode* node) {
    auto* image = static_cast<LayerImage*>(std::calloc(1, sizeof(LayerImage)));
    if (image == nullptr) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return 1;
    }
    node->Payload = image;
    image->ReferenceCount += 1;
    return 0;
}
