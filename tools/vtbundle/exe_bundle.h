// Single-file games: the engine executable with its game appended. The
// executable's "VT_RES" resource (number 201) learns where the program ends,
// and behind the program come the trailer "VTER", an optional preview
// bitmap (which makes the game a screen saver) and the pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file offset of the data of resource (type name, id) of a PE image,
// found through its resource directory (first language). False with a
// reason when the image or the resource cannot be read.
bool FindPeResourceData(const std::vector<uint8_t>& image, const std::string& typeName, uint32_t id,
                        uint32_t* fileOffset, uint32_t* size, std::string* error);

// The executable with the package appended: VT_RES patched to the
// executable's length N, then "VTER", P = 16 + L, L, 0, the preview (L
// bytes) and the pack at N + P. False with a reason when the executable has
// no VT_RES, or already carries a package, or when the preview is one the
// engine would not draw.
bool BundleExecutable(const std::vector<uint8_t>& exe, const std::vector<uint8_t>& preview,
                      const std::vector<uint8_t>& pack, std::vector<uint8_t>* out, std::string* error);
