// WebP files, decoded by the engine's WebP library (REDID.DLL) when it loaded.
#pragma once

#include <cstdint>

#include "image/readers/reader_support.h"

int32_t ReadWebpViaDll(ResourceFile* file, LayerImage* image, const char* path);
