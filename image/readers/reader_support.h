// What every image file reader shares: the reader's signature and the step
// that gives the record a block for the picture it is about to fill.
#pragma once

#include <cstdint>

#include "core/files/resource_locator.h"
#include "image/layer_image.h"

// A reader gets the found file (its bytes not yet loaded), the record to fill
// and the resolved path for its messages; 0 on success.
// A picture larger than a pixel block may be (8192 in either direction).
inline constexpr uint32_t kErrorImageTooLarge = 100091;

using ImageFileReader = int32_t (*)(ResourceFile* file, LayerImage* image, const char* path);

// Width and height := the picture's, and a pixel block for them becomes the
// record's own and current pixels (the old block is reused or freed). The
// block's contents are undefined. nullptr after AllocImagePixels' report.
uint8_t* StartReadPicture(LayerImage* image, int32_t width, int32_t height, const char* path);
