// Save files under the real system: a whole file replaced in one step, the
// old one kept whenever the new one cannot take its place, and every folder
// along a save path made.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/save_file_api.h"

namespace {

class SaveFileWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The name contains blanks, so every path in these tests does too. It ends in a backslash
        // because the tests append file names directly.
        folder_ = std::string(temp) + "vantor save " + std::to_string(GetCurrentProcessId()) + "\\";
        // Process ids are used again, so a folder left by an earlier run is emptied first.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // One test makes g.sd read-only, and the attribute is lifted because it would block the
        // deletion. Where the file does not exist, the call fails without effect.
        SetFileAttributesA((folder_ + "g.sd").c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(folder_);
    }
    // Binary mode keeps line ends as they are, so the comparison is byte for byte. A missing file
    // reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string folder_;
};

TEST_F(SaveFileWin32, ANewFileAndAReplacementArriveWhole) {
    const std::string path = folder_ + "g.sd";
    const std::string first(100000, 'a');
    ASSERT_EQ(platform::ReplaceFileContents(path.c_str(), first.data(), first.size()), 0);
    EXPECT_EQ(Read(path), first);
    // Twelve bytes replace 100000, so any remainder of the longer file would show in the
    // comparison.
    const std::string second = "VIVO shorter";
    ASSERT_EQ(platform::ReplaceFileContents(path.c_str(), second.data(), second.size()), 0);
    EXPECT_EQ(Read(path), second);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(platform::QueryPathKind(path.c_str()), platform::PathKind::kFile);
    // A file of pieces (an empty one among them) arrives as their bytes in order.
    const std::string big(70000, 'b');
    // The pieces add up to 4 + 70000 + 0 + 3 = 70007 bytes. A piece of length 0 may have a null
    // pointer.
    const platform::FilePiece pieces[] = {{"VIVO", 4}, {big.data(), big.size()}, {nullptr, 0}, {"end", 3}};
    ASSERT_EQ(platform::ReplaceFileContents(path.c_str(), pieces, 4), 0);
    EXPECT_EQ(Read(path), "VIVO" + big + "end");
}

TEST_F(SaveFileWin32, ATargetThatCannotBeReplacedKeepsItsBytes) {
    const std::string path = folder_ + "g.sd";
    Write(path, "old save");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string bytes = "new save";
    // The refusal comes back as an errno value, and both the old bytes and the absence of a
    // temporary file are checked after it.
    EXPECT_EQ(platform::ReplaceFileContents(path.c_str(), bytes.data(), bytes.size()), EACCES);
    EXPECT_EQ(Read(path), "old save");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A folder stands where the file should go. The exact error is left open here; what counts is
    // that the folder survives.
    const std::string folder = folder_ + "f.sd";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(platform::QueryPathKind(folder.c_str()), platform::PathKind::kFolder);
    EXPECT_NE(platform::ReplaceFileContents(folder.c_str(), bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
}

TEST_F(SaveFileWin32, EveryFolderAlongASavePathIsMade) {
    // Three levels are missing at once, and the path ends in a separator, which must not count as
    // a further folder.
    const std::string deep = folder_ + "KESTRA_SaveData\\SkyLantern\\save\\";
    EXPECT_EQ(platform::QueryPathKind(deep.c_str()), platform::PathKind::kMissing);
    ASSERT_TRUE(platform::CreateFolderPath(deep.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(platform::CreateFolderPath(deep.c_str())) << "an existing path is fine";
    EXPECT_TRUE(platform::CreateFolderPath((folder_ + "a/b").c_str())) << "'/' separates as well";
}

}  // namespace
