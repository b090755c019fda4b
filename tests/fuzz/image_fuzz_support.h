// What the image reader fuzz targets share: a fresh record per input, the
// input offered as a memory-group file so the reader loads it as it loads
// any file, the codec libraries, and the error and box state reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/files/resource_locator.h"
#include "image/readers/reader_support.h"

// Runs reader on the bytes as a file of the given type, then frees the
// record. The read's end (FinishImageRead) runs after a success.
void FuzzImageReader(ImageFileReader reader, const uint8_t* data, size_t size);
