// The process services of the platform layer against the real system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/process_api.h"

namespace {

// The name is built from the address of a local, so it varies with where the stack lies; taking
// &name inside its own initializer is fine because only the address is used.
TEST(PlatformMutex, SecondCreationSeesTheFirst) {
    std::string name = "vantor-test-mutex-" + std::to_string(reinterpret_cast<uintptr_t>(&name));
    // Starts true so that the EXPECT_FALSE after the first creation passes only if the call writes
    // the flag.
    bool existed = true;
    platform::MutexHandle first = platform::CreateNamedMutex(name.c_str(), &existed);
    ASSERT_NE(first, 0u);
    EXPECT_FALSE(existed);
    platform::MutexHandle second = platform::CreateNamedMutex(name.c_str(), &existed);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(existed);
    platform::CloseMutexHandle(second);
    platform::ReleaseMutexHandle(first);
    platform::CloseMutexHandle(first);

    // Once every handle is closed the name is free again.
    platform::MutexHandle again = platform::CreateNamedMutex(name.c_str(), &existed);
    EXPECT_FALSE(existed);
    platform::CloseMutexHandle(again);
}

TEST(PlatformResource, ReadsAU32AndRejectsWhatIsMissingOrShort) {
    uint32_t value = 0;
    EXPECT_TRUE(platform::ReadResourceU32("VT_RES", 201, &value));
    EXPECT_EQ(value, 4u);
    // A refused read is judged by its return value alone; what it leaves in value is not checked.
    EXPECT_FALSE(platform::ReadResourceU32("VT_RES", 202, &value));
    EXPECT_FALSE(platform::ReadResourceU32("VT_RES", 203, &value));
    EXPECT_FALSE(platform::ReadResourceU32("VT_NONE", 201, &value));
}

TEST(PlatformModule, PathNamesThisProgram) {
    char path[261];
    ASSERT_TRUE(platform::GetModulePath(path, sizeof path));
    std::string text = path;
    EXPECT_NE(text.find("platform_test.exe"), std::string::npos) << text;
    // A colon at index 1 means the path starts with a drive letter, so it is absolute.
    EXPECT_EQ(text[1], ':');

    char tiny[8];
    // The result is not checked here, only that a terminator lies within the 8 bytes, leaving at
    // most 7 characters.
    platform::GetModulePath(tiny, sizeof tiny);
    EXPECT_LT(std::strlen(tiny), sizeof tiny) << "a short buffer stays terminated";
}

TEST(PlatformFolders, SpecialFoldersAndCurrentFolder) {
    char appData[261], documents[261];
    platform::GetSpecialFolderPath(platform::SpecialFolder::AppData, appData, sizeof appData);
    platform::GetSpecialFolderPath(platform::SpecialFolder::Documents, documents, sizeof documents);
    EXPECT_NE(std::strlen(appData), 0u);
    EXPECT_NE(std::strlen(documents), 0u);
    EXPECT_STRNE(appData, documents);
    // The current folder belongs to the whole process and stays at appData after this test, so
    // later tests cannot count on the starting folder.
    EXPECT_TRUE(platform::SetCurrentFolder(appData));
    EXPECT_FALSE(platform::SetCurrentFolder("c:\\no such folder\\at all"));
}

}  // namespace
