// Command 116 from scripts: every function number with what it asks of the
// system and what it answers, the arguments read from variables (bounded
// and type-checked), the folder listing into the file-name list, and the
// one pause of the game timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/errors/debug_log.h"
#include "core/frame_loop.h"
#include "core/startup/platform_probes.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/game_timers.h"
#include "script/task_runner.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/script/settings/settings_fixture.h"

namespace {

// Scripts call @sysfunc with a function number, texts a and b and numbers from n1 on, and the
// cases check the stored answer and what the fakes were asked to do. Call wraps the common form,
// one function per script with its answer in $n[0] unless told otherwise; cases that need seeded
// variables or several functions in a row write their script out for Run. SetUp gives window 0 the
// handle 0x77 and a matching fake window. Recorded calls and engine globals carry over from one
// Call to the next inside a case, so the counts and the order of the calls matter.
class SystemFunctions : public SettingsScripts {
protected:
    // The base sets up the script world first. The bare index expression on the last line is there
    // for its effect: it creates the fake window's entry for the handle.
    void SetUp() override {
        SettingsScripts::SetUp();
        WindowRecords[0].Window = 0x77;
        Fake().windows[0x77];
    }
    // The handle is cleared before the base tears down, the reverse of SetUp.
    void TearDown() override {
        WindowRecords[0].Window = 0;
        SettingsScripts::TearDown();
    }
    // One call with the texts A and B in $t[30] and $t[31].
    void Call(int64_t function, const std::string& a = "", const std::string& b = "",
              const std::string& more = "result=$n[0]") {
        // The texts are pasted between quotes as they stand, so they must not hold a quote
        // themselves. Passing something for the last argument replaces the default result
        // variable, it does not add to it.
        Run("  $t[30] = \"" + a + "\"\n  $t[31] = \"" + b + "\"\n  @sysfunc function=" + std::to_string(function) +
            " a=$t[30] b=$t[31] " + more + "\n");
    }
};

TEST_F(SystemFunctions, ConstantAnswersAndTheirTypes) {
    // One answer of 502 goes into an int and a float variable to show the conversion. Both $n[1]
    // and $n[2] start at 5: function 20021 answers 0 and overwrites it, while an unknown number
    // leaves the 5.
    Run("  @sysfunc function=1 result=$n[0]\n  @sysfunc function=1 result=$g[0]\n"
        "  $n[1] = 5\n  @sysfunc function=20021 result=$n[1]\n  $n[2] = 5\n  @sysfunc function=99999 result=$n[2]\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(N(0), 502);
    EXPECT_EQ(G(0), 502.0);
    EXPECT_EQ(N(1), 0);
    EXPECT_EQ(N(2), 5) << "an unknown number does nothing";
    // The text variable as a result comes in a script of its own, after the checks that nothing
    // was reported, because it ends in error 101140.
    Run("  @sysfunc function=1 result=$t[0]\n");
    EXPECT_EQ(ReportedCode(), 101140u);
}

TEST_F(SystemFunctions, MessageBoxes) {
    // Function 2 puts "= " before its text and passes a caption that is empty, whereas the other
    // three pass none; hasCaption tells these two apart.
    Call(2, "hello");
    Call(10);
    Call(30);
    Call(31);
    ASSERT_EQ(RecordedBoxes().size(), 4u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].text, "= hello");
    EXPECT_FALSE(RecordedBoxes()[1].hasCaption);
    EXPECT_EQ(RecordedBoxes()[1].text, "COM:10 Deleted.");
    EXPECT_EQ(RecordedBoxes()[2].text, "COM:30 Deleted.");
    EXPECT_EQ(RecordedBoxes()[3].text, "COM:31 Deleted.");
}

TEST_F(SystemFunctions, TextArgumentsAreBoundedAndTypeChecked) {
    // Function 15 writes text b to the file named by a. Of the 2,000 letters 1,023 are kept, and
    // the line end is added after the cut, so the file holds 1,025 bytes. An int or float variable
    // given as text counts as empty and reports no error.
    Run("  $t[30] = \"long.txt\"\n  $t[31] = \"" + std::string(2000, 'b') + "\"\n"
        "  @sysfunc function=15 a=$t[30] b=$t[31]\n"
        "  $n[5] = 12\n  @sysfunc function=2 a=$n[5]\n  $g[5] = 1.5\n  @sysfunc function=2 a=$g[5]\n");
    EXPECT_EQ(GameFile("long.txt"), std::string(1023, 'b') + "\r\n") << "a text argument keeps 1,023 bytes";
    ASSERT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(RecordedBoxes()[0].text, "= ") << "a number variable is no text";
    EXPECT_EQ(RecordedBoxes()[1].text, "= ");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
}

TEST_F(SystemFunctions, WritesATextFileAndCopiesAProjectFileOut) {
    Call(15, "out/note.txt", "line one");
    EXPECT_FALSE(GamePathExists("out\\note.txt")) << "a file in a missing folder is not made";
    Call(15, "note.txt", "line one");
    EXPECT_EQ(GameFile("note.txt"), "line one\r\n");
    // The length is given because the data has a zero byte in it: without it the string would end
    // after two bytes. The same byte shows that function 12 copies by size and not up to a
    // terminator. Asking for DATA.BIN finds data.bin, so letter case does not matter.
    WriteGameFile("data.bin", std::string("\x01\x02\x00\x03", 4));
    Call(12, "DATA.BIN", "copy.bin");
    EXPECT_EQ(GameFile("copy.bin"), std::string("\x01\x02\x00\x03", 4));
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // This failure has to come before the next one: a target that cannot be made leaves the
    // reported code at 0, and the missing source below then fills in the report.
    Call(12, "data.bin", "missing/copy.bin");
    EXPECT_EQ(ReportedCode(), 0u) << "a target that cannot be made is silent";
    Call(12, "nothing.bin", "x.bin");
    EXPECT_NE(ReportedText().find("[nothing.bin]"), std::string::npos) << "the locator's report";
    EXPECT_FALSE(GamePathExists("x.bin"));
}

TEST_F(SystemFunctions, FolderListingFillsTheFileNameList) {
    MakeFakeDiskFolder(std::string(kGame) + "list");
    MakeFakeDiskFolder(std::string(kGame) + "list\\sub");
    // The names test the filter "txt": B.TXT shows that letter case is ignored, and dtxt that the
    // dot is required. The entry "old" must vanish, since a listing replaces the list.
    for (const char* name : {"a.txt", "B.TXT", "c.png", "dtxt"}) WriteGameFile(std::string("list\\") + name, "x");
    DroppedFileNames = {"old"};
    DroppedFileCount = 1;
    Run("  $t[30] = \"list\"\n  $t[31] = \"txt\"\n  $n[5] = 1\n  @sysfunc function=21 a=$t[30] b=$t[31] n1=$n[5]\n");
    // The list is sorted as a copy because the disk's order is not fixed. Capital letters come
    // first in byte order, hence B.TXT before a.txt. With n1 set to 1 the folder is listed too,
    // marked by a trailing slash and not held to the filter.
    std::vector<std::string> names = DroppedFileNames;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "a.txt", "sub/"}));
    EXPECT_EQ(DroppedFileCount, 3u);
    // An empty filter takes all four files, dtxt and c.png included, and n1=0 leaves the folder
    // out. Built-in 15 gives the count to the script.
    Run("  $t[30] = \"list\"\n  $t[31] = \"\"\n  $n[5] = 0\n  @sysfunc function=21 a=$t[30] b=$t[31] n1=$n[5]\n"
        "  $n[0] = $@15\n  $t[0] = $@14[0]\n");
    EXPECT_EQ(DroppedFileCount, 4u) << "every file, no folder";
    EXPECT_EQ(N(0), 4) << "built-in 14 reads the list";
    EXPECT_FALSE(T(0).empty());
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(SystemFunctions, FolderListingStopsAtItsLimit) {
    MakeFakeDiskFolder(std::string(kGame) + "many");
    const std::string folder = FakeDiskPath(std::string(kGame) + "many") + "/";
    // Opening for writing and closing at once leaves an empty file, which is enough for a listing.
    // With 8,200 of them, 8 are over the limit of 8,192.
    for (int i = 0; i < 8200; ++i) std::fclose(std::fopen((folder + "f" + std::to_string(i)).c_str(), "wb"));
    Call(21, "many");
    EXPECT_EQ(DroppedFileCount, 8192u);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text,
              "\x83\x8a\x83\x58\x83\x67\x82\xaa 8192 \x8c\xc2\x82\xc9\x92\x42\x82\xb5\x82\xdc\x82\xb5\x82\xbd. "
              "\x8e\xe6\x93\xbe\x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7\x81\x42");
}

// The notice says entries were dropped: a folder of exactly 8,192 names, or
// one whose further entries the filter leaves out, lists whole without it.
TEST_F(SystemFunctions, FolderListingNoticeOnlyWhenSomethingWasDropped) {
    struct Case {
        const char* folder;
        int kept;
        int leftOut;  // ".png" files and a folder, behind the kept names
        uint32_t count;
        bool notice;
    } cases[] = {
        {"exact", 8192, 0, 8192, false},
        {"filtered", 8192, 5, 8192, false},
        {"over", 8193, 0, 8192, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Boxes are cleared for each round, so that the count at the end belongs to this folder
        // alone.
        ResetRecordedBoxes();
        MakeFakeDiskFolder(std::string(kGame) + c.folder);
        const std::string folder = FakeDiskPath(std::string(kGame) + c.folder) + "/";
        for (int i = 0; i < c.kept; ++i) std::fclose(std::fopen((folder + "a" + std::to_string(i) + ".txt").c_str(), "wb"));
        for (int i = 0; i < c.leftOut; ++i) std::fclose(std::fopen((folder + "z" + std::to_string(i) + ".png").c_str(), "wb"));
        if (c.leftOut > 0) MakeFakeDiskFolder(std::string(kGame) + c.folder + "\\zz");
        // No n1 is passed here, so folder names are not asked for and "zz" does not count as
        // dropped.
        Call(21, c.folder, "txt");
        EXPECT_EQ(DroppedFileCount, c.count);
        EXPECT_EQ(RecordedBoxes().size(), c.notice ? 1u : 0u);
    }
}

// An empty folder name lists the root of the current drive, not the
// current folder.
TEST_F(SystemFunctions, FolderListingOfNoNameListsTheDriveRoot) {
    // Both files pass the filter, so the place searched is all that decides which one is listed.
    WriteFakeDiskFile("c:\\at_root.txt", "x");
    WriteGameFile("in_game.txt", "x");
    Call(21, "", "txt");
    EXPECT_EQ(DroppedFileNames, std::vector<std::string>{"at_root.txt"});
}

TEST_F(SystemFunctions, TokenizerAndCounterThroughReferences) {
    // A backquote takes a reference to an element, and storing goes on from there: the token types
    // start at $n[10], so the second lands in $n[11]. $n[30] holds the comment state. Function 23
    // then counts the texts from $t[0] and writes their lengths from $n[20] on, closed by a 0,
    // which after three tokens falls on $n[23].
    Run("  $ref[0] = `$t[0]\n  $ref[1] = `$n[10]\n  $ref[2] = `$n[30]\n  $t[30] = \"a=b;\"\n"
        "  @sysfunc function=22 result=$n[0] a=$t[30] n1=$ref[0] n2=$ref[1] n3=$ref[2]\n"
        "  $ref[3] = `$n[20]\n"
        "  @sysfunc function=23 result=$n[1] n1=$ref[0] n2=$ref[3]\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(N(0), 3);
    EXPECT_EQ(T(0), "a");
    EXPECT_EQ(T(1), "=");
    EXPECT_EQ(N(10), 32);
    EXPECT_EQ(N(11), 16);
    EXPECT_EQ(N(1), 3) << "a, =, b";
    EXPECT_EQ(N(23), 0);
    // A reference naming no variable stores nothing and answers 0.
    Run("  $n[0] = 7\n  $ref[0] = 99999\n  @sysfunc function=22 result=$n[0] a=$t[30] n1=$ref[0] n2=$ref[0] n3=$ref[0]\n");
    // References hold the variable number in the upper 32 bits, so 99999 means element 99999 of
    // variable 0, which cannot be written. The 7 stored beforehand shows that the 0 is a real
    // answer.
    EXPECT_EQ(N(0), 0);
}

TEST_F(SystemFunctions, SaveDialogsAnswerTheChosenPathOnly) {
    FakeSettings().saveChosen = true;
    FakeSettings().savePath = "C:\\pics\\shot.bmp";
    Call(25, "start.bmp", "", "result=$t[0]");
    EXPECT_EQ(T(0), "C:\\pics\\shot.bmp");
    EXPECT_EQ(FakeSettings().saveStart, "start.bmp");
    // The filter has a zero byte between its label and its pattern, so the comparison needs the
    // full length: 15 + 1 + 5 = 21.
    EXPECT_EQ(FakeSettings().saveFilter, std::string("BMP File(*.bmp)\0*.bmp", 21));
    EXPECT_EQ(FakeSettings().saveTitle,
              "\x95\xdb\x91\xb6\x82\xb7\x82\xe9\x8f\xea\x8f\x8a\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe"
              "\x82\xb3\x82\xa2\x81\x42");
    EXPECT_EQ(FakeSettings().saveCap, 521u);
    // The buffer of 521 bytes holds 520 characters and the terminator, so a start name of 900 is
    // cut to 520.
    Call(26, std::string(900, 'p'), "", "result=$t[0]");
    EXPECT_EQ(FakeSettings().saveFilter, std::string("PNG File(*.png)\0*.png", 21));
    EXPECT_EQ(FakeSettings().saveStart, std::string(520, 'p')) << "the start name is cut to the buffer";
    FakeSettings().saveChosen = false;
    Run("  $t[0] = \"kept\"\n  @sysfunc function=25 result=$t[0]\n");
    EXPECT_EQ(T(0), "kept") << "Cancel stores nothing";
}

TEST_F(SystemFunctions, TextEditDialogAndFolderPicker) {
    // Function 10201 shows the dialog and answers its result; 10205 returns the text last
    // accepted. Changing editTyped before the cancelled dialog proves that the text of a cancelled
    // one is thrown away.
    FakeSettings().editTyped = "typed";
    Call(10201, "initial");
    EXPECT_EQ(N(0), 1);
    EXPECT_EQ(FakeSettings().editInitial, "initial");
    Call(10205, "", "", "result=$t[0]");
    EXPECT_EQ(T(0), "typed");
    FakeSettings().editDialogResult = 0;
    FakeSettings().editTyped = "never";
    Call(10201, "x");
    EXPECT_EQ(N(0), 0);
    Call(10205, "", "", "result=$t[0]");
    EXPECT_EQ(T(0), "typed") << "Cancel keeps the last text";
    FakeSettings().editDialogResult = -1;
    Run("  $n[0] = 9\n  @sysfunc function=10201 result=$n[0]\n  $n[1] = 4\n");
    EXPECT_EQ(N(0), 9) << "a dialog that does not open answers nothing";

    FakeSettings().folderChosen = "C:\\games";
    Call(21000, "c:/start", "Pick one", "result=$t[0]");
    EXPECT_EQ(T(0), "C:\\games");
    EXPECT_EQ(FakeSettings().folderStart, "c:\\start");
    EXPECT_EQ(FakeSettings().folderTitle, "Pick one");
    // A cancelled folder choice stores an empty text, unlike the save dialogs, which leave the
    // variable as it was.
    FakeSettings().folderChosen = "";
    Call(21000, "c:/start", "", "result=$t[0]");
    EXPECT_EQ(T(0), "") << "cancelled";
}

TEST_F(SystemFunctions, ChildEditBoxLifecycle) {
    // The first two numbers are the position and the next two the size, as the recorded call
    // "10,20 200x24" shows.
    Run("  $t[30] = \"first\"\n  $n[5] = 10\n  $n[6] = 20\n  $n[7] = 200\n  $n[8] = 24\n"
        "  @sysfunc function=10102 a=$t[30] n1=$n[5] n2=$n[6] n3=$n[7] n4=$n[8]\n");
    ASSERT_EQ(FakeSettings().editBoxCalls.size(), 1u);
    EXPECT_EQ(FakeSettings().editBoxCalls[0], "create 119 first 10,20 200x24");
    // The handle is copied while the box exists, and the font below likewise, because they are
    // compared after function 10103 has closed the box.
    const uintptr_t box = EditBoxWindow;
    // Setting and reading the text add nothing to editBoxCalls, which is why the list has four
    // entries at the end: create, two messages and close.
    Call(10104, std::string(300, 'z'));
    Call(10105, "", "", "result=$t[0]");
    EXPECT_EQ(T(0), std::string(259, 'z')) << "at most 260 bytes with the terminator";
    Call(20005);
    Call(20006);
    const uintptr_t font = EditBoxFont;
    Call(10103);
    const auto& calls = FakeSettings().editBoxCalls;
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1], "message " + std::to_string(box) + " 7");
    EXPECT_EQ(calls[2], "message " + std::to_string(box) + " 8");
    EXPECT_EQ(calls[3], "close " + std::to_string(box));
    EXPECT_EQ(FakeSettings().deletedFonts, std::vector<uintptr_t>{font}) << "the font goes with the box";
    Call(10104, "after");
    Call(20005);
    EXPECT_EQ(FakeSettings().editBoxCalls.size(), 4u) << "no box, no calls";
}

// The game keeps one edit box: a second one closes the first with its font,
// which would otherwise stay on the window out of every function's reach.
TEST_F(SystemFunctions, ASecondEditBoxReplacesTheFirst) {
    // The numbers are left out, so position and size come through as 0, as the second create call
    // shows.
    Call(10102, "first");
    const uintptr_t firstBox = EditBoxWindow;
    const uintptr_t firstFont = EditBoxFont;
    ASSERT_NE(firstBox, 0u);
    Call(10102, "second");
    // The new box must have taken over the one global handle, so text set from here on goes to it
    // and the old control keeps "first".
    const uintptr_t secondBox = EditBoxWindow;
    ASSERT_NE(secondBox, firstBox);
    const auto& calls = FakeSettings().editBoxCalls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "close " + std::to_string(firstBox)) << "closed before the new one is made";
    EXPECT_EQ(calls[2], "create 119 second 0,0 0x0");
    EXPECT_EQ(FakeSettings().deletedFonts, std::vector<uintptr_t>{firstFont});
    Call(10104, "typed");
    EXPECT_EQ(FakeSettings().controlTexts[secondBox], "typed");
    EXPECT_EQ(FakeSettings().controlTexts[firstBox], "first");
    // Closing the second box deletes its font as well, which makes two deletions for two boxes.
    Call(10103);
    EXPECT_EQ(FakeSettings().editBoxCalls.back(), "close " + std::to_string(secondBox));
    EXPECT_EQ(FakeSettings().deletedFonts.size(), 2u);
}

TEST_F(SystemFunctions, RegistryDeletions) {
    // The reference shows each deletion as it happens. Root 1 is the current user and root 2 the
    // local machine; the same subkey stands under both, so a function that used the wrong root
    // would be noticed.
    auto& reg = FakeSettings().registry;
    reg[{1, "Software\\Game"}]["v"] = "1";
    reg[{1, "Software\\Other"}]["w"] = "1";
    reg[{2, "Software\\Game"}]["v"] = "1";
    reg[{2, "Software\\Gone"}];
    // Function 33 works on root 1 and deletes the key only after its value was found and deleted.
    // Functions 36 and 37 act on root 2, the first on a value and the second on a key.
    Call(33, "Software/Game", "v");
    EXPECT_EQ(reg.count({1, "Software\\Game"}), 0u) << "value, then key";
    Call(33, "Software/Other", "missing");
    EXPECT_EQ(reg.count({1, "Software\\Other"}), 1u) << "the key stays when the value was not there";
    Call(36, "Software/Game", "v");
    const auto& machineGame = reg[{2, "Software\\Game"}];
    EXPECT_TRUE(machineGame.empty());
    Call(37, "Software/Gone");
    EXPECT_EQ(reg.count({2, "Software\\Gone"}), 0u);
}

TEST_F(SystemFunctions, DiskWindowsFolderAndAdministrator) {
    // The amount does not fit in 32 bits, so it also proves that the answer travels at full width.
    // The path is cut to its drive root before the system is asked.
    FakeSettings().diskFree = 123456789012LL;
    Call(34, "c:/some/long/path");
    EXPECT_EQ(N(0), 123456789012LL);
    EXPECT_EQ(FakeSettings().diskRootAsked, "c:\\");
    Call(21031, "", "", "result=$t[0]");
    EXPECT_EQ(T(0), "C:\\windows");
    const uint8_t savedOs = OsVersionCode;
    // The system would answer no, so an answer of 1 can come only from a version code for which it
    // is not asked.
    FakeSettings().administrator = 0;
    // The last column is the running total of questions, not the number for that row. Codes 20 and
    // 39 are answered without asking, 40 asks by ordinal, and 60 and 10 ask the other way; 10
    // shows that a low code alone does not skip the question.
    const struct {
        uint8_t os;
        int64_t answer;
        size_t asked;
    } cases[] = {{20, 1, 0}, {39, 1, 0}, {40, 0, 1}, {60, 0, 2}, {10, 0, 3}};
    for (const auto& c : cases) {
        OsVersionCode = c.os;
        Call(38);
        EXPECT_EQ(N(0), c.answer) << int(c.os);
        EXPECT_EQ(FakeSettings().adminByOrdinal.size(), c.asked) << int(c.os);
    }
    OsVersionCode = savedOs;
    EXPECT_EQ(FakeSettings().adminByOrdinal, (std::vector<bool>{true, false, false})) << "code 40 asks by ordinal";
}

TEST_F(SystemFunctions, EngineSwitches) {
    Call(27);
    EXPECT_EQ(ForceDrawDuringMovie, 1);
    Call(28);
    EXPECT_EQ(ForceDrawDuringMovie, 0);
    Call(80);
    EXPECT_EQ(GpuTargetMode, 1);
    Call(81);
    EXPECT_EQ(GpuTargetMode, 0);
    Call(20011);
    EXPECT_EQ(PauseTimersOnDragOption, 1);
    Call(20012);
    EXPECT_EQ(PauseTimersOnDragOption, 0);
    // Functions 100 and 110 reach the fake window made in SetUp, and its show commands must arrive
    // in this order.
    Call(100);
    Call(110);
    EXPECT_EQ(Fake().windows[0x77].showCommands, (std::vector<int>{0, 5}));
    // Function 32 turns slashes into backslashes because its text is a folder. Function 120 must
    // hand its text over unchanged, or the address would break.
    Call(32, "sub/dir");
    EXPECT_EQ(FakeSettings().currentFolders, std::vector<std::string>{"sub\\dir"});
    Call(120, "http://example.invalid/");
    ASSERT_EQ(FakeSettings().programs.size(), 1u);
    EXPECT_EQ(FakeSettings().programs[0].first, "IExplore");
    EXPECT_EQ(FakeSettings().programs[0].second, "http://example.invalid/");
}

TEST_F(SystemFunctions, DebugLogWritesAndDeletes) {
    ResetErrorFake();
    const std::string path = std::string(kGame) + "\\debuglog.txt";
    Call(52, "first line");
    Call(52, "second line");
    ASSERT_EQ(FakeFiles().count(path), 1u);
    const std::string log = FakeFiles().at(path);
    // The search is for the two lines together, so the second must follow the first directly,
    // whatever else the log holds.
    EXPECT_NE(log.find("first line\nsecond line\n"), std::string::npos) << log;
    Call(51);
    EXPECT_EQ(FakeFiles().count(path), 0u);
}

TEST_F(SystemFunctions, ScriptPauseHoldsRunningTimersOnce) {
    // The fields are Running, StopTime and Offset. Timer 2 by index is already stopped at 900 and
    // must take no part in the pause.
    for (GameTimer& t : GameTimers) t = {1, 0, 0};
    GameTimers[2] = {0, 900, 0};
    Fake().clockMs = 1000;
    Call(20013);
    Fake().clockMs = 1200;
    Call(20013);  // already paused: the start stays
    Fake().clockMs = 1300;
    // The pause lasted from 1000 to 1300, so the running timers fall 300 behind. Had the second
    // 20013 moved the start to 1200, the offset would be 100.
    Call(20014);
    EXPECT_EQ(GameTimers[0].Offset, 300u);
    EXPECT_EQ(GameTimers[2].Offset, 0u) << "a stopped timer is left";
    // The pause is already over, so a second end must not add the 300 again.
    Call(20014);
    EXPECT_EQ(GameTimers[0].Offset, 300u);
}

}  // namespace
