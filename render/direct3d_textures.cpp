#include "render/direct3d_textures.h"

#include "image/layer_image.h"

int32_t UploadImageTextures(LayerImage* image, uint8_t, uint32_t tileWidthLimit, uint32_t tileHeightLimit) {
    if (image == nullptr) return -1;
    // No device yet, so no tile is made; the record ends as an upload leaves it.
    image->TextureParameters[0] = static_cast<int64_t>(static_cast<float>(image->Width) * 0.5f);
    image->TextureParameters[1] = static_cast<int64_t>(static_cast<float>(image->Height) * 0.5f);
    image->AllocatedWidth = image->Width;
    image->AllocatedHeight = image->Height;
    image->UploadCarried = 0;
    image->TileWidthLimit = tileWidthLimit;
    image->TileHeightLimit = tileHeightLimit;
    return 0;
}

void ReleaseImageTextures(LayerImage* image) {
    if (image == nullptr) return;
    // Nothing creates a texture until the device exists, so every slot is
    // empty and clearing is all there is to do.
    for (void*& slot : image->Textures) slot = nullptr;
}
