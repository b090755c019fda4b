// What the fuzz targets over packs do once the directory is built: look
// every kept entry up by the name stored in its pack and load it, with the
// verification, repair and decompression that brings.
#pragma once

#include <cstdint>
#include <string>

namespace fuzz {

// A fresh fake disk under `root` (in memory when `root` is empty) whose game
// folder `game` (a Windows path ending in '\') is both the current folder
// and the executable's.
void StartFakeGameFolder(const std::string& root, const char* game);

// Forgets the packs, the package and every report of the previous input.
void ResetPackReadingState();

// Up to `limit` entries of the merged directory.
void LoadEveryPackEntry(uint32_t limit);

}  // namespace fuzz
