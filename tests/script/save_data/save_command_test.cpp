// Command 86 and 87: pending blocks, the three ways a file is written, the
// file-name rules, the memory slots, and every failure leaving the old file
// and the pending blocks as they were.
#include <cerrno>
#include <filesystem>

#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_messages.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_save_files.h"
#include "tests/fakes/fake_zlib_library.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/script/save_data/save_fixture.h"

namespace {

// $a @1000: 4 integers; $s @1001: 2 x 3 texts; $f @1002: 3 floats; $t @1003: one text.
const char kDeclarations[] =
    "global int $a[4] @1000 = 0\nglobal str $s[2][3] @1001 = \"\"\nglobal float $f[3] @1002 = 0.0\n"
    "global str $t @1003 = \"\"\n";

// Each byte is widened to uint32_t before its shift, because a plain int shifted by 24 could run
// into the sign bit. The lowest byte comes first, so 05 00 00 00 reads as 5. Nothing checks the
// size: the caller needs four bytes from `at` on.
uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// Copies the half-open range from `at` to `at + n`; both ends must lie inside `b`, as nothing is
// clamped.
Bytes Slice(const Bytes& b, size_t at, size_t n) {
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

class SaveCommand : public SaveDataTest {};

// The three commands share the pending cache: the first two put a compressed block there under its
// data number, and the third, with a name and no variable, writes both to one file. Number 5 is
// saved before number 2 on purpose, so that the order in the file can't come from the order of the
// calls.
TEST_F(SaveCommand, TwoPendingNumbersThenANameGiveOneFileInDataNumberOrder) {
    Run("  $a[3] = -77\n"
        "  $s[0][0] = \"one\"\n  $s[1][2] = \"\\x83\\x41end\"\n"
        "  @save dno=5 var=$a[3]\n"
        "  @save dno=2 var=&$s\n"
        "  @save name=\"game\"\n",
        kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const Bytes file = ReadSave("game.sd");
    const ParsedSaveFile p = ParseSaveFile(file);
    SCOPED_TRACE(DumpSaveFile(file));
    EXPECT_EQ(p.magic, "VIVO");
    EXPECT_EQ(p.version, 480u);
    EXPECT_EQ(p.count, 2u);
    EXPECT_EQ(p.directorySize, 1024u);
    ASSERT_TRUE(p.chainOk);
    ASSERT_EQ(p.entries.size(), 2u);
    // Entries go in data-number order, whatever order they were saved in.
    const ParsedEntry& two = p.entries[0];
    const ParsedEntry& five = p.entries[1];
    EXPECT_EQ(two.dataNumber, 2u);
    // Data number n uses directory slot n - 1. The first entry starts behind the 16-byte header
    // and the 1024 slots of 4 bytes: 16 + 4096 = 4112.
    EXPECT_EQ(p.directory[1], 4112u);
    // An entry is 4 bytes of data number, 12 bytes of block header and then the stored bytes, so
    // number 5 begins right behind the last byte of number 2.
    EXPECT_EQ(p.directory[4], 4112u + 4 + 12 + two.block.stored);
    EXPECT_EQ(Le32(file, p.directory[4]), 5u) << "each directory slot points at its own data-number field";
    for (size_t i = 0; i < 1024; ++i)
        if (i != 1 && i != 4) EXPECT_EQ(p.directory[i], 0u) << i;

    EXPECT_EQ(two.block.kind, 0);
    EXPECT_EQ(two.block.flag, 1);
    EXPECT_EQ(two.block.variable, 1001);
    ASSERT_TRUE(two.expandedOk);
    // Elements lie row by row, so $s[1][2] of a 2 x 3 variable is element 1 * 3 + 2 = 5, the last
    // one. The literal is split after \x41 because the 'e' of "end" would otherwise be read as
    // another hex digit.
    EXPECT_EQ(two.expanded, StringRecord({"one", "", "", "", "", "\x83\x41" "end"}, {2, 3}));
    EXPECT_EQ(two.block.expanded, two.expanded.size());

    EXPECT_EQ(five.block.variable, 1000);
    ASSERT_TRUE(five.expandedOk);
    // Saving $a[3] without '&' records that one element with an empty list of dimensions; the {2,
    // 3} above comes from saving all of $s.
    EXPECT_EQ(five.expanded, IntRecord({-77}, {}));
    EXPECT_EQ(five.block.expanded, 20u);
    // 16 is the 4-byte data number plus the 12-byte block header: the file ends with the last
    // stored byte and has no padding.
    EXPECT_EQ(file.size(), p.directory[4] + 16 + five.block.stored);
    EXPECT_EQ(PendingCount(), 0) << "the cache empties once the file is written";
}

TEST_F(SaveCommand, RecordsHoldEveryElementKind) {
    // Covers whole variables and a single element. A float array keeps its dimension {3}, one
    // element of it has none, and $t, declared without brackets, has none even when saved whole.
    Run("  $f[0] = 1.5\n  $f[2] = -0.25\n  $t = \"hello\"\n"
        "  @save dno=1 var=&$f\n  @save dno=3 var=$f[2]\n  @save dno=4 var=&$t\n  @save dno=6 var=&$a\n"
        "  @save name=\"k\"\n",
        kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const ParsedSaveFile p = ParseSaveFile(ReadSave("k.sd"));
    ASSERT_EQ(p.entries.size(), 4u);
    EXPECT_EQ(p.entries[0].expanded, FloatRecord({1.5, 0.0, -0.25}, {3}));
    EXPECT_EQ(p.entries[1].expanded, FloatRecord({-0.25}, {}));
    EXPECT_EQ(p.entries[2].expanded, StringRecord({"hello"}, {}));
    EXPECT_EQ(p.entries[2].block.expanded, 16u + 5);
    EXPECT_EQ(p.entries[3].expanded, IntRecord({0, 0, 0, 0}, {4}));
}

TEST_F(SaveCommand, NewNumbersAreAppendedBehindTheOldBytes) {
    // Holds 2 and 5, neither of which is saved below. That is what selects appending; one shared
    // number would make it a rewrite, as in the next test.
    const Bytes old = SaveFileBuilder()
                          .Add(2, VariableBlock(1000, IntRecord({1}, {})))
                          .Add(5, VariableBlock(1000, IntRecord({2}, {})))
                          .Build();
    WriteSave("g.sd", old);
    // The second command has both a variable and a name: its block joins the pending ones first,
    // then the file is written with 7 and 9 together.
    Run("  $a[0] = 9\n  @save dno=9 var=$a[0]\n  @save dno=7 var=&$a name=\"g\"\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const Bytes file = ReadSave("g.sd");
    const ParsedSaveFile p = ParseSaveFile(file);
    SCOPED_TRACE(DumpSaveFile(file));
    EXPECT_EQ(p.count, 4u);
    ASSERT_EQ(p.entries.size(), 4u);
    // The new entries start exactly where the old file ended, 7 before 9 although 9 was saved
    // first.
    EXPECT_EQ(p.directory[6], old.size());
    EXPECT_EQ(p.directory[8], old.size() + 4 + 12 + p.entries[2].block.stored);
    EXPECT_EQ(p.entries[2].dataNumber, 7u);
    EXPECT_EQ(p.entries[3].dataNumber, 9u);
    EXPECT_EQ(p.entries[3].expanded, IntRecord({9}, {}));
    // Apart from the count and the two new directory slots, the old bytes stay.
    Bytes expected = old;
    // Byte 8 holds the count, and the slot of data number n is at 16 + 4 * (n - 1): 40 for 7 and
    // 48 for 9. These 12 bytes are taken from the new file, so the comparison below proves only
    // the others; the count and both slots are checked above.
    for (size_t at : {size_t{8}, size_t{16 + 4 * 6}, size_t{16 + 4 * 8}})
        for (size_t i = 0; i < 4; ++i) expected[at + i] = file[at + i];
    EXPECT_EQ(Slice(file, 0, old.size()), expected);
}

TEST_F(SaveCommand, AHeldNumberRewritesTheFileWithTheOthersCompactedInOrder) {
    // The entries are deliberately not in data-number order, to tell a rewrite that keeps the
    // file's order from one that sorts.
    const Bytes old = SaveFileBuilder()
                          .Add(7, VariableBlock(1000, IntRecord({7}, {})))
                          .Add(2, VariableBlock(1000, IntRecord({2}, {})))
                          .Add(5, VariableBlock(1001, StringRecord({"short"}, {})))
                          .Build();
    WriteSave("g.sd", old);
    const ParsedSaveFile before = ParseSaveFile(old);
    // Number 5 is in the old file and its new text is longer, so it can't be patched in place and
    // what follows must move. Number 9 is new and goes to the end. The name "G" must reach the
    // existing g.sd.
    Run("  $s[0][0] = \"a much longer text than before\"\n"
        "  @save dno=9 var=$a[1]\n  @save dno=5 var=&$s\n  @save name=\"G\"\n",
        kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const Bytes file = ReadSave("g.sd");
    const ParsedSaveFile p = ParseSaveFile(file);
    SCOPED_TRACE(DumpSaveFile(file));
    ASSERT_TRUE(p.chainOk);
    ASSERT_EQ(p.entries.size(), 4u);
    EXPECT_EQ(p.count, 4u) << "three old entries and one appended";
    // The old positions stay, with 5 replaced where it stood. Each directory slot must follow its
    // entry to the new offset, or a load would look in the wrong place.
    const uint32_t order[] = {7, 2, 5, 9};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.entries[i].dataNumber, order[i]);
        EXPECT_EQ(p.directory[order[i] - 1], p.entries[i].offset);
    }
    // Compared as serialized blocks, not as expanded data, so the entries that were not saved
    // again must keep their header and stored bytes unchanged.
    EXPECT_EQ(p.entries[0].block.Serialize(), before.entries[0].block.Serialize());
    EXPECT_EQ(p.entries[1].block.Serialize(), before.entries[1].block.Serialize());
    EXPECT_EQ(p.entries[2].expanded, StringRecord({"a much longer text than before", "", "", "", "", ""}, {2, 3}));
    EXPECT_EQ(PendingCount(), 0);
}

TEST_F(SaveCommand, ARewriteOfHeldNumbersOnlyKeepsTheCount) {
    SaveFileBuilder builder;
    builder.Add(1, VariableBlock(1000, IntRecord({1}, {}))).Add(2, VariableBlock(1000, IntRecord({2}, {})));
    builder.countOverride = 2;
    WriteSave("g.sd", builder.Build());
    // The one pending number is already in the file, so its entry is replaced and nothing is
    // added: the count stays 2, where the test before went from 3 to 4.
    Run("  $a[0] = 5\n  @save dno=2 var=$a[0] name=\"g\"\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const ParsedSaveFile p = ParseSaveFile(ReadSave("g.sd"));
    EXPECT_EQ(p.count, 2u);
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[1].expanded, IntRecord({5}, {}));
}

// Each damaged or unwritable target: the report, the old bytes untouched,
// no temporary file left, and the blocks still pending for another name.
TEST_F(SaveCommand, AFailedWriteKeepsTheOldFileAndThePendingBlocks) {
    const Bytes good = SaveFileBuilder().Add(2, VariableBlock(1000, IntRecord({1}, {}))).Build();
    // 2000 lies above the last data number, 1024. The good entry in front makes sure that the
    // check goes on past the first entry.
    SaveFileBuilder badNumber;
    badNumber.Add(2, VariableBlock(1000, IntRecord({1}, {}))).Add(2000, VariableBlock(1000, IntRecord({2}, {})));
    SaveFileBuilder zeroNumber;
    zeroNumber.Add(0, VariableBlock(1000, IntRecord({2}, {})));
    SaveFileBuilder pastEnd;
    BuiltBlock cut = VariableBlock(1000, IntRecord({2}, {}));
    // The header now claims one byte more than the payload has, so the entry ends one byte behind
    // the end of the file.
    cut.stored += 1;
    pastEnd.Add(3, cut);
    SaveFileBuilder oldVersion;
    oldVersion.version = 479;
    SaveFileBuilder wrongMagic;
    wrongMagic.magic = "VIVA";
    struct Case {
        const char* what;
        Bytes file;
        bool folder;
        // Bytes the disk still takes before it is full; -1 sets no limit.
        int64_t diskFull;
        bool moveFails;
        uint32_t code;
        // A case expects either a code or a box: bad data numbers show a message box and leave the
        // code at 0, while the other failures report a code and show no box.
        std::string box;
    };
    char dnoBox[128];
    // The first 13 characters of the constant are skipped and the same place is filled with the
    // number written out. A change to the start of that text needs a change here and below.
    std::snprintf(dnoBox, sizeof dnoBox, "( DNO = 2000 ) %s", kSaveBadDataNumberText + 13);
    char zeroBox[128];
    std::snprintf(zeroBox, sizeof zeroBox, "( DNO = 0 ) %s", kSaveBadDataNumberText + 13);
    // Two sizes sit close to the 4112 bytes of header and directory: 4111 is one byte too short to
    // hold them, and a disk with 4150 bytes left takes them and 38 more, so it fills while entries
    // are being written.
    const Case cases[] = {
        {"data number 2000 behind a good entry", badNumber.Build(), false, -1, false, 0, dnoBox},
        {"data number 0", zeroNumber.Build(), false, -1, false, 0, zeroBox},
        {"an entry past the end", pastEnd.Build(), false, -1, false, 108030, ""},
        {"shorter than the header", Slice(good, 0, 4111), false, -1, false, 108030, ""},
        {"wrong magic", wrongMagic.Build(), false, -1, false, 108030, ""},
        {"version 479", oldVersion.Build(), false, -1, false, 108040, ""},
        {"the target is a folder", {}, true, -1, false, 102140, ""},
        {"the disk fills mid-write", good, false, 4150, false, 102140, ""},
        {"the move is refused", good, false, -1, true, 102140, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder)
            MakeFakeDiskFolder("save\\g.sd");
        else
            WriteSave("g.sd", c.file);
        // The faults are set after g.sd has been put in place, so they strike the command's own
        // writing and not the preparation.
        FakeSaveDisk().bytesUntilFull = c.diskFull;
        FakeSaveDisk().moveFails = c.moveFails;
        // Number 2 is held by the good file and 4 is not, so both kinds are pending when the write
        // fails. AGAIN runs later on the same cache, without saving the variables again.
        Run("  $a[0] = 3\n  @save dno=4 var=$a[0]\n  @save dno=2 var=$a[0]\n  @save name=\"g\"\n", kDeclarations,
            "label AGAIN\n  @save name=\"other\"\n  stop\n");
        EXPECT_EQ(ReportedCode(), c.code) << ReportedText();
        EXPECT_TRUE(ReportFitsItsArguments()) << ReportedText();
        EXPECT_EQ(BoxTexts(), c.box.empty() ? "" : c.box + "\n");
        if (!c.folder) EXPECT_EQ(ReadSave("g.sd"), c.file);
        EXPECT_FALSE(SaveExists("g.sd.tmp"));
        EXPECT_EQ(PendingCount(), 2);
        // Code 102140 stands for several causes, so the number in the text has to tell them apart:
        // 28 for the full disk, 13 for the refused move. The folder case is left out.
        if (c.code == 102140 && !c.folder)
            EXPECT_NE(ReportedText().find(c.diskFull >= 0 ? "|28|" : "|13|"), std::string::npos) << ReportedText();
        // The same blocks go to another file once nothing stands in the way.
        ClearReport();
        // The faults outlast the run, so they must be lifted here or the write to the other name
        // would fail as well.
        FakeSaveDisk() = FakeSaveDiskFaults{};
        RunLabel("AGAIN");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(ParseSaveFile(ReadSave("other.sd")).entries.size(), 2u);
        // Gives the next case a fresh fixture inside one test. GoogleTest calls TearDown once more
        // at the end, so SetUp has to come last to keep the calls in pairs.
        TearDown();
        SetUp();
    }
}

TEST_F(SaveCommand, FileNamesAreLoweredCompletedAndBounded) {
    struct Case {
        std::string name;
        uint32_t code;
        std::string file;
    };
    // The bound applies to the name before its ending is added: 32 characters pass and 33 are
    // refused. An ending already there, in capitals or not, is not added twice.
    const Case cases[] = {
        {std::string(32, 'n'), 0, std::string(32, 'n') + ".sd"},
        {std::string(33, 'n'), 102160, ""},
        {"a/b", 102150, ""},
        {"a\\\\b", 102150, ""},
        {"AB", 0, "ab.sd"},
        {"x.SD", 0, "x.sd"},
        {"y.sd", 0, "y.sd"},
        {"", 0, ".sd"},
        // The second byte of a two-byte character may be '\' or a capital.
        {"\\x83\\x5C\\x83\\x41", 0, "\x83\x5C\x83\x41.sd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first command leaves one block pending, so the second has something to write and a
        // refusal can be told from a write by the pending count.
        Run("  @save dno=1 var=$a[0]\n  @save name=\"" + c.name + "\"\n", kDeclarations);
        EXPECT_EQ(ReportedCode(), c.code) << ReportedText();
        if (c.code == 0) {
            EXPECT_TRUE(SaveExists(c.file)) << c.file;
            EXPECT_EQ(PendingCount(), 0);
        } else {
            EXPECT_EQ(PendingCount(), 1) << "a refused name writes nothing";
            // A refused name may leave the folder uncreated, and is_empty throws on a path that
            // doesn't exist, so existence is tested first.
            EXPECT_TRUE(!std::filesystem::exists(FakeDiskPath("save")) ||
                        std::filesystem::is_empty(FakeDiskPath("save")));
        }
        // Needed after a refused name above all: its block is still pending, and the next case's
        // save of number 1 would be refused as a duplicate.
        TearDown();
        SetUp();
    }
}

TEST_F(SaveCommand, APendingNumberRefusesASecondSaveUntilTheCacheIsCleared) {
    Run("  @save dno=3 var=$a[0]\n  @save dno=3 var=$a[1]\n", kDeclarations,
        "label AGAIN\n  @clearsave\n  @save dno=3 var=$a[1]\n  stop\n");
    EXPECT_EQ(ReportedCode(), 102170u);
    EXPECT_NE(ReportedText().find("|dno|3"), std::string::npos) << ReportedText();
    // Without this the code checked after AGAIN could still be the one from the first run.
    ClearReport();
    RunLabel("AGAIN");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(PendingCount(), 1);
}

TEST_F(SaveCommand, SlotAndDataNumberOutsideTheirTablesAreRefusedBeforeAnythingChanges) {
    const struct {
        const char* args;
        const char* expect;
    } cases[] = {
        {"slot=500", "|slot|500|0|499"},
        {"slot=-1", "|slot|-1|0|499"},
        {"dno=0", "|dno|0|1|1024"},
        {"dno=1025", "|dno|1025|1|1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Number 7 is pending beforehand, and the refused command has a valid variable and name. A
        // range check made too late would show as a second pending block or as a file x.sd.
        Run("  @save dno=7 var=$a[0]\n  @save " + std::string(c.args) + " var=$a[0] name=\"x\"\n", kDeclarations);
        EXPECT_EQ(ReportedCode(), 101000u);
        EXPECT_NE(ReportedText().find(c.expect), std::string::npos) << ReportedText();
        EXPECT_EQ(PendingCount(), 1);
        EXPECT_FALSE(SaveExists("x.sd"));
        TearDown();
        SetUp();
    }
}

TEST_F(SaveCommand, WhatCouldNeverBeLoadedIsRefusedAtSaveTime) {
    Run("  @save dno=1 var=$a[0]\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // An element outside the variable, a variable that holds nothing, a
    // number beyond the table: each a fatal report with nothing pending.
    const struct {
        uint32_t variable;
        bool whole;
        int64_t element;
    } cases[] = {{1000, false, 4}, {1000, false, -1}, {1090, true, 0}, {1090, false, 0}, {70000, true, 0}};
    // Data number 5 is free, so no refusal can come from a duplicate. Variable 1000 has 4
    // elements, which makes 4 the first index outside it; 1090 is not declared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        ClearReport();
        EXPECT_EQ(BuildVariableSaveBlock(5, c.variable, c.whole, c.element), SaveBlockResult::kReported);
        EXPECT_EQ(ReportedCode(), 900000u);
        EXPECT_TRUE(ReportFitsItsArguments()) << ReportedText();
        EXPECT_EQ(PendingCount(), 1);
    }
    HaltFlag = 0;
}

TEST_F(SaveCommand, DataAboveFortyMillionBytesIsRefused) {
    // The array is declared in the script to get a real record; its number isn't fixed, so the
    // loops below find it by type and element count.
    Run("  str $big[10000] = \"\"\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    VariableRecord* big = nullptr;
    for (uint32_t n = 0; n < VariableCount && big == nullptr; ++n)
        if (VariableTable[n] != nullptr && VariableTable[n]->Type == kVarString && VariableTable[n]->ElementCount == 10000)
            big = VariableTable[n];
    ASSERT_NE(big, nullptr);
    // 10,000 texts of 3,996 bytes: 40,000,000 bytes of data with their lengths, one more is too many.
    std::string text(3996, 'x');
    char** saved = big->StringElements;
    // All 10,000 elements point at one buffer, so 40 MB of data is counted without allocating it:
    // (3996 + 4) * 10,000 = 40,000,000.
    std::vector<char*> shared(10000, text.data());
    big->StringElements = shared.data();
    uint32_t bigNumber = 0;
    for (uint32_t n = 0; n < VariableCount; ++n)
        if (VariableTable[n] == big) bigNumber = n;
    EXPECT_EQ(BuildVariableSaveBlock(1, bigNumber, true, 0), SaveBlockResult::kBuilt) << ReportedText();
    std::string longer = text + "y";
    // One element grows by one byte, to a total of 40,000,001, which is the smallest excess.
    shared[0] = longer.data();
    EXPECT_EQ(BuildVariableSaveBlock(2, bigNumber, true, 0), SaveBlockResult::kReported);
    EXPECT_EQ(ReportedCode(), 108070u);
    EXPECT_TRUE(ReportFitsItsArguments()) << ReportedText();
    // The record must get its own elements back before the fixture ends, because `shared` and the
    // texts are locals that die with this test.
    big->StringElements = saved;
    // The block built at exactly the limit is pending; the refused one added nothing.
    EXPECT_EQ(PendingCount(), 1);
    HaltFlag = 0;
}

TEST_F(SaveCommand, AListHoldsEveryVariableOfTheHighestClassAndType) {
    // In a flag the letter is the type and the digit the class. With i1 and i2 class 2 wins, so $b
    // and $c are listed; $d has no class given and $h is a float.
    Run("  $b = 11\n  $c[1] = 12\n"
        "  @save dno=8 i1 i2 name=\"l\"\n"
        "  @save dno=9 i1 f3 s2 name=\"m\"\n",
        "global int $b @1010 class=2 = 0\nglobal int $c[2] @1012 class=2 = 0\nglobal int $d @1011 = 5\n"
        "global float $e @1013 class=3 = 2.5\nglobal float $h @1014 class=2 = 1.0\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const ParsedSaveFile p = ParseSaveFile(ReadSave("l.sd"));
    ASSERT_EQ(p.entries.size(), 1u);
    const ParsedEntry& list = p.entries[0];
    // A list has its own kind, and its variable field is 0 because each member carries its own
    // number.
    EXPECT_EQ(list.block.kind, 2);
    EXPECT_EQ(list.block.variable, 0);
    bool ok = false;
    const auto members = ListMembers(list.block.payload, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, 1010);
    EXPECT_EQ(members[0].second, IntRecord({11}, {}));
    EXPECT_EQ(members[1].first, 1012);
    EXPECT_EQ(members[1].second, IntRecord({0, 12}, {2}));
    // Each member takes a 12-byte header and its record in the expanded size.
    EXPECT_EQ(list.block.expanded, 12 + members[0].second.size() + 12 + members[1].second.size());
    // Mixed flags pick the highest class (3) and the highest type (text).
    const ParsedSaveFile m = ParseSaveFile(ReadSave("m.sd"));
    ASSERT_EQ(m.entries.size(), 1u);
    // A list without members is still written as an entry, with both sizes 0. $e has class 3 but
    // is a float, so it doesn't count.
    EXPECT_EQ(m.entries[0].block.stored, 0u) << "no text variable of class 3";
    EXPECT_EQ(m.entries[0].block.expanded, 0u);
}

// Class 1 is where a game's globals go by default: its list holds those and
// nothing of the engine's built-in variables, whose shapes are the engine's
// to change, and it loads back.
TEST_F(SaveCommand, AClassOneListHoldsOnlyTheGamesVariables) {
    // Both variables are set to 0 after the save, so the 9 and 7 checked at the end can only come
    // from the load. $e stays out by its class, $f, $s and $t by their type.
    Run("  $a[2] = 9\n  $d = 7\n"
        "  @save dno=8 i1 name=\"g\"\n"
        "  $a[2] = 0\n  $d = 0\n"
        "  @load name=\"g\" dno=8\n",
        kDeclarations + std::string("global int $d @1011 = 5\nglobal int $e @1012 class=2 = 6\n"));
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    const ParsedSaveFile p = ParseSaveFile(ReadSave("g.sd"));
    ASSERT_EQ(p.entries.size(), 1u);
    bool ok = false;
    const auto members = ListMembers(p.entries[0].block.payload, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, 1000);
    EXPECT_EQ(members[0].second, IntRecord({0, 0, 9, 0}, {4}));
    EXPECT_EQ(members[1].first, 1011);
    EXPECT_EQ(members[1].second, IntRecord({7}, {}));
    EXPECT_EQ(GetIntElement(1000, 2), 9);
    EXPECT_EQ(GetIntElement(1011, 0), 7);
}

TEST_F(SaveCommand, ASlotTakesDataNumbersUpTo1022AndDropsTheRest) {
    Run("  $a[0] = 1\n  @save dno=1 var=$a[0]\n  @save dno=1022 var=&$a\n  @save dno=1023 var=$a[0]\n"
        "  @save slot=4\n",
        kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(PendingCount(), 0) << "1023 is dropped with the rest";
    const MemorySaveSlot& slot = MemorySaveSlots[4];
    ASSERT_NE(slot.Data, nullptr);
    EXPECT_GE(slot.Capacity, 51200u);
    // A slot holds the same image as a file, so the same parser reads it. Length is what is used
    // and Capacity what is allocated, so only Length bytes are copied.
    const Bytes image(slot.Data, slot.Data + slot.Length);
    const ParsedSaveFile p = ParseSaveFile(image);
    SCOPED_TRACE(DumpSaveFile(image));
    EXPECT_EQ(p.count, 2u);
    ASSERT_TRUE(p.chainOk);
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].dataNumber, 1u);
    EXPECT_EQ(p.entries[1].dataNumber, 1022u);
    EXPECT_EQ(p.directory[1021], p.entries[1].offset);
    EXPECT_EQ(p.directory[1022], 0u);
}

TEST_F(SaveCommand, PackingTheSlotsMakesDataNumber1024) {
    // The first two commands fill the first and last slot and empty the cache each time. Slot
    // 99999 is outside 0 to 499 but is accepted as the request to pack all slots, and its dno=5 is
    // not saved.
    Run("  @save dno=1 var=$a[0] slot=0\n  @save dno=2 var=&$s slot=499\n  @save slot=99999 dno=5 var=$a[0]\n",
        kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(PendingCount(), 1) << "99999 does nothing else in the same instruction";
    const uint32_t length = SaveDataCache.Length[1023];
    ASSERT_GT(length, 12u);
    const uint8_t* b = SaveDataCache.Block[1023];
    // The 12-byte header is kind, flag, two bytes of variable number, stored size at 4 and
    // expanded size at 8.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2] | b[3] << 8, 0);
    const Bytes payload(b + 12, b + length);
    EXPECT_EQ(Le32(Bytes(b, b + 12), 4), payload.size());
    uint64_t expanded = 0;
    size_t at = 0;
    // Each slot is written as expanded size, compressed size and then the compressed bytes. An
    // unused slot has expanded size 0 but keeps its 8 bytes, so the position in the payload tells
    // the slot number.
    for (uint32_t i = 0; i < 500; ++i) {
        const uint32_t exp = Le32(payload, at);
        const uint32_t comp = Le32(payload, at + 4);
        EXPECT_EQ(exp, MemorySaveSlots[i].Length) << i;
        if (exp != 0) {
            bool ok = false;
            EXPECT_EQ(ZlibUnpack(Slice(payload, at + 8, comp), exp, &ok),
                      Bytes(MemorySaveSlots[i].Data, MemorySaveSlots[i].Data + exp))
                << i;
            EXPECT_TRUE(ok);
        }
        // The expanded total counts the 8 bytes of every slot, used or not: 500 * 8 = 4000 on top
        // of the images.
        expanded += 8 + exp;
        at += 8 + comp;
    }
    EXPECT_EQ(at, payload.size());
    EXPECT_EQ(Le32(Bytes(b, b + 12), 8), expanded);
}

TEST_F(SaveCommand, ACompressorThatIsMissingOrFailsLeavesNothingPending) {
    // Without VUROZ.DLL's compressor.
    Run("", kDeclarations, "label AGAIN\n  @save dno=1 var=$a[0]\n  stop\n");
    // The script is loaded while the libraries are still there; then they are exchanged and only
    // zlib comes back. The save must still fail, which shows that variable blocks don't fall back
    // on it.
    FreeHelperLibraries();
    ResetFakeLibraries();
    AddRealZlibLibrary();
    LoadZlibLibrary();
    ResetRecordedBoxes();
    RunLabel("AGAIN");
    EXPECT_EQ(BoxTexts(), std::string(kSaveCompressErrorText) + "\n");
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_EQ(PendingCount(), 0);
    // Without RAVOD.DLL: images and slot packing.
    FreeHelperLibraries();
    ResetFakeLibraries();
    ResetRecordedBoxes();
    const uint32_t pixel = 0xFF00FF00;
    EXPECT_EQ(BuildImageSaveBlock(3, 1, 1, &pixel), SaveBlockResult::kReported);
    // Slot 0 gets an image of 4112 zero bytes, so the packing has something to compress and must
    // meet the missing library.
    MemorySaveSlots[0].Data = static_cast<uint8_t*>(std::calloc(1, 4112));
    MemorySaveSlots[0].Length = 4112;
    EXPECT_EQ(PackMemorySlots(), 0);
    // One box from the image and one from the packing.
    EXPECT_EQ(BoxTexts(), std::string(kSaveCompressErrorText) + "\n" + kSaveCompressErrorText + "\n");
    EXPECT_EQ(PendingCount(), 0);
}

TEST_F(SaveCommand, AnImageRecordHoldsSizeAndPixels) {
    const std::vector<uint32_t> pixels = {0x00112233, 0xFF445566, 0x80778899, 0x01020304, 0, 0xFFFFFFFF};
    ASSERT_EQ(BuildImageSaveBlock(6, 3, 2, pixels.data()), SaveBlockResult::kBuilt);
    // A layer that has no pixels yet is saved as one grey pixel.
    ASSERT_EQ(BuildImageSaveBlock(7, 0, 0, nullptr), SaveBlockResult::kBuilt);
    const struct {
        uint32_t dataNumber;
        Bytes record;
    } cases[] = {{6, ImageRecord(3, 2, pixels)}, {7, ImageRecord(1, 1, {0x00808080})}};
    for (const auto& c : cases) {
        const uint8_t* b = SaveDataCache.Block[c.dataNumber - 1];
        const Bytes header(b, b + 12);
        EXPECT_EQ(header[0], 1);
        EXPECT_EQ(header[1], 1);
        // The cache's length includes the 12-byte header, the size in the header doesn't.
        EXPECT_EQ(Le32(header, 4) + 12, SaveDataCache.Length[c.dataNumber - 1]);
        EXPECT_EQ(Le32(header, 8), c.record.size());
        bool ok = false;
        EXPECT_EQ(ZlibUnpack(Bytes(b + 12, b + SaveDataCache.Length[c.dataNumber - 1]), c.record.size(), &ok),
                  c.record);
        EXPECT_TRUE(ok);
    }
}

TEST_F(SaveCommand, ModeThreeSavePathsCreateEveryFolderAlongThem) {
    // The path is set before the run so that the save uses it, and it ends in a backslash because
    // the file name follows directly.
    std::snprintf(SavePath, sizeof SavePath, "C:\\users\\me\\Documents\\My Games\\KESTRA_SaveData\\SkyLantern\\save\\");
    Run("  @save dno=1 var=$a[0] name=\"deep\"\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_TRUE(std::filesystem::is_regular_file(
        FakeDiskPath("C:\\users\\me\\Documents\\My Games\\KESTRA_SaveData\\SkyLantern\\save\\deep.sd")));
}

}  // namespace
