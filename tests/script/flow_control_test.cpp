// Flow control, calls and the built-in variables of the running call and
// task, on scripts assembled from source: whole programs, the values each
// construct leaves behind, and the located errors of bad scripts.
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/startup/platform_probes.h"
#include "core/startup/script_args.h"
#include "core/startup/script_compiler_link.h"
#include "core/startup/user_settings.h"
#include "render/window_procedure.h"
#include "script/game_timers.h"
#include "tests/fakes/fake_spine.h"
#include "tests/script/assembled_scripts.h"

namespace {

// Texts read back from variables: "" for a missing element.
std::string Text(uint32_t variable, int64_t index = 0) {
    // The null check matters because building a std::string from a null pointer is undefined. A
    // missing element and an element holding "" look the same here, so comparing with "" does not
    // prove that the element exists.
    const char* t = GetStringElement(variable, index);
    return t != nullptr ? t : "";
}

// Fixture for the tests below. A test fills the sources map first, then calls Boot, StartAt with a
// label, and RunUntilHalt. After that it reads the error report, the variables, or the probes that
// the script's @probe lines recorded. One boot can serve many labels if Quiet is called between
// the runs.
class FlowScripts : public AssembledScripts {
protected:
    // Empty second and third files unless a test gives them.
    void Sources(const std::string& main, const std::string& sub = "label SUB_UNUSED\n  stop\n") {
        // These assignments replace entries in the sources map, so they have to come before Boot.
        // The stub texts hold one label and a stop, which gives the other two files valid content
        // that adds nothing to the run.
        sources["proj/main.vts"] = main;
        sources["proj/sub.vts"] = sub;
        sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
    }
    // Disables every task started so far, so the next one runs alone.
    void Quiet() {
        // Walks only the direct children of root_ and casts each payload without a check, so every
        // node placed there must already carry a script task. Enable1 is cleared rather than the
        // node removed, which leaves the task's frames and variables readable afterwards.
        for (ObjectNode* n = root_->FirstChild; n != nullptr; n = n->NextSibling)
            static_cast<ScriptTask*>(n->Payload)->Enable1 = 0;
        // The report and the probes gather over the whole boot. Without clearing both, the next
        // label's checks would see the error or the values left by the one before it.
        ClearReport();
        probes.clear();
    }
};

// Runs a whole program read from disk instead of an inline script, then compares its variables
// with results worked out here. The numbers passed to GetIntElement, GetFloatElement and Text are
// variable numbers, so they must agree with those in the script sources.
TEST_F(FlowScripts, SieveProgramComputesItsResultsAndStops) {
    const std::string dir = VT_SCRIPT_PROGRAMS_DIR "/sieve/";
    sources["proj/project.vtp"] = ReadSource(dir + "project.vtp");
    sources["proj/main.vts"] = ReadSource(dir + "main.vts");
    sources["proj/text.vts"] = ReadSource(dir + "text.vts");
    // Stops at once with the directory in the message if main.vts came back empty. Otherwise a
    // wrong path would show up only as a confusing failure in Boot or in the values below.
    ASSERT_FALSE(sources["proj/main.vts"].empty()) << dir;
    Boot();
    ScriptTask* task = StartAt("SYSTEM_START");
    ASSERT_NE(task, nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(GetIntElement(1014, 0), 1) << "the program ran to its stop command";
    EXPECT_EQ(RelaunchFlag, 0);

    // The primes below 1000, checked against a sieve of our own.
    std::vector<int64_t> expected;
    // Trial division: a number is prime unless some d with d * d <= n divides it. For 2 and 3
    // there is no such d, so they stay prime. For 999, d = 3 divides it, so it is left out. This
    // finds 168 primes, the last being 997.
    for (int64_t n = 2; n <= 1000; ++n) {
        bool prime = true;
        for (int64_t d = 2; d * d <= n; ++d)
            if (n % d == 0) prime = false;
        if (prime) expected.push_back(n);
    }
    ASSERT_EQ(GetIntElement(1003, 0), static_cast<int64_t>(expected.size()));
    std::string line;
    int64_t sum = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(GetIntElement(1002, static_cast<int64_t>(k)), expected[k]) << k;
        line += (k == 0 ? "" : ",") + std::to_string(expected[k]);
        sum += expected[k];
    }
    // The element just after the last prime must still be 0, which shows that the program stored
    // no more values than it counted.
    EXPECT_EQ(GetIntElement(1002, static_cast<int64_t>(expected.size())), 0);
    EXPECT_EQ(GetIntElement(1004, 0), sum);
    // Variable 1001 is indexed by the number itself: 997 is prime and reads 1, while 999 = 27 * 37
    // reads 0.
    EXPECT_EQ(GetIntElement(1001, 997), 1);
    EXPECT_EQ(GetIntElement(1001, 999), 0);

    EXPECT_EQ(Text(1007), line);
    // Lines are appended while the page stays within 4,095 bytes.
    std::string page = line;
    while (page.size() + 1 + line.size() < 4096) page += "\n" + line;
    // The joined line is 642 bytes: 475 digits and 167 commas. Each further copy adds 643 with its
    // newline, so five copies give 642 + 5 * 643 = 3857. A sixth would reach 4500 and is not
    // appended.
    EXPECT_EQ(Text(1008), page);
    EXPECT_EQ(Text(1008).size(), 3857u);

    // 3628800 is 10 factorial, matching the product spelled out in variable 1011. The float result
    // 2 - 1/512 is the sum 1 + 1/2 + ... + 1/512, which binary floating point holds exactly.
    EXPECT_EQ(GetIntElement(1009, 0), 3628800);
    EXPECT_DOUBLE_EQ(GetFloatElement(1010, 0), 2.0 - 1.0 / 512);
    EXPECT_EQ(Text(1011), "10*9*8*7*6*5*4*3*2*1");
    EXPECT_EQ(GetIntElement(1012, 0), 1);
    EXPECT_EQ(GetIntElement(1013, 0), static_cast<int64_t>(expected.size()) - 1);
    // All three depths must be 0 at the stop. A call, block or loop that was left without being
    // unwound would show here even if the computed values were right.
    EXPECT_EQ(task->CallDepth, 0);
    EXPECT_EQ(task->IfDepth, 0);
    EXPECT_EQ(task->LoopDepth, 0);
    EXPECT_EQ(task->ScriptNumber, 0) << "back in main.vts after the walk through text.vts";
}

TEST_F(FlowScripts, TheRunningCallsArgumentsReturnValuesAndPresence) {
    // FULL is called first so that its arguments leave old values behind. SUB then passes fewer
    // texts, and a read past its count must give an empty value, not the old "b". The second call
    // of FULL does the same for return values. Index 0 of the "given" names asks about the whole
    // list: 1 when something was passed, 0 when nothing was.
    Sources("label SYSTEM_START\n"
            "  call FULL int(1, 2, 3) float(1.5, 2.5) text(\"a\", \"b\")\n"
            "  call SUB int(5, , 7) float(, 0.25) text(\"x\")\n"
            "  @probe v=$_reti[1]\n"                 // 0: omitted
            "  @probe v=$_reti[2]\n"                 // 8
            "  @probe v=$_retigiven[0]\n"            // 1
            "  @probe v=$_retigiven[1]\n"            // 0
            "  @probe v=$_retigiven[2]\n"            // 1
            "  @probe v=$_retf[1] * 100\n"           // 50
            "  @probe v=$_retfgiven[1]\n"            // 1
            "  @probe t=$_rett[1]\n"                 // r1
            "  @probe t=$_rett[2]\n"                 // "" omitted
            "  @probe t=$_rett[3]\n"                 // r3
            "  @probe v=$_rettgiven[2]\n"            // 0
            "  @probe v=$_retgiven[1]\n"             // 1: text 1 given
            "  @probe v=$_retgiven[2]\n"             // 1: integer 2 given
            "  @probe v=$_retgiven[4]\n"             // 0
            "  call FULL\n"
            "  @probe v=$_retgiven[0]\n"             // 0: nothing returned
            "  @probe v=$_reti[2]\n"                 // 0: beyond the count, though 8 is still kept
            "  @probe t=$_rett[1]\n"                 // ""
            "  @probe v=$_argi[1]\n"                 // 0: the outermost code received nothing
            "  stop\n"
            "label FULL\n"
            "  return\n"
            "label SUB\n"
            "  @probe v=$_argi[1]\n"                 // 5
            "  @probe v=$_argi[2]\n"                 // 0
            "  @probe v=$_argi[3]\n"                 // 7
            "  @probe v=$_argi[4]\n"                 // 0: beyond the count
            "  @probe v=$_argigiven[0]\n"            // 1
            "  @probe v=$_argigiven[2]\n"            // 0
            "  @probe v=$_argigiven[3]\n"            // 1
            "  @probe v=$_argf[1] * 100\n"           // 0
            "  @probe v=$_argf[2] * 100\n"           // 25
            "  @probe v=$_argfgiven[1]\n"            // 0
            "  @probe v=$_argfgiven[2]\n"            // 1
            "  @probe t=$_argt[1]\n"                 // x
            "  @probe t=$_argt[2]\n"                 // "": beyond the count, though "b" is still kept
            "  @probe v=$_argtgiven[0]\n"            // 1
            "  @probe v=$_argtgiven[2]\n"            // 0
            "  @probe v=$_arggiven[0]\n"             // 1
            "  @probe v=$_arggiven[2]\n"             // 1: float 2 given
            "  @probe v=$_arggiven[4]\n"             // 0
            "  @probe v=$_retgiven[0]\n"             // 0: FULL returned nothing
            "  return int(, 8) float(0.5) text(\"r1\", , \"r3\")\n");
    Boot();
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // The values stand in the order the probes run, not in the order of the source text. The first
    // row is the 19 probes inside SUB, the second the 14 that follow its return, the third the 4
    // after the second call of FULL.
    const std::vector<std::string> expected = {
        "5", "0", "7", "0", "1", "0", "1", "0", "25", "0", "1", "x", "", "1", "0", "1", "1", "0", "0",
        "0", "8", "1", "0", "1", "50", "1", "r1", "", "r3", "0", "1", "1", "0",
        "0", "0", "", "0"};
    ASSERT_EQ(probes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // A probe carries either a text or a number, so numbers are turned into text here and one
        // list of strings can check both kinds.
        const std::string got = probes[i].hasText ? probes[i].text : std::to_string(probes[i].value);
        EXPECT_EQ(got, expected[i]) << "probe " << i;
    }
}

TEST_F(FlowScripts, ACallsIntegerAndFloatArgumentsCanBeAssigned) {
    // Each statement works on the value the one before it left, so changing one line shifts the
    // later results. The integer chain runs 5, 15, then 15 % 4 = 3, 3 * -2 = -6, -7, and -7 / 2 =
    // -3, truncated toward zero. Floats are probed times 10 or 100 so that the fraction survives
    // in an integer probe: 0.5 - 2 = -1.5 shows as -15.
    Sources("global int $after = 0\n"
            "label SYSTEM_START\n"
            "  call SUB int(5, , 7) float(0.5, 2.0)\n"
            "  $_argi[1] = 3\n"                        // outside a call: no arguments, nothing happens
            "  @probe v=$_argi[1]\n"
            "  stop\n"
            "label SUB\n"
            "  $_argi[1] += 10\n  @probe v=$_argi[1]\n"   // 15
            "  $_argi[1] /= 0\n   @probe v=$_argi[1]\n"   // 15: a zero divisor keeps it
            "  $_argi[1] %= 0\n   @probe v=$_argi[1]\n"   // 15
            "  $_argi[1] %= 4\n   @probe v=$_argi[1]\n"   // 3
            "  $_argi[1] *= -2\n  @probe v=$_argi[1]\n"   // -6
            "  $_argi[1] -= 1\n   @probe v=$_argi[1]\n"   // -7
            "  $_argi[1] /= 2\n   @probe v=$_argi[1]\n"   // -3
            "  $_argi[3] &= 6\n   @probe v=$_argi[3]\n"   // 6
            "  $_argi[3] |= 9\n   @probe v=$_argi[3]\n"   // 15
            "  $_argi[3] ^= 5\n   @probe v=$_argi[3]\n"   // 10
            "  $_argi[2] = 4\n    @probe v=$_argi[2]\n"   // 4: an omitted argument within the count
            "  $_argi[4] = 99\n   @probe v=$_argi[4]\n"   // 0: beyond the count
            "  $_argf[2] *= 4\n   @probe v=$_argf[2] * 10\n"   // 80
            "  $_argf[2] /= 0\n   @probe v=$_argf[2] * 10\n"   // 80
            "  $_argf[2] %= 3\n   @probe v=$_argf[2] * 10\n"   // 80: only set to divide apply
            "  $_argf[2] &= 1\n   @probe v=$_argf[2] * 10\n"   // 80
            "  $_argf[1] -= 2\n   @probe v=$_argf[1] * 10\n"   // -15
            "  $_argf[1] += 1\n   @probe v=$_argf[1] * 10\n"   // -5
            "  $_argf[1] = 7 / 2\n @probe v=$_argf[1] * 10\n"  // 30: the value is evaluated in integers
            "  $_argf[3] = 1\n    @probe v=$_argf[3] * 10\n"   // 0: beyond the count
            "  return\n");
    Boot();
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // The last two zeros come from different places: $_argf[3] lies beyond the call's two float
    // arguments, and the final $_argi[1] is read after the return, where the outermost code has no
    // arguments to assign or read.
    EXPECT_EQ(Seen(), "15 15 15 3 -6 -7 -3 6 15 10 4 0 80 80 80 80 -15 -5 30 0 0 ");
}

TEST_F(FlowScripts, RegistersAndTheTasksOwnBuiltIns) {
    // The reads cover the registers, the task's name and count, references and loop counters. The
    // inner loop is there to show that finishing it leaves the outer $_loop as it was: the probe
    // after it reads 1, then 2, and once the outer loop is done $_loop reads 0.
    Sources("global str $s = \"t\"\n"
            "global int $x[4] = 0\n"
            "label SYSTEM_START\n"
            "  @probe v=$_regi[1]\n"
            "  @probe v=$_regi[16]\n"
            "  @probe v=$_regf[2] * 10\n"
            "  @probe t=$_regt[3]\n"
            "  @probe t=$_regt[4]\n"                 // no buffer yet: empty
            "  @probe v=$_pi * 1000\n"
            "  @probe t=$_char[65] + $_char[66]\n"
            "  @probe t=$_taskname\n"
            "  @probe v=$_taskcount\n"
            "  @probe v=$_version\n"
            "  @probe v=$_const999\n"
            "  @probe v=$_reftype[`$s]\n"
            "  @probe v=$_reftype[`$x]\n"
            "  @probe v=$_reftype[999999 * 4294967296]\n"   // no such variable
            "  loop 2\n"
            "    loop 3\n"
            "    endloop\n"
            "    @probe v=$_loop\n"
            "  endloop\n"
            "  @probe v=$_loop\n"
            "  stop\n");
    Boot();
    ScriptTask* task = StartAt("SYSTEM_START");
    ASSERT_NE(task, nullptr);
    // The registers belong to the task, so they can be filled only once StartAt has returned it,
    // and before RunUntilHalt runs the script. Index 16 is used as well as 1 to reach the far end
    // of the numbering.
    task->IntRegisters[1] = -4;
    task->IntRegisters[16] = 77;
    task->FloatRegisters[2] = 2.5;
    uint32_t capacity = 0;
    // A text register is a pointer to a buffer, which this call provides for register 3. Register
    // 4 is deliberately left alone, and reading it must give an empty text.
    ASSERT_EQ(AssignStringBuffer(&task->StringRegisters[3], &capacity, "reg"), 0);
    // A second task that exists but is disabled: it runs no script, yet $_taskcount still counts
    // it and gives 2.
    ObjectNode* other = CreateNamedNode(root_, "other", 1, 1);
    AttachScriptPayload(other)->Enable1 = 0;
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Pi times 1000 is cut to 3141, not rounded. The three $_reftype results are 3 for a text
    // variable, 1 for an integer one and 0 for a reference to a variable that does not exist.
    const std::vector<std::string> expected = {"-4", "77", "25", "reg", "", "3141", "AB", "SYSTEM", "2",
                                               "555", "999", "3", "1", "0", "1", "2", "0"};
    ASSERT_EQ(probes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string got = probes[i].hasText ? probes[i].text : std::to_string(probes[i].value);
        EXPECT_EQ(got, expected[i]) << "probe " << i;
    }
}

// A script built line by line, remembering where each marked statement is.
class ScriptLines {
public:
    // Adds a line; returns its 1-based number.
    int Add(const std::string& line) {
        // The count rises by one per call, whatever the text holds. A string with a newline inside
        // would make every later line number wrong, so each call must pass exactly one line.
        text_ += line + "\n";
        return ++count_;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    int count_ = 0;
};

// Builds many small failing scripts into two files, boots once, then starts each label in turn.
// Every row records the line number as it is added, so the expected position stays right when
// lines are inserted above it.
TEST_F(FlowScripts, ErrorsAreReportedWithTheirScriptFileAndLine) {
    struct Row {
        std::string label;
        uint32_t code;
        const char* file;
        int line;
        const char* argument;  // a text the report must hold, or none
    };
    std::vector<Row> rows;
    ScriptLines main, sub;
    // Variables shared by the failing statements below. $a has three elements, so subscript 3 is
    // the first one past the end and -1 the one before the start.
    main.Add("global str $s = \"x\"");
    main.Add("global int $a[3] = 0");
    main.Add("global float $f = 0.5");
    main.Add("label SYSTEM_START");
    main.Add("  stop");
    // Appends one labelled script and its expected report. The row's line is the value Add returns
    // for the failing statement, after the label and the lines in "before" have been added. The
    // closing stop keeps a statement that wrongly succeeds from running on into the next label.
    const auto Case = [&rows](ScriptLines& lines, const char* file, const std::string& label, uint32_t code,
                              const std::vector<std::string>& before, const std::string& failing,
                              const char* argument = nullptr) {
        lines.Add("label " + label);
        for (const std::string& b : before) lines.Add(b);
        rows.push_back({label, code, file, lines.Add(failing), argument});
        lines.Add("  stop");
    };
    // The label is given as a text expression, so it is looked up only when the jump runs. The
    // report must hold the joined result "NOPE", which does not appear in one piece in the source.
    Case(main, "main.vts", "UNDEFINED_JUMP", 108180, {}, "  jump (\"NO\" + \"PE\")", "NOPE");
    Case(main, "main.vts", "UNDEFINED_CALL", 108180, {"  @probe v=1"}, "  call (\"MISS\" + \"ING\") int(1)", "MISSING");
    Case(sub, "sub.vts", "UNDEFINED_IN_SUB", 108180, {}, "  jump (\"GONE\")", "GONE");
    Case(main, "main.vts", "TEXT_SUBTRACT", 101140, {}, "  $s -= \"x\"");
    Case(main, "main.vts", "TEXT_MULTIPLY", 101140, {}, "  $s *= 2");
    Case(main, "main.vts", "LOOP_COUNTER_SET", 101150, {}, "  $_loop = 1");
    Case(main, "main.vts", "TASK_NAME_SET", 101150, {}, "  $_taskname = \"me\"");
    Case(main, "main.vts", "TEXT_ARGUMENT_SET", 101150, {}, "  $_argt[1] = \"a\"");
    Case(main, "main.vts", "REGISTER_SET", 101150, {}, "  $_regi[1] = 1");
    // A reference keeps the variable number above its low 32 bits, so multiplying by 4294967296
    // builds one by hand, here for a variable that does not exist.
    Case(main, "main.vts", "DEREF_NOWHERE", 108230, {}, "  $_deref[999999 * 4294967296] = 1");
    Case(main, "main.vts", "SUBSCRIPT_STORE", 107010, {}, "  $a[3] = 1");
    Case(main, "main.vts", "SUBSCRIPT_READ", 107010, {}, "  $a[0] = $a[-1]");
    // The subroutine calls itself and never returns, so the calls pile up until no frame is left.
    // The error is expected at the call statement itself.
    Case(sub, "sub.vts", "DEEP_CALLS", 101600, {}, "  call DEEP_CALLS");
    Case(main, "main.vts", "RETURN_IN_SYSTEM", 101300, {}, "  return");
    Case(main, "main.vts", "ELSE_ALONE", 101300, {}, ".instr 45");
    // Built without the helper because the two end lines must follow the failing statement. Only
    // two blocks are open, so leaving three is refused.
    main.Add("label IFBREAK_TOO_FAR");
    main.Add("  if 1");
    main.Add("    if 1");
    rows.push_back({"IFBREAK_TOO_FAR", 101300, "main.vts", main.Add("      ifbreak 3"), nullptr});
    main.Add("    end");
    main.Add("  end");
    Case(main, "main.vts", "ENDLOOP_ALONE", 108120, {}, ".instr 58");
    // A label 127 blocks deep reached from a call made inside one block:
    // the 128th block has no frame.
    Case(main, "main.vts", "IF_TOO_DEEP_BY_JUMP", 101600, {"  if 1", "    call JUMP_DEEP_IF", "  end"},
         "  stop");
    // The helper recorded the line of its last statement, the plain stop, but the failure happens
    // in the subroutine added next. The line is therefore overwritten through rows.back(), which
    // works only while no other row is pushed in between.
    rows.back().line = 0;
    main.Add("label JUMP_DEEP_IF");
    rows.back().line = main.Add("  jump DEEP_IF_TARGET");
    main.Add("label DEEP_IF_TARGET if=127");
    main.Add("  stop");
    // The same idea for loops: the call is made inside one loop and the target label claims 63
    // more, which makes 64, one above the limit.
    Case(main, "main.vts", "LOOP_TOO_DEEP_BY_JUMP", 101600, {"  loop 2", "    call JUMP_DEEP_LOOP", "  endloop"},
         "  stop");
    main.Add("label JUMP_DEEP_LOOP");
    rows.back().line = main.Add("  jump DEEP_LOOP_TARGET");
    main.Add("label DEEP_LOOP_TARGET loop=63");
    main.Add("  stop");
    // Counts above the 16 values a frame holds: 17 integer arguments, 17
    // float return values.
    main.Add("label SEVENTEEN_ARGUMENTS");
    rows.push_back({"SEVENTEEN_ARGUMENTS", 900060, "main.vts", main.Add(".instr 43 extra=136"), nullptr});
    main.Add(".arg id=0 type=3 expr=\"RETURN_SEVENTEEN\"");
    main.Add("label RETURN_SEVENTEEN");
    Case(main, "main.vts", "SEVENTEEN_RETURNS", 900060, {"  call RETURN_SEVENTEEN_NOW"}, "  stop");
    main.Add("label RETURN_SEVENTEEN_NOW");
    // The return itself is where the count is refused, so the expected line is this one in the
    // subroutine and not the line of the call.
    rows.back().line = main.Add(".instr 79 extra=16388");
    Sources(main.text(), sub.text());
    Boot();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // All rows share one boot, so the task halted by the previous row must be disabled and its
        // report cleared before the next label starts.
        Quiet();
        ASSERT_NE(StartAt(r.label.c_str()), nullptr);
        RunUntilHalt();
        EXPECT_EQ(ReportedCode(), r.code) << ReportedText();
        const std::string text = ReportedText();
        EXPECT_NE(text.find(r.file), std::string::npos) << text;
        EXPECT_NE(text.find("\n" + std::to_string(r.line) + " \x8d\x73\x96\xda"), std::string::npos)
            << "line " << r.line << ": " << text;
        if (r.argument != nullptr) {
            EXPECT_NE(text.find(r.argument), std::string::npos) << text;
        }
    }
}

TEST_F(FlowScripts, JumpsTakeTheBlockDepthsOfTheirLabelWithinTheRunningSubroutine) {
    // Jumps out of blocks, into blocks, into a loop and into another file. INSIDE is entered at
    // block depth 2 although both conditions are 0 and never tested. IN_LOOP is entered without
    // its loop statement, so $_loop is 0 there and endloop ends the loop instead of repeating it.
    Sources("label SYSTEM_START\n"
            "  if 1\n"
            "    if 1\n"
            "      jump OUT\n"
            "    end\n"
            "  end\n"
            "label OUT\n"
            "  @probe v=1\n"
            "  jump INSIDE\n"
            "  if 0\n"
            "    if 0\n"
            "label INSIDE\n"
            "      @probe v=2\n"
            "    end\n"
            "    @probe v=3\n"
            "  end\n"
            "  @probe v=4\n"
            "  if 1\n"
            "    call SUB\n"
            "    @probe v=6\n"
            "  end\n"
            "  @probe v=7\n"
            "  jump IN_LOOP\n"
            "  loop 3\n"
            "    if 1\n"
            "label IN_LOOP\n"
            "      @probe v=10 + $_loop\n"
            "    end\n"
            "  endloop\n"
            "  @probe v=20 + $_loop\n"
            "  jump OTHER_FILE\n"
            "label BACK_HERE\n"
            "  @probe v=9\n"
            "  stop\n"
            "label SUB\n"
            "  if 1\n"
            "    if 1\n"
            "      jump SUB_OUT\n"
            "    end\n"
            "  end\n"
            "label SUB_OUT\n"
            "  @probe v=5\n"
            "  return\n",
            "label OTHER_FILE\n"
            "  loop 2\n"
            "    @probe v=30 + $_loop\n"
            "  endloop\n"
            "  jump BACK_HERE\n");
    Boot();
    ScriptTask* task = StartAt("SYSTEM_START");
    ASSERT_NE(task, nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Each probe is written as value:ifDepth/loopDepth. For example 10:1/1 is 10 + $_loop with
    // $_loop at 0, seen one block and one loop deep, and 5:1/0 is the probe in SUB, which still
    // counts the caller's open block.
    std::string seen;
    for (const Probe& p : probes)
        seen += std::to_string(p.value) + ":" + std::to_string(p.ifDepth) + "/" + std::to_string(p.loopDepth) + " ";
    // A label inside a subroutine counts its depths from the call: SUB_OUT
    // lies at depth 0 of SUB, called from within one block.
    EXPECT_EQ(seen, "1:0/0 2:2/0 3:1/0 4:0/0 5:1/0 6:1/0 7:0/0 10:1/1 20:0/0 31:0/1 32:0/1 9:0/0 ");
    // The script has ended at depth 0, yet the frames of the deeper levels are still there:
    // leaving a block or loop lowers the depth but keeps its frame.
    for (int depth = 0; depth <= 2; ++depth) EXPECT_NE(task->IfFrames[depth], nullptr) << depth;
    EXPECT_NE(task->LoopFrames[1], nullptr);
    EXPECT_EQ(task->ScriptNumber, 0);
}

TEST_F(FlowScripts, CompoundAssignmentWithEveryOperatorOnEveryType) {
    struct Row {
        const char* type;     // int, float or str
        const char* initial;  // the declaration's value
        const char* statement;  // with $v for the variable
        // A double also holds the integer results. The lowest 64-bit value is a power of two and
        // so is exact as a double, which makes the cast back to int64_t in the check below
        // lossless.
        double number;        // expected integer or float value
        const char* text;     // expected text (str rows)
    };
    // Integer overflow wraps: the largest value plus 1 gives the smallest, and the smallest
    // divided by -1 stays as it is. A zero divisor keeps the old value. On floats, %=, &=, |= and
    // ^= first truncate both sides, so 7.9 %= 2.5 is 7 % 2 = 1 and 6.7 |= 8.9 is 6 | 8 = 14.
    const std::vector<Row> rows = {
        {"int", "7", "$v = -3", -3, nullptr},
        {"int", "7", "$v += 5", 12, nullptr},
        {"int", "7", "$v -= 10", -3, nullptr},
        {"int", "7", "$v *= -6", -42, nullptr},
        {"int", "-7", "$v /= 2", -3, nullptr},
        {"int", "7", "$v /= 0", 7, nullptr},
        {"int", "-7", "$v %= 3", -1, nullptr},
        {"int", "7", "$v %= 0", 7, nullptr},
        {"int", "12", "$v &= 10", 8, nullptr},
        {"int", "12", "$v |= 3", 15, nullptr},
        {"int", "12", "$v ^= 10", 6, nullptr},
        {"int", "9223372036854775807", "$v += 1", -9223372036854775807.0 - 1, nullptr},
        {"int", "-9223372036854775808", "$v /= -1", -9223372036854775807.0 - 1, nullptr},
        {"int", "7", "$v += 2.9", 9, nullptr},          // a float value is truncated
        {"float", "7.5", "$v = 0.25", 0.25, nullptr},
        {"float", "7.5", "$v += 0.25", 7.75, nullptr},
        {"float", "7.5", "$v -= 8", -0.5, nullptr},
        {"float", "7.5", "$v *= 2", 15.0, nullptr},
        {"float", "7.5", "$v /= 2", 3.75, nullptr},     // float arithmetic
        {"float", "7.5", "$v /= 0", 7.5, nullptr},
        {"float", "7.9", "$v %= 2.5", 1.0, nullptr},
        {"float", "7.5", "$v %= 0.5", 7.5, nullptr},    // the truncated divisor is 0
        {"float", "-7.9", "$v %= 2", -1.0, nullptr},
        {"float", "6.7", "$v &= 3.2", 2.0, nullptr},
        {"float", "6.7", "$v |= 8.9", 14.0, nullptr},
        {"float", "6.7", "$v ^= 3.2", 5.0, nullptr},
        {"float", "1.0", "$v = 7 / 2", 3.5, nullptr},   // an element takes the value in float arithmetic
        {"str", "\"ab\"", "$v = \"cd\"", 0, "cd"},
        {"str", "\"ab\"", "$v += \"cd\" + str(1 + 2)", 0, "abcd3"},
        {"str", "\"ab\"", "$v = 42", 0, "42"},
    };
    std::string main;
    // Each row gets its own variable, $v0, $v1 and so on, numbered from 2000, so one run can check
    // all rows without one statement disturbing another.
    for (size_t i = 0; i < rows.size(); ++i)
        main += "global " + std::string(rows[i].type) + " $v" + std::to_string(i) + " @" + std::to_string(2000 + i) +
                " = " + rows[i].initial + "\n";
    main += "label SYSTEM_START\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string statement = rows[i].statement;
        // Only the first $v is replaced by the row's own name. A statement that mentioned the
        // variable twice would need more than this.
        statement.replace(statement.find("$v"), 2, "$v" + std::to_string(i));
        main += "  " + statement + "\n";
    }
    main += "  stop\n";
    // Text operators other than set and append are refused.
    const std::vector<std::string> refused = {"-=", "*=", "/=", "%=", "&=", "|=", "^="};
    // $v27 is the first text row, after 14 integer and 13 float rows. Adding a row before it
    // shifts the numbering, and then both this name and the variable number 2027 in the check
    // below must change.
    for (size_t k = 0; k < refused.size(); ++k)
        main += "label TEXT_OP_" + std::to_string(k) + "\n  $v27 " + refused[k] + " \"x\"\n  stop\n";
    Sources(main);
    Boot();
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(std::string(rows[i].type) + " " + rows[i].initial + ": " + rows[i].statement);
        const uint32_t v = static_cast<uint32_t>(2000 + i);
        if (rows[i].text != nullptr) {
            EXPECT_EQ(Text(v), rows[i].text);
        } else if (std::string(rows[i].type) == "int") {
            EXPECT_EQ(GetIntElement(v, 0), static_cast<int64_t>(rows[i].number));
        } else {
            EXPECT_DOUBLE_EQ(GetFloatElement(v, 0), rows[i].number);
        }
    }
    for (size_t k = 0; k < refused.size(); ++k) {
        SCOPED_TRACE(refused[k]);
        Quiet();
        ASSERT_NE(StartAt(("TEXT_OP_" + std::to_string(k)).c_str()), nullptr);
        RunUntilHalt();
        EXPECT_EQ(ReportedCode(), 101140u) << ReportedText();
        // "cd" is what the first run assigned to this variable, so the test also shows that the
        // refused statement failed before touching the text.
        EXPECT_EQ(Text(2027), "cd") << "the text is left as it was";
    }
}

TEST_F(FlowScripts, WholeVariablesTakeOneValueAndKeepTheirShape) {
    // The & form writes one value to the whole variable. $grid is filled from one of its own
    // elements: 9 * 2 = 18 goes into all six. The division 7 / 2 gives 3 for a whole float
    // variable but 3.5 for a single element.
    Sources("global int $grid[2][3] @2100 = 1\n"
            "global float $f[4] @2101 = 0\n"
            "global float $g[2] @2102 = 0\n"
            "global str $t[2][2] @2103 = \"a\"\n"
            "global int $one @2104 = 3\n"
            "label SYSTEM_START\n"
            "  $grid[1][2] = 9\n"
            "  &$grid = $grid[1][2] * 2\n"
            "  &$f = 7 / 2\n"          // a whole float variable takes an integer result
            "  $g[1] = 7 / 2\n"        // an element the float one
            "  &$t = \"z\" + \"y\"\n"
            "  &$one = 8\n"
            "  &$_pi = 1\n"            // a built-in taken whole: nothing happens
            "  @probe v=$grid[1][2] + $grid[0][0]\n"
            "  @probe v=$_pi * 100\n"
            "  stop\n");
    Boot();
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // The record is looked up to show that the assignment filled the 2 by 3 array in place and did
    // not turn it into a single value.
    const VariableRecord* grid = FindVariable(2100);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->DimensionCount, 2);
    EXPECT_EQ(grid->Sizes[0], 2u);
    EXPECT_EQ(grid->Sizes[1], 3u);
    for (int64_t i = 0; i < 6; ++i) EXPECT_EQ(GetIntElement(2100, i), 18) << i;
    for (int64_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(GetFloatElement(2101, i), 3.0) << i;
    EXPECT_DOUBLE_EQ(GetFloatElement(2102, 1), 3.5);
    EXPECT_EQ(FindVariable(2103)->ElementCount, 4);
    for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(Text(2103, i), "zy") << i;
    EXPECT_EQ(GetIntElement(2104, 0), 8);
    EXPECT_EQ(Seen(), "36 314 ");
}

TEST_F(FlowScripts, NestingUpToTheFrameTablesWorksAndOneMoreIsALocatedError) {
    // Written raw: the assembler itself refuses such nesting. Every block
    // and loop stays open, its condition true and its count 1.
    ScriptLines main;
    main.Add("label SYSTEM_START");
    main.Add("  stop");
    struct Row {
        std::string label;
        int opened;      // blocks or loops that open fine
        bool oneMore;    // then one more, which is refused
        int failingLine;
    };
    std::vector<Row> rows;
    for (const char* kind : {"IF", "LOOP"}) {
        const bool ifs = std::string(kind) == "IF";
        // One less than the 128th block and the 64th loop, which are the first to be refused.
        const int limit = ifs ? 127 : 63;
        for (const bool oneMore : {false, true}) {
            Row r{std::string(kind) + (oneMore ? "_OVER" : "_AT_LIMIT"), limit, oneMore, 0};
            main.Add("label " + r.label);
            for (int i = 0; i < limit + (oneMore ? 1 : 0); ++i) {
                const int line = main.Add(ifs ? ".instr 44" : ".instr 55");
                main.Add(".arg id=0 type=1 expr=1");
                main.Add(".arg id=1");
                if (ifs) main.Add(".arg id=2");
                // Overwritten on every pass, so it ends as the line of the last opening
                // instruction. That is the refused one in the _OVER rows; the _AT_LIMIT rows do
                // not use it.
                r.failingLine = line;
            }
            main.Add("  @probe v=1");
            main.Add("  stop");
            rows.push_back(r);
        }
    }
    Sources(main.text());
    Boot();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Quiet();
        ScriptTask* task = StartAt(r.label.c_str());
        ASSERT_NE(task, nullptr);
        RunUntilHalt();
        if (!r.oneMore) {
            EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
            ASSERT_EQ(probes.size(), 1u);
            EXPECT_EQ(r.label[0] == 'I' ? probes[0].ifDepth : probes[0].loopDepth, r.opened);
        } else {
            EXPECT_EQ(ReportedCode(), 101600u) << ReportedText();
            EXPECT_TRUE(probes.empty());
            EXPECT_NE(ReportedText().find("\n" + std::to_string(r.failingLine) + " \x8d\x73\x96\xda"),
                      std::string::npos)
                << ReportedText();
            // The refused block or loop must not have been counted: the depth stays at 127 or 63,
            // the number that opened properly.
            EXPECT_EQ(r.label[0] == 'I' ? task->IfDepth : task->LoopDepth, r.opened);
        }
    }
}

TEST_F(FlowScripts, ElseIfChainsRunOnlyTheirFirstTrueBranch) {
    // $n runs from 0 to 5, one value per branch. At 1 the inner elif repeats a condition that is
    // already true and must be skipped. At 4 continue passes over the last probe, so 140 has no 4
    // after it, and at 5 break ends the loop. Both leave from inside an open block, so the block
    // depth has to be restored.
    Sources("global int $n = 0\n"
            "label SYSTEM_START\n"
            "  loop 6\n"
            "    $n = $_loop - 1\n"
            "    if $n == 0\n"
            "      @probe v=100\n"
            "    elif $n < 3\n"
            "      if $n == 1\n"
            "        @probe v=110\n"
            "      elif $n == 1\n"
            "        @probe v=-1\n"
            "      else\n"
            "        @probe v=120\n"
            "      end\n"
            "    elif $n < 4\n"
            "      @probe v=130\n"
            "    elif $n < 5\n"
            "      @probe v=140\n"
            "      continue\n"
            "    else\n"
            "      @probe v=150\n"
            "      break\n"
            "    end\n"
            "    @probe v=$n\n"
            "  endloop\n"
            "  @probe v=$_loop\n"
            "  stop\n");
    Boot();
    ScriptTask* task = StartAt("SYSTEM_START");
    ASSERT_NE(task, nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(Seen(), "100 0 110 1 120 2 130 3 140 150 0 ");
    EXPECT_EQ(task->IfDepth, 0);
    EXPECT_EQ(task->LoopDepth, 0);
}

TEST_F(FlowScripts, BuiltInsReadTheEngineStateTheyStandFor) {
    // 300 characters, more than the folder buffer takes; the script must read back only the first
    // 255.
    const std::string longFolder(300, 'f');
    Sources("label SYSTEM_START\n"
            "  @probe v=$_date[2]\n"         // the day of the month
            "  @probe v=$_date[3]\n"         // the day of the week
            "  @probe v=$_date[7]\n"
            "  @probe v=$_date[8]\n"         // the start-up time's year
            "  @probe v=$_date[10]\n"
            "  @probe v=$_date[15]\n"
            "  @probe v=$_timer[0]\n"
            "  @probe v=$_timer[2]\n"        // timer 1, stopped
            "  @probe v=$_timer[1]\n"        // timer 0, running
            "  @probe v=$_timer0\n"
            "  @probe v=$_debugmode\n"
            "  @probe v=$_progargcount\n"
            "  @probe t=$_progarg[2]\n"
            "  @probe t=$_progarg[5]\n"
            "  @probe v=$_framecounter\n"
            "  @probe v=$_passcounter\n"
            "  $_closerequest = 257\n"       // the low byte
            "  @probe v=$_closerequest\n"
            "  $_layerfolder = \"ui/menu/\"\n"
            "  @probe t=$_layerfolder\n"
            "  $_menufolder = \"" + longFolder + "\"\n"
            "  @probe t=$_menufolder\n"
            "  @probe t=$_taskfolder\n"
            "  @probe v=$_osversion * 1000 + $_directx * 100 + $_soundon * 10 + $_readonlymedia\n"
            "  @probe v=$_savefoldermode * 10 + $_gpudrawing\n"
            "  @probe v=$_desktopbits * 100000000 + $_desktopwidth * 10000 + $_desktopheight\n"
            "  @probe v=$_userflag * 1000 + $_fileword\n"
            "  @probe t=$_exefolder + \"|\" + $_workfolder + \"|\" + $_savepath + \"|\" + $_appdatafolder + \"|\" + $_documentsfolder\n"
            "  stop\n");
    Boot();
    // The order is year, month, day of the week, day, so the day is the fourth value. $_date[2]
    // gives the day, 12, and $_date[3] the day of the week, 6. Indexes from 8 on read StartTime in
    // the same layout.
    Spine().localTime = {2026, 12, 6, 12, 18, 30, 45, 123};
    StartTime = {2025, 1, 3, 2, 4, 5, 6, 789};
    Fake().clockMs = 50000;
    // A running timer shows the clock minus its start: 50000 - 1000 = 49000. The stopped one shows
    // the difference between its two stored times, 7000 - 2500 = 4500, however far the clock has
    // moved. $_timer[0] is the clock itself, so timer n is read at index n + 1.
    GameTimers[0] = {1, 0, 1000};
    GameTimers[1] = {0, 7000, 2500};
    DebugMode = 1;
    const char* args[] = {"C:\\game\\vantor.exe", "one", "two"};
    // The program's own path is the first of the three, and $_progargcount leaves it out and gives
    // 2. An index beyond the arguments reads as an empty text.
    CopyScriptArgs(args, 3);
    FrameCounter = 77;
    std::strcpy(TaskFolder, "tasks/");
    OsVersionCode = 7;
    DirectXVersion = 9;
    // The script probes several settings as digits of one number: 7 * 1000 + 9 * 100 + 1 * 10 + 1
    // = 7911. The tens digit is 1 although SoundMode is 2, because $_soundon tells only whether
    // sound is on.
    SoundMode = 2;
    ReadOnlyMedia = 1;
    SaveFolderMode = 3;
    GpuDrawingEnabled = 1;
    DesktopMetrics = {1920, 1080, 32, 60};
    UserFlagSetting = 4;
    VariableFileWord = 321;
    std::strcpy(ExeFolder, "C:\\game\\");
    std::strcpy(WorkFolder, "C:\\work\\");
    std::strcpy(SavePath, "C:\\save\\");
    std::strcpy(AppDataFolder, "C:\\appdata\\");
    std::strcpy(DocumentsFolder, "C:\\docs\\");
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    // One pass, so the clocks stand where the test put them.
    ++TaskPassCounter;
    RunScriptTasks();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const std::vector<std::string> expected = {
        "12", "6", "123", "2025", "2", "789", "50000", "4500", "49000", "49000", "1", "2", "two", "",
        "77", std::to_string(TaskPassCounter), "1", "ui/menu/", longFolder.substr(0, 255), "tasks/", "7911",
        "31", "3219201080", "4321", "C:\\game\\|C:\\work\\|C:\\save\\|C:\\appdata\\|C:\\docs\\"};
    ASSERT_EQ(probes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string got = probes[i].hasText ? probes[i].text : std::to_string(probes[i].value);
        EXPECT_EQ(got, expected[i]) << "probe " << i;
    }
    // The script stored 257, which is 256 + 1, and only the low byte is kept.
    EXPECT_EQ(CloseRequest, 1);
    EXPECT_STREQ(GraphicsFolder, "ui/menu/");
    // These are globals that outlast the test, so they are put back by hand for whatever test runs
    // next. Passing a count of 1 to CopyScriptArgs leaves just the program path.
    CloseRequest = 0;
    GraphicsFolder[0] = MenuFolder[0] = TaskFolder[0] = '\0';
    FrameCounter = 0;
    CopyScriptArgs(args, 1);
    OsVersionCode = 0;
    DirectXVersion = 0;
    SoundMode = 0;
    ReadOnlyMedia = 0;
    SaveFolderMode = 0;
    GpuDrawingEnabled = 0;
    DesktopMetrics = {};
    UserFlagSetting = 0;
    VariableFileWord = 0;
    ExeFolder[0] = WorkFolder[0] = SavePath[0] = AppDataFolder[0] = DocumentsFolder[0] = '\0';
}

TEST_F(FlowScripts, AssignmentsThroughReferencesReachTheNamedElement) {
    // The backquote yields a reference to one element, which can be kept in an integer variable
    // such as $r and used later. There is one dereferencing name per type: $_deref for integers,
    // $_dereff for floats, $_dereft for texts. The last label builds a reference to a built-in,
    // which cannot be assigned this way and gives the same error as a missing variable.
    Sources("global int $x[3] @2200 = 1\n"
            "global float $f[2] @2201 = 0.5\n"
            "global str $t[2] @2202 = \"a\"\n"
            "global int $r = 0\n"
            "label SYSTEM_START\n"
            "  $r = `$x[2]\n"
            "  $_deref[$r] += 41\n"
            "  $_dereff[`$f[1]] *= 5\n"
            "  $_dereft[`$t[0]] = \"b\" + \"c\"\n"
            "  @probe v=$_deref[$r]\n"
            "  @probe v=$_dereff[`$f[1]] * 100\n"
            "  @probe t=$_dereft[`$t[0]]\n"
            "  @probe v=$_reftype[`$f]\n"
            "  stop\n"
            "label BAD_INT\n  $_deref[999999 * 4294967296] = 1\n  stop\n"
            "label BAD_FLOAT\n  $_dereff[999999 * 4294967296] = 1\n  stop\n"
            "label BAD_TEXT\n  $_dereft[999999 * 4294967296] = \"x\"\n  stop\n"
            "label BUILT_IN_REFERENCE\n  $_deref[48 * 4294967296] = 1\n  stop\n");
    Boot();
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(Seen(), "42 250 -999 2 ");  // -999: the text probe gives no number
    ASSERT_EQ(probes.size(), 4u);
    EXPECT_EQ(probes[2].text, "bc");
    EXPECT_EQ(GetIntElement(2200, 2), 42);
    // The neighbours of the assigned elements are checked too, to show that the reference carried
    // the subscript and changed nothing beside it.
    EXPECT_EQ(GetIntElement(2200, 1), 1);
    EXPECT_DOUBLE_EQ(GetFloatElement(2201, 1), 2.5);
    EXPECT_EQ(Text(2202, 0), "bc");
    EXPECT_EQ(Text(2202, 1), "a");
    for (const char* label : {"BAD_INT", "BAD_FLOAT", "BAD_TEXT", "BUILT_IN_REFERENCE"}) {
        SCOPED_TRACE(label);
        Quiet();
        ASSERT_NE(StartAt(label), nullptr);
        RunUntilHalt();
        EXPECT_EQ(ReportedCode(), 108230u) << ReportedText();
    }
}

}  // namespace
