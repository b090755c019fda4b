#include "core/files/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_platform.h"

namespace {

struct PathCase {
    const char* module;
    const char* exePath;
    const char* exeFolder;
    const char* instanceName;
    const char* folderName;
};

const PathCase kPaths[] = {
    {"C:\\Games\\Demo\\Vantor.EXE", "c:\\games\\demo\\vantor.exe", "c:\\games\\demo\\",
     "c::games:demo:vantor.exe", "c::games:demo:"},
    {"C:\\vantor.exe", "c:\\vantor.exe", "c:\\", "c::vantor.exe", "c::"},
    // Katakana A has the trail byte 'A', which stays as it is.
    {"C:\\\x83\x41Z\\GAME.exe", "c:\\\x83\x41z\\game.exe", "c:\\\x83\x41z\\", "c::\x83\x41z:game.exe",
     "c::\x83\x41z:"},
    // A kanji whose trail byte is '\' is neither a separator nor turned into ':'.
    {"C:\\\x95\x5C.exe", "c:\\\x95\x5C.exe", "c:\\", "c::\x95\x5C.exe", "c::"},
    {"C:\\\x95\x5C\\g.exe", "c:\\\x95\x5C\\g.exe", "c:\\\x95\x5C\\", "c::\x95\x5C:g.exe", "c::\x95\x5C:"},
    // Forward slashes in the folder become backslashes in ExeFolder only.
    {"C:/Games/g.exe", "c:/games/g.exe", "c:\\games\\", "c:/games/g.exe", "c::games:"},
    {"c:g.exe", "c:g.exe", "c:\\", "c:g.exe", "c::"},
};

TEST(EnginePaths, DerivedFromModuleName) {
    for (const PathCase& c : kPaths) {
        BuildEnginePaths(c.module);
        EXPECT_STREQ(ExePath, c.exePath) << c.module;
        EXPECT_STREQ(ExeFolder, c.exeFolder) << c.module;
        EXPECT_STREQ(InstanceName, c.instanceName) << c.module;
        EXPECT_STREQ(FolderName, c.folderName) << c.module;
    }
}

TEST(EnginePaths, LongestModuleNameStaysBounded) {
    std::string module = "C:\\" + std::string(250, 'd') + "\\" + std::string(300, 'F') + ".exe";
    BuildEnginePaths(module.c_str());
    EXPECT_EQ(std::string(ExePath).size(), kPathBytes - 1);
    EXPECT_EQ(std::string(ExeFolder), "c:\\" + std::string(250, 'd') + "\\");

    // A folder that fills the buffer still ends in a separator.
    std::string deep = "C:\\" + std::string(400, 'e') + "\\g.exe";
    BuildEnginePaths(deep.c_str());
    std::string folder = ExeFolder;
    EXPECT_LE(folder.size(), kPathBytes - 1);
    EXPECT_EQ(folder.back(), '\\');
}

TEST(EnginePaths, InitPathsReadsTheSpecialFolders) {
    ResetFake();
    InitPaths();
    EXPECT_STREQ(ExePath, "c:\\games\\demo\\vantor.exe");
    EXPECT_EQ(std::string(AppDataFolder), Fake().appDataFolder);
    EXPECT_EQ(std::string(DocumentsFolder), Fake().documentsFolder);
}

}  // namespace
