// The compiled files read through the resource sources, as the engine finds
// them: a loose file under the current folder first, else a pack entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "core/files/pack_archive.h"
#include "core/compiled_data/system_boot.h"
#include "render/window_records.h"
#include "tests/core/compiled_file_builder.h"
#include "tests/core/cp932_text.h"
#include "tests/core/pack_fixture.h"
#include "tests/fakes/fake_files.h"

namespace {

using compiled_test::ProjectConfigBytes;
using compiled_test::ProjectConfigFields;

class CompiledFileSources : public PackFixture {
protected:
    void SetUp() override {
        PackFixture::SetUp();
        SetCompiledFileSource(nullptr);
        ResetProjectConfig();
        CreateWindowRecords();
    }
    static std::string Config(int32_t width, const std::string& title) {
        ProjectConfigFields fields;
        fields.width = width;
        fields.title = title;
        const std::vector<uint8_t> bytes = ProjectConfigBytes(fields);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(CompiledFileSources, LooseFileComesBeforeThePack) {
    WritePack("data.vpf", {Entry("vtbin\\vtcfg.vbn", Config(800, "packed"))});
    ASSERT_EQ(BuildPackDirectory(), 0);
    ASSERT_EQ(LoadProjectConfig(), 0);
    EXPECT_EQ(WindowRecords[0].LogicalWidth, 800);
    EXPECT_STREQ(ProjectWindowTitle, "packed");

    WriteFakeDiskFile(std::string(kGame) + "vtbin\\vtcfg.vbn", Config(1024, "loose"));
    ASSERT_EQ(LoadProjectConfig(), 0);
    EXPECT_EQ(WindowRecords[0].LogicalWidth, 1024);
    EXPECT_STREQ(ProjectWindowTitle, "loose");
}

TEST_F(CompiledFileSources, FileInNoSourceIsReportedMissing) {
    WritePack("data.vpf", {Entry("vtbin\\other.vbn", "x")});
    ASSERT_EQ(BuildPackDirectory(), 0);
    EXPECT_EQ(LoadProjectConfig(), -1);
    EXPECT_EQ(std::string(ErrorText), Cp932("[vtbin\\vtcfg.vbn]ファイルが\n存在しません。"));
    EXPECT_EQ(HaltFlag, 1);
}

// A pack that lists the file but cannot be opened any more stops the load
// with the pack error, fatal.
TEST_F(CompiledFileSources, PackThatCannotBeOpenedStopsTheLoad) {
    WritePack("data.vpf", {Entry("vtbin\\vtcfg.vbn", Config(800, "packed"))});
    ASSERT_EQ(BuildPackDirectory(), 0);
    std::filesystem::remove(FakeDiskPath(std::string(kGame) + "data.vpf"));
    EXPECT_EQ(LoadProjectConfig(), -1);
    EXPECT_EQ(std::string(ErrorText).find(Cp932("[内部エラー]\n\nパックファイル[")), 0u) << ErrorText;
    // The message names the pack that could not be opened.
    EXPECT_NE(std::string(ErrorText).find(std::string(PackPathForMessages(0)) + Cp932("]が\nオープンできませんでした。")),
              std::string::npos)
        << ErrorText;
    EXPECT_EQ(std::string(ErrorText).find("vtcfg"), std::string::npos) << ErrorText;
    EXPECT_EQ(HaltFlag, 1);
}

}  // namespace
