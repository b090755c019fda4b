// Scripts assembled by the project's assembler from source, loaded and run
// by the script machine: both sides of the compiled format must meet.
#include "tests/script/assembled_scripts.h"

namespace {

TEST_F(AssembledScripts, ExpressionsCompiledFromSourceEvaluateAsWritten) {
    struct Row {
        const char* source;  // the probe's arguments
        // A probe without a v argument records -999, so the rows that only pass text expect that
        // number.
        int64_t value;
        const char* text;    // nullptr: no text argument
    };
    // Integer division cuts toward zero, division and remainder by zero give 0, and overflow wraps
    // to the smallest 64-bit value. A float passed as v is cut to an integer, so 7/2.0 = 3.5
    // arrives as 3. Source text is UTF-8, while the compiled text holds the two-byte Shift-JIS
    // codes.
    const std::vector<Row> rows = {
        {"v=7/0", 0, nullptr},
        {"v=7%0", 0, nullptr},
        {"v=-7/2", -3, nullptr},
        {"v=-7%2", -1, nullptr},
        {"v=2+3*4", 14, nullptr},
        {"v=(2+3)*4", 20, nullptr},
        {"v=10-3-2", 5, nullptr},
        {"v=1<2 && 3>2", 1, nullptr},
        {"v=1<2 && 3<2 || 0", 0, nullptr},
        {"v=!0", 1, nullptr},
        {"v=6&3", 2, nullptr},
        {"v=6|3", 7, nullptr},
        {"v=6^3", 5, nullptr},
        {"v=2<=2", 1, nullptr},
        {"v=2>=3", 0, nullptr},
        {"v=3!=3", 0, nullptr},
        {"v=9223372036854775807+1", INT64_MIN, nullptr},
        {"v=$n*$n", 16, nullptr},
        {"v=$arr[1][2]+$arr[0][0]", 14, nullptr},
        {"v=$arr[1,2]", 7, nullptr},
        {"v=num(\"0x1F\")", 31, nullptr},
        {"v=num(\"12\")+1", 13, nullptr},
        {"v=2.9", 2, nullptr},
        {"v=$k*10", 5, nullptr},
        {"v=7/2.0", 3, nullptr},
        {"v=\"ab\"==\"ab\"", 1, nullptr},
        {"t=$s+\"!\"", -999, "hello!"},
        {"t=\"a\"+str(5*5)", -999, "a25"},
        {"t=str($k)", -999, "0.500000"},
        {"t=\"\\\\x\"", -999, "\\x"},
        {"t=\"日本\"", -999, "\x93\xfa\x96\x7b"},
        {"v=$n t=\"n\"", 4, "n"},
    };
    // These declarations supply the values the rows rely on: with every element of $arr at 7, the
    // sum of two gives 14. Each row adds one probe line in order, so probe i belongs to row i.
    std::string main = "global int $n = 4\nglobal int $arr[2][3] = 7\nglobal str $s = \"he\" + \"llo\"\n"
                       "kept float $k = 0.5\nlabel SYSTEM_START\n";
    for (const Row& r : rows) main += "  @probe " + std::string(r.source) + "\n";
    main += "  stop\n";
    sources["proj/main.vts"] = main;
    // Each test supplies all three sources, and a file it does not need gets only a label and a
    // stop.
    sources["proj/sub.vts"] = "label SUB\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    StartAt("SYSTEM_START");
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // This has to be an assertion that ends the test, because the loop below indexes probes by
    // row.
    ASSERT_EQ(probes.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].source);
        EXPECT_EQ(probes[i].value, rows[i].value);
        EXPECT_EQ(probes[i].hasText, rows[i].text != nullptr);
        if (rows[i].text != nullptr) {
            EXPECT_EQ(probes[i].text, rows[i].text);
        }
    }
}

TEST_F(AssembledScripts, LabelsResolveAtLoadAndLocalsAreMadeWithTheirFile) {
    sources["proj/main.vts"] = "label SYSTEM_START\n  stop\n";
    sources["proj/sub.vts"] =
        "global int $g = 3\n"
        "local int $loc = 9\n"
        "label SUB\n"
        "  jump L2\n"
        "label L1\n"
        "  jump (\"L\" + str($g))\n"
        "label L2\n"
        "  call SUB int(1, , 3)\n"
        "  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    StartAt("SYSTEM_START");
    // The second argument is the length of the name.
    const int32_t sub = FindLabel("SUB", 3);
    const int32_t l2 = FindLabel("L2", 2);
    ASSERT_GE(sub, 0);
    ASSERT_GE(l2, 0);
    const int32_t script = LabelTable[sub].Script;
    ASSERT_EQ(ScriptCodeTable[script], nullptr) << "a file loads when first needed";
    ASSERT_EQ(LoadScriptFile(static_cast<uint16_t>(script)), 1);
    const ScriptCodeWords& code = ScriptCodeTable[script]->Code;
    ASSERT_EQ(code.InstructionCount, 4u);
    // For a fixed label the loader replaces the argument's length with the label's index plus a
    // marker bit, so no search by name is needed at run time. A jump to a computed name has to
    // keep its real length, which stays below that bit.
    EXPECT_EQ(code.FirstArguments[0][0].Length, static_cast<uint32_t>(l2) + kResolvedLabelBit);
    EXPECT_LT(code.FirstArguments[1][0].Length, kResolvedLabelBit) << "a label read from a variable stays a name";
    const ArgumentRecord& callLabel = code.FirstArguments[2][0];
    EXPECT_EQ(callLabel.ParamId, 0);
    if (sub > 0) {
        // For a call, the index of the resolved label is split over two fields, low byte in
        // ValueType and high byte in Operator: index 258 would be stored as 2 and 1.
        EXPECT_EQ(callLabel.ValueType | (callLabel.Operator << 8), sub);
    }
    // The omitted second argument gets no record of its own. The count is therefore one label plus
    // two integers, and each record's own id has to tell which argument it is.
    EXPECT_EQ(code.ArgumentCounts[2], 3) << "label, integer arguments 1 and 3";
    EXPECT_EQ(code.Lines[0], 4u);
    EXPECT_EQ(code.Lines[3], 9u);
    // The file's own variable exists now, with its initial value.
    bool found = false;
    // The test does not know which number the assembler gave $loc, so it looks through the user
    // variables for an integer holding 9. The other variable of that file starts at 3 and cannot
    // be mistaken for it.
    for (uint32_t v = kFirstUserVariable; v < VariableCount; ++v)
        if (VariableTable[v]->Type == kVarInt && GetIntElement(v, 0) == 9) found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(LoadScriptFile(static_cast<uint16_t>(script)), 1) << "loaded once";
}

TEST_F(AssembledScripts, DeclareCommandsShapeAndFillTheirVariables) {
    // Sizes may be expressions: with $n = 3, $half gets four elements and index 3 is its last.
    // Declaring $grid again without sizes turns the 2 by 3 array into a single value. $big has
    // exactly 4,000,000 elements and is accepted, and $huge with 4,002,000 is refused.
    sources["proj/main.vts"] =
        "global int $n = 3\n"
        "label SYSTEM_START\n"
        "  int $grid[2][$n] = 7\n"
        "  @probe v=$grid[1][2]\n"
        "  float $half[$n + 1] = 1 / 2.0\n"
        "  @probe v=$half[3] * 10\n"
        "  str $names[2] = \"n\" + str($n)\n"
        "  @probe t=$names[1]\n"
        "  int $grid = 5\n"
        "  @probe v=$grid\n"
        "  int $big[2000][2000] = 1\n"
        "  @probe v=$big[1999][1999]\n"
        "  int $huge[2001][2000] = 1\n"
        "  @probe v=-1\n"
        "  stop\n";
    sources["proj/sub.vts"] = "label SUB\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    StartAt("SYSTEM_START");
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 101100u) << ReportedText();
    // Five probes and not six: the refused declaration halts the script, so the probe with -1
    // after it must not run.
    ASSERT_EQ(probes.size(), 5u);
    EXPECT_EQ(probes[0].value, 7);
    EXPECT_EQ(probes[1].value, 5);
    EXPECT_EQ(probes[2].text, "n3");
    EXPECT_EQ(probes[3].value, 5) << "re-declared without sizes";
    EXPECT_EQ(probes[4].value, 1);
}

TEST_F(AssembledScripts, JumpsAndWaits) {
    // The first jump builds the name "L2" from $n, so the probe with 11 is stepped over. The last
    // jump, in the other file, builds a name that no label has, which can only be noticed when the
    // jump runs.
    sources["proj/main.vts"] =
        "global int $n = 2\n"
        "label SYSTEM_START\n"
        "  @probe v=1\n"
        "  jump (\"L\" + str($n))\n"
        "label L1\n"
        "  @probe v=11\n"
        "  stop\n"
        "label L2\n"
        "  @probe v=22\n"
        "  wait frames=2\n"
        "  @probe v=33\n"
        "  wait ms=50\n"
        "  @probe v=44\n"
        "  jump OTHER\n";
    sources["proj/sub.vts"] = "label OTHER\n  @probe v=55\n  jump (\"NO\" + \"WHERE\")\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    StartAt("SYSTEM_START");
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 108180u) << ReportedText();
    EXPECT_NE(ReportedText().find("NOWHERE"), std::string::npos) << ReportedText();
    std::string seen;
    for (const Probe& p : probes) seen += std::to_string(p.value) + "@" + std::to_string(p.pass) + " ";
    // Each entry is value@pass. Waiting 2 frames moves the script from pass 1 to pass 3, and the
    // 50 ms wait ends in pass 7. Jumps take no pass of their own, not even into another file: 44
    // and 55 share pass 7.
    EXPECT_EQ(seen, "1@1 22@1 33@3 44@7 55@7 ");
}

TEST_F(AssembledScripts, BlocksAndLoops) {
    // $_loop counts from 1. break counts enclosing loops and ignores the ifs between, so "break 2"
    // inside two ifs leaves both loops. ifbreak counts enclosing ifs instead and leaves the loop
    // running. $found starts at -1, so that both answers of @labelexists, 1 and 0, can be told
    // from a result never written.
    sources["proj/main.vts"] =
        "global int $found = -1\n"
        "label SYSTEM_START\n"
        "  loop 3\n"
        "    @probe v=$_loop\n"
        "  endloop\n"
        "  loop 0\n"
        "    @probe v=-1\n"
        "  endloop\n"
        "  loop -5\n"
        "    @probe v=-5\n"
        "  endloop\n"
        "  loop\n"
        "    if $_loop == 2\n"
        "      continue\n"
        "    elif $_loop == 4\n"
        "      break\n"
        "    else\n"
        "      @probe v=100 + $_loop\n"
        "    end\n"
        "  endloop\n"
        "  if 0\n"
        "    @probe v=-2\n"
        "  elif 1\n"
        "    @probe v=7\n"
        "  else\n"
        "    @probe v=-3\n"
        "  end\n"
        "  if 0\n"
        "    @probe v=-4\n"
        "  end\n"
        "  loop 2\n"
        "    loop 2\n"
        "      @probe v=10 * $_loop\n"
        "      if 1\n"
        "        if 1\n"
        "          break 2\n"
        "        end\n"
        "      end\n"
        "    endloop\n"
        "  endloop\n"
        "  loop 3\n"
        "    if 1\n"
        "      if $_loop < 3\n"
        "        @probe v=20 + $_loop\n"
        "        ifbreak 2\n"
        "      end\n"
        "      @probe v=-6\n"
        "    end\n"
        "  endloop\n"
        "  @labelexists name=\"SYSTEM_START\" result=$found ask=1\n"
        "  @probe v=$found\n"
        "  @labelexists name=\"NOPE\" result=$found ask=1\n"
        "  @probe v=$found\n"
        "  @labelexists name=\"NOPE\" result=$found\n"
        "  @probe v=$found\n"
        "  stop\n";
    sources["proj/sub.vts"] = "label SUB\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    StartAt("SYSTEM_START");
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // A count of 0 skips the body and a negative count runs it once, hence the single -5. The
    // endless loop skips 2 and breaks at 4, leaving 101 and 103. "break 2" permits only one 10.
    // "ifbreak 2" jumps past -6 in rounds 1 and 2, and round 3 reaches it because the inner
    // condition is false.
    EXPECT_EQ(Seen(), "1 2 3 -5 101 103 7 10 21 22 -6 1 0 0 ");
}

TEST_F(AssembledScripts, BlockErrors) {
    std::string deepLoops, deepIfs;
    // Written raw: the assembler itself refuses such nesting.
    for (int i = 0; i < 64; ++i) deepLoops += ".instr 55\n.arg id=0 type=1 expr=1\n.arg id=1\n";
    for (int i = 0; i < 128; ++i) deepIfs += ".instr 44\n.arg id=0 type=1 expr=1\n.arg id=1\n.arg id=2\n";
    // Every label leads straight to one bad block command. The TOO_FAR cases ask to leave more
    // blocks than are open: BREAK_TOO_FAR has one loop open and asks for two, and IFBREAK_TOO_FAR
    // does the same with ifs. CONTINUE_TOO_FAR and IFREPEAT_TOO_FAR have none open.
    sources["proj/main.vts"] = "label SYSTEM_START\n  stop\n"
                               "label END_ALONE\n.instr 48\n"
                               "label ELSE_ALONE\n.instr 45\n"
                               "label ELIF_ALONE\n.instr 11\n"
                               "label ENDLOOP_ALONE\n.instr 58\n"
                               "label BREAK_TOO_FAR\n  loop 2\n.instr 56\n.arg id=0 type=1 expr=2\n  endloop\n"
                               "label CONTINUE_TOO_FAR\n.instr 57\n.arg id=0 type=1 expr=1\n"
                               "label IFBREAK_TOO_FAR\n  if 1\n.instr 46\n.arg id=0 type=1 expr=2\n  end\n"
                               "label IFREPEAT_TOO_FAR\n.instr 47\n"
                               "label IF_WITHOUT_RECORDS\n.instr 44 argc=0\n"
                               "label DEEP_LOOPS\n" + deepLoops + "  stop\n"
                               "label DEEP_IFS\n" + deepIfs + "  stop\n";
    sources["proj/sub.vts"] = "label SUB\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    struct Row {
        const char* label;
        uint32_t code;
    };
    for (const Row& r : {Row{"END_ALONE", 101300}, Row{"ELSE_ALONE", 101300}, Row{"ELIF_ALONE", 101300},
                         Row{"ENDLOOP_ALONE", 108120}, Row{"BREAK_TOO_FAR", 101300}, Row{"CONTINUE_TOO_FAR", 101300},
                         Row{"IFBREAK_TOO_FAR", 101300}, Row{"IFREPEAT_TOO_FAR", 101300},
                         Row{"IF_WITHOUT_RECORDS", 900060},
                         Row{"DEEP_LOOPS", 101600}, Row{"DEEP_IFS", 101600}}) {
        SCOPED_TRACE(r.label);
        ClearReport();
        // Every row starts another task under the root, and those of earlier rows are still there.
        // They are switched off first, so that the report can only come from the label under test.
        // The cast relies on all children of the root being script tasks.
        for (ObjectNode* n = root_->FirstChild; n != nullptr; n = n->NextSibling)
            static_cast<ScriptTask*>(n->Payload)->Enable1 = 0;
        ASSERT_NE(StartAt(r.label), nullptr);
        RunUntilHalt();
        EXPECT_EQ(ReportedCode(), r.code) << ReportedText();
    }
}

TEST_F(AssembledScripts, CallsAndReturns) {
    // The argument left out of the call reads as 0 in SUB. Its return sits inside an open if, so
    // returning must also drop the blocks the called code had opened. The second call builds its
    // label name at run time and lands in another file.
    sources["proj/main.vts"] =
        "label SYSTEM_START\n"
        "  call SUB int(5, , 7)\n"
        "  @probe v=$_reti[1]\n"
        "  @probe v=$_reti[2]\n"
        "  call (\"S\" + \"UB2\") int(1)\n"
        "  @probe v=$_reti[1]\n"
        "  stop\n"
        "label SUB\n"
        "  @probe v=$_argi[1]\n"
        "  @probe v=$_argi[2]\n"
        "  @probe v=$_argi[3]\n"
        "  if 1\n"
        "    return int($_argi[1] + $_argi[3], 9)\n"
        "  end\n"
        "label DEEP\n"
        "  call DEEP\n"
        "label BACK\n"
        "  return\n";
    sources["proj/sub.vts"] = "label SUB2\n  @probe v=100 + $_argi[1]\n  return int(42)\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    ScriptTask* task = StartAt("SYSTEM_START");
    ASSERT_NE(task, nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // SUB shows its arguments 5, 0 and 7 and returns 5 + 7 = 12 together with 9. SUB2 then shows
    // 101 and returns 42, which replaces the earlier first result.
    EXPECT_EQ(Seen(), "5 0 7 12 9 101 42 ");
    EXPECT_EQ(task->CallDepth, 0);
    EXPECT_EQ(task->ScriptNumber, 0) << "back in the caller's script";

    // 63 nested calls work, the 64th is refused.
    task->Enable1 = 0;
    ClearReport();
    // DEEP calls itself before it can return, so the depth grows by one per call until the limit
    // stops it.
    ScriptTask* deep = StartAt("DEEP");
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 101600u) << ReportedText();
    EXPECT_EQ(deep->CallDepth, 63);

    // A return at depth 0 ends a task, and is an error in the system task.
    deep->Enable1 = 0;
    ClearReport();
    // This task is put together by hand, because it needs a node with a known name: first the
    // node, then its script payload, then the start position taken from the label table.
    ObjectNode* node = CreateNamedNode(root_, "worker", 0, 5);
    ScriptTask* worker = AttachScriptPayload(node);
    const LabelRecord& back = LabelTable[FindLabel("BACK", 4)];
    ASSERT_EQ(PrimeTaskAt(worker, back.Script, back.Instruction, 0, 0), 0);
    RunUntilHalt();
    // The search goes by name because the node has left the tree by now; the worker pointer must
    // not be used after the run.
    EXPECT_EQ(FindObjectByPath(root_, "worker", kLookupLeaf), nullptr) << "the task left the tree";
    EXPECT_EQ(ReportedCode(), 0u);

    ClearReport();
    ScriptTask* system = StartAt("BACK");
    // The flag has to be set after the task is created and before it runs, since it decides what a
    // return at depth 0 means.
    system->SystemTask = 1;
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 101300u) << ReportedText();
}

TEST_F(AssembledScripts, Assignments) {
    // The length is chosen for the append limit. A one-character literal compiles to a 6-byte
    // expression, and the limit counts those bytes, not the single character: 4089 + 6 = 4095
    // still fits and 4090 + 6 = 4096 does not.
    const std::string t4089(4089, 'q');
    sources["proj/main.vts"] =
        "global int $x = 7\n"
        "global int $a[3] = 1\n"
        "global float $f = 7.5\n"
        "global float $g = 7.9\n"
        "global float $h = 6.7\n"
        "global str $s = \"ab\"\n"
        "global str $long = \"" + t4089 + "\"\n"
        "global int $i = 0\n"
        "label SYSTEM_START\n"
        "  $x /= 0\n"
        "  $x %= 0\n"
        "  @probe v=$x\n"
        "  $x += 3\n  $x *= 4\n  $x -= 1\n  $x %= 7\n  $x &= 6\n  $x |= 8\n  $x ^= 1\n"
        "  @probe v=$x\n"
        "  $f %= 0.5\n"
        "  @probe v=$f * 10\n"
        "  $g %= 2.5\n"
        "  @probe v=$g * 10\n"
        "  $h &= 3.2\n"
        "  @probe v=$h * 10\n"
        "  $a[1] = $a[0] * 3 + 1\n"
        "  @probe v=$a[0] * 100 + $a[1] * 10 + $a[2]\n"
        "  &$a = 5\n"
        "  @probe v=$a[0] + $a[1] + $a[2]\n"
        "  $s += \"cd\"\n"
        "  $s = $s + \"!\"\n"
        "  @probe t=$s\n"
        "  $long += \"a\"\n"
        "  @probe v=1 t=$long\n"
        "  $long += \"b\"\n"
        "  @probe v=2 t=$long\n"
        "  @10 = 2.5\n"
        "  $i = $_loop\n"
        "  @probe v=$i\n"
        "  stop\n";
    // "@10 = ..." is not a statement; the built-in float pi is assigned by name.
    std::string& main = sources["proj/main.vts"];
    // 12 is the exact length of the replaced line with its line break, so the neighbouring
    // statements stay as they are.
    main.replace(main.find("  @10 = 2.5\n"), 12, "  $_pi = 2.5\n");
    // The two other files each hold one assignment that must be refused, run separately below: one
    // targets a built-in constant, the other subtracts from a text.
    sources["proj/sub.vts"] = "label SUB\n  $_const999 = 1\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  $s -= \"x\"\n  stop\n";
    Boot();
    StartAt("SYSTEM_START");
    RunUntilHalt();
    // The run also assigns to $_pi, divides by zero and makes an append that does not fit. None of
    // these may report or stop the script.
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    ASSERT_EQ(probes.size(), 11u);
    EXPECT_EQ(probes[0].value, 7) << "divide and remainder by 0 keep the value";
    // Step by step: 10, 40, 39, 4, 4, 12, 13.
    EXPECT_EQ(probes[1].value, ((((7 + 3) * 4 - 1) % 7 & 6) | 8) ^ 1);
    EXPECT_EQ(probes[2].value, 75) << "7.5 %= 0.5: the truncated divisor is 0";
    // Remainder and bitwise operators on floats work on the truncated operands: 7 % 2 = 1 here,
    // and 6 & 3 = 2 for the next probe.
    EXPECT_EQ(probes[3].value, 10) << "7.9 %= 2.5 gives 1.0";
    EXPECT_EQ(probes[4].value, 20) << "6.7 &= 3.2 gives 2.0";
    // $a[1] becomes 1 * 3 + 1 = 4 while its neighbours stay at 1, which gives 100 + 40 + 1.
    EXPECT_EQ(probes[5].value, 141);
    EXPECT_EQ(probes[6].value, 15) << "the whole array";
    EXPECT_EQ(probes[7].text, "abcd!");
    EXPECT_EQ(probes[8].text.size(), 4090u) << "4089 + a 6-byte expression appends";
    EXPECT_EQ(probes[9].text.size(), 4090u) << "4090 + a 6-byte expression does not";
    // Outside any loop $_loop reads as 0.
    EXPECT_EQ(probes[10].value, 0);

    for (const char* label : {"SUB", "RANGES"}) {
        SCOPED_TRACE(label);
        ClearReport();
        for (ObjectNode* n = root_->FirstChild; n != nullptr; n = n->NextSibling)
            static_cast<ScriptTask*>(n->Payload)->Enable1 = 0;
        ASSERT_NE(StartAt(label), nullptr);
        RunUntilHalt();
        EXPECT_EQ(ReportedCode(), std::string(label) == "SUB" ? 101150u : 101140u) << ReportedText();
    }
}

TEST_F(AssembledScripts, RangeCodesOfTheAssembledCommandList) {
    // The first command has to pass with all three values, -1 included for c24, so that the report
    // can only come from the second one, where c24 is -2.
    sources["proj/main.vts"] = "label SYSTEM_START\n  @rangetest c24=-1 c25=0 c28=3\n  @rangetest c24=-2\n  stop\n";
    sources["proj/sub.vts"] = "label SUB\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    StartAt("SYSTEM_START");
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 101020u) << ReportedText();
    // The report names the command, the parameter and the offending value.
    EXPECT_NE(ReportedText().find("rangetest|c24|-2"), std::string::npos) << ReportedText();
    EXPECT_NE(ReportedText().find("main.vts"), std::string::npos) << "the report names the script file";
}

TEST_F(AssembledScripts, MovingIntoAScriptThatCannotBeLoadedIsReported) {
    sources["proj/main.vts"] = "label SYSTEM_START\n  stop\n";
    sources["proj/sub.vts"] = "label SUB\n  stop\n";
    sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    Boot();
    ScriptTask* task = StartAt("SYSTEM_START");
    ASSERT_NE(task, nullptr);
    // Files are read only when first needed, so the compiled scripts 1 and 2 can still be removed
    // or shortened after Boot. The order matters: before Boot there would be no assembled files to
    // change.
    assembled.erase("vtbin/vtt00001.vbn");
    std::vector<uint8_t>& ranges = assembled.at("vtbin/vtt00002.vbn");
    // Three bytes less leave a file that is found but incomplete, a different failure from the
    // absent file of script 1.
    ranges.resize(ranges.size() - 3);
    ClearReport();
    EXPECT_EQ(MoveTaskToScript(task, 1), -1);
    EXPECT_NE(ReportedText().find("vtt00001.vbn"), std::string::npos) << ReportedText();
    ClearReport();
    EXPECT_EQ(MoveTaskToScript(task, 2), -1);
    EXPECT_NE(ReportedText().find("vtt00002.vbn"), std::string::npos) << ReportedText();
    EXPECT_EQ(LoadScriptFile(2), -1) << "the damage is remembered";
    ClearReport();
    EXPECT_EQ(MoveTaskToScript(task, 7), -1) << "a number beyond the script list";
    // After three failed moves the task must still be in script 0. A move may change the task only
    // once the target script is loaded, or the task would go on with a script number that has no
    // code behind it.
    EXPECT_EQ(task->ScriptNumber, 0) << "the task stays where it was";
}

}  // namespace
