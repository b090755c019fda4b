// The image readers over the real codec stand-ins (ZADOV, RAVOD, VUROZ and
// REDID as DLLs), the cross-built libjpeg-turbo with its error exit taken by
// longjmp on this system, and .vcg parts on the system's worker threads.
#include <windows.h>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/startup/helper_libraries.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "core/files/resource_locator.h"
#include "image/layer_image.h"
#include "image/readers/gif_reader.h"
#include "image/readers/jpeg_reader.h"
#include "image/readers/png_reader.h"
#include "image/readers/vcg_reader.h"
#include "image/worker_pool.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/readers/picture_builders.h"
#include "tools/vcgtool/vcg_writer.h"

namespace {

// The path starts from the running executable's own folder, so the DLLs are found whatever the
// current folder is. Forward slashes in VT_STANDIN_FOLDER become backslashes before the two parts
// are joined.
std::string StandinFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = std::string(path, n);
    folder = folder.substr(0, folder.find_last_of('\\'));
    std::string relative = VT_STANDIN_FOLDER;
    for (char& c : relative)
        if (c == '/') c = '\\';
    return folder + "\\" + relative;
}

// An 8-bit RGBA PNG whose pixel (x, y) is red x, green y, blue 7, alpha 200.
std::string RgbaPng(uint32_t w, uint32_t h) {
    std::string raw;
    for (uint32_t y = 0; y < h; ++y) {
        // Each PNG row starts with a filter byte, here 0 for unfiltered samples. A 33 x 9 picture
        // therefore takes 9 * (1 + 33 * 4) = 1197 raw bytes. The casts keep the low eight bits of
        // x and y, so the colours repeat past 255.
        raw.push_back('\0');
        for (uint32_t x = 0; x < w; ++x) raw += {static_cast<char>(x), static_cast<char>(y), '\x07', '\xC8'};
    }
    return picturebuilders::PngFile(w, h, 8, 6, raw);
}

// Red rises by 4 a column and green by 8 a row, and both wrap in the cast to a byte: red starts
// again at x = 64 and green at y = 32. Blue stays at 90.
std::string ColourJpeg(int w, int h) {
    return picturebuilders::EncodeJpeg(w, h, 3, JCS_RGB, 75, [](int x, int y, int c) {
        return static_cast<uint8_t>(c == 0 ? x * 4 : c == 1 ? y * 8 : 90);
    });
}

class ImageReadersWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        FreeHelperLibraries();
        ResetRecordedBoxes();
        ResetErrorReportState();
        HaltFlag = 0;
        // The table is static so that the pointer handed over stays valid after SetUp returns.
        // Each text is its own number, which lets a test tell from ErrorText which error was
        // reported.
        static const ErrorTextEntry texts[] = {{100091, "#100091"}, {100200, "#100200"}, {100210, "#100210"}};
        SetProjectErrorTexts(texts, 3);
        ASSERT_TRUE(SetDllDirectoryA(StandinFolder().c_str()));
        ASSERT_TRUE(LoadHelperLibraries());
        LoadWebpLibrary();
        ASSERT_EQ(WebpLibrary.loaded, 1);
        // Tests start with a single worker and no pool; the .vcg test changes the count itself.
        WorkerCount = 1;
        ASSERT_EQ(CreateImagePayload(&node_), 0);
        image = static_cast<LayerImage*>(node_.Payload);
    }
    void TearDown() override {
        // The pool is stopped before the image is released, so no worker is left running while its
        // pixels go away.
        StopWorkerPool();
        ReleaseImagePayload(image);
        FreeHelperLibraries();
        SetDllDirectoryA(nullptr);
        ClearProjectErrorTexts();
        // The group entry points into bytes_, which dies with the fixture, so it must not outlive
        // the test.
        MemoryFileGroups[0].data[0] = nullptr;
        MemoryFileGroups[0].sizes[0] = 0;
    }
    // Reads the bytes as a memory-group file with the reader.
    int32_t Read(ImageFileReader reader, const std::string& bytes) {
        // The bytes are kept in a member because the group table holds a bare pointer to them.
        // They stay valid after this call, until the next Read replaces them.
        bytes_ = bytes;
        MemoryFileGroups[0].data[0] = reinterpret_cast<uint8_t*>(bytes_.data());
        MemoryFileGroups[0].sizes[0] = static_cast<uint32_t>(bytes_.size());
        ResourceFile file;
        file.sourceKind = kSourceMemoryGroup;
        const int32_t result = reader(&file, image, "picture");
        FreeResourceData(&file);
        // Only a successful read is finished. A failure code goes back unchanged, so a test can
        // compare it exactly.
        if (result == 0) FinishImageRead(image);
        return result;
    }
    // Pixels are four bytes each and rows follow one another without padding. Read as a
    // little-endian number, a pixel shows as 0xAARRGGBB. The caller keeps x and y inside the
    // picture.
    uint32_t Pixel(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, image->CurrentPixels + (static_cast<size_t>(y) * image->Width + x) * 4, 4);
        return v;
    }
    LayerImage* image = nullptr;

private:
    ObjectNode node_{};
    std::string bytes_;
};

TEST_F(ImageReadersWin32, PngThroughTheLibrary) {
    ASSERT_EQ(Read(ReadPngViaDll, RgbaPng(33, 9)), 0);
    EXPECT_EQ(image->Width, 33);
    EXPECT_EQ(image->HasAlpha, 1);
    // x = 20 is 0x14 in red, y = 5 is 0x05 in green, then blue 0x07 and alpha 200 = 0xC8.
    EXPECT_EQ(Pixel(20, 5), 0xC8140507u);
    // Cut inside its picture data: refused, nothing read past the end.
    const std::string whole = RgbaPng(33, 9);
    // The 20 bytes taken off are the 12-byte IEND chunk, the 4-byte check sum of the chunk before
    // it and the last four bytes of that chunk's data.
    EXPECT_NE(Read(ReadPngViaDll, whole.substr(0, whole.size() - 20)), 0);
    EXPECT_STREQ(ErrorText, "#100200");
    EXPECT_EQ(HaltFlag, 1);
}

// libjpeg's error exit leaves the decoder by longjmp through its frames on
// this system; the reader then reports, cleans up and reads the next file.
TEST_F(ImageReadersWin32, JpegErrorsLeaveByLongjmpAndTheNextFileReads) {
    const std::string good = ColourJpeg(256, 64);
    ASSERT_EQ(Read(ReadJpeg, good), 0);
    // JPEG is lossy, so the pixel is not compared with the source colour. The first decode serves
    // as the measure for the one after the failures.
    const uint32_t reference = Pixel(10, 3);
    EXPECT_EQ(reference >> 24, 255u);
    // Bytes 2 and 3 follow the two-byte start marker. They become FF C0, FF C1 and FF C2 in turn,
    // and the file is cut to 40 up to 89 bytes, so the decoder fails on varied input fifty times
    // in one process.
    for (int i = 0; i < 50; ++i) {
        std::string bad = good;
        bad[2] = '\xFF';
        bad[3] = static_cast<char>(0xC0 + (i % 3));  // a frame header where it cannot be
        bad.resize(40 + i);
        EXPECT_EQ(Read(ReadJpeg, bad), -2) << i;
    }
    // Cut inside its scans: the picture ends where the data does.
    ASSERT_EQ(Read(ReadJpeg, good.substr(0, good.size() * 3 / 4)), 0);
    ASSERT_EQ(Read(ReadJpeg, good), 0);
    EXPECT_EQ(Pixel(10, 3), reference);
    EXPECT_EQ(Read(ReadJpeg, ColourJpeg(8193, 1)), -3);
    EXPECT_STREQ(ErrorText, "#100091");
}

TEST_F(ImageReadersWin32, VcgMethodsOnTheWorkersAndAlone) {
    // Neither 129 nor 67 divides evenly by four, so the picture cannot be shared out among four
    // workers in equal whole rows or columns.
    const int32_t w = 129;
    const int32_t h = 67;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // The low byte of i * 31 repeats every 256 bytes; the shifted term changes every 128 bytes and
    // breaks up that repetition.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 31) ^ (i >> 7));
    // Setting the lowest alpha bit leaves no pixel with alpha 0.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] |= 1;
    for (uint32_t method = 0; method <= 3; ++method) {
        vcgtool::Options options;
        options.method = method;
        const std::string file = vcgtool::WriteVcg(pixels.data(), w, h, options);
        vcgtool::Options damagedOptions = options;
        damagedOptions.damage.storedPastEnd = true;
        const std::string damaged = vcgtool::WriteVcg(pixels.data(), w, h, damagedOptions);
        for (int8_t workers : {1, 4}) {
            // The count is converted to int because an int8_t would be printed as a character.
            SCOPED_TRACE(testing::Message() << "method " << method << " workers " << int{workers});
            // A pool left from the previous round is stopped before the count changes. With one
            // worker none is started, and the reader has to manage alone.
            StopWorkerPool();
            WorkerCount = workers;
            if (workers > 1) {
                ASSERT_EQ(StartWorkerPool(), 0);
            }
            ASSERT_EQ(Read(ReadVcg, file), 0);
            EXPECT_EQ(0, std::memcmp(image->CurrentPixels, pixels.data(), pixels.size()));
            // Clearing the record here makes the count below cover the damaged read alone: one box
            // is expected even with four workers.
            ResetRecordedBoxes();
            EXPECT_EQ(Read(ReadVcg, damaged), -1);
            ASSERT_EQ(RecordedBoxes().size(), 1u);
            EXPECT_EQ(RecordedBoxes()[0].text, "Uncompress Status Error 2.");
        }
    }
}

}  // namespace
