// Writes image-set files: the header, the three tables and every frame's
// colour and alpha JPEG streams, scrambled as the engine expects them.
#pragma once

#include <cstdint>
#include <vector>

struct ImageSetFrameStreams {
    std::vector<uint8_t> Colour;  // a JPEG file
    std::vector<uint8_t> Alpha;   // a greyscale JPEG file, or empty
};

struct ImageSetContents {
    uint32_t AlphaFlag = 0;
    uint32_t StoredValues[3] = {0, 0, 0};
    std::vector<ImageSetFrameStreams> Frames;
};

// The file's bytes: header, tables, then the frames in order.
std::vector<uint8_t> BuildImageSetFile(const ImageSetContents& contents);

// A baseline JPEG of width x height samples with 1 (grey) or 3 (RGB)
// components a pixel, rows top-down.
std::vector<uint8_t> EncodeJpegSamples(const uint8_t* samples, int width, int height, int components,
                                       int quality);
