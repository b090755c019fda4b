// What the image writers share: whether a record holds a picture to write.
#pragma once

#include <cstdint>

#include "image/layer_image.h"

// The record's picture with a block behind it; a record without pixels (or
// with no size) has nothing a writer could export.
inline bool HasPictureToWrite(const LayerImage* image) {
    return image != nullptr && image->CurrentPixels != nullptr && image->Width > 0 && image->Height > 0;
}
