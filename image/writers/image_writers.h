// The writers that export a layer's picture as a file: BMP written here,
// PNG through the PNG library (ZADOV.DLL), JPEG through libjpeg and WebP
// through the WebP library (REDID.DLL). They read the record's current
// pixels and never change them. The caller gives the full path with its
// extension and a quality or level already held to its range.
#pragma once

#include <cstdint>

struct LayerImage;

// 0 written; -1 the file could not be created or the record holds no picture.
int32_t SaveBMP(const LayerImage* image, const char* path);
// level 0..9. 0 written; -1 not written; 1 when the engine is stopping.
int32_t SavePNG(const LayerImage* image, const char* path, int32_t level);
// quality 1..100. 0 written; -1 not written; -2 the encoder gave up (the
// file may be partly written).
int32_t SaveJPEG(const LayerImage* image, const char* path, int32_t quality);
// quality 0..100, or 101 for lossless. 0 written; -1 not written.
int32_t SaveWEBP(const LayerImage* image, const char* path, int32_t quality);

// Creates every folder named by the path up to its last '\' (the name
// behind it is not created; a '\' that is the second byte of a Shift-JIS
// character separates nothing). Existing folders are no error. 0, or -1 for
// a path longer than kFolderPathBytes - 1 bytes, which creates nothing.
inline constexpr unsigned kFolderPathBytes = 524;
int32_t CreateFolderPath(const char* path);

