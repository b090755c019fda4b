// The compiler link against a scripted compiler: what the engine writes for
// it, what it takes back, and every road that stops start-up.
#include "core/startup/script_compiler_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "tests/fakes/fake_compiler_link.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_probes.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// "VANTORコンパイラとデータ通信が出来ませんでした。"
const std::string kDataExchangeText =
    "VANTOR\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xc6\x83\x66\x81\x5b\x83\x5e\x92\xca\x90\x4d\x82\xaa"
    "\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "VANTORコンパイラを起動できませんでした。"
const std::string kNotStartedText =
    "VANTOR\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xf0\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// The trailing backslash matters: the success test expects this exact text back in WorkFolder, in
// the current folder and in what the compiler read.
constexpr const char* kExeFolder = "C:\\Games\\Demo\\";

// Gives each test clean fakes and clean engine globals. RunScriptCompiler leaves its results in
// globals such as WorkFolder, CompilerItems and CompilerItemCount, so state from one run would
// otherwise decide the checks of the next.
class CompilerLink : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        ResetCompilerFake();
        ResetRecordedBoxes();
        ResetErrorFake();
        ResetErrorReportState();
        ResetResourceLocatorState();
        ReleaseCompilerItems();
        std::strcpy(ExeFolder, kExeFolder);
        // Zeroed so that a refused run can be recognised: the folder test expects the first byte
        // still to be NUL after a failure.
        std::memset(WorkFolder, 0, sizeof WorkFolder);
    }
    void TearDown() override {
        ReleaseCompilerItems();
        ResetResourceLocatorState();
    }

    // Counts what is still open in the fake, so it holds only once the run has finished. It is
    // checked after successful and failed runs alike, because an early return must close its
    // mappings and program handles too.
    void ExpectEverythingReleased() {
        EXPECT_EQ(CompilerFake().openMappings, 0);
        EXPECT_EQ(CompilerFake().openPrograms, 0);
    }
};

TEST_F(CompilerLink, ReceivedItemsBecomeTheCompilerOutputSource) {
    FakeCompiler& compiler = CompilerFake();
    AppendCompilerItem(&compiler.block, "vtbin\\vtcfg.vbn", "config");
    AppendCompilerItem(&compiler.block, "vtbin\\empty.vbn", "");
    compiler.itemCount = 2;
    // The size is announced separately from the bytes. The engine has to make the second mapping
    // exactly this large, which the mapping size check below compares with the block itself.
    compiler.blockSize = static_cast<int32_t>(compiler.block.size());

    ASSERT_EQ(RunScriptCompiler(), 0);

    // Comparing the whole list also proves that the compiler was started exactly once.
    EXPECT_EQ(compiler.commandLines, (std::vector<std::string>{"system\\DORuv\\DORuv.exe vt"}));
    EXPECT_EQ(compiler.versionRead, 555u);
    EXPECT_EQ(compiler.folderRead, kExeFolder);
    EXPECT_EQ(compiler.mappingSizes["VANTORCompilerFileMapObject"], 512u);
    EXPECT_EQ(compiler.mappingSizes["VANTORCompilerFileMapObject2"], compiler.block.size());
    EXPECT_EQ(compiler.engineReadySeen, 1u);
    EXPECT_STREQ(WorkFolder, kExeFolder);
    EXPECT_EQ(Fake().currentFolder, kExeFolder);
    EXPECT_TRUE(RecordedBoxes().empty());
    ExpectEverythingReleased();

    ASSERT_EQ(CompilerItemCount, 2);
    ResourceFile record;
    // The item was stored as "vtbin\\vtcfg.vbn" and is looked up in capitals, so this also shows
    // that letter case does not matter when a name is located.
    ASSERT_EQ(LocateResourceFile(&record, "VTBIN\\VTCFG.VBN", 0), kSourceCompilerOutput);
    ASSERT_EQ(LoadResourceData(&record, "vtbin\\vtcfg.vbn"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data), record.size), "config");
    FreeResourceData(&record);
    // A file without content is still an item: it counts towards the two and has length 0 instead
    // of being dropped.
    EXPECT_EQ(CompilerItems[1].length, 0u);
}

TEST_F(CompilerLink, EachRoadEndsWithItsResultAndBox) {
    struct Case {
        const char* name;
        void (*arrange)(FakeCompiler&);
        int32_t result;
        std::string box;          // "" none
        bool itemMappingMade;
    };
    // Result 1 covers a compiler that is not there to finish the job or reports something other
    // than success; -1 covers a failed data exchange and comes with the data exchange box. Only a
    // compiler that cannot start gives 1 together with a box.
    const Case cases[] = {
        {"result byte 0", [](FakeCompiler& c) { c.result = 0; }, 1, "", true},
        {"result byte 2", [](FakeCompiler& c) { c.result = 2; }, 1, "", true},
        {"compiler ends before phase done", [](FakeCompiler& c) { c.exitsBeforePhaseDone = true; }, 1, "", false},
        {"compiler cannot start", [](FakeCompiler& c) { c.startFails = true; }, 1, kNotStartedText, false},
        {"control block cannot be made",
         [](FakeCompiler& c) { c.mappingFailures = {"VANTORCompilerFileMapObject"}; }, -1, kDataExchangeText, false},
        {"item block cannot be made",
         [](FakeCompiler& c) { c.mappingFailures = {"VANTORCompilerFileMapObject2"}; }, -1, kDataExchangeText, true},
        {"negative block size", [](FakeCompiler& c) { c.itemCount = 1; c.blockSize = -8; }, -1, kDataExchangeText,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, not once per table row, so it is repeated here.
        // Without it a failure arranged by one row would still be active in the next.
        SetUp();
        c.arrange(CompilerFake());
        EXPECT_EQ(RunScriptCompiler(), c.result);
        if (c.box.empty()) {
            EXPECT_TRUE(RecordedBoxes().empty());
        } else {
            ASSERT_EQ(RecordedBoxes().size(), 1u);
            EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
            EXPECT_EQ(RecordedBoxes()[0].text, c.box);
        }
        // Looks the name up with count, since operator[] would insert it. The fake has an entry
        // even when it refuses the mapping, so "item block cannot be made" expects true: the flag
        // tells whether the run got as far as asking. A negative size stops before that.
        EXPECT_EQ(CompilerFake().mappingSizes.count("VANTORCompilerFileMapObject2") != 0, c.itemMappingMade);
        EXPECT_EQ(CompilerItemCount, 0);
        EXPECT_TRUE(ErrorFake().dialogs.empty());
        ExpectEverythingReleased();
    }
}

// The absence is noticed before any mapping is made or any program started, so both records stay
// empty. The result is 1, as for a compiler that cannot start, but the notice is a dialog of the
// error platform.
TEST_F(CompilerLink, MissingCompilerShowsTheLicenceNoticeAndStartsNothing) {
    CompilerFake().present = false;
    EXPECT_EQ(RunScriptCompiler(), 1);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_EQ(ErrorFake().dialogs[0].caption, "License Information");
    EXPECT_TRUE(CompilerFake().commandLines.empty());
    EXPECT_TRUE(CompilerFake().mappingSizes.empty());
}

TEST_F(CompilerLink, EmptyBlockIsSixteenBytesAndLeavesTheSourceEmpty) {
    // With size 0 the item count is not believed: a count of 3 gives the same successful, empty
    // result as a count of 0.
    for (int32_t count : {0, 3}) {
        SCOPED_TRACE(count);
        SetUp();
        CompilerFake().itemCount = count;
        CompilerFake().blockSize = 0;
        EXPECT_EQ(RunScriptCompiler(), 0);
        EXPECT_EQ(CompilerFake().mappingSizes["VANTORCompilerFileMapObject2"], 16u);
        EXPECT_EQ(CompilerItemCount, 0);
        EXPECT_TRUE(RecordedBoxes().empty());
    }
}

TEST_F(CompilerLink, ReplacedWorkFolderBecomesCurrentOnlyWhenItFits) {
    struct Case {
        const char* name;
        std::vector<uint8_t> text;  // as the compiler leaves it at offset 132
        int32_t result;
    };
    const std::string fresh = "D:\\work\\project\\";
    std::vector<uint8_t> replaced(fresh.begin(), fresh.end());
    replaced.push_back(0);
    std::vector<uint8_t> longest(260, 'a');  // with its NUL exactly 261 bytes
    longest.push_back(0);
    std::vector<uint8_t> tooLong(261, 'a');
    tooLong.push_back(0);
    // The text starts at offset 132, and 132 + 380 = 512, the size of the control block. The
    // folder therefore runs to the very end of the block, and a search for its NUL has to stop
    // there.
    const std::vector<uint8_t> unterminated(380, 'b');
    const Case cases[] = {
        {"replaced", replaced, 0},
        {"260 bytes and NUL", longest, 0},
        {"261 bytes and NUL", tooLong, -1},
        {"no NUL in 380 bytes", unterminated, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CompilerFake().workFolder = c.text;
        EXPECT_EQ(RunScriptCompiler(), c.result);
        if (c.result == 0) {
            // Building the string from a bare pointer reads up to the NUL. That works only in this
            // branch, because both accepted texts contain one; the unterminated text must not come
            // here.
            const std::string expected(reinterpret_cast<const char*>(c.text.data()));
            EXPECT_EQ(WorkFolder, expected);
            EXPECT_EQ(Fake().currentFolder, expected);
            EXPECT_TRUE(RecordedBoxes().empty());
        } else {
            ASSERT_EQ(RecordedBoxes().size(), 1u);
            EXPECT_EQ(RecordedBoxes()[0].text, kDataExchangeText);
            EXPECT_EQ(WorkFolder[0], '\0') << "WorkFolder is not overrun";
            EXPECT_EQ(Fake().currentFolder, "");
        }
        ExpectEverythingReleased();
    }
}

TEST_F(CompilerLink, ItemsOutsideTheBlockOrWithoutNulAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        int32_t count;
        bool accepted;
    };
    std::vector<uint8_t> good;
    // The good block is 17 bytes: a 4-byte name length of 6, "a.txt" with its NUL, a 4-byte data
    // length of 3 at offset 10, then "abc". The broken blocks below each change one byte of it,
    // apart from the last two, which are written out by hand.
    AppendCompilerItem(&good, "a.txt", "abc");
    std::vector<uint8_t> nameTooLong = good;
    nameTooLong[0] = 200;
    std::vector<uint8_t> dataTooLong = good;
    dataTooLong[4 + 6] = 4;  // D = 4 with 3 bytes left
    std::vector<uint8_t> hugeData = good;
    // The length becomes 0xFF000003, which is negative when taken as a signed 32-bit number. A
    // comparison made in the wrong type would let it through.
    hugeData[4 + 6 + 3] = 0xFF;  // D near 4 GiB: must not wrap
    std::vector<uint8_t> noNul = good;
    // Offset 9 holds the NUL that the name length counts, so the name now fills its six bytes
    // without an end.
    noNul[4 + 5] = 'x';
    std::vector<uint8_t> zeroName = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> shortBlock = {6, 0};
    const Case cases[] = {
        {"exact fit", good, 1, true},
        {"count beyond the items", good, 2, false},
        {"name past the block", nameTooLong, 1, false},
        {"data past the block", dataTooLong, 1, false},
        {"data length wraps", hugeData, 1, false},
        {"name without NUL", noNul, 1, false},
        {"empty name", zeroName, 1, false},
        {"no room for a length", shortBlock, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CompilerFake().block = c.block;
        CompilerFake().itemCount = c.count;
        CompilerFake().blockSize = static_cast<int32_t>(c.block.size());
        EXPECT_EQ(RunScriptCompiler(), c.accepted ? 0 : -1);
        // A refused block leaves no items at all, not even the valid first one in "count beyond
        // the items".
        EXPECT_EQ(CompilerItemCount, c.accepted ? c.count : 0);
        EXPECT_EQ(RecordedBoxes().size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(RecordedBoxes()[0].text, kDataExchangeText);
        }
        ExpectEverythingReleased();
    }
}

TEST_F(CompilerLink, TemporaryFileProbeNeverLeavesTheFileBehind) {
    struct Case {
        const char* name;
        bool nameFails;
        bool openFails;
        uint8_t readOnly;
    };
    const Case cases[] = {
        {"writable", false, false, 0},
        {"no temporary name", true, false, 1},
        {"created but not writable", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ResetMachine();
        // Has to follow SetUp, which clears WorkFolder. The probe is expected to ask for its
        // temporary name in this folder.
        std::strcpy(WorkFolder, "D:\\work\\");
        CompilerFake().tempNameFails = c.nameFails;
        CompilerFake().writeOpenFails = c.openFails;
        // The probe returns 0 whether or not the folder can be written to; the finding is in
        // ReadOnlyMedia alone.
        EXPECT_EQ(ProbeTempFileCreation(), 0);
        EXPECT_EQ(ReadOnlyMedia, c.readOnly);
        EXPECT_EQ(CompilerFake().tempFolders, (std::vector<std::string>{"D:\\work\\"}));
        // Whatever was created is deleted again.
        EXPECT_EQ(Machine().deleteRequests, CompilerFake().tempFilesCreated);
        if (!c.nameFails) {
            ASSERT_EQ(CompilerFake().tempFilesCreated.size(), 1u);
            // rfind with start position 0 can match only at the beginning, so this tests for a
            // prefix and leaves the generated rest of the name open.
            EXPECT_EQ(CompilerFake().tempFilesCreated[0].rfind("D:\\work\\ini", 0), 0u);
        }
    }
}

}  // namespace
