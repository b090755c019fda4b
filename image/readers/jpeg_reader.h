// JPEG files, decoded from memory with libjpeg-turbo through its libjpeg 6b
// interface.
#pragma once

#include <cstdint>

#include "image/readers/reader_support.h"

// The file being read (the source manager's data); nullptr and 0 between
// reads, so one JPEG is read at a time.
extern const uint8_t* JpegSourceData;
extern uint32_t JpegSourceSize;

struct jpeg_decompress_struct;

// Gives a decompressor the reader's memory source over JpegSourceData and
// JpegSourceSize, allocated from its permanent pool (freed with it). A
// decompressor that keeps it reads whatever those name at its next
// jpeg_read_header. Errors leave through the decompressor's error exit.
void AttachJpegMemorySource(jpeg_decompress_struct* info);

// Decodes the remaining rows of a started decompressor into a block of
// output_width x output_height pixels: with colour (output JCS_EXT_BGRA) the
// rows directly, else each row's first width samples as grey pixels.
void DecodeJpegRows(jpeg_decompress_struct* info, uint8_t* block, bool colour);

// 0 success; -1 the file could not be loaded; -2 libjpeg gave up on the data;
// -3 too large, or no pixel block (both reported).
int32_t ReadJpeg(ResourceFile* file, LayerImage* image, const char* path);
// The decoding part of ReadJpeg, over JpegSourceData and JpegSourceSize.
int32_t DecodeJpeg(LayerImage* image, const char* path);
