/*
 * Builds small executables in a temporary directory, each a run of filler bytes followed by a
 * 16-byte trailer and sometimes a bitmap, and checks what the engine makes of them.
 * CheckAppendedPackage runs first and leaves its findings in global variables. The screen saver
 * command line, the preview window and the bitmap loader are then driven through fakes that record
 * boxes, windows and message loops. Because engine and fakes both keep global state, the fixture
 * resets it before each test, and the table-driven tests reset what they need again between rows.
 */
#include "core/files/appended_package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/files/paths.h"
#include "core/little_endian.h"
#include "core/startup/engine_main.h"
#include "core/startup/screen_saver.h"
#include "platform/process_api.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/fake_screen_saver.h"
#include "tests/core/preview_bitmap.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// Gives 16 bytes: the four magic letters, then packOffset, previewLength and a zero, each as four
// bytes with the lowest first. Trailer("VTER", 70, 54) is the letters followed by 46 00 00 00, 36
// 00 00 00 and 00 00 00 00 in hex. The magic must have at least four characters, since exactly
// four are copied.
std::vector<uint8_t> Trailer(const char* magic, uint32_t packOffset, uint32_t previewLength) {
    std::vector<uint8_t> t(magic, magic + 4);
    for (uint32_t v : {packOffset, previewLength, 0u})
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return t;
}

// Gives each test its own directory and points ExePath at a game.exe in it. The file does not
// exist until WriteExe is called, so a test chooses the contents first and then runs the check.
class AppendedPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetRecordedBoxes();
        ResetAppendedPackageState();
        ResetScreenSaverState();
        ResetScreenSaverFake();
        ResetMachine();
        // ctest runs each test in a process of its own, at the same time.
        dir_ = std::filesystem::temp_directory_path() /
               ("vantor_package_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "_" + std::to_string(std::random_device{}()));
        // WriteExe can only create its file once this directory exists.
        std::filesystem::create_directories(dir_);
        exe_ = (dir_ / "game.exe").string();
        // The code under test finds the executable through this global buffer, so the copy is
        // bounded by the buffer's size.
        std::snprintf(ExePath, kPathBytes, "%s", exe_.c_str());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A program of `programSize` bytes followed by `appended`.
    void WriteExe(uint32_t programSize, const std::vector<uint8_t>& appended) {
        // The filler matches no letter of the magic, so a trailer can only be found where
        // `appended` begins, at offset programSize.
        std::vector<uint8_t> bytes(programSize, 0x90);
        bytes.insert(bytes.end(), appended.begin(), appended.end());
        // Opening with "wb" empties an earlier file, which lets one test write several executables
        // in turn under the same name.
        std::FILE* f = std::fopen(exe_.c_str(), "wb");
        // A failed ASSERT leaves only this helper, not the test that called it. It also requires
        // the helper to return void.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    std::filesystem::path dir_;
    std::string exe_;
};

TEST_F(AppendedPackage, MissingResourceShowsFsWithoutCaption) {
    // An absent resource gives -1 and a message, unlike a resource that is present but leads to no
    // package, which gives 0 silently.
    Fake().packageResource.reset();
    WriteExe(64, {});
    EXPECT_EQ(CheckAppendedPackage(), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].text, "FS");
    EXPECT_EQ(RecordedBoxes()[0].style & 0xF, 0u);  // OK button only
}

TEST_F(AppendedPackage, ZeroResourceCountsAsMissing) {
    // Here the resource exists and holds 0, where the test above has none at all. Both must end
    // the same way.
    Fake().packageResource = 0;
    WriteExe(64, {});
    EXPECT_EQ(CheckAppendedPackage(), -1);
    EXPECT_EQ(RecordedBoxes().size(), 1u);
}

// One executable and what the check must report for it. `resource` is the offset at which the
// trailer is looked for, so a package is found only in rows where it equals programSize and a
// whole, correct trailer follows.
struct PackageCase {
    const char* name;
    uint32_t resource;
    uint32_t programSize;
    std::vector<uint8_t> appended;
    int32_t result;
    uint8_t screenSaver;
    // Compared only in rows where resource equals programSize; in the others the value is not
    // looked at.
    int64_t packBase;
};

TEST_F(AppendedPackage, RoadsByResourceAndTrailer) {
    // In the last two rows the pack offset counts past the trailer: 16 is the trailer's own
    // length, and 70 is 16 plus a 54-byte preview. The offset is expected unchanged in
    // PackBaseOffset, without the program's 64 bytes added. Neither row has bytes behind its
    // trailer, so the check must succeed from the trailer alone. A preview length other than 0 is
    // what turns on ScreenSaverMode.
    const PackageCase cases[] = {
        {"no package marker", 4, 64, Trailer("VTER", 16, 0), 0, 0, 0},
        {"file ends at the program", 64, 64, {}, 0, 0, 0},
        {"resource beyond the file", 4096, 64, {}, 0, 0, 0},
        {"wrong magic", 64, 64, Trailer("VTEX", 16, 0), 0, 0, 0},
        {"truncated trailer", 64, 64, {'V', 'T', 'E'}, 0, 0, 0},
        {"single-file game", 64, 64, Trailer("VTER", 16, 0), 1, 0, 16},
        {"screen saver", 64, 64, Trailer("VTER", 70, 54), 1, 1, 70},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that found a package leaves its flags set, which would hide a missing result in
        // the next row.
        ResetAppendedPackageState();
        ResetRecordedBoxes();
        Fake().packageResource = c.resource;
        WriteExe(c.programSize, c.appended);
        EXPECT_EQ(CheckAppendedPackage(), c.result);
        EXPECT_EQ(ScreenSaverMode, c.screenSaver);
        EXPECT_EQ(PacksPresent, c.result == 1 ? 1 : 0);
        EXPECT_EQ(SingleFilePackage, c.result == 1 ? 1 : 0);
        // The length is recorded even when no package is found: the truncated trailer gives 64 + 3
        // = 67.
        EXPECT_EQ(ExeFileLength, c.programSize + c.appended.size());
        if (c.resource == c.programSize) {
            EXPECT_EQ(PackBaseOffset, c.packBase);
        }
        EXPECT_TRUE(RecordedBoxes().empty());
    }
}

TEST_F(AppendedPackage, UnreadableExecutableMeansNoPackage) {
    Fake().packageResource = 64;
    // Replaces the path from SetUp with one that was never written. The resource is valid here, so
    // only the failed opening can produce the 0, and it must not be reported as the -1 of a
    // missing resource.
    std::snprintf(ExePath, kPathBytes, "%s", (dir_ / "missing.exe").string().c_str());
    EXPECT_EQ(CheckAppendedPackage(), 0);
    EXPECT_EQ(ExeFileLength, 0u);
}

// A preview bitmap whose byte (row, i) is row * 7 + i; `cut` bytes short.
std::vector<uint8_t> PreviewBmp(int32_t width, int32_t height, uint16_t bits = 24, uint32_t compression = 0,
                                int64_t rowBytes = -1, size_t cut = 0) {
    // rowBytes is the size of all rows together, not of one: the unpadded 33 x 20 case passes 99 *
    // 20 = 1980, while the default gives that picture its full 2000 bytes.
    std::vector<uint8_t> bmp = preview_test::PreviewBitmapFile(
        width, height, [](uint64_t row, uint32_t at) { return static_cast<uint8_t>(row * 7 + at); }, bits,
        compression, rowBytes);
    // `cut` must not exceed the file's size, or the unsigned subtraction wraps to a huge length.
    bmp.resize(bmp.size() - cut);
    return bmp;
}

// Adds an executable that has already passed the package check, because the preview is found
// through the state that check leaves behind.
class ScreenSaver : public AppendedPackage {
protected:
    // A packaged screen saver whose trailer carries the bitmap.
    void WriteScreenSaver(const std::vector<uint8_t>& bmp, uint32_t claimedLength = 0) {
        // A claimedLength of 0 stands for the bitmap's real size, so a claim of zero bytes cannot
        // be made through this helper. The bitmap starts at file offset 64 + 16 = 80.
        std::vector<uint8_t> appended = Trailer("VTER", 16, claimedLength != 0 ? claimedLength
                                                                               : static_cast<uint32_t>(bmp.size()));
        appended.insert(appended.end(), bmp.begin(), bmp.end());
        Fake().packageResource = 64;
        WriteExe(64, appended);
        ASSERT_EQ(CheckAppendedPackage(), 1);
        ASSERT_EQ(ScreenSaverMode, 1);
    }
};

TEST_F(ScreenSaver, SwitchesByWordCount) {
    // "情報" and "スクリーンセーバー\n\nVersion 1.00"
    const std::string caption = "\x8f\xee\x95\xf1";
    const std::string text =
        "\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x5a\x81\x5b\x83\x6f\x81\x5b\n\nVersion 1.00";
    // `args` leaves out the program's name. A result of 1 means the process should end, 0 that the
    // game goes on; `box` and `preview` say what must have happened before that.
    struct Case {
        std::vector<std::string> args;
        int32_t result;
        bool box;
        bool preview;
    };
    // A switch counts only with its exact number of words: /c stands alone, /p and /a take one
    // more. Either case and either of / and - will do, and /c may carry a tail such as :1234.
    // Everything else starts the game.
    const Case cases[] = {
        {{}, 1, true, false},
        {{"/c"}, 1, true, false},
        {{"/C:1234"}, 1, true, false},
        {{"-c"}, 1, true, false},
        {{"/p", "4660"}, 1, false, true},
        {{"-P", "4660"}, 1, false, true},
        {{"/a", "5"}, 1, false, false},
        {{"/A", "5"}, 1, false, false},
        {{"/s"}, 0, false, false},
        {{"/S"}, 0, false, false},
        {{"/p"}, 0, false, false},        // a preview needs its window
        {{"/c", "5"}, 0, false, false},   // configure takes no more words
        {{"/a"}, 0, false, false},
        {{"/"}, 0, false, false},
        {{"c"}, 0, false, false},
        {{"/x", "1"}, 0, false, false},
        {{"/p", "1", "2"}, 0, false, false},
    };
    for (const Case& c : cases) {
        // The number in the trace includes the switch itself, so {"/p", "4660"} reads "/p +2".
        SCOPED_TRACE(c.args.empty() ? std::string("no argument") : c.args[0] + " +" + std::to_string(c.args.size()));
        ResetRecordedBoxes();
        ResetScreenSaverFake();
        ResetScreenSaverState();
        ResetFake();
        Machine().commandLine = {"C:\\Games\\saver.scr"};
        Machine().commandLine.insert(Machine().commandLine.end(), c.args.begin(), c.args.end());
        bool existed = false;
        // Made after ResetFake and before the call, so that there is an open mutex for the call to
        // release or keep.
        InstanceMutex = platform::CreateNamedMutex("instance", &existed);
        EXPECT_EQ(HandleScreenSaverCommandLine(), c.result);
        ASSERT_EQ(RecordedBoxes().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(RecordedBoxes()[0].caption, caption);
            EXPECT_EQ(RecordedBoxes()[0].text, text);
        }
        EXPECT_EQ(ScreenSaverFake().windowsCreated, c.preview ? 1 : 0);
        EXPECT_EQ(ScreenSaverFake().messageLoops, c.preview ? 1 : 0);
        EXPECT_EQ(PreviewMode, c.preview ? 1 : 0);
        if (c.preview) {
            // The second word is read as a decimal number and becomes the parent window's handle.
            EXPECT_EQ(ScreenSaverFake().parent, 4660u);
        }
        // Ending the process releases the instance mutexes; going on keeps them.
        EXPECT_EQ(Fake().openMutexes.empty(), c.result != 0);
        // Rows that let the game go on still hold the mutex, which must not reach the next row.
        ReleaseInstanceMutexes();
    }
}

TEST_F(ScreenSaver, PreviewWindowThatCannotBeMadeEndsWithoutALoop) {
    WriteScreenSaver(PreviewBmp(4, 4));
    Machine().commandLine = {"saver.scr", "/p", "77"};
    ScreenSaverFake().creationFails = true;
    EXPECT_EQ(HandleScreenSaverCommandLine(), 1);
    // Also called directly, since the command line's result of 1 is the same whether or not the
    // window could be made.
    EXPECT_EQ(CreateScreenSaverPreview(), 1);
    EXPECT_EQ(ScreenSaverFake().messageLoops, 0);
}

TEST_F(ScreenSaver, PreviewRowsKeepTheirWordPadding) {
    // 33 pixels make 99 bytes a row, padded to 100: a stride of width * 3
    // would shear every row after the first.
    WriteScreenSaver(PreviewBmp(33, 20));
    Machine().commandLine = {"saver.scr", "/p", "77"};
    EXPECT_EQ(HandleScreenSaverCommandLine(), 1);
    // The fake keeps the callback that supplies the picture, and the test calls it in place of a
    // painting window.
    ASSERT_NE(ScreenSaverFake().picture, nullptr);
    const platform::PreviewPicture picture = ScreenSaverFake().picture();
    ASSERT_NE(picture.header, nullptr);
    EXPECT_EQ(picture.width, 33);
    EXPECT_EQ(picture.height, 20);
    EXPECT_EQ(PreviewStride, 100);
    ASSERT_EQ(PreviewPixels.size(), 2000u);
    ASSERT_EQ(PreviewRows.size(), 20u);
    // Row 19 starts at byte 19 * 100 = 1900 with the value 133. With a stride of 99 it would start
    // at 1881, which is byte 81 of row 18 and holds 207.
    EXPECT_EQ(PreviewRows[19][0], static_cast<uint8_t>(19 * 7));
    EXPECT_EQ(PreviewRows[19][98], static_cast<uint8_t>(19 * 7 + 98));
    EXPECT_EQ(PreviewBitmapInfo[0], 40);
}

TEST_F(ScreenSaver, InvalidPreviewsPaintBlack) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bmp;
        bool valid;
    };
    std::vector<uint8_t> headersOnly = PreviewBmp(1, 1);
    // Keeps the 14-byte file header and the 40-byte info header, which still announce a 1 x 1
    // picture, and drops its row.
    headersOnly.resize(54);
    // Sides may be 1 to 8192, and a negative height means top-down. The width of 8193 comes with
    // its full padded row (24579 rounded up to 24580), so only the limit can refuse it. A height
    // of -2^31 has no positive counterpart in 32 bits. In the 5 x 5 case a row is 15 bytes plus
    // one of padding, so the byte cut off is padding, and even that must be present.
    const Case cases[] = {
        {"odd width, bottom-up", PreviewBmp(33, 20), true},
        {"top-down", PreviewBmp(5, -3), true},
        {"largest sides", PreviewBmp(8192, 1), true},
        {"32 bits", PreviewBmp(4, 4, 32), false},
        {"8 bits", PreviewBmp(4, 4, 8), false},
        {"run-length compressed", PreviewBmp(4, 4, 24, 1), false},
        {"width 0", PreviewBmp(0, 4, 24, 0, 16), false},
        {"negative width", PreviewBmp(-4, 4, 24, 0, 48), false},
        {"width 8193", PreviewBmp(8193, 1, 24, 0, 24580), false},
        {"height 0", PreviewBmp(4, 0, 24, 0, 12), false},
        {"height -8193", PreviewBmp(1, -8193, 24, 0, 16), false},
        {"height of -2^31", PreviewBmp(1, INT32_MIN, 24, 0, 16), false},
        {"rows without padding", PreviewBmp(33, 20, 24, 0, 99 * 20), false},
        {"last row byte missing", PreviewBmp(5, 5, 24, 0, -1, 1), false},
        {"no pixels", headersOnly, false},
        {"shorter than its headers", std::vector<uint8_t>(53, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadPreviewPicture(c.bmp), c.valid);
        EXPECT_EQ(PreviewPixels.empty(), !c.valid);
        if (!c.valid) {
            EXPECT_EQ(PreviewRows.size(), 0u);
        }
    }
    // An invalid picture after a valid one leaves nothing of the first.
    ASSERT_TRUE(LoadPreviewPicture(PreviewBmp(3, 3)));
    EXPECT_FALSE(LoadPreviewPicture(PreviewBmp(3, 3, 16)));
    EXPECT_EQ(PreviewWidth, 0);
}

TEST_F(ScreenSaver, PreviewRowsAreReadWhereTheFileHeaderPutsThem) {
    using preview_test::WithLongerHeader;
    // Takes the file by value and returns a changed copy. Bytes 10 to 13 of a BMP hold the offset
    // of its rows, lowest byte first.
    auto offsetSetTo = [](std::vector<uint8_t> bmp, uint32_t offset) {
        for (int i = 0; i < 4; ++i) bmp[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
        return bmp;
    };
    // Bytes 14 to 17 hold the info header's own size, which tells the header versions apart.
    auto headerSizeSetTo = [](std::vector<uint8_t> bmp, uint32_t size) {
        for (int i = 0; i < 4; ++i) bmp[14 + i] = static_cast<uint8_t>(size >> (8 * i));
        return bmp;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bmp;
        bool valid;
    };
    // A 5 x 3 picture needs 3 * 16 = 48 bytes of rows. An offset of 55 in its 102-byte file leaves
    // 47. For 0xFFFFFFF0, adding 48 in 32 bits would wrap to 32 and seem to lie inside the file,
    // so the range check must not overflow.
    const Case cases[] = {
        {"V5 header, as editors write it", WithLongerHeader(PreviewBmp(5, 3), 124), true},
        {"V4 header, top-down", WithLongerHeader(PreviewBmp(5, -3), 108), true},
        {"40-byte header, a gap before the rows", WithLongerHeader(PreviewBmp(5, 3), 40, 12), true},
        {"rows said to begin inside the V5 header", offsetSetTo(WithLongerHeader(PreviewBmp(5, 3), 124), 54),
         false},
        {"rows said to begin inside the file header", offsetSetTo(PreviewBmp(5, 3), 0), false},
        {"rows said to begin one byte late", offsetSetTo(PreviewBmp(5, 3), 55), false},
        {"rows offset past 4 GB", offsetSetTo(PreviewBmp(5, 3), 0xFFFFFFF0), false},
        {"12-byte core header", headerSizeSetTo(PreviewBmp(5, 3), 12), false},
        {"header longer than the file", headerSizeSetTo(PreviewBmp(5, 3), 0xFFFFFFF0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAppendedPackageState();
        WriteScreenSaver(c.bmp);
        Machine().commandLine = {"saver.scr", "/p", "77"};
        // A bad bitmap does not change the result: the preview still runs, and a null header from
        // the callback marks that there is no picture.
        EXPECT_EQ(HandleScreenSaverCommandLine(), 1);
        ASSERT_NE(ScreenSaverFake().picture, nullptr);
        const platform::PreviewPicture picture = ScreenSaverFake().picture();
        ASSERT_EQ(picture.header != nullptr, c.valid);
        if (!c.valid) {
            EXPECT_TRUE(PreviewPixels.empty());
            continue;
        }
        // A height of -3 also gives three rows. The 16 bytes compared in each include the padding
        // byte after the 15 of the pixels.
        ASSERT_EQ(PreviewRows.size(), 3u);
        for (uint32_t row = 0; row < 3; ++row)
            for (uint32_t at = 0; at < 16; ++at)
                ASSERT_EQ(PreviewRows[row][at], static_cast<uint8_t>(row * 7 + at)) << row << ", " << at;
        // What the drawing call gets claims no more header than it is given.
        EXPECT_EQ(ReadLe32(PreviewBitmapInfo), 40u);
        // The width is at byte 4 of the 40-byte header and the bit count at byte 14. They must
        // hold whether the file's own header had 40, 108 or 124 bytes.
        EXPECT_EQ(ReadLe32(PreviewBitmapInfo + 4), 5u);
        EXPECT_EQ(ReadLe16(PreviewBitmapInfo + 14), 24u);
        EXPECT_EQ(ReadLe32(picture.header), 40u);
    }
}

TEST_F(ScreenSaver, PreviewLengthMustLieInsideTheExecutable) {
    const std::vector<uint8_t> bmp = PreviewBmp(2, 2);
    struct Case {
        const char* name;
        uint32_t claimed;
        size_t expected;
    };
    // The 2 x 2 bitmap has 54 + 2 * 8 = 70 bytes. A claim of 71 passes the end of the executable
    // and yields nothing at all rather than the 70 bytes that exist, while a claim of 10 yields
    // just those 10.
    const Case cases[] = {
        {"exact", static_cast<uint32_t>(bmp.size()), bmp.size()},
        {"shorter than the file", 10, 10},
        {"one byte past the end", static_cast<uint32_t>(bmp.size() + 1), 0},
        {"four gigabytes", 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAppendedPackageState();
        WriteScreenSaver(bmp, c.claimed);
        EXPECT_EQ(ReadPreviewBitmap().size(), c.expected);
    }
}

}  // namespace
