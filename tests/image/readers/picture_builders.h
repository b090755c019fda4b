// Small JPEG and PNG files made in memory for the readers' tests and
// benchmarks: libjpeg's compressor, and PNG chunks with their checksums.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace picturebuilders {

// A JPEG of width x height with components samples a pixel in colour space
// space (a J_COLOR_SPACE value); sample(x, y, c) gives each sample.
std::string EncodeJpeg(int width, int height, int components, int space, int quality,
                       const std::function<uint8_t(int, int, int)>& sample);

// One chunk: length, type, data, CRC-32.
std::string PngChunk(const char* type, const std::string& data);
// A whole PNG: signature, IHDR (non-interlaced), one IDAT of the raw rows
// (each with its filter byte) deflated, IEND.
std::string PngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const std::string& rawRows);

}  // namespace picturebuilders
