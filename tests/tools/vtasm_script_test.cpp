// Scripts compiled to instruction records: the flow-control targets, the
// call and return records with their extra words, the text commands, the
// generic command line, and the errors a bad source gets.
#include <gtest/gtest.h>

#include "tests/tools/vtasm_test_support.h"

namespace {

using namespace vtasm_test;

// Compiles short script sources held in memory and checks the binary result instruction by
// instruction, or checks the message a faulty source or project file gives. Compile wraps a body
// in a one-script project, assembles it and hands the bytes of vtt00000.vbn to ScriptView, whose
// decoded instructions and argument records the tests compare with literal byte code. When
// assembling fails, Compile records the error and returns the view of a 32-byte zero header, which
// holds no instructions. Tests that need several files, header bytes or an expected failure call
// Assemble themselves. Tests share no state, since every one builds its own project.
ScriptView Compile(const std::string& body, const std::string& extra_project = "") {
    vtasm::AssembleResult r = OneScript(body, extra_project).Assemble();
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok) return ScriptView(Bytes(32, 0));
    return ScriptView(FileOf(r, "vtt00000.vbn"));
}

// Reduces a script to its command numbers, widened from bytes to int so they compare directly with
// a plain int list. A wrong order or a missing instruction then shows up in one comparison.
std::vector<int> Commands(const ScriptView& s) {
    std::vector<int> c;
    for (const auto& i : s.ins) c.push_back(i.command);
    return c;
}

TEST(FlowControl, IfElifElseChainsItsTargets) {
    ScriptView s = Compile(
        "if $_loop == 1\n"  // 0
        "  stop\n"          // 1
        "elif $_loop == 2\n"  // 2: 45, 3: 11
        "  stop\n"          // 4
        "elif $_loop == 3\n"  // 5: 45, 6: 11
        "  stop\n"          // 7
        "else\n"            // 8: 45, 9: 11
        "  stop\n"          // 10
        "end\n");           // 11: 48
    // Nine source lines give twelve instructions because both elif lines and the else compile to a
    // pair, 45 followed by 11. Targets therefore count instructions, not source lines.
    EXPECT_EQ(Commands(s), (std::vector<int>{44, 13, 45, 11, 13, 45, 11, 13, 45, 11, 13, 48}));
    // IF: condition, ELSE target (the first ELSE IF), END.
    ASSERT_EQ(s.ins[0].args.size(), 3u);
    // The length field carries a jump target here, an instruction index instead of a byte count.
    // The target 3 is the 11 of the first pair and not the 45 at index 2 ahead of it.
    EXPECT_EQ(s.ins[0].args[1].length, 3u);
    EXPECT_EQ(s.ins[0].args[2].length, 11u);
    // Each ELSE IF names the next one; the plain ELSE is an ELSE IF without records.
    ASSERT_EQ(s.ins[3].args.size(), 2u);
    // The chain runs 3 to 6 to 9, from one 11 to the next, and stops at the else, whose 11 has no
    // records to lead further.
    EXPECT_EQ(s.ins[3].args[1].length, 6u);
    EXPECT_EQ(s.ins[6].args[1].length, 9u);
    EXPECT_TRUE(s.ins[9].args.empty());
    EXPECT_TRUE(s.ins[2].args.empty());
    EXPECT_TRUE(s.ins[11].args.empty());
}

TEST(FlowControl, IfWithoutElseHasNoElseTarget) {
    ScriptView s = Compile("if 1\n  stop\nend\n");
    // Index 0 can stand for "no else" because an else always comes after its if and so can't be
    // instruction 0. The record stays in place, which keeps the END target at args[2].
    EXPECT_EQ(s.ins[0].args[1].length, 0u);
    EXPECT_EQ(s.ins[0].args[2].length, 2u);
}

TEST(FlowControl, LoopsBreaksAndBlockJumps) {
    ScriptView s = Compile(
        "loop\n"          // 0: endless
        "  loop $_loop\n"  // 1
        "    break 2\n"   // 2
        "    continue\n"  // 3
        "    ifbreak\n"   // 4
        "    ifrepeat 3\n"  // 5
        "  endloop\n"     // 6
        "endloop\n");     // 7
    EXPECT_EQ(Commands(s), (std::vector<int>{55, 55, 56, 57, 46, 47, 58, 58}));
    // The byte code is an opcode, a two-byte little-endian length and the payload: 42, length 1,
    // then FF, which is -1 as a signed byte.
    EXPECT_EQ(s.ins[0].args[0].code, HexBytes("420100FF"));  // count -1
    EXPECT_EQ(s.ins[0].args[1].id, 1);
    // Ends pair with the innermost open loop: the inner loop at 1 closes at 6, the outer one at 0
    // closes at 7.
    EXPECT_EQ(s.ins[0].args[1].length, 7u);
    EXPECT_EQ(s.ins[1].args[1].length, 6u);
    // A variable is 24 followed by its number in two little-endian bytes, so 243000 is number
    // 0x0030 = 48, the one $_loop stands for.
    EXPECT_EQ(s.ins[1].args[0].code, HexBytes("480300 243000"));
    EXPECT_EQ(s.ins[2].args[0].code, HexBytes("42010002"));
    EXPECT_TRUE(s.ins[3].args.empty());
    EXPECT_TRUE(s.ins[4].args.empty());
    EXPECT_EQ(s.ins[5].args[0].code, HexBytes("42010003"));
}

TEST(FlowControl, JumpCallAndReturnRecords) {
    ScriptView s = Compile(
        "jump TARGET\n"
        "jump (\"T\" + str($_loop))\n"
        "call SUB int(1, , 3) float(2.5) text(\"x\")\n"
        "call SUB\n"
        "call SUB float(1, 2, 3, 4, 5)\n"
        "label SUB\n"
        "label TARGET\n"
        "return int(7) float(, 0.5) text(\"a\", \"b\")\n"
        "return\n");
    // Jump: one text record, the label as a literal the loader resolves.
    ASSERT_EQ(s.ins[0].args.size(), 1u);
    EXPECT_EQ(s.ins[0].args[0].type, 3);
    // The length 8 covers the six letters of TARGET and the two quotes, which are part of the
    // payload.
    EXPECT_EQ(s.ins[0].args[0].code, HexBytes("4D0800 22544152474554 22"));
    EXPECT_EQ(s.ins[1].args[0].type, 3);
    // Call: label id 0, then ids 1 and 3, 17 and 33; i = 3, f = 1, t = 1:
    // (1 >> 2) | 3 << 3 | 1 << 9 | (1 & 3) << 14 = 16920.
    const auto& call = s.ins[2];
    // The count of a group runs to its last position, so int(1, , 3) counts as 3 although the
    // empty slot writes no record. The integer count starts at bit 3 and the text count at bit 9,
    // while the float count is split: its low two bits sit in bits 14-15 and the rest from bit 0.
    EXPECT_EQ(call.extra, 16920);
    std::vector<int> ids;
    for (const auto& a : call.args) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 3, 17, 33}));
    EXPECT_EQ(call.args[3].type, 2);
    EXPECT_EQ(call.args[4].code, HexBytes("4D0300 227822"));
    // Without values only the label record remains and the packed counts are zero.
    EXPECT_EQ(s.ins[3].extra, 0);
    EXPECT_EQ(s.ins[3].args.size(), 1u);
    // Five floats: bits 0-2 hold 5 >> 2 = 1, bits 14-15 hold 5 & 3 = 1.
    EXPECT_EQ(s.ins[4].extra, 1 | 1 << 14);
    // Return: integer 1 at id 0, float 2 at id 17, texts at 32 and 33;
    // i = 1, f = 2, t = 2: 1 << 3 | 2 << 9 | 2 << 14.
    const auto& ret = s.ins[5];
    // A return has no label record, so its ids start one lower than those of a call: integers at
    // 0, floats at 16, texts at 32. The skipped first float leaves id 16 out but still counts,
    // giving f = 2.
    EXPECT_EQ(ret.extra, (1 << 3) | (2 << 9) | (2 << 14));
    ids.clear();
    for (const auto& a : ret.args) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<int>{0, 17, 32, 33}));
    EXPECT_EQ(s.ins[6].extra, 0);
    EXPECT_TRUE(s.ins[6].args.empty());
}

TEST(TextCommands, TextEndAppendAndAppendValue) {
    ScriptView s = Compile(
        "textend 0x04030201 0x08070605\n"
        "textend\n"
        "append \"aこ\\\\\"\n"
        "appendv 1 + 2\n"
        "appendv 1.5\n"
        "appendv \"x\" + \"y\"\n");
    // The record is raw data: word 1 in bytes 0-3, word 2 in 4-7, offset 0.
    const auto& te = s.ins[0].args.at(0);
    // Little-endian order puts the lowest byte of 0x04030201 into id and the highest into op, so
    // the four fields read 1, 2, 3, 4.
    EXPECT_EQ(te.id, 1);
    EXPECT_EQ(te.pad, 2);
    EXPECT_EQ(te.type, 3);
    EXPECT_EQ(te.op, 4);
    EXPECT_EQ(te.length, 0x08070605u);
    EXPECT_EQ(te.offset, 0u);
    // The form without words still writes its one record.
    EXPECT_EQ(s.ins[1].args.size(), 1u);
    // Append text: the bytes themselves, "a", こ (82 B1) and a backslash.
    EXPECT_EQ(s.ins[2].command, 108);
    // The source is UTF-8 but the output is Shift-JIS, and the escaped backslash shrinks to a
    // single 5C. Unlike a text expression, the bytes have no opcode, length or quotes around them.
    EXPECT_EQ(s.ins[2].args[0].code, HexBytes("6182B15C"));
    // The type follows from the expression: 1 for an integer, 2 for a float, 3 for a text.
    EXPECT_EQ(s.ins[3].args[0].type, 1);
    EXPECT_EQ(s.ins[4].args[0].type, 2);
    EXPECT_EQ(s.ins[5].args[0].type, 3);
}

TEST(Assignment, OperatorsTargetsAndConversions) {
    ScriptView s = Compile(
        "global int $i\nglobal float $f\nglobal str $s[2]\n"
        "$i = 1\n$i += 1\n$i -= 1\n$i *= 1\n$i /= 1\n$i %= 1\n$i &= 1\n$i |= 1\n$i ^= 1\n"
        "&$s = \"all\"\n"
        "$s[1] = 5\n"
        "$i = \"12\"\n"
        "$f = $i * 1.5\n");
    // The nine assignments stand in the source in the order of their operator numbers, from 0 for
    // = to 8 for ^=, so the loop index is also the expected op. The number sits in the record of
    // the target, not in that of the value.
    for (int op = 0; op < 9; ++op) {
        EXPECT_EQ(s.ins[op].command, 53);
        EXPECT_EQ(s.ins[op].args[0].op, op);
        EXPECT_EQ(s.ins[op].args[0].code, HexBytes("480300 24E803"));
    }
    // The & form changes the opcode of the target from 48 to 76. The number 0x03EA = 1002 shows
    // that the three globals were numbered 1000, 1001 and 1002 in order of declaration.
    EXPECT_EQ(s.ins[9].args[0].code, HexBytes("760300 24EA03"));
    // A number into a text element is converted in the byte code.
    EXPECT_EQ(s.ins[10].args[1].code, HexBytes("42010005 730000"));
    EXPECT_EQ(s.ins[10].args[1].type, 3);
    // The opposite conversion appends 69 after the quoted text, and the record takes the type of
    // the converted result, an integer.
    EXPECT_EQ(s.ins[11].args[1].code, HexBytes("4D0400 22313222 690000"));
    EXPECT_EQ(s.ins[11].args[1].type, 1);
    EXPECT_EQ(s.ins[12].args[1].type, 2);
}

TEST(Declarations, RunTimeDeclareCommandsGiveTargetAndValue) {
    ScriptView s = Compile("int $a[10][2] = 7\nfloat $b = 2\nstr $c\nint $a[3]\n");
    EXPECT_EQ(Commands(s), (std::vector<int>{50, 25, 92, 50}));
    // Under opcode 56 the variable comes first, then the dimensions 10 and 2 in source order, then
    // 29 to close the list.
    EXPECT_EQ(s.ins[0].args[0].code, HexBytes("560300 24E803 4201000A 42010002 290000"));
    EXPECT_EQ(s.ins[0].args[1].code, HexBytes("42010007"));
    EXPECT_EQ(s.ins[1].args[0].code, HexBytes("480300 24E903"));
    EXPECT_EQ(s.ins[1].args[1].type, 1);  // evaluated with type + 5 = 6: the integer as a double
    // A str declared without a value still gets a value record: an empty text, whose two bytes are
    // just the quotes.
    EXPECT_EQ(s.ins[2].args[1].code, HexBytes("4D0200 2222"));
    EXPECT_EQ(s.ins[2].args[1].type, 3);
    // Declaring $a again with another shape keeps its number 1000; only the dimension list
    // changes.
    EXPECT_EQ(s.ins[3].args[0].code, HexBytes("560300 24E803 42010003 290000"));
}

TEST(GenericCommands, ParametersByNameIdAndOperator) {
    ScriptView s = Compile(
        "global int $r\n"
        "@layer name=\"bg\" suffix=2 x+=10 y-=3 opacity*=2 priority/=2 file=\"bg.png\" visible\n"
        "wait frames=3\n"
        "@104 1=250\n"
        "@math result=$r sin x:f=1\n"
        "@labelexists name=\"SUB\" result=$r ask\n"
        "exists SUB $r\n"
        "@window title=5\n");
    const auto& layer = s.ins[0];
    EXPECT_EQ(layer.command, 1);
    std::vector<std::tuple<int, int, int>> recs;
    for (const auto& a : layer.args) recs.push_back({a.id, a.type, a.op});
    // Records keep the order of the source and aren't sorted by id. The third column is the
    // operator, numbered as in assignments: += is 1, -= is 2, *= is 3 and /= is 4.
    EXPECT_EQ(recs, (std::vector<std::tuple<int, int, int>>{
                        {0, 3, 0}, {1, 1, 0}, {4, 1, 1}, {5, 1, 2}, {3, 1, 3}, {6, 1, 4}, {46, 3, 0}, {2, 1, 0}}));
    // A parameter written without a value, here visible, gets the integer 1.
    EXPECT_EQ(layer.args.back().code, HexBytes("42010001"));
    EXPECT_EQ(s.ins[1].command, 104);
    EXPECT_EQ(s.ins[1].args[0].id, 0);
    // Numbers may replace names for both the command and the parameter, so @104 1=250 addresses
    // the command that wait compiles to.
    EXPECT_EQ(s.ins[2].args[0].id, 1);
    EXPECT_EQ(s.ins[2].args[0].code, HexBytes("570200 FA00"));  // 250 does not fit a signed byte
    const auto& math = s.ins[3];
    EXPECT_EQ(math.args[2].id, 1);
    // The :f suffix sets the record type to float, although the value 1 alone would give type 1.
    EXPECT_EQ(math.args[2].type, 2);
    // The statement form and the generic form of the label query agree.
    ASSERT_EQ(s.ins[4].args.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.ins[4].args[k].id, s.ins[5].args[k].id);
        EXPECT_EQ(s.ins[4].args[k].code, s.ins[5].args[k].code);
    }
    // A number given to a text parameter becomes its text.
    EXPECT_EQ(s.ins[6].args[0].code, HexBytes("42010005 730000"));
}

TEST(RawDirectives, WriteRecordsAsGiven) {
    ScriptView s = Compile(
        ".instr 200 extra=0xBEEF line=99\n"
        ".arg id=150 pad=1 type=9 op=12 len=5 off=1000\n"
        ".arg expr=1 + 1\n"
        ".arg text=\"ab\" id=3\n"
        ".instr 42 argc=0\n"
        ".arg id=0 expr=\"L\"\n");
    ASSERT_EQ(s.ins.size(), 2u);
    EXPECT_EQ(s.ins[0].command, 200);
    EXPECT_EQ(s.ins[0].extra, 0xBEEF);
    EXPECT_EQ(s.ins[0].line, 99u);
    const auto& a = s.ins[0].args;
    ASSERT_EQ(a.size(), 3u);
    // Offset 1000 lies past the end of block 3. The fields are still written as given, and
    // ScriptView merely leaves the code of such a record empty.
    EXPECT_EQ((std::vector<uint32_t>{a[0].id, a[0].pad, a[0].type, a[0].op, a[0].length, a[0].offset}),
              (std::vector<uint32_t>{150, 1, 9, 12, 5, 1000}));
    // Operands come before their operator, so 1 + 1 becomes two literals followed by 2B with
    // length zero.
    EXPECT_EQ(a[1].code, HexBytes("42010001 42010001 2B0000"));
    EXPECT_EQ(a[1].type, 1);
    // text= stores the bare bytes, while expr= with a quoted text would compile it as an
    // expression.
    EXPECT_EQ(a[2].code, HexBytes("6162"));
    // argc=0 with one record behind it: block 2 keeps the record.
    EXPECT_EQ(s.ins[1].argc, 0);
    // Three records of the first instruction and one of the second, at 12 bytes each, make 48.
    EXPECT_EQ(s.sizes[1], 4 * 12u);
}

TEST(RawDirectives, HeaderOverrideAndTruncate) {
    vtasm::AssembleResult r = OneScript("stop\n.header count=5 b2=99 tag=1 version=2 word7=3\n").Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes& f = FileOf(r, "vtt00000.vbn");
    // The header is compared as raw bytes because ScriptView would trust the overridden count and
    // sizes and read past the real blocks. Fields not overridden keep their computed values: one
    // stop gives 4 bytes in block 1 and 4 in block 4.
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 32),
              HexBytes("01000000 02000000 05000000 04000000 63000000 00000000 04000000 03000000"));
    vtasm::AssembleResult cut = OneScript("stop\n.truncate 35\n").Assemble();
    ASSERT_TRUE(cut.ok);
    // The full file is 32 + 4 + 4 = 40 bytes, so the cut at 35 falls inside the first block.
    EXPECT_EQ(FileOf(cut, "vtt00000.vbn").size(), 35u);
}

TEST(Variables, NumbersScopesAndNames) {
    MemoryProject p;
    p.files["project.vtp"] = "script 0 \"a.vts\"\nscript 1 \"b.vts\"\n";
    // A global declared in b is usable in a; a local of a is not visible in b;
    // a name first met at run time gets a number of its own; UTF-8 names work.
    p.files["a.vts"] = "local int $x\n$g = $x\nint $run[2]\n$変数 = 1\n";
    p.files["b.vts"] = "global int $g @2000\nglobal int $変数\n$run[1] = $g\n";
    vtasm::AssembleResult r = p.Assemble();
    ASSERT_TRUE(r.ok) << r.error;
    ScriptView a(FileOf(r, "vtt00000.vbn"));
    EXPECT_EQ(a.ins[0].args[0].code, HexBytes("480300 24D007"));  // $g = 2000
    // The explicit @2000 of $g does not move automatic numbering, which gives $x the number 1000.
    EXPECT_EQ(a.ins[0].args[1].code, HexBytes("480300 24E803"));  // $x = 1000
    // Appending to b.vts makes this its fourth line, and column 2 is the name after the $ sign.
    // The same project is then assembled again with the changed text.
    p.files["b.vts"] += "$x = 1\n";
    vtasm::AssembleResult bad = p.Assemble();
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("b.vts:4:2: unknown variable $x"), std::string::npos) << bad.error;
}

// Most positions are line and column, both counted from 1. A block left open is reported by the
// line that opened it, without a column. The column can lie behind the cause: with 17 values the
// message points at 53, the closing parenthesis, after the whole list.
TEST(SourceErrors, EachNamesItsFileAndLine) {
    struct Bad {
        const char* body;
        const char* message;
    } cases[] = {
        {"if 1\n  stop\n", "main.vts:1: if without its end"},
        {"loop 2\n", "main.vts:1: loop without its end"},
        {"stop\nelse\n", "main.vts:2:1: else without its if"},
        {"if 1\nelse\nelif 2\nend\n", "main.vts:3:1: elif after else"},
        {"loop\nend\n", "main.vts:2:1: end without its if"},
        {"if 1\nendloop\nend\n", "main.vts:2:1: endloop without its loop"},
        {"label A\nlabel A\n", "main.vts:2:7: label A defined twice"},
        {"$nosuch = 1\n", "main.vts:1:2: unknown variable $nosuch"},
        {"global int $a\nglobal int $a\n", "main.vts:2:13: variable $a declared twice"},
        {"global int $a @5000\nglobal int $b @5000\n", "main.vts:2:16: variable number 5000 is taken"},
        {"1 = 2\n", "main.vts:1:1: a statement starts with"},
        {"global int $a\n$a + 1 = 2\n", "main.vts:2:6: the left side of an assignment must be a variable"},
        {"global int $a\n$a 2\n", "main.vts:2:4: expected an assignment operator"},
        {"frobnicate 1\n", "main.vts:1:1: unknown statement 'frobnicate'"},
        {"@layer nosuch=1\n", "main.vts:1:8: command layer has no parameter 'nosuch'"},
        {"@nosuch\n", "main.vts:1:2: unknown command 'nosuch'"},
        {"call X int(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)\n", "main.vts:1:53: at most 16 values"},
        {"call X int(1) int(2)\n", "main.vts:1:15: int(...) given twice"},
        {".arg id=1\n", "main.vts:1:1: .arg outside an .instr"},
        {".bogus\n", "main.vts:1:2: unknown directive .bogus"},
        {"global int $a = $a\n", "main.vts:1:17: an initial number must be a constant"},
        {"append 5\n", "main.vts:1:8: append takes a text"},
        {"stop 1 2\n", "main.vts:1:8: unexpected '2'"},
        {"global str $t = 5\n", "main.vts:1:17: the initial value of a str variable must be a text"},
        {"append \"\xff\"\n", "main.vts:1:9: byte 0xFF is not UTF-8"},
    };
    for (const Bad& b : cases) {
        vtasm::AssembleResult r = OneScript(b.body).Assemble();
        EXPECT_FALSE(r.ok) << b.body;
        // The expected text needs only to occur in the error, so these cases fix the position and
        // the start of the wording, not the full message.
        EXPECT_NE(r.error.find(b.message), std::string::npos) << b.body << " gave: " << r.error;
    }
}

TEST(ProjectErrors, EachNamesItsLine) {
    struct Bad {
        const char* project;
        const char* message;
    } cases[] = {
        {"script 0 \"missing.vts\"\n", "project.vtp:1: cannot read missing.vts"},
        {"script 0 \"main.vts\"\nscript 0 \"main.vts\"\n", "project.vtp:2:10: script 0 listed twice"},
        {"config nosuch=1\n", "project.vtp:1:8: unknown config field 'nosuch'"},
        {"key \"0102\"\n", "project.vtp:1:5: a key is 4 bytes"},
        {"frob\n", "project.vtp:1:1: unknown project directive 'frob'"},
        {"patch \"vtt.vbn\" 0 u24 1\n", "project.vtp:1:19: patch sizes are"},
        {"patch \"nosuch.vbn\" 0 u8 1\n", "project.vtp:1: no output file vtbin/nosuch.vbn"},
        {"config images=1,2,3,4,5,6,7,8,9\n", "project.vtp:1:31: at most 8 image codes"},
    };
    for (const Bad& b : cases) {
        // OneScript is not used here because it puts a script line first, which would shift the
        // line numbers under test. A valid main.vts is present in all cases, so the project text
        // is the only source of errors.
        MemoryProject p;
        p.files["project.vtp"] = b.project;
        p.files["main.vts"] = "stop\n";
        vtasm::AssembleResult r = p.Assemble();
        EXPECT_FALSE(r.ok) << b.project;
        EXPECT_NE(r.error.find(b.message), std::string::npos) << b.project << " gave: " << r.error;
    }
}

}  // namespace
