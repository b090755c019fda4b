/*
 * Frees an image's frame set, file data first, because the record holds its pointer.
 */
#include "image/image_sets/image_set_table.h"

#include <cstdlib>

#include "image/layer_image.h"

void ReleaseImageSet(LayerImage* image) {
    if (image == nullptr || image->ImageSet == nullptr) return;
    std::free(image->ImageSet->FileData);
    std::free(image->ImageSet);
    image->ImageSet = nullptr;
}
