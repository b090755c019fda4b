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

// The process id keeps test programs running at once out of each other's files. Within one process
// both tests get the same path, and create_directories accepts a folder that already exists.
std::string TempFolder() {
    const std::string folder = ::testing::TempDir() + "vt-image-tools-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

// The result is system()'s wait status, not the exit code (on Linux an exit of 1 comes back as
// 256), so callers test only for zero or not zero.
int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Decodes with libpng's simplified API. When the header cannot be read the result is empty and w
// and h keep the caller's values.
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
    // Without this, byte 83 (83 * 37 + 1 = 3072, low byte 0) would make pixel 20 fully
    // transparent, and such pixels need not keep their colour through a reader.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    {
        // The inner scope closes the stream, so the bytes are written out before vcgtool opens the
        // file.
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
        // Equality is exact, so the webp method has to be lossless too. A PNG that cannot be
        // opened gives an empty vector and leaves w and h at 0.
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

namespace {

// vtpicture's four formats read back through the engine's readers: the
// shapes where they were drawn, alpha kept where the format keeps it, and
// fully transparent pixels as the readers leave them (0x00808080).
TEST(ImageTools, VtpictureDrawsWhatEveryReaderReadsBack) {
    const std::string folder = TempFolder();
    struct Case {
        const char* file;
        int tolerance;     // JPEG is lossy
        bool keepsAlpha;
    };
    const Case cases[] = {{"p.bmp", 0, true}, {"p.png", 0, true}, {"p.gif", 0, true}, {"p.jpg", 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = folder + "/" + c.file;
        // The background is fully transparent. The shapes cover x 0-19 over the full height, a
        // disc of radius 5 around (30, 10), and the 4x4 top right corner at half alpha.
        ASSERT_EQ(RunTool(std::string(VT_VTPICTURE) + " " + out +
                          " 40 20 00000000 rect 0 0 20 20 FF3060C0 disc 30 10 5 FFE04010 rect 36 0 4 4 80102030"),
                  0);
        ASSERT_EQ(RunTool(std::string(VT_VTVIEW) + " " + out + " " + out + ".png"), 0);
        uint32_t w = 0;
        uint32_t h = 0;
        const std::vector<uint8_t> bgra = ReadPngBgra(out + ".png", &w, &h);
        ASSERT_EQ(w, 40u);
        ASSERT_EQ(h, 20u);
        // Builds 0xAARRGGBB from bytes stored B, G, R, A. Alpha is widened before the shift
        // because 255 << 24 does not fit an int.
        const auto at = [&](int x, int y) {
            const uint8_t* p = bgra.data() + (static_cast<size_t>(y) * w + x) * 4;
            return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
        };
        // Compares channel by channel, alpha included, as ints so a difference may be negative: at
        // tolerance 6, 0x36 passes for 0x30 and 0x37 does not.
        const auto near = [&](uint32_t seen, uint32_t expected) {
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) >
                    c.tolerance)
                    return false;
            return true;
        };
        EXPECT_TRUE(near(at(5, 5), 0xFF3060C0)) << std::hex << at(5, 5);
        EXPECT_TRUE(near(at(30, 10), 0xFFE04010)) << std::hex << at(30, 10);
        if (c.keepsAlpha) {
            EXPECT_EQ(at(25, 18), 0x00808080u) << std::hex << at(25, 18);
            // GIF transparency is one palette index, on or off, so alpha 0x80 cannot survive
            // there.
            if (std::string(c.file) != "p.gif") EXPECT_EQ(at(37, 1), 0x80102030u) << std::hex << at(37, 1);
        }
    }
}

}  // namespace
