// JPEG files against native libjpeg-turbo (the same version, the same
// settings) decoding them alone: libjpeg-turbo's own test images, and colour,
// grey, CMYK, oversized, truncated and corrupt files made here.
#include "image/readers/jpeg_reader.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

#include "tests/image/readers/picture_builders.h"
#include "tests/image/readers/reader_fixture.h"

namespace {

struct ReferenceErrors {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

void ReferenceErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<ReferenceErrors*>(info->err)->jump, 1); }
void ReferenceSilent(j_common_ptr) {}

// The picture as the engine promises it: three components as blue, green,
// red, 255 from libjpeg's plain RGB output; any other layout grey from the
// first width samples of each row. False when libjpeg refuses the file.
bool ReferenceDecode(const std::string& file, std::vector<uint32_t>* out, int* width, int* height) {
    jpeg_decompress_struct info;
    ReferenceErrors errors;
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ReferenceErrorExit;
    errors.standard.output_message = ReferenceSilent;
    info.mem = nullptr;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    *width = static_cast<int>(info.output_width);
    *height = static_cast<int>(info.output_height);
    std::vector<uint8_t> row(info.output_width * info.output_components);
    out->clear();
    while (info.output_scanline < info.output_height) {
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&info, &p, 1);
        for (int x = 0; x < *width; ++x) {
            if (info.output_components == 3)
                out->push_back(0xFF000000u | row[x * 3] << 16 | row[x * 3 + 1] << 8 | row[x * 3 + 2]);
            else
                out->push_back(0xFF000000u | row[x] << 16 | row[x] << 8 | row[x]);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::string Encode(int width, int height, int components, J_COLOR_SPACE space, int quality = 90) {
    return picturebuilders::EncodeJpeg(width, height, components, space, quality, [](int x, int y, int c) {
        return static_cast<uint8_t>(x * 7 + y * 3 + c * 60);
    });
}

class JpegReader : public ImageReaderTest {
protected:
    // Loads the file and compares it with the reference decode.
    void ExpectAsLibjpeg(const std::string& file) {
        std::vector<uint32_t> want;
        int w = 0;
        int h = 0;
        const bool decodable = ReferenceDecode(file, &want, &w, &h);
        ResetErrorReportState();
        const int32_t result = LoadFile("p.jpg", file);
        if (!decodable) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(ReportedCode(), 100210u);
            return;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(image->Width, w);
        ASSERT_EQ(image->Height, h);
        EXPECT_EQ(image->HasAlpha, 0);
        EXPECT_TRUE(Pixels() == want);
    }
};

TEST_F(JpegReader, LibjpegTurboTestImagesDecodeAsLibjpegTurboDoes) {
    const std::filesystem::path folder = VT_JPEG_SUITE;
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "libjpeg-turbo's source package was not unpacked";
    int decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".jpg") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ExpectAsLibjpeg(ReadWholeFile(entry.path().string()));
        if (ReportedCode() == 0) ++decoded;
    }
    EXPECT_GE(decoded, 3);  // the 12-bit picture is refused by both
}

TEST_F(JpegReader, ColourGreyAndCmykLayouts) {
    for (int width : {64, 33, 1}) {
        SCOPED_TRACE(width);
        ExpectAsLibjpeg(Encode(width, 17, 3, JCS_RGB));
        ExpectAsLibjpeg(Encode(width, 17, 1, JCS_GRAYSCALE));
        // CMYK: grey pixels from the first width samples of each row.
        ExpectAsLibjpeg(Encode(width, 17, 4, JCS_CMYK));
    }
    ASSERT_EQ(LoadFile("g.jpg", Encode(5, 3, 1, JCS_GRAYSCALE)), 0);
    const uint32_t p = Pixel(2, 1);
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
}

TEST_F(JpegReader, OversizedTruncatedAndCorruptFiles) {
    ResetErrorReportState();
    EXPECT_EQ(LoadFile("w.jpg", Encode(8193, 1, 3, JCS_RGB, 50)), -1);
    EXPECT_EQ(ReportedCode(), 100091u);
    EXPECT_EQ(image->Width, 1) << "refused before the picture was made";

    // A truncated file ends its picture; twice the same.
    const std::string whole = Encode(64, 48, 3, JCS_RGB);
    for (size_t cut : {whole.size() / 2, whole.size() - 2, size_t{700}}) {
        SCOPED_TRACE(cut);
        ExpectAsLibjpeg(whole.substr(0, cut));
        const std::vector<uint32_t> first = Pixels();
        ExpectAsLibjpeg(whole.substr(0, cut));
        EXPECT_EQ(Pixels(), first);
    }
    // Cut inside the headers, garbage, and a marker skip far past the end.
    std::string skip = whole.substr(0, 2) + "\xFF\xE1\xFF\xF0" + "short";
    for (const std::string& bad : {whole.substr(0, 100), std::string("not a jpeg at all"), skip, std::string()}) {
        ResetErrorReportState();
        EXPECT_EQ(LoadFile("bad.jpg", bad), -1);
        EXPECT_EQ(ReportedCode(), 100210u);
    }
}

}  // namespace
