// The multi-frame JPEG image set hanging on a layer's image record: the
// whole set file kept in memory with its frame tables.
#pragma once

#include <cstdint>

struct LayerImage;

struct ImageSetRecord {
    uint32_t FrameCount;
    uint32_t AlphaFlag;       // 0 no alpha streams, 1 alpha used, other: decoded, image without alpha
    uint32_t StoredValues[3];
    uint8_t* FileData;        // the whole file, owned by the record
    const uint32_t* FrameOffsets;  // into FileData
    const uint32_t* ColourSizes;
    const uint32_t* AlphaSizes;
};

// Frees the image's set (its file data and the record) and leaves the image
// without one; nothing for none or an image without a set.
void ReleaseImageSet(LayerImage* image);
