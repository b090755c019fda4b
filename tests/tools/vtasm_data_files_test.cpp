// The data files of "vtbin" against offsets and values worked out by hand
// from their layouts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/hash.h"
#include "core/files/pack_names.h"
#include "tests/tools/vtasm_test_support.h"
#include "tools/vtasm/definition_tables.h"

namespace {

using namespace vtasm_test;

// Assembles small projects in memory, takes single output files from the result and compares their
// bytes with values computed by hand. Numbers are stored least significant byte first, and the
// files begin with a header whose size differs from file to file. Tables of variable-length
// records are walked from the first record on, so one wrong length shifts all that follows; such
// walks end by checking that they stop exactly at the end of the file. Most projects skip the
// checks for a playable game, which is why a lone stop will do as a script. The last test reads
// files from disk instead.
TEST(ConfigFile, FieldsStandAtTheirOffsets) {
    MemoryProject p = OneScript("label SYSTEM_START\n  stop\n",
                                "config width=800 height=600 show=0 thread=1 debug=1 sound=2 sizable=1 framed=0\n"
                                "config option3=9 source1=1 source2=1 reserved=7 images=2,3 sounds=5\n"
                                "config title=\"VMテスト\"\n");
    vtasm::AssembleResult r = p.Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& c = FileOf(r, "vtcfg.vbn");
    // "VMテスト" in code page 932: 56 4D 83 65 83 58 83 67.
    Bytes title = HexBytes("564D836583588367");
    // 78 bytes of fixed fields come first and the title follows without a closing zero: 78 + 8 =
    // 86 bytes here.
    ASSERT_EQ(c.size(), 78u + title.size());
    EXPECT_EQ(U32(c, 16), 800u);
    EXPECT_EQ(U32(c, 20), 600u);
    EXPECT_EQ(U32(c, 24), 0u);
    // The picture formats fill eight bytes from offset 28 and the sound formats four from 36, one
    // byte each; places not given are zero.
    EXPECT_EQ(Bytes(c.begin() + 28, c.begin() + 36), HexBytes("0203000000000000"));
    EXPECT_EQ(Bytes(c.begin() + 36, c.begin() + 40), HexBytes("05000000"));
    // Word i stands at 40 + 4i: sound=2 is i = 2 at offset 48, framed=0 is i = 4 at 56, and
    // reserved=7 is i = 8 at 72.
    const uint32_t words[] = {1, 1, 2, 1, 0, 9, 1, 1, 7};  // offsets 40 .. 72
    for (int i = 0; i < 9; ++i) EXPECT_EQ(U32(c, 40 + 4 * i), words[i]) << "offset " << 40 + 4 * i;
    EXPECT_EQ(U16(c, 76), title.size());
    EXPECT_EQ(Bytes(c.begin() + 78, c.end()), title);
}

TEST(ConfigFile, DefaultsAndAFalseTitleLength) {
    // titlelength= sets only the length field: it says 129 although no title byte follows and the
    // file ends at 78.
    vtasm::AssembleResult r = OneScript("stop\n", "config titlelength=129 width=0 height=0\n").Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& c = FileOf(r, "vtcfg.vbn");
    EXPECT_EQ(c.size(), 78u);
    EXPECT_EQ(U32(c, 16), 0u);
    EXPECT_EQ(U32(c, 20), 0u);
    EXPECT_EQ(U32(c, 24), 1u);  // shown after the first frame
    EXPECT_EQ(U16(c, 76), 129u);
    EXPECT_EQ(U32(c, 48), 1u);  // sound on
    EXPECT_EQ(U32(c, 56), 1u);  // framed
}

TEST(ErrorFile, RecordsFollowTheFourWordHeader) {
    // The errors directive starts an empty list in place of the shared texts, so exactly two
    // records remain. The codes are given in falling order to show that the file is sorted.
    vtasm::AssembleResult r =
        OneScript("stop\n", "errors\nerror 900050 \"unknown\"\nerror 101000 \"%s: %s\"\n").Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& e = FileOf(r, "vte.vbn");
    EXPECT_EQ(U32(e, 8), 2u);
    // Sorted by code: 101000 = 0x18A88, 900050 = 0xDBBD2.
    Bytes want = HexBytes("888A0100 25733A20257300 D2BB0D00 756E6B6E6F776E00");
    // A record is a 32-bit code and a text closed by a zero byte, with no padding between records.
    EXPECT_EQ(Bytes(e.begin() + 16, e.end()), want);
}

TEST(ErrorFile, MoreThanTheEngineKeepsAreWrittenForNegativeFixtures) {
    std::string project = "errors\n";
    // Each record takes four bytes of code and two for "t" with its zero, so the file has 16 + 257
    // * 6 = 1558 bytes. One more than 256 must still assemble.
    for (int i = 0; i < 257; ++i) project += "error " + std::to_string(100 + i) + " \"t\"\n";
    vtasm::AssembleResult r = OneScript("stop\n", project).Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& e = FileOf(r, "vte.vbn");
    EXPECT_EQ(U32(e, 8), 257u);
    EXPECT_EQ(e.size(), 16u + 257 * 6);
}

TEST(ErrorFile, TheSharedTextsAreUsedByDefault) {
    vtasm::AssembleResult r = OneScript("stop\n").Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& e = FileOf(r, "vte.vbn");
    EXPECT_GT(U32(e, 8), 30u);
    EXPECT_LE(U32(e, 8), 256u);
}

TEST(CommandFile, RecordsTextsAndKeyMap) {
    vtasm::AssembleResult r = OneScript("stop\n", "keymap 0=200 255=9\nerrno 36 \"deadlock\"\n").Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& c = FileOf(r, "vtc.vbn");
    EXPECT_EQ(U32(c, 8), 121u);
    // Command 0 "nop" without parameters, then command 1 "layer" whose
    // first parameter is the text "name" (kind 1, no range).
    EXPECT_EQ(Bytes(c.begin() + 16, c.begin() + 33), HexBytes("6E6F7000 00 6C6179657200 3A 6E616D6500"));
    // The bytes compared above number 17: "nop" takes 4 and its count 1, "layer" 6 and its count
    // 1, "name" 5. From 16 on they end at 33, where the kind stands, followed by the range.
    EXPECT_EQ(c[33], 1);
    EXPECT_EQ(c[34], 0);
    // The key map is the last 256 bytes; the 37th runtime text ends before it.
    ASSERT_GT(c.size(), 256u + 9);
    EXPECT_EQ(c[c.size() - 256], 200);
    // Key 3 is not in the keymap line, so its shared value must survive: the directive replaces
    // single entries, not the whole map.
    EXPECT_EQ(c[c.size() - 256 + 3], 4);  // middle button, from the shared map
    EXPECT_EQ(c[c.size() - 1], 9);
    // errno 36 is the last of the texts numbered 0 to 36, so its nine bytes, closing zero
    // included, touch the key map.
    std::string tail(c.end() - 256 - 9, c.end() - 256);
    EXPECT_EQ(tail, std::string("deadlock\0", 9));
}

// Walks vtc.vbn as the engine does and checks the parameters that the
// handlers depend on.
TEST(CommandFile, SharedDefinitionsGiveTheFlowAndRangeParameters) {
    vtasm::AssembleResult r = OneScript("stop\n").Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& c = FileOf(r, "vtc.vbn");
    size_t at = 16;
    struct Param {
        std::string name;
        int kind, range;
    };
    std::vector<std::pair<std::string, std::vector<Param>>> cmds;
    // A command is a name closed by zero, a byte with the number of parameters, and for each
    // parameter a name closed by zero, a kind byte and a range byte. Nothing gives a record's
    // size, so the next one is found only by reading this one through.
    for (uint32_t n = 0; n < U32(c, 8); ++n) {
        std::string name(reinterpret_cast<const char*>(&c[at]));
        at += name.size() + 1;
        int a = c[at++];
        std::vector<Param> ps;
        for (int k = 0; k < a; ++k) {
            std::string pn(reinterpret_cast<const char*>(&c[at]));
            at += pn.size() + 1;
            ps.push_back({pn, c[at], c[at + 1]});
            at += 2;
        }
        cmds.push_back({name, ps});
    }
    // The 37 runtime texts are only stepped over. Landing exactly 256 bytes before the end shows
    // that no field of the walk was misread.
    for (int i = 0; i < 37; ++i) at += std::strlen(reinterpret_cast<const char*>(&c[at])) + 1;
    EXPECT_EQ(at + 256, c.size());
    // The checks below index this list by command number, so a short list must stop the test here.
    ASSERT_EQ(cmds.size(), 121u);
    for (const auto& [name, ps] : cmds) EXPECT_LE(ps.size(), 100u) << name;
    // Call: label text, integers numbers, floats raw, texts text.
    ASSERT_EQ(cmds[43].second.size(), 49u);
    // Id 0 is the label, 1 to 16 the integers, 17 to 32 the floats and 33 to 48 the texts, 49 in
    // all. The ids checked are those next to the borders, where a shift by one would show. Return
    // has no label, so its borders lie one lower.
    EXPECT_EQ(cmds[43].second[0].kind, 1);
    EXPECT_EQ(cmds[43].second[16].kind, 0);
    EXPECT_EQ(cmds[43].second[17].kind, 2);
    EXPECT_EQ(cmds[43].second[33].kind, 1);
    // Return: integer k at id k-1, float k at 15+k (raw), text k at 31+k.
    ASSERT_EQ(cmds[79].second.size(), 48u);
    EXPECT_EQ(cmds[79].second[15].kind, 0);
    EXPECT_EQ(cmds[79].second[16].kind, 2);
    EXPECT_EQ(cmds[79].second[32].kind, 1);
    // Records that their handlers read themselves are raw, so that a
    // decode never evaluates a field holding an instruction index.
    for (int n : {11, 42, 44, 53})
        for (const Param& p : cmds[n].second) EXPECT_EQ(p.kind, 2) << n << " " << p.name;
    // The declare commands, the loop and the append commands are raw.
    for (int n : {25, 50, 92}) {
        EXPECT_EQ(cmds[n].second[0].kind, 2) << n;
        EXPECT_EQ(cmds[n].second[1].kind, 2) << n;
    }
    EXPECT_EQ(cmds[55].second[0].kind, 2);
    EXPECT_EQ(cmds[108].second[0].kind, 2);
    EXPECT_EQ(cmds[112].second[0].kind, 2);
    // The frame rate is at least 1; window numbers are 0..3.
    EXPECT_EQ(cmds[28].second[0].range, 2);
    for (int n : {105, 106, 107}) EXPECT_EQ(cmds[n].second[0].range, 28) << n;
    // Command option: id p is the option of command p - 2.
    EXPECT_EQ(cmds[14].second[3].name, "opt1");
    EXPECT_EQ(cmds[14].second[99].name, "opt97");
}

TEST(VariableFiles, HeaderListAndDefinitions) {
    MemoryProject p;
    p.files["project.vtp"] =
        "script 0 \"main.vts\"\nscript 1 \"sub/two.vts\" value=77\nvariables word=0x1234\n";
    p.files["main.vts"] =
        "global int $g = -2\nkept str $k[3][2] = \"ab\"\nglobal float $f @1500 class=4 = 0.5\nlabel SYSTEM_START\n"
        "  stop\n";
    p.files["sub/two.vts"] = "local int $l[4]\n  $l[0] = $g\n";
    vtasm::AssembleResult r = p.Assemble();
    ASSERT_TRUE(r.ok) << r.error;

    const Bytes& t = FileOf(r, "vtt.vbn");
    ASSERT_EQ(t.size(), 16u);
    EXPECT_EQ(U32(t, 4), 555u);
    // $f has the highest number by its fixed 1500, although $l, declared after it, gets only 1002.
    EXPECT_EQ(U32(t, 8), 1500u);  // the highest variable number
    EXPECT_EQ(U32(t, 12), 0x1234u);

    const Bytes& l = FileOf(r, "vtt_list.vbn");
    EXPECT_EQ(U32(l, 8), 2u);
    // {k, L, name, 16 bytes, value}: "main.vts" then "sub\two.vts".
    Bytes want = HexBytes("00000000 08000000 6D61696E2E767473 00000000000000000000000000000000 00000000"
                          "01000000 0B000000 7375625C74776F2E767473 00000000000000000000000000000000 4D000000");
    // The slash of "sub/two.vts" is stored as a backslash, and value=77 ends up in the last word
    // as 4D. A script without a value gets 0 there.
    EXPECT_EQ(Bytes(l.begin() + 12, l.end()), want);

    const Bytes& v = FileOf(r, "vtv.vbn");
    size_t count = U16(v, 8);
    // Walk the entries; the built-ins come first, then the project's.
    size_t at = 10;
    std::vector<size_t> starts;
    for (size_t i = 0; i < count; ++i) {
        starts.push_back(at);
        int type = v[at + 6], dims = v[at + 7];
        // Eight fixed bytes and four for each dimension come before the initial value. A text
        // (type 3) stores a 16-bit length and that many bytes of code, other types eight bytes. $k
        // takes 8 + 8 + 2 + 7 = 25.
        at += 8 + 4 * dims;
        at += type == 3 ? 2 + U16(v, at) : 8;
    }
    EXPECT_EQ(at, v.size());
    // $g: scope 1, class 1, number 1000, integer, -2.
    size_t g = starts[count - 4];
    EXPECT_EQ(Bytes(v.begin() + g, v.begin() + g + 16), HexBytes("0101 0000 E803 01 00 FEFFFFFFFFFFFFFF"));
    // $k: scope 3, number 1001, text [3][2], initial value "ab" as byte code.
    size_t k = starts[count - 3];
    EXPECT_EQ(Bytes(v.begin() + k, v.begin() + k + 25),
              HexBytes("0301 0000 E903 03 02 03000000 02000000 0700 4D0400 22616222"));
    // $f: fixed number 1500, class 4, 0.5.
    size_t f = starts[count - 2];
    EXPECT_EQ(Bytes(v.begin() + f, v.begin() + f + 16), HexBytes("0104 0000 DC05 02 00 000000000000E03F"));
    // $l: local to script 1, [4], next free number 1002.
    size_t loc = starts[count - 1];
    EXPECT_EQ(Bytes(v.begin() + loc, v.begin() + loc + 20), HexBytes("0201 0100 EA03 01 01 04000000 0000000000000000"));
    // Built-in 0 first: kept, class 0 (no list save or re-initialisation
    // selects it), integer, [16].
    EXPECT_EQ(Bytes(v.begin() + 10, v.begin() + 22), HexBytes("0300 0000 0000 01 01 10000000"));
    // The project's four variables are the last entries, so all before them are built in. Writing
    // i + 4 < count avoids a subtraction that would wrap round for a small unsigned count.
    for (size_t i = 0; i + 4 < count; ++i) EXPECT_EQ(v[starts[i] + 1], 0) << "built-in entry " << i;
}

TEST(LabelFile, BucketsAndRecordsInHashOrder) {
    // A label's index counts instructions, not lines: return is 0, if 1, loop 2 and stop 3. INNER
    // therefore gets 3 and stands inside one if and one loop, while SUB and SYSTEM_START stand
    // outside both.
    MemoryProject p = OneScript(
        "label SUB\n  return\nlabel SYSTEM_START\n  if 1\n    loop 2\nlabel INNER\n      stop\n    endloop\n  end\n");
    vtasm::AssembleResult r = p.Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& l = FileOf(r, "vtl.vbn");
    ASSERT_EQ(U32(l, 8), 3u);
    struct Label {
        std::string name;
        uint32_t index;
        int if_depth, loop_depth;
    } labels[] = {{"SUB", 0, 0, 0}, {"SYSTEM_START", 1, 0, 0}, {"INNER", 3, 1, 1}};
    // A hash worked out apart from this code pins the function, since the expected order below is
    // computed with the same one.
    EXPECT_EQ(MurmurHash2("SYSTEM_START", 12, 0), 0x674E0092u);
    std::vector<std::pair<uint32_t, Label>> sorted;
    for (const Label& lb : labels) sorted.push_back({MurmurHash2(lb.name.data(), lb.name.size(), 0), lb});
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t below = 0;
        // Entry b counts the labels whose top hash byte is below b, which is where bucket b starts
        // in the sorted records. SYSTEM_START, 0x674E0092, has top byte 0x67 = 103 and so counts
        // from entry 104 on.
        for (auto& s : sorted) below += (s.first >> 24) < b;
        EXPECT_EQ(U32(l, 12 + 4 * b), below) << "bucket " << b;
    }
    // The records start after 12 bytes of header and 256 words of buckets: 12 + 1024 = 1036.
    size_t at = 1036;
    for (auto& [hash, lb] : sorted) {
        // The name has no closing zero, so this length alone says where the other fields lie; a
        // wrong one ends the test.
        ASSERT_EQ(l[at], lb.name.size());
        EXPECT_EQ(std::string(l.begin() + at + 1, l.begin() + at + 1 + lb.name.size()), lb.name);
        at += 1 + lb.name.size();
        EXPECT_EQ(U32(l, at), hash);
        EXPECT_EQ(U32(l, at + 4), lb.index) << lb.name;
        EXPECT_EQ(U16(l, at + 8), 0u);
        EXPECT_EQ(l[at + 10], lb.if_depth) << lb.name;
        EXPECT_EQ(l[at + 11], lb.loop_depth) << lb.name;
        at += 12;
    }
    EXPECT_EQ(at, l.size());
}

TEST(ScriptKey, ComesFromTheEngineTitleWordMostSignificantByteFirst) {
    uint32_t crc = Crc32(kScriptTitleWord, kScriptTitleWordLength);
    std::array<uint8_t, 4> key = vtasm::DefaultScriptKey();
    EXPECT_EQ(key[0], crc >> 24);
    EXPECT_EQ(key[1], (crc >> 16) & 0xFF);
    EXPECT_EQ(key[2], (crc >> 8) & 0xFF);
    EXPECT_EQ(key[3], crc & 0xFF);
    // CRC-32 of "123456789" is CBF43926.
    EXPECT_EQ(vtasm::ScriptKeyFromTitleWord("123456789"), (std::array<uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
}

// Each block is scrambled from its own first byte; the header is not.
TEST(CompiledScript, EachBlockIsScrambledFromItsOwnStart) {
    MemoryProject p = OneScript("label SYSTEM_START\n  $_droppedcount = 5\n  stop\n", "key \"A1B2C3D4\"\n");
    // With nullopt the script is scrambled with the key of the project's key line; the default
    // call leaves it plain, which gives the bytes to compare with.
    vtasm::AssembleResult scrambled = p.Assemble(std::nullopt);
    vtasm::AssembleResult plain = p.Assemble();
    ASSERT_TRUE(scrambled.ok && plain.ok) << scrambled.error;
    const Bytes& s = FileOf(scrambled, "vtt00000.vbn");
    const Bytes& c = FileOf(plain, "vtt00000.vbn");
    ASSERT_EQ(s.size(), c.size());
    // Header: count 2, blocks of 8, 24, 10 and 8 bytes.
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 32),
              HexBytes("00000000 00000000 02000000 08000000 18000000 0A000000 08000000 00000000"));
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 32), Bytes(c.begin(), c.begin() + 32));
    // Block 1: {53, 2, 0}, {13, 0, 0}; block 4: lines 2 and 3.
    EXPECT_EQ(Bytes(c.begin() + 32, c.begin() + 40), HexBytes("35020000 0D000000"));
    EXPECT_EQ(Bytes(c.end() - 8, c.end()), HexBytes("02000000 03000000"));
    const uint8_t key[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    // The starts follow from the block sizes in the header: 32 + 8 = 40, 40 + 24 = 64, 64 + 10 =
    // 74 and 74 + 8 = 82. Block 4 starts 42 bytes after block 1, so a key running on across blocks
    // would be at its third byte there, not its first.
    size_t starts[4] = {32, 40, 64, 74};
    size_t ends[4] = {40, 64, 74, 82};
    for (int b = 0; b < 4; ++b)
        for (size_t i = starts[b]; i < ends[b]; ++i)
            EXPECT_EQ(s[i], c[i] ^ key[(i - starts[b]) % 4]) << "block " << b + 1 << " byte " << i - starts[b];
}

TEST(Damage, PatchTruncateExtendOmitAndHeaderWords) {
    vtasm::AssembleResult r = OneScript("label SYSTEM_START\n  stop\n",
                                        "header \"vtt.vbn\" version=554 tag=7\n"
                                        "patch \"vtt_list.vbn\" 12 u32 1\n"
                                        "truncate \"vtc.vbn\" 20\n"
                                        "extend \"vte.vbn\" \"ABCD\"\n"
                                        "omit \"vtv.vbn\"\n"
                                        "patch \"vtbin/vtl.vbn\" 1036 u8 200\n")
                                  .Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    // The tag is the first word of the header and the version the second, whatever their order in
    // the directive.
    EXPECT_EQ(U32(FileOf(r, "vtt.vbn"), 0), 7u);
    EXPECT_EQ(U32(FileOf(r, "vtt.vbn"), 4), 554u);
    EXPECT_EQ(U32(FileOf(r, "vtt_list.vbn"), 12), 1u);  // script number = count
    EXPECT_EQ(FileOf(r, "vtc.vbn").size(), 20u);
    const Bytes& e = FileOf(r, "vte.vbn");
    EXPECT_EQ(Bytes(e.end() - 2, e.end()), HexBytes("ABCD"));
    EXPECT_EQ(r.Find("vtv.vbn"), nullptr);
    // A name may carry the "vtbin/" prefix and still mean the same file. Offset 1036 is the length
    // byte of the first label record, which now claims 200.
    EXPECT_EQ(FileOf(r, "vtl.vbn")[1036], 200);

    // vtt.vbn has 16 bytes and a 32-bit value at 14 would need 18, so the patch is an error and
    // does not lengthen the file.
    vtasm::AssembleResult beyond = OneScript("stop\n", "patch \"vtt.vbn\" 14 u32 1\n").Assemble();
    EXPECT_FALSE(beyond.ok);
    EXPECT_NE(beyond.error.find("beyond the end"), std::string::npos) << beyond.error;
}

// The build-time function wrote the fixture game of this folder.
TEST(AssembleGameFunction, WroteTheFixtureGame) {
    for (const char* name : {"vtcfg.vbn", "vte.vbn", "vtc.vbn", "vtt.vbn", "vtt_list.vbn", "vtv.vbn", "vtl.vbn",
                             "vtt00000.vbn"}) {
        std::ifstream f(std::string(VTASM_FIXTURE_OUTPUT) + "/vtbin/" + name, std::ios::binary);
        EXPECT_TRUE(f.good()) << name;
    }
    std::ifstream f(std::string(VTASM_FIXTURE_OUTPUT) + "/vtbin/vtcfg.vbn", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string cfg = ss.str();
    // The width word at 16 and the height word at 20 end at byte 24; a shorter file must stop the
    // test before it is indexed.
    ASSERT_GE(cfg.size(), 24u);
    // The casts keep bytes above 0x7F from turning negative where char is signed. 320 is 0x0140,
    // read as 0x40 and 0x01 shifted by 8.
    EXPECT_EQ(static_cast<uint8_t>(cfg[16]) | static_cast<uint8_t>(cfg[17]) << 8, 320);
}

}  // namespace
