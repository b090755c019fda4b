// PNG files through the engine's PNG library against native libpng with the
// same transformations: the PngSuite pictures and libpng's crash collection,
// plus files made here for the library's result codes.
#include "image/readers/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "tests/image/readers/picture_builders.h"
#include "tests/image/readers/reader_fixture.h"

namespace {

struct MemoryReader {
    const std::string* data;
    size_t at;
};

void ReadMemory(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (n > r->data->size() - r->at) png_error(png, "short");
    std::memcpy(out, r->data->data() + r->at, n);
    r->at += n;
}
void Quiet(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// Every picture as 8-bit blue, green, red, alpha (255 without an alpha
// channel or tRNS). False when libpng refuses the file.
bool ReferenceDecode(const std::string& file, std::vector<uint32_t>* out, uint32_t* width, uint32_t* height,
                     bool* alpha) {
    // libpng would clear a buffer of the size a chunk claims before finding
    // the file too short for it (a gigabyte for some of the crash files):
    // such a file cannot be read, so it is refused here at once.
    for (size_t at = 8; at + 8 <= file.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
        const uint64_t length = uint64_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (at + 12 + length > file.size()) return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Quiet, QuietWarning);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadMemory);
    png_read_info(png, info);
    int depth = 0;
    int type = 0;
    png_get_IHDR(png, info, width, height, &depth, &type, nullptr, nullptr, nullptr);
    *alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!*alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->assign(static_cast<size_t>(*width) * *height, 0);
    for (uint32_t y = 0; y < *height; ++y) rows.push_back(reinterpret_cast<png_bytep>(out->data() + y * *width));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    for (uint32_t& p : *out)
        if ((p >> 24) == 0) p = kBlankPixel;
    return true;
}

// A grey 8-bit PNG of w x h pixels, each row (filter 0) of value y * 40.
std::string GreyPng(uint32_t w, uint32_t h) {
    std::string raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back('\0');
        raw.append(w, static_cast<char>(y * 40));
    }
    return picturebuilders::PngFile(w, h, 8, 0, raw);
}

class PngReader : public ImageReaderTest {
protected:
    void ExpectAsLibpng(const std::string& file) {
        std::vector<uint32_t> want;
        uint32_t w = 0;
        uint32_t h = 0;
        bool alpha = false;
        const bool decodable = ReferenceDecode(file, &want, &w, &h, &alpha);
        ResetErrorReportState();
        const int32_t result = LoadFile("p.png", file);
        if (!decodable) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(ReportedCode(), 100200u);
            return;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(ReportedCode(), 0u);
        ASSERT_EQ(image->Width, static_cast<int32_t>(w));
        ASSERT_EQ(image->Height, static_cast<int32_t>(h));
        EXPECT_EQ(image->HasAlpha, alpha ? 1 : 0);
        EXPECT_TRUE(Pixels() == want);
    }
};

TEST_F(PngReader, PngSuiteDecodesAsLibpngDoes) {
    const std::filesystem::path folder = std::filesystem::path(VT_PNG_SUITE) / "contrib" / "pngsuite";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "libpng's source package was not unpacked";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ExpectAsLibpng(ReadWholeFile(entry.path().string()));
        ++compared;
    }
    EXPECT_GE(compared, 50);
}

// libpng's collection of files that once crashed decoders: each is either
// refused with 100200 and nothing else, or decoded as libpng decodes it.
TEST_F(PngReader, DamagedFilesAreRefusedOrDecodedAsLibpngDoes) {
    const std::filesystem::path folder = std::filesystem::path(VT_PNG_SUITE) / "contrib" / "testpngs" / "crashers";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "libpng's source package was not unpacked";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        ExpectAsLibpng(ReadWholeFile(entry.path().string()));
    }
    // A file cut anywhere is refused without reading past its end.
    const std::string whole = GreyPng(9, 7);
    for (size_t n = 0; n < whole.size(); ++n) {
        ResetErrorReportState();
        EXPECT_EQ(LoadFile("cut.png", whole.substr(0, n)), -1) << n;
        EXPECT_EQ(ReportedCode(), 100200u) << n;
    }
}

TEST_F(PngReader, LibraryResultsAndTheReadsEnd) {
    // An adjusted copy from before the read is dropped with it.
    image->AdjustedCopy = static_cast<uint8_t*>(std::malloc(16));
    ASSERT_EQ(LoadFile("g.png", GreyPng(9, 7)), 0);
    EXPECT_EQ(image->AdjustedCopy, nullptr);
    EXPECT_EQ(image->AllocatedWidth, 9);
    EXPECT_EQ(image->AllocatedHeight, 7);
    EXPECT_EQ(image->HasAlpha, 0);
    EXPECT_EQ(Pixel(3, 2), 0xFF505050u);

    ResetErrorReportState();
    EXPECT_EQ(LoadFile("w.png", GreyPng(8193, 1)), -1);
    EXPECT_EQ(ReportedCode(), 100091u);
    EXPECT_NE(ReportedText().find("w.png"), std::string::npos);

    ResetErrorReportState();
    EXPECT_EQ(LoadFile("garbage.png", "this is no picture at all"), -1);
    EXPECT_EQ(ReportedCode(), 100200u);

    // Without the library: its own report, and nothing from the reader.
    FreeHelperLibraries();
    ResetErrorReportState();
    EXPECT_EQ(LoadFile("g2.png", GreyPng(2, 2)), -1);
    EXPECT_NE(ReportedCode(), 100200u);
}

}  // namespace
