// Command 54: records back into variables, lists by their recorded numbers,
// the 500 slots from data number 1024, and damaged files that change
// nothing.
#include <cstring>

#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_messages.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/script/save_data/save_fixture.h"

namespace {

// $a @1000: 4 integers; $b @1001: 8 integers; $f @1002: 3 floats; $s @1003: 8 texts;
// $m @1004: 2 x 3 integers; $n @1005: 3 x 2 integers; $g @1006: 2 x 3 floats;
// $t @1007: 2 x 3 texts; $c @1008: one integer.
const char kDeclarations[] =
    "global int $a[4] @1000 = 0\nglobal int $b[8] @1001 = 5\nglobal float $f[3] @1002 = 0.5\n"
    "global str $s[8] @1003 = \"keep\"\nglobal int $m[2][3] @1004 = 0\nglobal int $n[3][2] @1005 = 0\n"
    "global float $g[2][3] @1006 = 0.0\nglobal str $t[2][3] @1007 = \"\"\nglobal int $c @1008 = 0\n";

// The expected text goes through the program's own format string, so a reworded message needs no
// change here. Output beyond 1,023 bytes would be cut by snprintf.
std::string DamagedBox(const std::string& source) {
    char text[1024];
    std::snprintf(text, sizeof text, kLoadDamagedText, source.c_str());
    return text;
}

// The accessors take a flat index with the last dimension running fastest: in the 2 x 3 array $m,
// element [1][2] is 1 x 3 + 2 = 5. They are static because the variable table is global to the
// script machine, not held by the fixture.
class SaveLoader : public SaveDataTest {
protected:
    static int64_t Int(uint32_t v, int64_t i) { return GetIntElement(v, i); }
    static std::string Str(uint32_t v, int64_t i) {
        // A missing text reads as an empty one, so a comparison through Str cannot tell the two
        // apart.
        const char* t = GetStringElement(v, i);
        return t != nullptr ? t : "";
    }
    // Every element of the fixture's variables, for "nothing changed".
    static std::string State() {
        // The commas and bars keep neighbouring values apart: without them 1,23 and 12,3 would
        // give the same string. Floats pass through std::to_string, which keeps six decimals, so a
        // smaller change would not show.
        std::string s;
        for (uint32_t v = 1000; v <= 1008; ++v) {
            const VariableRecord* r = FindVariable(v);
            // Undeclared numbers add nothing, which lets scripts with other declarations use the
            // same helper.
            if (r == nullptr) continue;
            for (int64_t i = 0; i < r->ElementCount; ++i) {
                if (r->Type == kVarString)
                    s += Str(v, i);
                else if (r->Type == kVarFloat)
                    s += std::to_string(GetFloatElement(v, i));
                else
                    s += std::to_string(Int(v, i));
                s += ",";
            }
            s += "|";
        }
        return s;
    }
};

TEST_F(SaveLoader, ElementsAndWholeVariablesComeBack) {
    // The first five saves name no file; the sixth does, and its file then holds all their
    // entries. The variables are zeroed before the loads, so a load that did nothing could not
    // pass.
    Run("  $a[3] = -123456789012\n  $f[1] = 2.75\n  $s[2] = \"\\x83\\x41text\"\n"
        "  $m[1][2] = 6\n  $m[0][1] = -2\n  $g[1][0] = 1.25\n  $t[0][2] = \"x\"\n  $t[1][1] = \"yz\"\n"
        "  @save dno=1 var=$a[3]\n  @save dno=2 var=$f[1]\n  @save dno=3 var=&$m\n  @save dno=4 var=&$g\n"
        "  @save dno=5 var=&$t\n  @save dno=6 var=&$s name=\"r\"\n"
        "  $m[1][2] = 0\n  $m[0][1] = 0\n  $g[1][0] = 0.0\n  $t[0][2] = \"\"\n  $t[1][1] = \"\"\n"
        "  @load name=\"r\" dno=1 var=$b[7]\n"
        "  @load name=\"r\" dno=2 var=$f[0]\n"
        "  @load name=\"r\" dno=3 var=&$m\n  @load name=\"r\" dno=4 var=&$g\n  @load name=\"r\" dno=5 var=&$t\n",
        kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    // Data number 1 was saved from $a[3] but lands in $b[7]: the variable named by the load
    // decides the target, not the number in the record. The value needs more than 32 bits, so a
    // shortened integer would fail here.
    EXPECT_EQ(Int(1001, 7), -123456789012);
    EXPECT_EQ(Int(1001, 6), 5) << "only the named element";
    EXPECT_EQ(GetFloatElement(1002, 0), 2.75);
    EXPECT_EQ(Int(1004, 5), 6);
    EXPECT_EQ(Int(1004, 1), -2);
    // $g[1][0] of a 2 x 3 array is flat element 1 x 3 + 0 = 3.
    EXPECT_EQ(GetFloatElement(1006, 3), 1.25);
    EXPECT_EQ(Str(1007, 2), "x");
    EXPECT_EQ(Str(1007, 4), "yz");
}

// Whole integer and float arrays are compressed from, and expanded into,
// their own storage. Their records are the same bytes as any other record,
// from a single value to eight dimensions; a load refused by its checks,
// after loads that left storage over for reuse, changes nothing.
TEST_F(SaveLoader, WholeArraysOfEveryShapeKeepTheirBytesAndTheirValues) {
    // The eight sizes multiply to 8 elements. In [1][0][1][0][0][1][0][0] the three indexes of 1
    // have strides 4, 2 and 1, so the element set below is number 7, the last one.
    const std::string declarations =
        std::string(kDeclarations) + "global int $h[2][1][2][1][1][2][1][1] @1009 = 0\n";
    // The loads run in another order than the saves and mix sizes, so that storage left by one
    // load can meet a record of another size. The refused load has to come last, because its
    // report ends the run.
    Run("  $m[1][2] = 6\n  $m[0][0] = -7\n  $n[2][1] = 9\n  $g[0][1] = 1.5\n  $c = 42\n"
        "  $h[1][0][1][0][0][1][0][0] = 8\n"
        "  @save dno=1 var=&$m\n  @save dno=2 var=&$n\n  @save dno=3 var=&$g\n  @save dno=4 var=&$c\n"
        "  @save dno=5 var=&$h name=\"w\"\n"
        "  $m[1][2] = 0\n  $m[0][0] = 0\n  $g[0][1] = 0.0\n  $c = 0\n  $h[1][0][1][0][0][1][0][0] = 0\n"
        "  @load name=\"w\" dno=4 var=&$c\n  @load name=\"w\" dno=5 var=&$h\n"
        "  @load name=\"w\" dno=1 var=&$m\n  @load name=\"w\" dno=3 var=&$g\n"
        "  $m[1][2] = 5\n"
        // $n's 3 x 2 record has the size of $m's 2 x 3 one: expanded, then refused.
        "  @load name=\"w\" dno=2 var=&$m\n",
        declarations);
    // Both records hold six integers, so only the comparison of the sizes 3 x 2 and 2 x 3 can
    // refuse this load.
    EXPECT_EQ(ReportedCode(), 108090u) << ReportedText() << BoxTexts();
    EXPECT_TRUE(ReportFitsItsArguments()) << ReportedText();
    const ParsedSaveFile p = ParseSaveFile(ReadSave("w.sd"));
    ASSERT_EQ(p.entries.size(), 5u);
    // The expanded bytes are compared with independently built records, so a save and a load that
    // share the same mistake in the format still fail.
    EXPECT_EQ(p.entries[0].expanded, IntRecord({-7, 0, 0, 0, 0, 6}, {2, 3}));
    EXPECT_EQ(p.entries[1].expanded, IntRecord({0, 0, 0, 0, 0, 9}, {3, 2}));
    EXPECT_EQ(p.entries[2].expanded, FloatRecord({0.0, 1.5, 0.0, 0.0, 0.0, 0.0}, {2, 3}));
    // A single value is recorded with no dimensions at all, not as an array of size 1.
    EXPECT_EQ(p.entries[3].expanded, IntRecord({42}, {}));
    EXPECT_EQ(p.entries[4].expanded, IntRecord({0, 0, 0, 0, 0, 0, 0, 8}, {2, 1, 2, 1, 1, 2, 1, 1}));
    EXPECT_EQ(Int(1004, 0), -7);
    // Record 2 carries 9 at flat element 2 x 2 + 1 = 5, exactly where $m was set to 5 before the
    // load. Had the data been expanded into the array's live storage, this would read 9.
    EXPECT_EQ(Int(1004, 5), 5) << "the refused load left the array as it was";
    EXPECT_EQ(GetFloatElement(1006, 1), 1.5);
    EXPECT_EQ(Int(1008, 0), 42);
    EXPECT_EQ(Int(1009, 7), 8);
    EXPECT_EQ(Int(1009, 6), 0);
}

// A single text element is named as it stands: a text that is not a number
// must not stop the script on its way to the save or load command.
TEST_F(SaveLoader, SingleTextElementsThatAreNoNumbersComeBack) {
    // The targets get old texts first, so the checks show that a load replaces a text instead of
    // only filling an empty one. The second text is a two-byte character, written as escapes in
    // the script and expected as raw bytes.
    Run("  $t[1][2] = \"not a number\"\n  $s[0] = \"\\x83\\x41\"\n"
        "  @save dno=1 var=$t[1][2]\n  @save dno=2 var=$s[0] name=\"x\"\n"
        "  $t[0][0] = \"old\"\n  $s[1] = \"old too\"\n"
        "  @load name=\"x\" dno=1 var=$t[0][0]\n  @load name=\"x\" dno=2 var=$s[1]\n",
        kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    EXPECT_EQ(Str(1007, 0), "not a number");
    EXPECT_EQ(Str(1003, 1), "\x83\x41");
    EXPECT_EQ(Str(1007, 5), "not a number") << "the saved element itself is untouched";
}

TEST_F(SaveLoader, AListRestoresEachVariableByItsNumberAndEndsTheTurn) {
    // The load names no variable, so the targets 1010 and 1011 can come only from the numbers
    // stored with the list's members. The probes on either side record the pass in which each ran.
    Run("  $p = 4\n  $q[1] = 9\n  @save dno=8 i2 name=\"l\"\n  $p = 0\n  $q[1] = 0\n"
        "  @probe v=1\n  @load name=\"l\" dno=8\n  @probe v=2\n",
        "global int $p @1010 class=2 = 0\nglobal int $q[2] @1011 class=2 = 0\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    EXPECT_EQ(Int(1010, 0), 4);
    EXPECT_EQ(Int(1011, 1), 9);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_LT(probes[0].pass, probes[1].pass) << "the next instruction runs in the next pass";
}

TEST_F(SaveLoader, SlotsComeBackWholeFromDataNumber1024) {
    // Slots 0, 250 and 499 are the first, a middle and the last one, so an error at either end of
    // the packed table shows.
    Run("  $a[0] = 11\n  @save dno=1 var=&$a slot=0\n  @save dno=2 var=&$s slot=250\n  @save dno=3 var=$c slot=499\n"
        "  @save slot=99999\n  @save name=\"slots\"\n",
        kDeclarations, "label AGAIN\n  @load name=\"slots\" dno=1024\n  @load slot=250 dno=2 var=&$s\n  stop\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    std::vector<Bytes> before;
    // The bytes are copied because the slots are released next, and pointers into them would no
    // longer be valid. An untouched slot gives an empty vector and is compared as well.
    for (const MemorySaveSlot& s : MemorySaveSlots) before.emplace_back(s.Data, s.Data + s.Length);
    ReleaseMemorySaveSlots();
    // With the slots emptied, only the file can bring the contents back. The label's second load
    // then reads slot 250 as a save of its own, which shows that the restored image is usable.
    RunLabel("AGAIN");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    for (uint32_t i = 0; i < kMemorySaveSlotCount; ++i)
        EXPECT_EQ(Bytes(MemorySaveSlots[i].Data, MemorySaveSlots[i].Data + MemorySaveSlots[i].Length), before[i]) << i;
    // Slot 1 lies beside a filled slot and was never written; contents here would mean that the
    // restore had shifted.
    EXPECT_EQ(MemorySaveSlots[1].Length, 0u);
}

// Only a file's data number 1024 holds the packed slots; in a slot it is an
// entry like any other. A slot write never keeps one, but a slot restored
// from a file may hold one.
TEST_F(SaveLoader, DataNumber1024OfASlotIsAnOrdinaryEntry) {
    // Number 1024 occurs twice: inside the slot image it is a plain variable entry, and in the
    // file around it the packed slots. The first load unpacks the image into slot 0, the second
    // reads 77 from that slot's own entry.
    const Bytes slotImage = SaveFileBuilder().Add(1024, VariableBlock(1008, IntRecord({77}, {}))).Build();
    WriteSave("p.sd", SaveFileBuilder().Add(1024, PackedSlotsBlock({slotImage})).Build());
    Run("  @load name=\"p\" dno=1024\n  @load slot=0 dno=1024 var=$c\n", kDeclarations);
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText() << BoxTexts();
    EXPECT_EQ(Int(1008, 0), 77);
    // The second half needs a fresh machine, so that neither the slots nor the report of the first
    // half can affect its result.
    TearDown();
    SetUp();
    Run("  $c = 5\n  @save dno=1024 var=$c slot=1\n  @load slot=1 dno=1024 var=$c\n", kDeclarations);
    EXPECT_EQ(ReportedCode(), 102110u) << "a slot write drops data number 1024";
}

// Errors that keep every variable as it was.
TEST_F(SaveLoader, MismatchesAreReportedAndChangeNothing) {
    // Entry 1 is a 10 x 20 array, entry 2 a single value and entry 3 an image. All are well
    // formed, so each refusal comes from the request and not from damage.
    const Bytes file = SaveFileBuilder()
                           .Add(1, VariableBlock(1000, IntRecord(std::vector<int64_t>(200, 3), {10, 20})))
                           .Add(2, VariableBlock(1000, IntRecord({1}, {})))
                           .Add(3, ImageBlock(ImageRecord(1, 1, {0})))
                           .Build();
    struct Case {
        std::string args;
        uint32_t code;
    };
    // The sizes decide between two codes: 10 x 20 into $m's 2 x 3 has equal dimension counts but
    // other sizes, giving 108090, while into $a's one dimension the counts differ, giving 108080.
    // Slot 500 is one past the last slot and 1025 one past the last data number; slot 3 is in
    // range but empty.
    const Case cases[] = {
        {"name=\"v\" dno=9 var=$a[0]", 102110},
        {"name=\"v\" dno=1 var=&$m", 108090},
        {"name=\"v\" dno=1 var=&$a", 108080},
        {"name=\"v\" dno=2 var=&$m", 108080},
        {"name=\"v\" dno=2 var=$f[0]", 102120},
        {"name=\"v\" dno=3 var=$a[0]", 108050},
        {"name=\"none\" dno=2 var=$a[0]", 102100},
        {"name=\"v\" dno=1025 var=$a[0]", 101000},
        {"slot=500 dno=1 var=$a[0]", 101000},
        {"slot=3 dno=1 var=$a[0]", 108030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        WriteSave("v.sd", file);
        Run("  @load " + c.args + "\n", kDeclarations);
        // The state as the declarations left it.
        EXPECT_EQ(ReportedCode(), c.code) << ReportedText();
        EXPECT_TRUE(ReportFitsItsArguments()) << ReportedText();
        // The state has to be read before TearDown discards the variables. The reference comes
        // from a second machine that runs the declarations alone.
        const std::string after = State();
        TearDown();
        SetUp();
        Run("", kDeclarations);
        EXPECT_EQ(after, State());
        TearDown();
        // A last SetUp leaves a live fixture for the TearDown that GoogleTest itself calls after
        // the test body.
        SetUp();
    }
}

// Each row a damaged copy of a good file: the report or box, and every
// variable and slot as it was.
TEST_F(SaveLoader, DamagedFilesChangeNothing) {
    const Bytes intRecord = IntRecord({1, 2, 3, 4}, {4});
    const Bytes strRecord = StringRecord({"a", "b", "c", "d", "e", "f", "g", "h"}, {8});
    // Each call returns a new builder, so changing the version or magic of one copy leaves the
    // other rows' files intact.
    auto good = [&] {
        SaveFileBuilder b;
        b.Add(1, VariableBlock(1000, intRecord));
        b.Add(2, VariableBlock(1003, strRecord));
        b.Add(3, ListBlock({{1000, intRecord}, {1001, IntRecord({1, 2, 3, 4, 5, 6, 7, 8}, {8})}}));
        return b;
    };
    const Bytes base = good().Build();
    const ParsedSaveFile parsed = ParseSaveFile(base);
    // The directory gives the offset at which entry 1 starts. Rows patch its number at offset 0
    // and its stored size at offset 8 from there.
    const uint32_t e1 = parsed.directory[0];
    // The image is taken by value, so base stays whole for the next row. The value is written low
    // byte first: 100 becomes 64 00 00 00 in hexadecimal.
    auto patch32 = [](Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    auto withRecord = [&](uint32_t dno, uint16_t var, const Bytes& record) {
        return SaveFileBuilder().Add(dno, VariableBlock(var, record)).Build();
    };
    auto withBlock = [&](uint32_t dno, const BuiltBlock& block) { return SaveFileBuilder().Add(dno, block).Build(); };
    // Only the payload bytes change while both sizes stay right, so the size checks pass and the
    // decompressor itself has to refuse the data.
    BuiltBlock garbageSnappy = VariableBlock(1000, intRecord);
    for (size_t i = 0; i < garbageSnappy.payload.size(); ++i) garbageSnappy.payload[i] = 0xFF;
    // Here the stream is intact and only the announced size is wrong, by a single byte.
    BuiltBlock plusOne = VariableBlock(1000, intRecord);
    plusOne.expanded += 1;
    BuiltBlock hugeExpanded = VariableBlock(1000, intRecord);
    hugeExpanded.expanded = 0xFFFFFFFF;
    BuiltBlock kind3 = VariableBlock(1000, intRecord);
    kind3.kind = 3;
    BuiltBlock listPastEnd = ListBlock({{1000, intRecord}});
    listPastEnd.payload[4] += 1;  // the member's stored size runs past the list
    BuiltBlock listBadVar = ListBlock({{65535, intRecord}});
    BuiltBlock slotsOff = PackedSlotsBlock({Bytes(4112, 0)});
    slotsOff.expanded += 1;
    SaveFileBuilder oldVersion = good();
    oldVersion.version = 479;
    SaveFileBuilder badMagic = good();
    badMagic.magic = "VIVA";
    Bytes slotEntryGarbage = withBlock(1024, PackedSlotsBlock({Bytes(4112, 7)}));
    // The first slot's stream: damage its first byte (the zlib header).
    slotEntryGarbage[4112 + 16 + 8] ^= 0xFF;

    struct Row {
        const char* what;
        Bytes file;
        const char* args;
        uint32_t code;  // 0: a box
        std::string box;
    };
    const std::string path = "save\\d.sd";
    // Several rows sit just past a limit: 4,111 bytes is one short of the header, and 24 bytes of
    // data cannot hold four elements of 8 bytes, which need 32. In the text row, length 1 and its
    // letter use five of the eight bytes, leaving three where the next length needs four.
    const Row rows[] = {
        {"bad magic", badMagic.Build(), "dno=1 var=&$a", 108030, ""},
        {"version 479", oldVersion.Build(), "dno=1 var=&$a", 108040, ""},
        {"4,111 bytes", Bytes(base.begin(), base.begin() + 4111), "dno=1 var=&$a", 108030, ""},
        {"directory to 100", patch32(base, 16, 100), "dno=1 var=&$a", 0, DamagedBox(path)},
        {"directory to 8 before the end", patch32(base, 16, static_cast<uint32_t>(base.size() - 8)), "dno=1 var=&$a",
         0, DamagedBox(path)},
        {"entry number mismatch", patch32(base, e1, 2), "dno=1 var=&$a", 0, DamagedBox(path)},
        {"kind 3", withBlock(1, kind3), "dno=1 var=&$a", 0, DamagedBox(path)},
        {"stored past the end", patch32(base, e1 + 8, 100000), "dno=1 var=&$a", 0, DamagedBox(path)},
        {"expanded 0xFFFFFFFF", withBlock(1, hugeExpanded), "dno=1 var=&$a", 0, DamagedBox(path)},
        {"expanded one byte more", withBlock(1, plusOne), "dno=1 var=&$a", 0, kLoadSnappyErrorText},
        {"garbage Snappy", withBlock(1, garbageSnappy), "dno=1 var=&$a", 0, kLoadSnappyErrorText},
        {"type 4", withRecord(1, 1000, RawVariableRecord(4, {4}, 32, Bytes(32, 0))), "dno=1 var=&$a", 900000, ""},
        {"9 dimensions", withRecord(1, 1000, RawVariableRecord(1, std::vector<uint32_t>(9, 1), 8, Bytes(8, 0))),
         "dno=1 var=&$a", 900000, ""},
        {"data size 40,000,001", withRecord(1, 1000, RawVariableRecord(1, {4}, 40000001, Bytes(32, 0))),
         "dno=1 var=&$a", 108070, ""},
        {"data size not 8 per element", withRecord(1, 1000, RawVariableRecord(1, {4}, 24, Bytes(24, 0))),
         "dno=1 var=&$a", 0, DamagedBox(path)},
        {"data size past the record", withRecord(1, 1000, RawVariableRecord(1, {4}, 40, Bytes(32, 0))),
         "dno=1 var=&$a", 0, DamagedBox(path)},
        {"text of 5,000 bytes",
         withRecord(1, 1003, StringRecord({"a", "b", "c", std::string(5000, 'x'), "e", "f", "g", "h"}, {8})),
         "dno=1 var=&$s", 0, DamagedBox(path)},
        {"text length past the data",
         withRecord(1, 1003, RawVariableRecord(3, {8}, 8, Bytes{1, 0, 0, 0, 'a', 9, 0, 0})), "dno=1 var=&$s", 0,
         DamagedBox(path)},
        {"list member past the end", withBlock(3, listPastEnd), "dno=3", 0, DamagedBox(path)},
        {"list variable 65535", withBlock(3, listBadVar), "dno=3", 0, DamagedBox(path)},
        {"1024 holding a variable", withRecord(1024, 1000, intRecord), "dno=1024", 0, DamagedBox(path)},
        {"slot table sums off by one", withBlock(1024, slotsOff), "dno=1024", 0, DamagedBox(path)},
        {"garbage zlib in a slot", slotEntryGarbage, "dno=1024", 0, kLoadSlotsErrorText},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ReleaseMemorySaveSlots();
        // Slot 7 is filled by hand with a marker byte, so a failed load that cleared or replaced
        // the slots would be noticed.
        MemorySaveSlots[7].Data = static_cast<uint8_t*>(std::calloc(1, 4112));
        MemorySaveSlots[7].Length = 4112;
        MemorySaveSlots[7].Capacity = 4112;
        MemorySaveSlots[7].Data[0] = 'Z';
        WriteSave("d.sd", r.file);
        // The main script is empty and the load waits behind a label, so the state can be taken
        // after the declarations have run but before the damaged file is read.
        Run("", kDeclarations, std::string("label LOAD\n  @load name=\"d\" ") + r.args + "\n  stop\n");
        const std::string before = State();
        RunLabel("LOAD");
        if (r.code != 0) {
            EXPECT_EQ(ReportedCode(), r.code) << ReportedText();
            EXPECT_TRUE(ReportFitsItsArguments()) << ReportedText();
            EXPECT_EQ(BoxTexts(), "");
        } else if (!r.box.empty()) {
            // The comparison covers the whole record of boxes, so a second box would fail it too.
            EXPECT_EQ(BoxTexts(), r.box + "\n");
            EXPECT_EQ(RecordedBoxes()[0].caption, "");
        }
        EXPECT_EQ(State(), before);
        EXPECT_EQ(MemorySaveSlots[7].Length, 4112u);
        EXPECT_EQ(MemorySaveSlots[7].Data[0], 'Z');
        // A load that stored slots while still unpacking would leave a pointer behind in one of
        // these.
        for (uint32_t i = 0; i < kMemorySaveSlotCount; ++i)
            if (i != 7) EXPECT_EQ(MemorySaveSlots[i].Data, nullptr);
        TearDown();
        SetUp();
    }
}

}  // namespace
