// The two image tools as a person runs them: vcgtool makes a .vcg picture
// from raw pixels, vtview reads it (and a bitmap) through the engine's
// readers and writes a PNG with the same pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/image/readers/reader_fixture.h"

namespace {

std::string TempFolder() {
    const std::string folder = ::testing::TempDir() + "vt-image-tools-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::vector<uint8_t> ReadPngBgra(const std::string& path, uint32_t* w, uint32_t* h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    *w = image.width;
    *h = image.height;
    return out;
}

TEST(ImageTools, VcgtoolThenVtviewGiveThePixelsBack) {
    const std::string folder = TempFolder();
    std::vector<uint8_t> pixels(13 * 5 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 1);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    {
        std::ofstream raw(folder + "/in.bgra", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    for (const char* method : {"stored", "zlib", "snappy", "webp"}) {
        SCOPED_TRACE(method);
        const std::string vcg = folder + "/p-" + method + ".vcg";
        ASSERT_EQ(RunTool(std::string(VT_VCGTOOL) + " --method " + method + " --split-row 2 --raw 13x5 " + folder +
                      "/in.bgra " + vcg),
                  0);
        const std::string png = vcg + ".png";
        ASSERT_EQ(RunTool(std::string(VT_VTVIEW) + " --workers 2 " + vcg + " " + png), 0);
        uint32_t w = 0;
        uint32_t h = 0;
        EXPECT_EQ(ReadPngBgra(png, &w, &h), pixels);
        EXPECT_EQ(w, 13u);
        EXPECT_EQ(h, 5u);
    }
    // Damage on purpose is refused by the reader, and said so.
    ASSERT_EQ(RunTool(std::string(VT_VCGTOOL) + " --method zlib --corrupt-part 2 --raw 13x5 " + folder + "/in.bgra " +
                  folder + "/bad.vcg"),
              0);
    EXPECT_NE(RunTool(std::string(VT_VTVIEW) + " " + folder + "/bad.vcg " + folder + "/bad.png"), 0);
    EXPECT_NE(RunTool(std::string(VT_VCGTOOL) + " --method lzma x y"), 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
