// Writes .vcg pictures: the 56-byte header and the BGRA picture in two parts
// split at a row, stored or compressed with zlib, Snappy or lossless WebP
// (the same libraries the engine's stand-ins use), and damaged on purpose
// for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcgtool {

struct Damage {
    bool badMagic = false;
    int64_t headerWidth = -1;       // >= 0: the width the header claims
    int64_t headerMethod = -1;      // >= 0: the method the header claims
    bool partSizesShort = false;    // part 2's size 4 bytes short of the picture
    bool storedPastEnd = false;     // part 2's stored size 1000 bytes past the file
    uint32_t truncate = 0;          // bytes cut from the end
    int corruptPart = 0;            // 1 or 2: bytes inside that part's stored data flipped
};

struct Options {
    uint32_t method = 0;            // 0 stored, 1 zlib, 2 Snappy, 3 WebP
    int32_t splitRow = -1;          // first row of part 2; -1: half the height
    Damage damage;
};

// pixels: width x height BGRA bytes, rows top-down. Empty on failure.
std::string WriteVcg(const uint8_t* pixels, int32_t width, int32_t height, const Options& options);

// Reads a PNG file as BGRA (rows top-down). False when it cannot.
bool ReadPngAsBgra(const std::string& path, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height);

}  // namespace vcgtool
