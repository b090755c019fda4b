#include "core/files/appended_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/files/paths.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"

namespace {

std::vector<uint8_t> Trailer(const char* magic, uint32_t packOffset, uint32_t previewLength) {
    std::vector<uint8_t> t(magic, magic + 4);
    for (uint32_t v : {packOffset, previewLength, 0u})
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return t;
}

class AppendedPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetRecordedBoxes();
        ResetAppendedPackageState();
        // ctest runs each test in a process of its own, at the same time.
        dir_ = std::filesystem::temp_directory_path() /
               ("vantor_package_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        exe_ = (dir_ / "game.exe").string();
        std::snprintf(ExePath, kPathBytes, "%s", exe_.c_str());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A program of `programSize` bytes followed by `appended`.
    void WriteExe(uint32_t programSize, const std::vector<uint8_t>& appended) {
        std::vector<uint8_t> bytes(programSize, 0x90);
        bytes.insert(bytes.end(), appended.begin(), appended.end());
        std::FILE* f = std::fopen(exe_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    std::filesystem::path dir_;
    std::string exe_;
};

TEST_F(AppendedPackage, MissingResourceShowsFsWithoutCaption) {
    Fake().packageResource.reset();
    WriteExe(64, {});
    EXPECT_EQ(CheckAppendedPackage(), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].text, "FS");
    EXPECT_EQ(RecordedBoxes()[0].style & 0xF, 0u);  // OK button only
}

TEST_F(AppendedPackage, ZeroResourceCountsAsMissing) {
    Fake().packageResource = 0;
    WriteExe(64, {});
    EXPECT_EQ(CheckAppendedPackage(), -1);
    EXPECT_EQ(RecordedBoxes().size(), 1u);
}

struct PackageCase {
    const char* name;
    uint32_t resource;
    uint32_t programSize;
    std::vector<uint8_t> appended;
    int32_t result;
    uint8_t screenSaver;
    int64_t packBase;
};

TEST_F(AppendedPackage, RoadsByResourceAndTrailer) {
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
        ResetAppendedPackageState();
        ResetRecordedBoxes();
        Fake().packageResource = c.resource;
        WriteExe(c.programSize, c.appended);
        EXPECT_EQ(CheckAppendedPackage(), c.result);
        EXPECT_EQ(ScreenSaverMode, c.screenSaver);
        EXPECT_EQ(PacksPresent, c.result == 1 ? 1 : 0);
        EXPECT_EQ(SingleFilePackage, c.result == 1 ? 1 : 0);
        EXPECT_EQ(ExeFileLength, c.programSize + c.appended.size());
        if (c.resource == c.programSize) {
            EXPECT_EQ(PackBaseOffset, c.packBase);
        }
        EXPECT_TRUE(RecordedBoxes().empty());
    }
}

TEST_F(AppendedPackage, UnreadableExecutableMeansNoPackage) {
    Fake().packageResource = 64;
    std::snprintf(ExePath, kPathBytes, "%s", (dir_ / "missing.exe").string().c_str());
    EXPECT_EQ(CheckAppendedPackage(), 0);
    EXPECT_EQ(ExeFileLength, 0u);
}

}  // namespace
