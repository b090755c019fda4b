// Commands 20 and 21 from scripts: a layer exported in the four formats with
// their extensions and quality ranges, copy, delete, folders, program starts,
// memory-group preloads, and the existence, size and program queries.
#include <gtest/gtest.h>

#include "core/files/resource_locator.h"
#include "render/window_records.h"
#include "tests/fakes/fake_probes.h"
#include "tests/script/files_and_dialogs/files_fixture.h"

namespace {

// The tests run file and query commands over the fake disk, then check the bytes and folders left
// there, the recorded program starts and deletes, the memory groups and the script variables.
// Exports need a layer to exist, so those tests call MakeLayer first. Scripts mix case and slashes
// on purpose, while the expected names are in lower case with backslashes. Several commands often
// share one Run, and later ones rely on what earlier ones left on the disk.
class FileCommands : public FileScripts {
protected:
    // Draws a small gradient whose colour parts stay within a byte (5 * 40 = 200, 3 * 60 = 180).
    // The ASSERT leaves only this helper when it fails, so the calling test would still go on.
    void MakeLayer() {
        WriteBitmap("base.bmp", 6, 4, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 60); });
        Run("  @layer name=\"bg\" file=\"base.bmp\" priority=1\n");
        ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    }
};

TEST_F(FileCommands, ExportWritesEachFormatWithItsExtension) {
    MakeLayer();
    // The export comes before the folder in one command: the folder first.
    Run("  @file folder=\"out\" mkdir=1\n");
    // With no format named, the export is a PNG.
    Run("  @file path=\"Out/Shot\" export=\"bg\" bmp=1\n"
        "  @file path=\"out/shot\" export=\"bg\"\n"
        "  @file path=\"out/shot\" export=\"bg\" jpeg=1\n"
        "  @file path=\"out/shot\" export=\"bg\" webp=1\n"
        "  @file path=\"out/X.PNG\" export=\"bg\" png=1\n"
        // The highest format id set to 1 wins; 0 chooses nothing.
        "  @file path=\"out/both\" export=\"bg\" bmp=1 jpeg=1 webp=0\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // The leading bytes are the formats' signatures, so a file with the right extension but the
    // wrong encoder fails. PNG is compared from its second byte, as its first is not a letter.
    EXPECT_EQ(GameFile("out\\shot.bmp").substr(0, 2), "BM");
    EXPECT_EQ(GameFile("out\\shot.png").substr(1, 3), "PNG");
    EXPECT_EQ(GameFile("out\\shot.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(GameFile("out\\shot.webp").substr(0, 4), "RIFF");
    EXPECT_TRUE(GamePathExists("out\\x.png"));
    // An extension already in the path, in whatever case, is not added a second time.
    EXPECT_FALSE(GamePathExists("out\\x.png.png"));
    EXPECT_TRUE(GamePathExists("out\\both.jpg"));
    EXPECT_FALSE(GamePathExists("out\\both.bmp"));
}

TEST_F(FileCommands, TheWindowsLayerSetExportsTheWindowsPicture) {
    MakeLayer();
    Run("  @file path=\"screen\" export=\":W0/\" bmp=1\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // A 24-bit bitmap has 54 bytes of headers and three bytes a pixel. Rows need no padding here,
    // as both 240 * 3 and 320 * 3 are multiples of four, so the size is 54 + 230400 = 230454.
    EXPECT_EQ(GameFile("screen.bmp").size(), 54u + 240u * 320u * 3u);
}

TEST_F(FileCommands, QualitiesAreHeldToTheirRanges) {
    MakeLayer();
    // Each value outside a range is paired with one that must encode to the same bytes: for JPEG 0
    // with 1, 150 with 100, and no quality with 90; for PNG 20 with 9; for WebP 500 with 101.
    Run("  @file path=\"q0\" export=\"bg\" jpeg=1 quality=0\n"
        "  @file path=\"q1\" export=\"bg\" jpeg=1 quality=1\n"
        "  @file path=\"q150\" export=\"bg\" jpeg=1 quality=150\n"
        "  @file path=\"q100\" export=\"bg\" jpeg=1 quality=100\n"
        "  @file path=\"qdefault\" export=\"bg\" jpeg=1\n"
        "  @file path=\"q90\" export=\"bg\" jpeg=1 quality=90\n"
        "  @file path=\"p20\" export=\"bg\" quality=20\n"
        "  @file path=\"p9\" export=\"bg\" quality=9\n"
        "  @file path=\"w500\" export=\"bg\" webp=1 quality=500\n"
        "  @file path=\"w101\" export=\"bg\" webp=1 quality=101\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(GameFile("q0.jpg"), GameFile("q1.jpg"));
    EXPECT_EQ(GameFile("q150.jpg"), GameFile("q100.jpg"));
    EXPECT_EQ(GameFile("qdefault.jpg"), GameFile("q90.jpg"));
    // Guards the equalities above, which would also hold if the quality never reached the JPEG
    // encoder.
    EXPECT_NE(GameFile("q1.jpg"), GameFile("q100.jpg"));
    EXPECT_EQ(GameFile("p20.png"), GameFile("p9.png"));
    EXPECT_EQ(GameFile("w500.webp"), GameFile("w101.webp"));
    // The first chunk's name follows the 12-byte RIFF header; VP8L marks lossless data, which is
    // what 101 selects.
    EXPECT_EQ(GameFile("w101.webp").substr(12, 4), "VP8L");
}

TEST_F(FileCommands, AMissingLayerIsReportedAndEndsTheCommandBeforeTheFileWork) {
    WriteGameFile("a.txt", "A");
    // The same command asks for an export and a delete, so the file's survival shows that the
    // failed export ended it early.
    Run("  @file path=\"a.txt\" export=\"nobody\" suffix=2 delete=1\n");
    EXPECT_EQ(ReportedCode(), 101250u);
    // The report names the layer in full, with its window and its suffix.
    EXPECT_NE(ReportedText().find("W0/nobody.2"), std::string::npos) << ReportedText();
    EXPECT_TRUE(GamePathExists("a.txt"));
}

TEST_F(FileCommands, CopyDeleteAndFolders) {
    WriteGameFile("a.txt", "new");
    WriteGameFile("b.txt", "old contents");
    // The target already exists and is overwritten. The second command creates the missing parent
    // folder as well, and accepts a closing slash.
    Run("  @file path=\"a.txt\" target=\"B.TXT\" copy=1\n"
        "  @file folder=\"made/deeper/\" mkdir=1\n"
        "  @file folder=\"gone\" mkdir=1\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(GameFile("b.txt"), "new");
    EXPECT_TRUE(GameFolderExists("made\\deeper"));
    EXPECT_TRUE(GameFolderExists("gone"));
    ResetMachine();
    Run("  @file path=\"A.txt\" delete=1\n"
        "  @file folder=\"gone\" delete=1\n"
        "  @file folder=\"made\" delete=1\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // Three deletes ran but just the file is listed: folders do not go through the recorded delete
    // request.
    EXPECT_EQ(Machine().deleteRequests, std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(GamePathExists("gone"));
    EXPECT_TRUE(GameFolderExists("made")) << "a folder that is not empty stays";
}

TEST_F(FileCommands, ProgramsAreStartedOwnedByTheMainWindowWithOrWithoutWaiting) {
    WindowRecords[0].Window = 0x1234;
    // open=1 starts the program and goes on, run=1 waits for it, and an empty path starts nothing,
    // which leaves two starts from three commands.
    Run("  @file path=\"Tool/Run.EXE\" args=\"-x Y\" open=1\n"
        "  @file path=\"tool/run.exe\" run=1\n"
        "  @file path=\"\" run=1\n");
    WindowRecords[0].Window = 0;
    ASSERT_EQ(FakeUser().programStarts.size(), 2u);
    EXPECT_EQ(FakeUser().programStarts[0].file, "tool\\run.exe");
    EXPECT_EQ(FakeUser().programStarts[0].parameters, "-x Y");
    EXPECT_FALSE(FakeUser().programStarts[0].wait);
    EXPECT_EQ(FakeUser().programStarts[0].owner, 0x1234u);
    EXPECT_TRUE(FakeUser().programStarts[1].wait);
}

TEST_F(FileCommands, PreloadsGoOnlyIntoGroupsOneToFour) {
    // Mode byte 0 finds the name as an image, 1 as a sound.
    WriteGameFile("pre.png", "123");
    WriteGameFile("pre.wav", "4567");
    // Script groups count from 1 and the array from 0, so preload=2 fills index 1 and preload1=4
    // fills index 3. Numbers outside 1 to 4 are passed over without an error.
    Run("  @file path=\"pre\" preload=2\n"
        "  @file path=\"pre\" preload1=4\n"
        "  @file path=\"pre\" preload=5\n"
        "  @file path=\"pre\" preload=0\n"
        "  @file path=\"pre\" preload=-3\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(MemoryFileGroups[0].count, 0);
    EXPECT_EQ(MemoryFileGroups[1].count, 1);
    EXPECT_EQ(MemoryFileGroups[2].count, 0);
    EXPECT_EQ(MemoryFileGroups[3].count, 1);
    // The sizes tell the two files apart: three bytes for the image, four for the sound.
    EXPECT_EQ(MemoryFileGroups[1].sizes[0], 3u);
    EXPECT_EQ(MemoryFileGroups[3].sizes[0], 4u);
}

TEST_F(FileCommands, QueriesAnswerExistenceSizeAndProgram) {
    WriteGameFile("dir\\file.txt", "12345");
    WriteGameFile("bg.png", "not really");
    // The length 30 is given because of the zero inside the path. It stands where a space belongs,
    // and the query has to put the space back.
    FakeUser().executable = std::string("C:\\Program\0Files\\Edit\\edit.exe", 30);
    // With exists, path asks for a folder and image for a file found by its bare name. Size and
    // program are answered for resource alone; in the other forms tried here the result is 0 or
    // empty. The script itself decodes \x5C to a backslash.
    Run("  @filequery path=\"dir\" exists=1 result=$r[0]\n"
        "  @filequery path=\"DIR/file.txt\" exists=1 result=$r[1]\n"
        "  @filequery image=\"bg\" exists=1 result=$r[2]\n"
        "  @filequery image=\"nothing\" exists=1 result=$r[3]\n"
        "  @filequery resource=\"dir\\x5Cfile.txt\" size=1 result=$r[4]\n"
        "  @filequery image=\"bg\" size=1 result=$r[5]\n"
        "  @filequery resource=\"dir\" size=1 result=$r[6]\n"
        "  @filequery resource=\"dir\\x5Cfile.txt\" program=1 result=$s[0]\n"
        "  @filequery path=\"dir\\x5Cfile.txt\" program=1 result=$s[1]\n"
        "  @filequery resource=\"dir\\x5Cfile.txt\" program=1 result=$r[7]\n"
        "  @filequery path=\"dir\" exists=1 result=$f[0]\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(R(1), 0) << "a file is not a folder";
    EXPECT_EQ(R(2), 1);
    EXPECT_EQ(R(3), 0);
    EXPECT_EQ(R(4), 5);
    EXPECT_EQ(R(5), 0);
    EXPECT_EQ(R(6), 0);
    EXPECT_EQ(S(0), "C:\\Program Files\\Edit\\edit.exe");
    EXPECT_EQ(S(1), "");
    // A program name sent to a numeric variable gives 0 and no error, unlike the existence answer
    // sent to a string below.
    EXPECT_EQ(R(7), 0);
    EXPECT_EQ(F(0), 1.0);

    // A single program name gets its joining space taken off again.
    FakeUser().executable = "notepad.exe";
    Run("  @filequery resource=\"a.txt\" program=1 result=$s[2]\n");
    EXPECT_EQ(S(2), "notepad.exe");

    Run("  @filequery path=\"dir\" exists=1 result=$s[3]\n");
    EXPECT_EQ(ReportedCode(), 101140u);
}

}  // namespace
