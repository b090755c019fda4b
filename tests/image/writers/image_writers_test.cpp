// The image writers: the BMP file byte for byte, PNG and lossless WebP read
// back exactly by the engine's own readers, JPEG within a PSNR bound, and
// every failure reported as one (a box, -1, no file). Also the folder path
// creation and the WebP reader's refusals.
#include "image/writers/image_writers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup/helper_libraries.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/readers/reader_fixture.h"

namespace {

// "エンコードエラー."
constexpr char kEncodeError[] = "\x83\x47\x83\x93\x83\x52\x81\x5b\x83\x68\x83\x47\x83\x89\x81\x5b.";

uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}
uint32_t Le16(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8;
}

bool IsFolder(const std::string& windowsPath) {
    struct stat st;
    return ::stat(FakeDiskPath(windowsPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class ImageWriters : public ImageReaderTest {
protected:
    // A picture of w x h pixels from pixel(x, y) = 0xAARRGGBB, as the record's
    // own and current block.
    template <typename Pixel>
    void MakePicture(int32_t w, int32_t h, uint8_t hasAlpha, Pixel pixel) {
        image->OwnPixels = AllocImagePixels(image->OwnPixels, w, h, "test");
        ASSERT_NE(image->OwnPixels, nullptr);
        image->CurrentPixels = image->OwnPixels;
        image->Width = w;
        image->Height = h;
        image->HasAlpha = hasAlpha;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = pixel(x, y);
                std::memcpy(image->OwnPixels + (static_cast<size_t>(y) * w + x) * 4, &v, 4);
            }
    }
    // A picture with every alpha the file formats keep: transparent pixels
    // as the readers give them back (0x00808080).
    void MakeVariedPicture(int32_t w, int32_t h, bool alpha) {
        MakePicture(w, h, alpha ? 1 : 0, [&](int32_t x, int32_t y) {
            uint32_t a = alpha ? static_cast<uint32_t>((x * 37 + y * 91) & 0xFF) : 0xFF;
            if (a == 0) return 0x00808080u;
            return a << 24 | static_cast<uint32_t>(x * 7 & 0xFF) << 16 | static_cast<uint32_t>(y * 13 & 0xFF) << 8 |
                   static_cast<uint32_t>((x * y) & 0xFF);
        });
    }
    static std::string Saved(const std::string& name) { return ReadFakeDiskFile(std::string(kGame) + name); }
    static bool Exists(const std::string& name) { return PathExists(std::string(kGame) + name); }
    static bool PathExists(const std::string& windowsPath) {
        struct stat st;
        return ::stat(FakeDiskPath(windowsPath).c_str(), &st) == 0;
    }
};

TEST_F(ImageWriters, BmpOfThreeByTwoIsSeventyEightBytesBottomRowFirst) {
    MakePicture(3, 2, 1, [](int32_t x, int32_t y) { return 0x7F000000u | static_cast<uint32_t>(y * 3 + x + 1) * 0x010203u; });
    ASSERT_EQ(SaveBMP(image, "three.bmp"), 0);
    const std::string f = Saved("three.bmp");
    ASSERT_EQ(f.size(), 78u);
    EXPECT_EQ(f.substr(0, 2), "BM");
    const struct {
        size_t at;
        uint32_t value;
    } fields[] = {{2, 78}, {6, 0}, {10, 54}, {14, 40}, {18, 3}, {22, 2}, {30, 0}, {34, 0}, {38, 0}, {42, 0}, {46, 0}, {50, 0}};
    for (const auto& field : fields) EXPECT_EQ(Le32(f, field.at), field.value) << "offset " << field.at;
    EXPECT_EQ(Le16(f, 26), 1u);
    EXPECT_EQ(Le16(f, 28), 24u);
    // File row 0 is the picture's row 1: pixels 4, 5, 6 as blue, green, red.
    for (int row = 0; row < 2; ++row) {
        const int pictureRow = 1 - row;
        for (int x = 0; x < 3; ++x) {
            const uint32_t v = static_cast<uint32_t>(pictureRow * 3 + x + 1) * 0x010203u;
            const size_t at = 54 + row * 12 + x * 3;
            EXPECT_EQ(static_cast<uint8_t>(f[at]), v & 0xFF);
            EXPECT_EQ(static_cast<uint8_t>(f[at + 1]), (v >> 8) & 0xFF);
            EXPECT_EQ(static_cast<uint8_t>(f[at + 2]), (v >> 16) & 0xFF);
        }
        EXPECT_EQ(f.substr(54 + row * 12 + 9, 3), std::string(3, '\0')) << "row " << row << " padding";
    }
}

TEST_F(ImageWriters, PngAndLosslessWebpReadBackExactlyWithOrWithoutAlpha) {
    struct Case {
        const char* name;
        bool alpha;
    };
    for (const Case c : {Case{"with.png", true}, Case{"without.png", false}, Case{"with.webp", true},
                         Case{"without.webp", false}}) {
        SCOPED_TRACE(c.name);
        MakeVariedPicture(37, 19, c.alpha);
        const std::vector<uint32_t> before = Pixels();
        const bool png = std::strstr(c.name, ".png") != nullptr;
        ASSERT_EQ(png ? SavePNG(image, c.name, 9) : SaveWEBP(image, c.name, 101), 0);
        ASSERT_EQ(LoadName(c.name), 0) << ReportedText();
        EXPECT_EQ(image->Width, 37);
        EXPECT_EQ(image->Height, 19);
        EXPECT_EQ(Pixels(), before);
    }
    // Lossless is asked for by quality 101 only: 100 is the best lossy.
    MakeVariedPicture(16, 16, true);
    ASSERT_EQ(SaveWEBP(image, "lossless.webp", 101), 0);
    ASSERT_EQ(SaveWEBP(image, "lossy.webp", 100), 0);
    EXPECT_EQ(Saved("lossless.webp").substr(12, 4), "VP8L");
    EXPECT_NE(Saved("lossy.webp").find("VP8 "), std::string::npos);
    EXPECT_EQ(Saved("lossy.webp").find("VP8L"), std::string::npos);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(ImageWriters, JpegDropsAlphaAndDecodesWithinPsnrBound) {
    MakePicture(64, 48, 1, [](int32_t x, int32_t y) {
        // Alpha 0 everywhere on the left: its colour is written all the same.
        const uint32_t a = x < 32 ? 0 : 0xFF;
        return a << 24 | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 5) << 8 | 0x40;
    });
    const std::vector<uint32_t> before = Pixels();
    ASSERT_EQ(SaveJPEG(image, "shot.jpg", 90), 0);
    ASSERT_EQ(LoadName("shot.jpg"), 0) << ReportedText();
    const std::vector<uint32_t> after = Pixels();
    ASSERT_EQ(after.size(), before.size());
    double squares = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i] >> 24, 0xFFu);
        for (int shift = 0; shift < 24; shift += 8) {
            const double d = static_cast<double>((after[i] >> shift) & 0xFF) - ((before[i] >> shift) & 0xFF);
            squares += d * d;
        }
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (after.size() * 3.0)));
    EXPECT_GT(psnr, 35.0);
    // Quality 1 makes a smaller file of the same picture.
    MakePicture(64, 48, 1, [&](int32_t x, int32_t y) { return before[static_cast<size_t>(y) * 64 + x]; });
    ASSERT_EQ(SaveJPEG(image, "low.jpg", 1), 0);
    EXPECT_LT(Saved("low.jpg").size(), Saved("shot.jpg").size());
}

TEST_F(ImageWriters, AFileThatCannotBeCreatedIsReportedAndGivesMinusOne) {
    MakeVariedPicture(4, 4, true);
    struct Case {
        const char* format;
        int32_t (*save)(const LayerImage*, const char*);
        const char* text;
    };
    const Case cases[] = {
        {"bmp", [](const LayerImage* i, const char* p) { return SaveBMP(i, p); }, "File Create Error."},
        {"jpg", [](const LayerImage* i, const char* p) { return SaveJPEG(i, p, 90); }, "File Create Error."},
        {"png", [](const LayerImage* i, const char* p) { return SavePNG(i, p, 5); },
         "[SavePNG] File Create Error.\r\n\r\nmissing\\x.png"},
        {"webp", [](const LayerImage* i, const char* p) { return SaveWEBP(i, p, 90); },
         "[SaveWEBP] File Create Error.\r\n\r\nmissing\\x.webp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ResetRecordedBoxes();
        const std::string path = std::string("missing\\x.") + c.format;
        EXPECT_EQ(c.save(image, path.c_str()), -1);
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
        EXPECT_EQ(RecordedBoxes()[0].text, c.text);
        EXPECT_FALSE(Exists(path));
    }
}

// While it lives, files of this process cannot grow past `bytes`: the
// write that reaches the limit stops short and the next one fails, as on a
// disk that fills part-way through a file.
class DiskFullAfter {
public:
    explicit DiskFullAfter(rlim_t bytes) {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~DiskFullAfter() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
    bool ok_ = false;
};

TEST_F(ImageWriters, ADiskThatFillsPartWayLeavesNoCutOffFile) {
    MakeVariedPicture(64, 64, true);
    ResetMachine();
    struct Case {
        const char* name;
        int32_t (*save)(const LayerImage*, const char*);
        int32_t failed;
    };
    const Case cases[] = {
        {"full.bmp", [](const LayerImage* i, const char* p) { return SaveBMP(i, p); }, -1},
        {"full.png", [](const LayerImage* i, const char* p) { return SavePNG(i, p, 9); }, -1},
        {"full.jpg", [](const LayerImage* i, const char* p) { return SaveJPEG(i, p, 90); }, -2},
        {"lossless.webp", [](const LayerImage* i, const char* p) { return SaveWEBP(i, p, 101); }, -1},
        {"lossy.webp", [](const LayerImage* i, const char* p) { return SaveWEBP(i, p, 90); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DiskFullAfter full(100);
            ASSERT_TRUE(full.ok());
            EXPECT_EQ(c.save(image, c.name), c.failed);
        }
        // The fake system records deletions; carry them out on its disk.
        for (const std::string& path : Machine().deleteRequests) std::remove(FakeDiskPath(path).c_str());
        EXPECT_FALSE(Exists(c.name));
    }
    // With room again the same pictures are written whole.
    for (const Case& c : cases) EXPECT_EQ(c.save(image, c.name), 0) << c.name;
}

TEST_F(ImageWriters, ARecordWithoutPixelsOrAFailedEncodeWritesNoFile) {
    image->CurrentPixels = nullptr;
    EXPECT_EQ(SaveBMP(image, "none.bmp"), -1);
    EXPECT_EQ(SavePNG(image, "none.png", 5), -1);
    EXPECT_EQ(SaveJPEG(image, "none.jpg", 90), -1);
    EXPECT_EQ(SaveWEBP(image, "none.webp", 90), -1);
    for (const char* name : {"none.bmp", "none.png", "none.jpg", "none.webp"}) EXPECT_FALSE(Exists(name)) << name;
    image->CurrentPixels = image->OwnPixels;

    // An encoder that produced nothing is a failure, not an empty file.
    MakeVariedPicture(4, 4, true);
    const WebpEncodeEntry real = WebpLibrary.encode;
    WebpLibrary.encode = [](const uint32_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t) -> int32_t { return 0; };
    EXPECT_EQ(SaveWEBP(image, "empty.webp", 90), -1);
    WebpLibrary.encode = real;
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].text, kEncodeError);
    EXPECT_FALSE(Exists("empty.webp"));
}

TEST_F(ImageWriters, ASmallPictureStillGetsAMegabyteOfWebpOutput) {
    EXPECT_EQ(WebpOutputCapacity(1, 1), 1048576u);
    EXPECT_EQ(WebpOutputCapacity(400, 400), 1048576u);
    EXPECT_EQ(WebpOutputCapacity(1000, 1000), 4800000u);
}

TEST_F(ImageWriters, FolderPathCreatesEachFolderUpToTheLastBackslash) {
    const std::string base = std::string(kGame);
    ASSERT_EQ(CreateFolderPath((base + "a\\b\\c").c_str()), 0);
    EXPECT_TRUE(IsFolder(base + "a"));
    EXPECT_TRUE(IsFolder(base + "a\\b"));
    EXPECT_FALSE(PathExists(base + "a\\b\\c"));

    // 0x95 0x5C is one character ("表"): its second byte separates nothing.
    const std::string sjis = base + "x\x95\\y\\z";
    ASSERT_EQ(CreateFolderPath(sjis.c_str()), 0);
    EXPECT_TRUE(IsFolder(base + "x\x95\\y"));
    EXPECT_FALSE(PathExists(base + "x\x95"));

    // A path longer than the folder buffer creates nothing.
    const std::string tooLong = base + "long\\" + std::string(kFolderPathBytes, 'n') + "\\";
    EXPECT_EQ(CreateFolderPath(tooLong.c_str()), -1);
    EXPECT_FALSE(PathExists(base + "long"));
    EXPECT_EQ(CreateFolderPath(""), 0);
}

TEST_F(ImageWriters, WebpReaderRefusesBadHeadersUndecodableDataAndOversizedPictures) {
    // A damaged RIFF header, and a header over data that is no picture.
    std::string bad = "RIFX\x10\0\0\0WEBPVP8 ";
    bad.resize(40, 'x');
    EXPECT_EQ(LoadFile("bad.webp", bad), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, "File Check Error.");
    std::string garbage = bad;
    garbage[3] = 'F';
    ResetRecordedBoxes();
    EXPECT_EQ(LoadFile("garbage.webp", garbage), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, "File Check Error.");

    // A picture wider than 8192 is refused before any block is made: the
    // record keeps its size and block.
    const std::vector<uint32_t> wide(8193, 0xFF204060u);
    std::vector<uint8_t> encoded(WebpOutputCapacity(8193, 1));
    const int32_t n = WebpEncode(wide.data(), encoded.data(), 8193, 1, 6, -1);
    ASSERT_GT(n, 0);
    WriteFakeDiskFile(std::string(kGame) + "wide.webp", std::string(encoded.begin(), encoded.begin() + n));
    MakeVariedPicture(5, 3, true);
    uint8_t* block = image->OwnPixels;
    EXPECT_EQ(LoadName("wide.webp"), -1);
    EXPECT_EQ(ReportedCode(), 100091u) << ReportedText();
    EXPECT_EQ(image->Width, 5);
    EXPECT_EQ(image->Height, 3);
    EXPECT_EQ(image->OwnPixels, block);
}

}  // namespace
