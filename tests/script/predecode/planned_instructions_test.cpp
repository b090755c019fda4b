// The runner's shortcuts for assignments, IFs, jumps and the ENDs must leave
// exactly what the handlers leave. Each program runs twice from the same
// boot, once as loaded and once with every shortcut taken away, and
// everything a script or a later command can see is compared: the probes
// with their depths, every variable, the tasks' places and depths, the
// evaluator's facts of the last access, and the report.
#include "script/predecode/planned_instructions.h"

#include <map>
#include <sstream>
#include <string>

#include "core/errors/error_report.h"
#include "script/expression.h"
#include "script/task_runner.h"
#include "tests/script/assembled_scripts.h"

namespace {

class InstructionShortcuts : public AssembledScripts {
protected:
    // Loads every script now, so that all their plans exist; with `bare`
    // their shortcuts are taken away. The shortcuts the scripts have.
    static int LoadAll(bool bare) {
        int shortcuts = 0;
        for (uint16_t s = 0; s < ScriptCodeCount; ++s) {
            if (LoadScriptFile(s) != 1) continue;
            ScriptCodeRecord* record = ScriptCodeTable[s];
            for (int32_t i = 0; i < record->InstructionCount; ++i) {
                if (record->Plans[i].Shortcut != kShortcutNone) ++shortcuts;
                if (bare) record->Plans[i].Shortcut = kShortcutNone;
            }
        }
        return shortcuts;
    }

    // Everything the run left, as text.
    std::string State() {
        std::ostringstream out;
        for (const Probe& p : probes)
            out << "probe " << p.value << " '" << p.text << "' pass " << p.pass << " depths " << p.ifDepth << "/"
                << p.loopDepth << "/" << p.callDepth << "\n";
        for (uint32_t n = kFirstUserVariable; n < VariableCount; ++n) {
            const VariableRecord* v = VariableTable[n];
            if (v == nullptr || v->Type == kVarNone) continue;
            out << "var " << n << " type " << int{v->Type} << ":";
            for (int64_t e = 0; e < v->ElementCount && e < 64; ++e) {
                if (v->Type == kVarInt) out << " " << v->IntElements[e];
                else if (v->Type == kVarFloat) out << " " << v->FloatElements[e];
                else if (const char* t = GetStringElement(n, e)) out << " '" << t << "'";
            }
            out << "\n";
        }
        for (ObjectNode* node = root_->FirstChild; node != nullptr; node = node->NextSibling) {
            const auto* t = static_cast<const ScriptTask*>(node->Payload);
            out << "task " << node->Name << " script " << t->ScriptNumber << " next " << t->NextInstruction
                << " depths " << int{t->IfDepth} << "/" << int{t->LoopDepth} << "/" << int{t->CallDepth} << "\n";
            for (int d = 0; d < kIfFrameCount; ++d)
                if (const IfFrame* f = t->IfFrames[d])
                    out << " if " << d << ": " << int{f->LoopDepth} << " " << f->IfInstruction << " " << f->EndInstruction;
            for (int d = 0; d < kLoopFrameCount; ++d)
                if (const LoopFrame* f = t->LoopFrames[d])
                    out << " loop " << d << ": " << int{f->IfDepth} << " " << f->BodyInstruction << " "
                        << f->EndInstruction << " " << f->Counter << " " << f->Count;
            out << "\n";
        }
        out << "facts " << Expr.LastVariable << "[" << Expr.LastElement << "] ref " << int{Expr.ReferenceFlag}
            << " sigil " << int{Expr.SigilKind} << " through " << Expr.DereferencedThrough << " mode "
            << int{Expr.Mode} << "\n";
        out << "report " << ReportedCode() << " " << ReportedText() << " halt " << int{HaltFlag} << "\n";
        return out.str();
    }

    // Runs the program from `label` as loaded and without shortcuts; both
    // must leave the same. The shortcuts the run could take. `setUp` runs
    // after each boot.
    int RunBothWays(const char* label, void (*setUp)() = nullptr) {
        std::string with, without;
        int shortcuts = 0;
        for (const bool bare : {false, true}) {
            BootForRun();
            Free(root_);
            TaskRoot = root_ = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
            probes.clear();
            ClearReport();
            ResetExpressionState();
            TaskPassCounter = 0;
            const int n = LoadAll(bare);
            if (!bare) shortcuts = n;
            if (setUp != nullptr) setUp();
            if (StartAt(label) == nullptr) return 0;
            RunUntilHalt();
            (bare ? without : with) = State();
        }
        EXPECT_EQ(with, without) << label;
        return shortcuts;
    }
};

TEST_F(InstructionShortcuts, TheSieveProgramEndsTheSameWithAndWithoutShortcuts) {
    const std::string dir = VT_SCRIPT_PROGRAMS_DIR "/sieve/";
    sources["proj/project.vtp"] = ReadSource(dir + "project.vtp");
    sources["proj/main.vts"] = ReadSource(dir + "main.vts");
    sources["proj/text.vts"] = ReadSource(dir + "text.vts");
    EXPECT_GT(RunBothWays("SYSTEM_START"), 20);
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
}

// Each label is one case: what the shortcuts take and every way they must
// leave the instruction to its handler.
void CaseSources(std::map<std::string, std::string>& sources) {
    sources["proj/main.vts"] =
        "global int $i @1000 = 0\n"
        "global int $j @1001 = 9\n"
        "global float $f @1002 = 0.5\n"
        "global str $s @1003 = \"a\"\n"
        "global int $a[3] @1004 = 0\n"
        "label SYSTEM_START\n"
        "  stop\n"
        // Every operator on an integer, with the divisions by 0 that change nothing.
        "label OPERATORS\n"
        "  $i = 5\n  $i += 3\n  $i -= 1\n  $i *= 7\n  $i /= 0\n  $i /= 2\n  $i %= 0\n  $i %= 5\n"
        "  $i &= 6\n  $i |= 9\n  $i ^= 3\n  $j = $i * 3 + $j % 4 - 1\n  @probe v=$i\n  @probe v=$j\n"
        // The stop decodes no argument: the last access stays the assignment's.
        "  $j = $i + 1\n  stop\n"
        // Targets and values the shortcut leaves to the handler.
        "label OTHER_TARGETS\n"
        "  $f = $i + 1\n  $s = 7\n  $a[1] = $j\n  $i = $f\n  $i = $a[1] + 1\n  $j = $s\n"
        "  @probe v=$i\n  $i = `$j\n  @probe v=$i\n  stop\n"
        // A text target meets an operator it refuses: the handler's error.
        "label TEXT_REFUSED\n"
        "  $i = 4\n  $s -= 1\n  stop\n"
        // Blocks and loops: taken and skipped branches, ELSE, nested ENDs.
        "label BLOCKS\n"
        "  $i = 0\n"
        "  loop 4\n"
        "    if $i % 2 == 0\n"
        "      $j += 1\n"
        "      if $j > 10\n"
        "        @probe v=$j\n"
        "      end\n"
        "    else\n"
        "      $j -= 2\n"
        "    end\n"
        "    $i += 1\n"
        "  endloop\n"
        "  @probe v=$i * 100 + $j\n"
        "  stop\n"
        // A while-loop of labels: the jump back leaves the IF's block.
        "label WHILE\n"
        "  $i = 0\n"
        "label WHILE_TOP\n"
        "  $i = $i + 1\n"
        "  if $i < 50\n"
        "    jump WHILE_TOP\n"
        "  end\n"
        "  @probe v=$i\n"
        "  call SUB\n"
        "  @probe v=$j\n"
        "  jump OTHER_FILE\n"
        "label SUB\n"
        "  if 1\n"
        "    $j = 0\n"
        "label SUB_TOP\n"
        "    $j += 3\n"
        "    if $j < 30\n"
        "      jump SUB_TOP\n"
        "    end\n"
        "  end\n"
        "  return\n"
        // ENDs with nothing open (written raw: the assembler refuses them):
        // the handlers' errors.
        // A loop back to a label inside a block, IFs on constants and on a
        // float (the handler's), an ELSE taken on a constant.
        "label DEEP\n"
        "  $i = 0\n"
        "  if 1\n"
        "label DEEP_TOP\n"
        "    $i += 1\n"
        "    if $i < 20\n"
        "      jump DEEP_TOP\n"
        "    end\n"
        "  end\n"
        "  if $f\n"
        "    $j = $i + 2\n"
        "  end\n"
        "  if 0\n"
        "    $j = 1\n"
        "  else\n"
        "    $j -= 1\n"
        "  end\n"
        "  @probe v=$i * 100 + $j\n"
        "  stop\n"
        "label END_WITHOUT_IF\n"
        "  $i = 1\n"
        ".instr 48\n"
        "  stop\n"
        "label ENDLOOP_WITHOUT_LOOP\n"
        ".instr 58\n"
        "  stop\n";
    sources["proj/sub.vts"] =
        "label OTHER_FILE\n"
        "  loop 2\n"
        "    $i += 10\n"
        "  endloop\n"
        "  @probe v=$i\n"
        "  stop\n";
    sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
}

TEST_F(InstructionShortcuts, EveryCaseLeavesWhatItsHandlerLeaves) {
    CaseSources(sources);
    // The labels whose instructions the shortcuts take.
    for (const char* label : {"OPERATORS", "OTHER_TARGETS", "TEXT_REFUSED", "BLOCKS", "WHILE", "DEEP"})
        EXPECT_GT(RunBothWays(label), 10) << label;
    for (const char* label : {"END_WITHOUT_IF", "ENDLOOP_WITHOUT_LOOP"}) {
        RunBothWays(label);
        EXPECT_NE(ReportedCode(), 0u) << label;
    }
}

// While something is due before every instruction (the pause's option
// off, the debug corner check) the runner takes its general loop: the same
// results again.
TEST_F(InstructionShortcuts, TheGeneralLoopLeavesTheSameWhenEachInstructionHasMoreToDo) {
    CaseSources(sources);
    for (void (*setUp)() : {+[] { RunWhileInactiveOption = 0; }, +[] { DebugMode = 1; }}) {
        for (const char* label : {"OPERATORS", "BLOCKS", "WHILE", "DEEP"}) EXPECT_GT(RunBothWays(label, setUp), 10) << label;
        RunWhileInactiveOption = 1;
        DebugMode = 0;
    }
}

}  // namespace
