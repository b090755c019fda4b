/*
 * Checks how the project config file is taken over into the engine's globals and which files are
 * refused. Each test builds the bytes from ProjectConfigFields, whose defaults are accepted, and
 * changes just the fields it is about. The load's result, the first reported text and the globals
 * are then compared. Tests with several cases call SetUp before each one, because the halt flag
 * and the first report would otherwise carry over from the case before.
 */
#include "core/compiled_data/compiled_data_project_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/startup/platform_probes.h"
#include "core/files/resource_locator.h"
#include "render/window_records.h"
#include "tests/core/compiled_fixture.h"
#include "tests/core/cp932_text.h"

namespace {

using compiled_test::CompiledDataTest;
using compiled_test::ProjectConfigBytes;
using compiled_test::ProjectConfigFields;

class ProjectConfig : public CompiledDataTest {
protected:
    // Replaces the served file, then loads it. The result is 0 when accepted and 1 when the file
    // is there but refused; a missing file gives -1.
    int32_t Load(const ProjectConfigFields& fields) {
        Files()[kProjectConfigFileName] = ProjectConfigBytes(fields);
        return LoadProjectConfig();
    }
};

TEST_F(ProjectConfig, MainWindowSizeIsCheckedAgainstItsLimits) {
    DesktopMetrics = {1280, 1024, 32, -1};
    struct Row {
        int32_t width, height;
        int32_t result;
        int32_t shownWidth, shownHeight;  // when accepted
    };
    // Zero stands for the desktop's size only when both are zero; a single zero is refused like
    // any size below the minimum. The limits are 128 to 8192 across and 16 to 8192 down, each
    // tried at its last good value and one beyond. A width of -640 travels as the word 0xFFFFFD80.
    const Row rows[] = {
        {0, 0, 0, 1280, 1024},       // the desktop's size
        {128, 16, 0, 128, 16},       // the smallest
        {8192, 8192, 0, 8192, 8192}, // the largest
        {640, 480, 0, 640, 480},
        {0, 480, 1, 0, 0},
        {640, 0, 1, 0, 0},
        {127, 480, 1, 0, 0},
        {128, 15, 1, 0, 0},
        {8193, 600, 1, 0, 0},
        {640, 8193, 1, 0, 0},
        {-640, 480, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SetUp();
        ProjectConfigFields fields;
        fields.width = row.width;
        fields.height = row.height;
        EXPECT_EQ(Load(fields), row.result) << row.width << " x " << row.height;
        if (row.result == 0) {
            EXPECT_EQ(WindowRecords[0].LogicalWidth, row.shownWidth);
            EXPECT_EQ(WindowRecords[0].LogicalHeight, row.shownHeight);
            EXPECT_EQ(Reported(), "");
        } else {
            EXPECT_EQ(Reported(), "#901020") << row.width << " x " << row.height;
            EXPECT_EQ(HaltFlag, 1);
        }
    }
}

TEST_F(ProjectConfig, TitleUpTo128BytesIsTakenAndAnEmptyOneIsABlank) {
    struct Row {
        std::string title;
        int32_t result;
        std::string shown;
    };
    const std::string sjis = Cp932("デモ");
    const Row rows[] = {
        {std::string(128, 'T'), 0, std::string(128, 'T')},
        {std::string(129, 'T'), 1, ""},
        {std::string(1000, 'T'), 1, ""},
        {"", 0, " "},
        {sjis, 0, sjis},
    };
    for (const Row& row : rows) {
        SetUp();
        // Has to follow SetUp, which resets the project config; the marker then shows whether a
        // refused load wrote to the title.
        std::strcpy(ProjectWindowTitle, "earlier");
        ProjectConfigFields fields;
        fields.title = row.title;
        EXPECT_EQ(Load(fields), row.result) << row.title.size();
        if (row.result == 0) {
            EXPECT_EQ(std::string(ProjectWindowTitle), row.shown);
        } else {
            EXPECT_EQ(Reported(), "#901000");
            EXPECT_STREQ(ProjectWindowTitle, "earlier") << "a refused title is not copied";
        }
    }
}

TEST_F(ProjectConfig, EngineThreadModeOtherThanZeroOrOneIsRefused) {
    // 256 has a low byte of 0, so it is refused only if the whole word is compared and not just
    // the byte that is kept.
    for (int32_t mode : {0, 1, 2, -1, 256}) {
        SetUp();
        ProjectConfigFields fields;
        fields.engineThreadMode = mode;
        const bool allowed = mode == 0 || mode == 1;
        EXPECT_EQ(Load(fields), allowed ? 0 : 1) << mode;
        EXPECT_EQ(Reported(), allowed ? "" : "#901020") << mode;
        if (allowed) {
            EXPECT_EQ(EngineThreadMode, mode);
        }
    }
}

TEST_F(ProjectConfig, EveryOptionLandsInItsGlobalAsItsLowByte) {
    ProjectConfigFields fields;
    // Words above 0xFF show the cut to one byte: 0x302 must arrive as 2 and 0x1FF as 0xFF. The
    // thread mode stays at a plain 1, since it is checked as a whole word.
    fields.showAtStart = 0x100;  // low byte 0: the window stays hidden
    fields.engineThreadMode = 1;
    fields.debugMode = 0x201;
    fields.soundMode = 0x302;
    fields.sizable = 1;
    fields.framed = 0;
    fields.option3 = 0x1FF;
    fields.sourceOrder1 = 1;
    fields.sourceOrder2 = 0x102;
    ASSERT_EQ(Load(fields), 0);
    EXPECT_EQ(WindowRecords[0].Visible, 0);
    EXPECT_EQ(EngineThreadMode, 1);
    EXPECT_EQ(DebugMode, 1);
    EXPECT_EQ(SoundMode, 2);
    EXPECT_EQ(MainWindowSizable, 1);
    EXPECT_EQ(MainWindowFramed, 0);
    EXPECT_EQ(ProjectOption3, 0xFF);
    EXPECT_EQ(SourceOrderFlags[0], 1);
    EXPECT_EQ(SourceOrderFlags[1], 2);
    // Compared by length, because the image order contains a zero byte that would end a C string
    // early.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ImageExtensionOrder), 8), fields.imageOrder);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(SoundExtensionOrder), 4), fields.soundOrder);
}

TEST_F(ProjectConfig, MissingFileIsReportedWithItsName) {
    // SetUp left the map empty, so the source answers that the file is missing.
    EXPECT_EQ(LoadProjectConfig(), -1);
    EXPECT_EQ(Reported(), Cp932("[vtbin\\vtcfg.vbn]ファイルが\n存在しません。"));
    EXPECT_EQ(HaltFlag, 1);
}

// Cut anywhere, the file is refused as unreadable, never read past its end
// (the sanitizers see any read beyond the buffer, which is cut to size).
TEST_F(ProjectConfig, FileCutShortAnywhereIsUnreadable) {
    ProjectConfigFields fields;
    fields.title = "a title";
    const std::vector<uint8_t> whole = ProjectConfigBytes(fields);
    // The whole file is 85 bytes: 76 of fixed fields, a two-byte title length and 7 of title.
    // Sizes 78 to 84 therefore keep a length of 7 with too little text behind it, and size 0 is a
    // file that exists but is empty, which gives 1 and not -1.
    for (size_t size = 0; size < whole.size(); ++size) {
        SetUp();
        Files()[kProjectConfigFileName] = std::vector<uint8_t>(whole.begin(), whole.begin() + size);
        EXPECT_EQ(LoadProjectConfig(), 1) << size;
        EXPECT_EQ(Reported(), Cp932("[vtbin\\vtcfg.vbn]ファイルを\n読み込めませんでした。")) << size;
    }
}

}  // namespace
