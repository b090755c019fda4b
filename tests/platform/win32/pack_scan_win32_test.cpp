// The pack folder scan and the file layer under the real system: packs are
// found in the game folder and in its "pac" folder and nowhere deeper, names
// match without regard to case, and entries load through the system's files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/appended_package.h"
#include "core/startup/helper_libraries.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "platform/file_api.h"
#include "tools/vtpack/pack_writer.h"

namespace {

namespace fs = std::filesystem;

// A game folder that is the current folder while the test runs.
class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char previous[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for tests within one process.
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("vt-packscan-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
        ASSERT_TRUE(SetCurrentDirectoryA(path_.string().c_str()));
        std::string folder = path_.string();
        // ExeFolder is given with a trailing backslash, so one is added where the path lacks it.
        if (folder.back() != '\\') folder += '\\';
        std::strcpy(ExeFolder, folder.c_str());
        ResetAppendedPackageState();
        ResetPackArchiveState();
        ResetResourceLocatorState();
    }
    void TearDown() override {
        ResetPackArchiveState();
        // Windows does not delete a folder that is a process's current folder, so the old one is
        // restored before the removal. The error code keeps a failed removal from throwing.
        SetCurrentDirectoryA(previous_.c_str());
        ExeFolder[0] = '\0';
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Missing parent folders are made first. The stream is a temporary that closes at the end of
    // its statement, so the file is complete when a scan follows. File names here ignore case, so
    // "PAC" and "pac" lead to the same folder.
    void Write(const std::string& relative, const std::string& bytes) {
        const fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The pack holds a single entry, so finding or missing that name tells whether the scan took
    // in this pack.
    void Pack(const std::string& relative, const std::string& name, const std::string& data) {
        Write(relative, vtpack::BuildPack({{name, data, 0, vtpack::kTypeByExtension}}, {}));
    }
    // Returns the entry's bytes, or a marker in angle brackets that tells a name not found from an
    // entry that would not load. The data is copied out before the record is freed.
    static std::string Load(const char* name) {
        ResourceFile record;
        if (FindInPackDirectory(&record, name) != kSourcePack) return "<not found>";
        if (LoadPackEntry(&record, name) != 0) return "<failed>";
        std::string data(reinterpret_cast<char*>(record.data), record.size);
        FreeResourceData(&record);
        return data;
    }

    fs::path path_;
    // The folder to go back to in TearDown.
    std::string previous_;
};

TEST_F(GameFolder, ScanCoversTheFolderAndPacOnly) {
    Pack("top.vpf", "top.txt", "top");
    Pack("PAC\\Inner.VPF", "inner.txt", "inner");
    Pack("pac\\Update2.VPF", "top.txt", "updated");
    Pack("pac\\pac\\deeper.vpf", "deeper.txt", "deeper");
    Pack("other\\elsewhere.vpf", "elsewhere.txt", "elsewhere");
    Pack("pac\\other\\nested.vpf", "nested.txt", "nested");
    ASSERT_EQ(BuildPackDirectory(), 0);
    // The three are top.vpf, Inner.VPF and Update2.VPF. The others lie in a folder below "pac" or
    // in a folder of another name.
    EXPECT_EQ(PackCount, 3);
    // Update2.VPF is listed at index 1, with its path in lower case and relative to the game
    // folder.
    EXPECT_STREQ(UpdatePackPaths[1], ".\\pac\\update2.vpf");
    // Both top.vpf and the update pack hold top.txt, and the update's copy has to win.
    EXPECT_EQ(Load("top.txt"), "updated");
    EXPECT_EQ(Load("inner.txt"), "inner");
    EXPECT_EQ(Load("deeper.txt"), "<not found>");
    EXPECT_EQ(Load("elsewhere.txt"), "<not found>");
    EXPECT_EQ(Load("nested.txt"), "<not found>");
}

// The directory is built while the game folder is current, and the entry is loaded from elsewhere.
// A pack path resolved against the current folder at load time would look for a.vpf in "work" and
// miss it.
TEST_F(GameFolder, PacksLoadAfterTheCurrentFolderChanges) {
    Pack("a.vpf", "only\\packed.txt", "packed");
    ASSERT_EQ(BuildPackDirectory(), 0);
    const fs::path work = path_ / "work";
    fs::create_directories(work);
    ASSERT_TRUE(SetCurrentDirectoryA(work.string().c_str()));
    EXPECT_EQ(Load("only\\packed.txt"), "packed");
}

TEST_F(GameFolder, FileLayerAnswersLikeTheLocatorNeeds) {
    // The file is written in mixed case and asked for in lower case below.
    Write("Data\\File.BIN", std::string(100000, 'x'));
    // A folder with a picture's name: a test for mere existence would take it for a file.
    fs::create_directories(path_ / "x.png");
    EXPECT_TRUE(platform::PathIsFile("data\\file.bin"));
    EXPECT_FALSE(platform::PathIsFile("x.png")) << "a folder is not a file";
    EXPECT_FALSE(platform::PathIsFile("missing.bin"));

    ResourceFile record;
    EXPECT_EQ(LocateResourceFile(&record, "data\\file.bin", 1), kSourceLooseFile);
    ASSERT_EQ(LoadPlainFile(&record, "data\\file.bin"), 0);
    EXPECT_EQ(record.size, 100000u);
    // The last byte shows that the load reached the end of the file and did not just report its
    // size.
    EXPECT_EQ(record.data[99999], 'x');
    FreeResourceData(&record);

    std::vector<platform::FolderItem> items;
    ASSERT_TRUE(platform::ListFolder(".", &items));
    int folders = 0;
    for (const auto& item : items) {
        EXPECT_NE(item.name, ".");
        EXPECT_NE(item.name, "..");
        folders += item.isFolder ? 1 : 0;
    }
    // The game folder holds just "Data" and "x.png", both of them folders. File.BIN lies one level
    // down and must not be listed.
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(folders, 2);
    EXPECT_FALSE(platform::ListFolder("no-such-folder", &items));
}

// The fixture files are found relative to the test executable, since GameFolder moves the current
// folder to a temporary one.
fs::path ThisFolder() {
    char module[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    return fs::path(std::string(module, n)).parent_path();
}

// A file that cannot be opened gives an empty string, which is why the pack is checked for being
// non-empty before use.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GameFolder, ToolsPackReadsBackThroughTheZlibLibrary) {
    // Written by the native vtpack with every entry compressed.
    const std::string pack = ReadFile(ThisFolder() / "pack_scan_fixture.vpf");
    ASSERT_FALSE(pack.empty());
    Write("game.vpf", pack);
    // The entries are compressed, so the library has to be loaded before any of them is read. The
    // fixture does not load it, and the test frees it again at its end.
    LoadZlibLibrary();
    ASSERT_NE(ZlibDllEntries.uncompress, nullptr);
    ASSERT_EQ(BuildPackDirectory(), 0);
    const fs::path source = ThisFolder() / VT_PACK_GAME_FOLDER;
    // The expected text comes from the source folder the pack was made of. The entry is asked for
    // in lower case although the file is Readme.txt.
    EXPECT_EQ(Load("readme.txt"), ReadFile(source / "Readme.txt"));
    EXPECT_EQ(Load("scenario\\chapter1.txt"), ReadFile(source / "Scenario" / "Chapter1.txt"));
    std::vector<vtpack::EntryLayout> layout;
    std::string error;
    ASSERT_TRUE(vtpack::ReadPackLayout(pack, &layout, &error));
    // Method 1 for each entry confirms that the loads above had to decompress and did not just
    // copy stored bytes.
    for (const auto& entry : layout) EXPECT_EQ(entry.method, 1) << entry.name;
    FreeHelperLibraries();
}

}  // namespace
