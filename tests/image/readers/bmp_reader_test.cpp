// Bitmap files: the depths and layouts the engine reads, its refusals, files
// damaged in their headers and rows, and ImageMagick's own files of every
// depth compared with ImageMagick's decode of them.
#include "image/readers/bmp_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/image/readers/reader_fixture.h"

namespace {

// Describes one bitmap file for BuildBmp. The defaults give an uncompressed 24-bit picture of one
// pixel, and a test changes the fields it is about. Nothing checks the fields against each other,
// so a spec may describe a file that contradicts itself.
struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    // The colour count the header states. It is written as given and not taken from the palette's
    // length, so the two can differ.
    uint32_t colours = 0;
    uint32_t headerSize = 40;
    std::vector<uint32_t> palette;
    std::string rows;  // stored rows, bottom-up, padded as the file has them
    // A negative value lets BuildBmp work out where the rows begin; zero or more is written as it
    // stands, even when it points into the headers or past the end.
    int64_t dataOffset = -1;
};

// Lays out the 14-byte file header, the information header, the palette and the rows. The middle
// two are built first because the file header states an offset and a total size that depend on
// their lengths.
std::string BuildBmp(const BmpSpec& s) {
    std::string info;
    PutLe32(info, s.headerSize);
    PutLe32(info, static_cast<uint32_t>(s.width));
    PutLe32(info, static_cast<uint32_t>(s.height));
    PutLe16(info, 1);
    PutLe16(info, s.bits);
    PutLe32(info, s.compression);
    PutLe32(info, static_cast<uint32_t>(s.rows.size()));
    PutLe32(info, 2835);
    PutLe32(info, 2835);
    PutLe32(info, s.colours);
    PutLe32(info, 0);
    // The fields above fill exactly 40 bytes. A larger header is zero-filled up to its stated
    // size, while a stated size below 40 still gets the full 40 bytes.
    info.resize(s.headerSize < 40 ? 40 : s.headerSize, '\0');
    std::string palette;
    // Little-endian order stores 0x00112233 as the bytes 33 22 11 00: blue, green, red and a spare
    // byte.
    for (uint32_t c : s.palette) PutLe32(palette, c);
    const uint32_t offset = s.dataOffset >= 0 ? static_cast<uint32_t>(s.dataOffset)
                                              : static_cast<uint32_t>(14 + info.size() + palette.size());
    std::string out = "BM";
    PutLe32(out, static_cast<uint32_t>(14 + info.size() + palette.size() + s.rows.size()));
    PutLe32(out, 0);
    PutLe32(out, offset);
    return out + info + palette + s.rows;
}

// Takes a list of numbers because rows contain zero bytes, at which a plain string literal would
// end when made into a std::string.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

class BmpReader : public ImageReaderTest {};

TEST_F(BmpReader, ThirtyTwoBitsKeepAlphaAndTwentyFourBitsAreOpaque) {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 32;
    // Bottom row first: the file's first row is the picture's last.
    s.rows = Bytes({1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 16});
    ASSERT_EQ(LoadFile("a.bmp", BuildBmp(s)), 0);
    EXPECT_EQ(image->HasAlpha, 1);
    // The stored bytes are blue, green, red, alpha, so 1, 2, 3, 4 become 0x04030201. The pixel 5,
    // 6, 7, 0 has alpha 0 and is expected as kBlankPixel, its colour dropped.
    EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0x0C0B0A09, 0x100F0E0D, 0x04030201, kBlankPixel}));

    s.bits = 24;
    s.width = 3;
    // Three pixels take nine bytes, and rows are padded to a multiple of four, hence the three
    // zeros after each row.
    s.rows = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0});
    ASSERT_EQ(LoadFile("b.bmp", BuildBmp(s)), 0);
    // The 32-bit load above left this flag at 1, so the check also shows that a load resets it.
    EXPECT_EQ(image->HasAlpha, 0);
    EXPECT_EQ(image->AllocatedWidth, 3);
    EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFF0C0B0A, 0xFF0F0E0D, 0xFF121110, 0xFF030201, 0xFF060504,
                                               0xFF090807}));
    EXPECT_EQ(ReportedCode(), 0u);
}

TEST_F(BmpReader, PaletteDepthsReadTheirBitsFromTheLeft) {
    const std::vector<uint32_t> two = {0x00112233, 0x00445566};
    BmpSpec one;
    one.width = 10;
    one.bits = 1;
    one.palette = two;
    // The second byte's top two bits are pixels 8 and 9.
    one.rows = Bytes({0xA5, 0x80, 0xFF, 0xFF});
    ASSERT_EQ(LoadFile("one.bmp", BuildBmp(one)), 0);
    std::vector<uint32_t> expected;
    // These are the bits of 0xA5, 10100101, then the top two of 0x80. The palette's spare bytes
    // are 0, yet the pixels are expected opaque.
    for (int bit : {1, 0, 1, 0, 0, 1, 0, 1, 1, 0}) expected.push_back(0xFF000000 | two[bit]);
    EXPECT_EQ(Pixels(), expected);

    BmpSpec four;
    four.width = 3;
    four.bits = 4;
    four.colours = 3;
    four.palette = {0x000000FF, 0x0000FF00, 0x00FF0000};
    // Index 7 lies beyond the three colours the header counts: opaque black.
    four.rows = Bytes({0x12, 0x7F, 0, 0});
    ASSERT_EQ(LoadFile("four.bmp", BuildBmp(four)), 0);
    // 0x12 gives indices 1 and 2, and the high half of 0x7F gives 7. The low half lies past the
    // width of three.
    EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000, 0xFF000000}));

    BmpSpec eight;
    eight.width = 5;
    eight.height = 2;
    eight.bits = 8;
    eight.colours = 0;  // 256, though the file holds fewer before its rows
    eight.palette = {0x00010203, 0x00040506};
    eight.rows = Bytes({0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0});
    ASSERT_EQ(LoadFile("eight.bmp", BuildBmp(eight)), 0);
    // Rows of five indices are padded to eight bytes and the bottom row is stored first, so pixel
    // (0, 0) is the ninth byte and pixel (1, 1) the second.
    EXPECT_EQ(Pixel(0, 0), 0xFF040506u);
    EXPECT_EQ(Pixel(2, 0), 0xFF010203u);
    EXPECT_EQ(Pixel(1, 1), 0xFF040506u);
    EXPECT_EQ(image->HasAlpha, 0);
}

// Editors write 108- and 124-byte information headers; the palette follows
// the header whatever its size.
TEST_F(BmpReader, PaletteFollowsLargerInformationHeaders) {
    for (uint32_t headerSize : {40u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpSpec s;
        s.width = 2;
        s.bits = 8;
        s.colours = 2;
        s.headerSize = headerSize;
        s.palette = {0x00ABCDEF, 0x00123456};
        // The rows start at 62, 130 and 146 for the three header sizes. A palette looked for at a
        // fixed offset of 54 would find the zero filling of the larger headers instead.
        s.rows = Bytes({1, 0, 0, 0});
        ASSERT_EQ(LoadFile("h" + std::to_string(headerSize) + ".bmp", BuildBmp(s)), 0);
        EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFF123456, 0xFFABCDEF}));
    }
}

TEST_F(BmpReader, RefusalsAndDamageGiveTheirNumberedErrors) {
    BmpSpec ok;
    ok.width = 4;
    ok.height = 2;
    // Two rows of four 24-bit pixels, 12 bytes each and so without padding; the whole file is 54 +
    // 24 = 78 bytes.
    ok.rows = std::string(24, '\x40');
    struct Case {
        const char* name;
        std::string file;
        uint32_t code;
    };
    auto with = [&](auto change) {
        BmpSpec s = ok;
        change(s);
        return BuildBmp(s);
    };
    std::string notBm = BuildBmp(ok);
    notBm[1] = 'A';
    std::string truncated = BuildBmp(ok);
    truncated.resize(truncated.size() - 1);
    // The two 8193 cases keep the 24 bytes of rows, so their code also shows that the size is
    // judged before the rows are looked for. The offset 0x7FFFFFF0 plus 24 exceeds 0x7FFFFFFF, the
    // largest signed 32-bit value.
    const Case cases[] = {
        {"top-down", with([](BmpSpec& s) { s.height = -100; }), 100092},
        {"8193 wide", with([](BmpSpec& s) { s.width = 8193; s.height = 1; }), 100091},
        {"8193 high", with([](BmpSpec& s) { s.height = 8193; }), 100091},
        {"negative width", with([](BmpSpec& s) { s.width = -4; }), 100091},
        {"no BM", notBm, 100070},
        {"shorter than its headers", BuildBmp(ok).substr(0, 53), 100070},
        {"data offset 10", with([](BmpSpec& s) { s.dataOffset = 10; }), 100080},
        {"rows past the end", truncated, 100080},
        {"data offset past the end", with([](BmpSpec& s) { s.dataOffset = 0x7FFFFFF0; }), 100080},
        {"RLE8", with([](BmpSpec& s) { s.bits = 8; s.compression = 1; s.rows = "\x02\x01\x00\x01"; }), 100090},
        {"RLE4", with([](BmpSpec& s) { s.bits = 4; s.compression = 2; s.rows = "\x02\x01\x00\x01"; }), 100090},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The report and the halt flag outlive a load, so both are cleared here; otherwise a case
        // could pass on what the one before it left.
        ResetErrorReportState();
        HaltFlag = 0;
        const uint64_t before = image->Width;
        EXPECT_EQ(LoadFile("bad.bmp", c.file), -1);
        EXPECT_EQ(ReportedCode(), c.code);
        EXPECT_EQ(HaltFlag, 1);
        // These three refusals must come before the picture is touched, so its old width has to
        // survive. The other codes are not held to this.
        if (c.code == 100091 || c.code == 100092 || c.code == 100070) {
            EXPECT_EQ(image->Width, before);
        }
    }
    EXPECT_NE(ReportedText().find("bad.bmp"), std::string::npos);
}

// Depths the engine does not read give an empty picture, never old memory.
TEST_F(BmpReader, UnreadDepthsGiveAnEmptyPicture) {
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bits = 16;
    // Three 16-bit pixels take six bytes, padded to eight, for two rows. The filler is not zero,
    // so stored bytes that leaked into the picture would show.
    s.rows = std::string(16, '\x7F');
    ASSERT_EQ(LoadFile("sixteen.bmp", BuildBmp(s)), 0);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(6, kBlankPixel));
    EXPECT_EQ(image->HasAlpha, 0);
}

// ImageMagick's files of every depth against ImageMagick's own decode.
TEST_F(BmpReader, ImageMagickFilesDecodeAsImageMagickReadsThem) {
    const std::filesystem::path folder = VT_BMP_FIXTURES;
    if (!std::filesystem::exists(folder / "list.txt")) GTEST_SKIP() << "ImageMagick fixtures were not made";
    std::istringstream list(ReadWholeFile((folder / "list.txt").string()));
    std::string name;
    int compared = 0;
    while (list >> name) {
        SCOPED_TRACE(name);
        ResetErrorReportState();
        const std::string bmp = ReadWholeFile((folder / (name + ".bmp")).string());
        const std::string rgba = ReadWholeFile((folder / (name + ".rgba")).string());
        // Run-length files are expected to be refused, and they do not count towards the number
        // compared.
        if (name.rfind("rle", 0) == 0) {
            EXPECT_EQ(LoadFile("x.bmp", bmp), -1);
            EXPECT_EQ(ReportedCode(), 100090u);
            continue;
        }
        ASSERT_EQ(LoadFile("x.bmp", bmp), 0);
        const std::vector<uint32_t> got = Pixels();
        // Checked before the loop, which reads four bytes of the reference for each decoded pixel.
        ASSERT_EQ(got.size() * 4, rgba.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(rgba.data() + i * 4);
            // The reference holds red, green, blue, alpha: the bytes 10 20 30 FF in hex become
            // 0xFF102030.
            uint32_t want = static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
            if (p[3] == 0) want = kBlankPixel;
            ASSERT_EQ(got[i], want) << "pixel " << i;
        }
        ++compared;
    }
    // Without a lower bound, an empty or shortened list would let the test pass with little or
    // nothing compared.
    EXPECT_GE(compared, 10);
}

}  // namespace
