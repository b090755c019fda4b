// Assemble, disassemble, assemble again: the listing of a compiled script
// is a source that gives the same bytes, for sound and damaged scripts; the
// listings of damaged data files stop at the damage instead of reading on.
#include <gtest/gtest.h>

#include "tests/tools/vtasm_test_support.h"

namespace {

using namespace vtasm_test;

// Scripts are assembled in memory, one output file is picked by name with FileOf, and Disassemble
// turns its bytes into a listing. The listing is then either assembled again by Reassemble and
// compared byte for byte, or searched for an expected text. The key a script was assembled with
// has to reach both Disassemble and Reassemble, or the bytes cannot be compared. This script is
// the shared input and mixes declarations, nested blocks, calls with a skipped argument, escaped
// and two-byte text, and raw instructions, so a construct added here is covered by the round trip
// and by the truncation test.
const char* const kGame =
    "global int $score = 5\n"
    "kept str $names[3][2] = \"none\"\n"
    "local float $t = 0.5\n"
    "label SYSTEM_START\n"
    "  int $a[10] = 7\n"
    "  $a[1] = $a[0] * 3 + 1\n"
    "  &$a = 0\n"
    "  if $a[1] > 2\n"
    "    loop 3\n"
    "      $score += $_loop\n"
    "      if $score > 5\n"
    "        break\n"
    "      end\n"
    "    endloop\n"
    "  elif $a[1] == 0\n"
    "    ifbreak 1\n"
    "  else\n"
    "    jump (\"L\" + str($score))\n"
    "  end\n"
    "  call SUB int(1, , 3) float(2.5) text(\"x\\\\y\\\"\")\n"
    "  textend 17 3\n"
    "  append \"こんにちは\"\n"
    "  appendv $score * 1.5\n"
    "  @layer name=\"bg\" file=\"bg.png\" x+=10\n"
    "  .instr 200 extra=7\n"
    "  .arg id=150 type=9 op=12 expr=5\n"
    "  stop\n"
    "label SUB\n"
    "  return int($_argi[1] + $_argi[3]) text(\"ok\")\n";

// Sets only the key; the other options keep their defaults.
vtasm::DisassembleOptions Key(std::array<uint8_t, 4> key) {
    vtasm::DisassembleOptions o;
    o.key = key;
    return o;
}

// Assembles a listing with the key written as a project line, for example A1B2C3D4 in quotes, and
// passes no key to Assemble so that the line decides. On failure the error is reported together
// with the listing, and the empty result makes the caller's comparison fail too.
Bytes Reassemble(const std::string& listing, std::array<uint8_t, 4> key) {
    vtasm::AssembleResult again = OneScript(listing, "key \"" +
                                                         [&] {
                                                             // Eight hex digits and the terminating zero.
                                                             char hex[9];
                                                             std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", key[0],
                                                                           key[1], key[2], key[3]);
                                                             return std::string(hex);
                                                         }() +
                                                         "\"\n")
                                      .Assemble(std::nullopt);
    EXPECT_TRUE(again.ok) << again.error << "\n" << listing;
    return again.ok ? FileOf(again, "vtt00000.vbn") : Bytes{};
}

// The parameter is the four-byte key.
class RoundTrip : public testing::TestWithParam<std::array<uint8_t, 4>> {};

// The first pass hands the key to Assemble directly and the second takes it from the project line,
// so equal bytes also show that both ways of giving a key agree.
TEST_P(RoundTrip, ScriptListingAssemblesToTheSameBytes) {
    std::array<uint8_t, 4> key = GetParam();
    vtasm::AssembleResult r = OneScript(kGame).Assemble(key);
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& original = FileOf(r, "vtt00000.vbn");
    std::string listing = vtasm::Disassemble("vtt00000.vbn", original, Key(key));
    EXPECT_EQ(Reassemble(listing, key), original) << listing;
}

// The second key has four different bytes, so writing them in the wrong order would change the
// result.
INSTANTIATE_TEST_SUITE_P(Keys, RoundTrip,
                         testing::Values(std::array<uint8_t, 4>{0, 0, 0, 0},
                                         std::array<uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));

// Damaged scripts: wrong counts and sizes survive the round trip as .header.
TEST(RoundTripDamaged, HeaderOverridesAndCountMismatchesAreKept) {
    // Each body makes the file contradict itself: a header count of 9 for a single instruction,
    // several header fields replaced at once, argc=3 with one argument, and argc=0 with two. The
    // listing has to carry these values, since recomputing them from the contents would give other
    // bytes.
    const char* bodies[] = {
        "stop\n.header count=9\n",
        "stop\nstop\n.header b2=5 tag=3 version=4 word7=5\n",
        ".instr 44 argc=3\n.arg id=0 expr=1\n",
        ".instr 1 argc=0\n.arg id=0 expr=\"x\"\n.arg id=2 expr=2\n",
    };
    for (const char* body : bodies) {
        vtasm::AssembleResult r = OneScript(body).Assemble();
        ASSERT_TRUE(r.ok) << r.error;
        const Bytes& original = FileOf(r, "vtt00000.vbn");
        std::string listing = vtasm::Disassemble("vtt00000.vbn", original, Key({0, 0, 0, 0}));
        EXPECT_EQ(Reassemble(listing, {0, 0, 0, 0}), original) << body << "\n" << listing;
    }
}

// Every prefix of every file of a game is listed without reading past its
// end (the sanitizers of the native build watch the reads).
TEST(DamagedListings, EveryTruncationOfEveryFileIsListedSafely) {
    vtasm::AssembleResult r = OneScript(kGame, "config title=\"タイトル\"\n").Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    for (const vtasm::OutputFile& f : r.files) {
        // Drops the directory up to the first slash. Without a slash, find gives npos, and adding
        // 1 wraps to 0, which keeps the whole name.
        std::string name = f.name.substr(f.name.find('/') + 1);
        // The long files (command list, definitions) are cut at every 13th byte.
        size_t step = f.bytes.size() > 2000 ? 13 : 1;
        // Starts at 0, so the empty file is listed too, and stops before the full size, which is
        // handled after the loop.
        for (size_t n = 0; n < f.bytes.size(); n += step) {
            Bytes cut(f.bytes.begin(), f.bytes.begin() + n);
            std::string listing = vtasm::Disassemble(name, cut, Key({0, 0, 0, 0}));
            // Even a file of zero bytes must produce some text.
            EXPECT_FALSE(listing.empty()) << name << " cut at " << n;
        }
        // The intact file must carry no damage mark; otherwise the marks would say nothing about
        // the cut ones.
        std::string whole = vtasm::Disassemble(name, f.bytes, Key({0, 0, 0, 0}));
        EXPECT_EQ(whole.find("!!"), std::string::npos) << name << ":\n" << whole;
    }
}

// In the first script the header claims 400 for b1, more than the file holds, so the listing
// reports that the file ends early. The second leaves the header alone, so the argument's offset
// of 1000 is what gets reported.
TEST(DamagedListings, ScriptFieldsThatPointOutsideAreFlagged) {
    vtasm::AssembleResult r =
        OneScript(".instr 53\n.arg id=0 len=4 off=1000\nstop\n.header b1=400\n").Assemble();
    ASSERT_TRUE(r.ok);
    std::string listing = vtasm::Disassemble("vtt00000.vbn", FileOf(r, "vtt00000.vbn"), Key({0, 0, 0, 0}));
    EXPECT_NE(listing.find("ends inside its blocks"), std::string::npos) << listing;
    vtasm::AssembleResult r2 = OneScript(".instr 53\n.arg id=0 len=4 off=1000\n").Assemble();
    std::string l2 = vtasm::Disassemble("vtt00000.vbn", FileOf(r2, "vtt00000.vbn"), Key({0, 0, 0, 0}));
    EXPECT_NE(l2.find("outside block 3"), std::string::npos) << l2;
}

// The extra project lines set a few fields, and each must reappear in the listing of the data file
// that stores it.
TEST(DataListings, ReadBackTheProjectFields) {
    vtasm::AssembleResult r = OneScript("label SYSTEM_START\nstop\n",
                                        "config width=800 title=\"テスト\"\nvariables word=9\nerror 5 \"five\"\n"
                                        "patch \"vtl.vbn\" 1045 u8 0\n")
                                  .Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    // Lists one output file of r by name.
    auto L = [&](const char* n) { return vtasm::Disassemble(n, FileOf(r, n), Key({0, 0, 0, 0})); };
    // Only the width is set above; the height of 480 appears without being given.
    EXPECT_NE(L("vtcfg.vbn").find("config width=800 height=480"), std::string::npos);
    EXPECT_NE(L("vtcfg.vbn").find("title=\"テスト\""), std::string::npos);
    EXPECT_NE(L("vtt.vbn").find("word=9"), std::string::npos);
    EXPECT_NE(L("vte.vbn").find("error 5 \"five\""), std::string::npos);
    EXPECT_NE(L("vtt_list.vbn").find("script 0 \"main.vts\" value=0"), std::string::npos);
    // Neither this command nor the variable below comes from the test's own source; the variable
    // is listed by its number, as #0.
    EXPECT_NE(L("vtc.vbn").find("28 framerate 0:rate:n:2 1:skip:n:0"), std::string::npos);
    EXPECT_NE(L("vtv.vbn").find("kept int #0[16] class=0 = 0"), std::string::npos);
    // The patched hash byte no longer matches the name.
    EXPECT_NE(L("vtl.vbn").find("!! the name hashes to"), std::string::npos) << L("vtl.vbn");
}

}  // namespace
