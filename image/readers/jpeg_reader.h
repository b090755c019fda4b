// JPEG files, decoded from memory with libjpeg-turbo through its libjpeg 6b
// interface.
#pragma once

#include <cstdint>

#include "image/readers/reader_support.h"

// The file being read (the source manager's data); nullptr and 0 between
// reads, so one JPEG is read at a time.
extern const uint8_t* JpegSourceData;
extern uint32_t JpegSourceSize;

// 0 success; -1 the file could not be loaded; -2 libjpeg gave up on the data;
// -3 too large, or no pixel block (both reported).
int32_t ReadJpeg(ResourceFile* file, LayerImage* image, const char* path);
// The decoding part of ReadJpeg, over JpegSourceData and JpegSourceSize.
int32_t DecodeJpeg(LayerImage* image, const char* path);
