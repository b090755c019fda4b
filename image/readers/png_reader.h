// PNG files, decoded by the engine's PNG library (ZADOV.DLL).
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/readers/reader_support.h"

inline constexpr uint32_t kErrorPngUnreadable = 100200;
inline constexpr int32_t kPngResultUnreadable = 101;
inline constexpr int32_t kPngResultTooLarge = 102;

// The file being read, for the library's calls; nullptr between reads.
extern const uint8_t* PngSourceData;

int32_t ReadPngViaDll(ResourceFile* file, LayerImage* image, const char* path);
// Preload, then load into a new block and end. Returns the library's preload
// code (0 also when the block could not be allocated: the picture then has
// no pixels), or 101 when the data is not a whole PNG stream or the library
// could not decode it to the end.
int32_t DecodePngViaDll(LayerImage* image, const char* path, const uint8_t* data, uint32_t size);
// Whether data holds the PNG signature and a chain of whole chunks up to
// IEND. (The library checks the chunks' checksums as it reads them; a
// failure there makes the decode fail.)
bool IsWholePngStream(const uint8_t* data, size_t size);
