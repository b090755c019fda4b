// A game folder on the test disk, the codec libraries loaded, a fresh image
// record, and every numbered error shown as "#code|args" so a test sees
// which report the engine made first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "image/layer_image.h"
#include "tests/core/pack_fixture.h"
#include "tests/image/readers/le_bytes.h"

class ImageReaderTest : public PackFixture {
public:
    void SetUp() override;
    void TearDown() override;

    // Writes the file into the game folder and loads it as the layer image
    // command would.
    int32_t LoadFile(const std::string& name, const std::string& bytes);
    int32_t LoadName(const std::string& name);
    // The code of the first report of the test, 0 when none was made.
    static uint32_t ReportedCode();
    static std::string ReportedText();
    uint32_t Pixel(int32_t x, int32_t y) const;
    // The picture as 0xAARRGGBB words, rows top-down.
    std::vector<uint32_t> Pixels() const;

    LayerImage* image = nullptr;

private:
    ObjectNode node_{};
    std::vector<std::string> texts_;
};

std::string ReadWholeFile(const std::string& path);
