// Texture tiles of texture-backed layers, drawn by the Direct3D pass.
#pragma once

#include <cstdint>

struct LayerImage;

// (Re)creates the image's tiles from its own pixels. Until the device
// exists there is nothing to create: only the bookkeeping an upload ends
// with is done (texture parameters 1 and 2 become half the width and
// height, the carried byte 0, the tile limits stored). 0, or -1 on failure.
int32_t UploadImageTextures(LayerImage* image, uint8_t carried, uint32_t tileWidthLimit, uint32_t tileHeightLimit);

// Releases and clears all 256 texture slots of the image.
void ReleaseImageTextures(LayerImage* image);
