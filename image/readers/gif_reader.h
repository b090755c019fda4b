// GIF87a and GIF89a files: every image block is decoded into the record's
// frame table, and the first frame is drawn into a picture of the logical
// screen's size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/readers/reader_support.h"

inline constexpr int32_t kGifFrameSlots = 8192;
inline constexpr size_t kGifFrameHeaderBytes = 1024;   // fields, palette, zeros
inline constexpr size_t kGifFrameSpareBytes = 16;
inline constexpr size_t kGifPaletteOffset = 64;

// The frames of the last GIF read into a record, kept with it. Frame n (image
// blocks counted from 0) is a frame record: u32 left, top, width, height,
// disposal, transparent flag, delay, transparent index and loop count, seven
// zero u32, the 256 x 3 palette (red, green, blue), zeros up to byte 1024,
// then width x height palette indices, rows from the top.
struct GifFrameTable {
    uint8_t* Frames[kGifFrameSlots];
};

struct GifFrameFields {
    uint32_t Left;
    uint32_t Top;
    uint32_t Width;
    uint32_t Height;
    uint32_t Disposal;
    uint32_t TransparentFlag;
    uint32_t Delay;
    uint32_t TransparentIndex;
    uint32_t LoopCount;
};

int32_t ReadGif(ResourceFile* file, LayerImage* image, const char* path);
// Decodes GIF data that is already in memory into the record (ReadGif
// without the loading).
int32_t DecodeGif(LayerImage* image, const char* path, const uint8_t* data, size_t size);
// Draws frame f into the picture at its offset, clipped to the picture.
void GifDrawFrame(LayerImage* image, int32_t frame);
GifFrameFields ReadGifFrameFields(const uint8_t* record);
// Frees the frame table and every frame record in it.
void ReleaseGifFrames(LayerImage* image);
