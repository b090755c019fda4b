// What the fuzz targets over packs do once the directory is built: look
// every kept entry up by the name stored in its pack and load it, with the
// verification, repair and decompression that brings.
#pragma once

#include <cstdint>

namespace fuzz {

// Up to `limit` entries of the merged directory.
void LoadEveryPackEntry(uint32_t limit);

}  // namespace fuzz
