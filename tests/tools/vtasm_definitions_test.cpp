// The two definition files: their syntax, their errors, and the shared
// files' coverage of every command number and built-in the engine reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/vtasm/asm_error.h"
#include "tools/vtasm/definition_tables.h"

namespace {

// Small definition texts go through ParseCommandTable and ParseBuiltinTable, and the resulting
// tables are compared entry by entry; malformed texts must end in an AsmError. The last test sends
// whole files through the same two parsers, with paths taken from the VTASM_DEFAULT_ macros.
// ReadFile loads them in binary mode so the parser sees the bytes unchanged, and a path that
// cannot be opened yields an empty string. The tests share no state and can run in any order.
std::string ReadFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(CommandTable, RangesOfIdsGapsAndKinds) {
    vtasm::CommandTable t = vtasm::ParseCommandTable(
        "# comment\n5 thing 0:name:t 2..4:v:n:13 7:raw:r  # trailing comment\n2 other\n", "c.txt");
    // The table is indexed by command number, so the highest number, 5, gives six slots, and the
    // numbers no line mentions stay undefined. The assertion must stop the test here because slot
    // 5 is read next.
    ASSERT_EQ(t.commands.size(), 6u);
    const vtasm::CommandDef& c = t.commands[5];
    ASSERT_EQ(c.params.size(), 8u);
    EXPECT_EQ(c.params[0].name, "name");
    EXPECT_EQ(c.params[0].kind, vtasm::kParamText);
    EXPECT_FALSE(c.params[1].defined);
    // A range numbers its names from 1: ids 2..4 with the name v become v1, v2 and v3, so v2 is id
    // 3.
    EXPECT_EQ(c.params[2].name, "v1");
    EXPECT_EQ(c.params[4].name, "v3");
    EXPECT_EQ(c.params[4].range, 13);
    EXPECT_EQ(c.params[7].kind, vtasm::kParamRaw);
    EXPECT_EQ(c.FindParam("v2"), 3);
    EXPECT_EQ(t.Find("other"), 2);
    EXPECT_FALSE(t.commands[0].defined);
    EXPECT_EQ(t.NameOf(0), "#0");
}

TEST(CommandTable, ErrorsNameTheLine) {
    struct Bad {
        const char* text;
        // A part of the expected text, starting with file, line and column, both counted from 1.
        // In "1 a 3..2:x:n" column 8 is the 2 that ends the backward range.
        const char* message;
    } cases[] = {
        {"1 a\n1 b\n", "c.txt:2:3: command 1 defined twice"},
        {"1 a\n2 a\n", "c.txt:2:3: command name a used twice"},
        {"1 a 0:x:n 0:y:n\n", "c.txt:1:15: parameter id 0 defined twice"},
        {"1 a 0:x:q\n", "c.txt:1:9: a parameter kind is"},
        {"1 a 0:x:n:300\n", "c.txt:1:11: a range code is a byte"},
        {"300 a\n", "c.txt:1:1: a command number runs from 0 to 255"},
        {"1 a 3..2:x:n\n", "c.txt:1:8: bad parameter id"},
    };
    for (const Bad& b : cases) {
        try {
            vtasm::ParseCommandTable(b.text, "c.txt");
            // Reached only when the parser returned without throwing.
            ADD_FAILURE() << "accepted: " << b.text;
        } catch (const vtasm::AsmError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
}

TEST(BuiltinTable, TypesDimensionsRangesAndKeyMap) {
    vtasm::BuiltinTable t =
        vtasm::ParseBuiltinTable("0 int [16] date\n10 float pi\n276..279 int [16] joy\n12 str [9][2]\n"
                                 "keymap identity\nkeymap 1..3=200 255=7\n",
                                 "b.txt");
    // One entry each for 0, 10 and 12, and four for 276..279.
    ASSERT_EQ(t.vars.size(), 7u);
    EXPECT_EQ(t.FindName("date")->dims, std::vector<uint32_t>{16});
    EXPECT_EQ(t.FindName("pi")->type, vtasm::kTypeFloat);
    // Unlike parameter ranges, built-in ranges count their names from 0: joy0 is 276, so joy2 is
    // 278.
    EXPECT_EQ(t.FindName("joy2")->number, 278);
    EXPECT_EQ(t.FindNumber(12)->dims, (std::vector<uint32_t>{9, 2}));
    EXPECT_EQ(t.FindNumber(12)->name, "");
    EXPECT_EQ(t.keymap[0], 0);
    EXPECT_EQ(t.keymap[1], 200);
    // A key range maps to consecutive targets: 1..3=200 gives 200, 201 and 202. Key 4 below keeps
    // the value from the identity line, which the later line overrides only where it names a key.
    EXPECT_EQ(t.keymap[3], 202);
    EXPECT_EQ(t.keymap[4], 4);
    EXPECT_EQ(t.keymap[255], 7);
    for (const char* bad : {"1000 int x\n", "1 text x\n", "1 int [0] x\n", "1 int a\n1 int b\n", "1 int a\n2 int a\n",
                            "keymap 1=256\n", "1 int [1][1][1][1][1][1][1][1][1] x\n"}) {
        EXPECT_THROW(vtasm::ParseBuiltinTable(bad, "b.txt"), vtasm::AsmError) << bad;
    }
}

// The shared files: every command number the engine's handler table has,
// every built-in number the getters answer, and the key map's keys.
TEST(SharedDefinitions, CoverEveryCommandAndBuiltin) {
    vtasm::CommandTable c = vtasm::ParseCommandTable(ReadFile(VTASM_DEFAULT_COMMANDS), "commands.txt");
    ASSERT_EQ(c.commands.size(), 121u);
    for (int n = 0; n <= 120; ++n) EXPECT_TRUE(c.commands[n].defined) << n;
    vtasm::BuiltinTable b = vtasm::ParseBuiltinTable(ReadFile(VTASM_DEFAULT_BUILTINS), "builtins.txt");
    std::vector<int> numbers;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) numbers.push_back(n);
    // Numbers 16..47 and 71..102 are left out, so the shared file may lack them.
    for (int n = 48; n <= 70; ++n) numbers.push_back(n);
    for (int n = 103; n <= 547; ++n) numbers.push_back(n);
    for (int n : numbers) EXPECT_NE(b.FindNumber(n), nullptr) << n;
    // Types the evaluator dispatches on.
    EXPECT_EQ(b.FindNumber(10)->type, vtasm::kTypeFloat);
    EXPECT_EQ(b.FindNumber(51)->type, vtasm::kTypeFloat);
    EXPECT_EQ(b.FindNumber(54)->type, vtasm::kTypeFloat);
    for (int n : {12, 14, 52, 55, 62, 69, 103, 104, 105, 106, 107, 122, 123, 125, 127, 128, 129, 130, 131})
        EXPECT_EQ(b.FindNumber(n)->type, vtasm::kTypeText) << n;
    // Call arguments and registers are indexed 0..16.
    for (int n = 53; n <= 69; ++n) EXPECT_EQ(b.FindNumber(n)->dims, std::vector<uint32_t>{17}) << n;
    // The map: any key, the mouse keys, then the first tracked keys.
    EXPECT_EQ(b.keymap[0], 0);
    EXPECT_EQ(b.keymap[3], 4);
    EXPECT_EQ(b.keymap[6], 7);
    EXPECT_EQ(b.keymap[7], 8);      // BACK
    // Tracked keys start at index 7, so the 117th sits at 7 + 116 = 123 and index 124 is already
    // past them.
    EXPECT_EQ(b.keymap[123], 226);  // OEM_102, the 117th tracked key
    EXPECT_EQ(b.keymap[124], 0);
}

}  // namespace
