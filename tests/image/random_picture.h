// A layer picture of random bytes over a block of its own, for tests and
// benchmarks that compose pictures without reading image files.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "image/layer_image.h"

struct RandomPicture {
    LayerImage image{};
    std::vector<uint8_t> block;
    RandomPicture(int32_t w, int32_t h, uint32_t seed) : block(PixelBlockBytes(w, h), 0) {
        std::mt19937 random(seed);
        for (auto& b : block) b = static_cast<uint8_t>(random());
        image.Width = w;
        image.Height = h;
        image.Opacity = 256;
        image.OwnPixels = block.data();
        image.CurrentPixels = block.data();
    }
};
