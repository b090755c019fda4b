// Flow control and calls of the script machine on scripts assembled from
// source: a call and return with values of every kind, a call through a
// label computed at run time among 10,000 labels, and the whole sieve
// program of the tests.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_commands.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/engine_init.h"
#include "script/flow_commands.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tools/vtasm/vtasm.h"

namespace {

// Source path to text. A benchmark fills it before constructing a Program; the assembler's reader
// looks here first and turns to the disk for other paths.
std::map<std::string, std::string> sources;
std::map<std::string, std::vector<uint8_t>> compiled;

// Serves script files from compiled when the engine loads them. Backslashes become slashes to
// match the map's keys. On success the caller receives its own copy in a malloc block, which is
// not freed here; an unknown name gives -1 and leaves data and size untouched.
int32_t ReadCompiled(const char* name, uint8_t** data, size_t* size) {
    std::string key = name;
    for (char& c : key)
        if (c == '\\') c = '/';
    auto it = compiled.find(key);
    if (it == compiled.end()) return -1;
    *size = it->second.size();
    *data = static_cast<uint8_t*>(std::malloc(*size));
    std::memcpy(*data, it->second.data(), *size);
    return 0;
}

std::string ReadSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Assembles proj/project.vtp from `sources`, loads it the way the boot does
// and keeps one system task; Run() starts it at SYSTEM_START and runs
// passes until the stop command.
class Program {
public:
    Program() {
        ResetEngineState();
        ResetErrorReportState();
        ResetTaskRunnerState();
        InitEngine();
        vtasm::AssembleOptions options;
        options.key = std::array<uint8_t, 4>{ScriptKey[0], ScriptKey[1], ScriptKey[2], ScriptKey[3]};
        options.reader = [](const std::string& path, std::string& contents) {
            auto it = sources.find(path);
            contents = it != sources.end() ? it->second : ReadSource(path);
            // An entry in sources counts as found even when its text is empty; a path read from
            // disk counts only when it yielded some bytes.
            return it != sources.end() || !contents.empty();
        };
        const vtasm::AssembleResult result = vtasm::AssembleProject("proj/project.vtp", options);
        ok = result.ok;
        // Returning here leaves root_ and task_ null, so Run() must not be called; the destructor
        // skips the nodes but still releases the tables.
        if (!ok) {
            std::fprintf(stderr, "%s\n", result.error.c_str());
            return;
        }
        // Drops the outputs of the previous Program, so that ReadCompiled cannot serve one of its
        // scripts to this one.
        compiled.clear();
        for (const vtasm::OutputFile& f : result.files) compiled[f.name] = f.bytes;
        ParseCommandDefinitions(std::vector<uint8_t>(compiled.at("vtbin/vtc.vbn")));
        // The table index is the command number; 13 and 42 are the stop and jump commands.
        CommandHandlerTable[13] = RunStopCommand;
        CommandHandlerTable[kCommandElseIf] = RunElseIfCommand;
        CommandHandlerTable[42] = RunJumpCommand;
        CommandHandlerTable[kCommandCall] = RunCallCommand;
        CommandHandlerTable[kCommandIf] = RunIfCommand;
        CommandHandlerTable[kCommandElse] = RunElseCommand;
        CommandHandlerTable[kCommandBlockEnd] = RunBlockEndCommand;
        CommandHandlerTable[kCommandAssign] = RunAssignCommand;
        CommandHandlerTable[kCommandLoop] = RunLoopCommand;
        CommandHandlerTable[kCommandLoopBreak] = RunLoopBreakCommand;
        CommandHandlerTable[kCommandLoopContinue] = RunLoopContinueCommand;
        CommandHandlerTable[kCommandLoopEnd] = RunLoopEndCommand;
        CommandHandlerTable[kCommandReturn] = RunReturnCommand;
        ParseVariableTableHeader(compiled.at("vtbin/vtt.vbn"));
        ParseScriptFileList(compiled.at("vtbin/vtt_list.vbn"));
        ParseVariableDefinitions(std::vector<uint8_t>(compiled.at("vtbin/vtv.vbn")));
        ParseLabelTable(compiled.at("vtbin/vtl.vbn"));
        SetScriptFileReader(ReadCompiled);
        SetLoadTimeLabelLookup(FindLabel);
        root_ = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
        TaskRoot = root_;
        node_ = CreateNamedNode(root_, "SYSTEM", 0, 100);
        task_ = AttachScriptPayload(node_);
        task_->SystemTask = 1;
    }
    ~Program() {
        // root_ is null only after a failed assembly. The task is freed before the node that
        // carries it and that node before the root; TaskRoot is then cleared so that it does not
        // point at freed memory.
        if (root_ != nullptr) {
            FreeScriptTask(task_);
            DetachNode(node_);
            FreeObjectNode(node_);
            FreeObjectNode(root_);
            TaskRoot = nullptr;
        }
        SetScriptFileReader(nullptr);
        SetLoadTimeLabelLookup(nullptr);
        ReleaseLabelTable();
        ReleaseScriptCodeTable();
        ReleaseScriptFileList();
        ReleaseVariableDefinitions();
        ReleaseVariableTable();
        ReleaseCommandDefinitions();
    }
    // The globals afresh, then the program from its start to its stop.
    bool Run() {
        // The stop that ended the previous run left the flag set; uncleared, it would keep the
        // pass loop from starting.
        HaltFlag = 0;
        // Run() is repeated on one Program, so sums must start from their initial value: $sum left
        // at 100,010,000 would end the next run at twice that.
        if (InitDeclaredVariables(-1) != 0) return false;
        // 12 is the length of the name, which the lookup takes beside the pointer; a negative
        // result means no such label.
        const int32_t start = FindLabel("SYSTEM_START", 12);
        if (start < 0) return false;
        const LabelRecord& l = LabelTable[start];
        if (PrimeTaskAt(task_, l.Script, l.Instruction, l.IfDepth, l.LoopDepth) != 0) return false;
        // A program that has not stopped after eight passes makes Run() return false instead of
        // holding the benchmark in this loop. An error report also gives false, even if the
        // program stopped.
        for (int pass = 0; pass < 8 && HaltFlag == 0; ++pass) RunScriptTasks();
        if (ErrorDialogShown.load() != 0) std::fprintf(stderr, "report: %s\n", ErrorText);
        return HaltFlag != 0 && ErrorDialogShown.load() == 0;
    }

    bool ok = false;

private:
    ObjectNode* root_ = nullptr;
    ObjectNode* node_ = nullptr;
    ScriptTask* task_ = nullptr;
};

constexpr int kCalls = 10000;

// loop N { call SUB int(i) float(0.5) text("ab"); $sum += $_reti[1] }; each
// round runs the call, the return, the assignment and the loop END.
void BM_CallAndReturnWithValues(benchmark::State& state) {
    sources.clear();
    sources["proj/project.vtp"] = "script 0 \"main.vts\"\n";
    sources["proj/main.vts"] = "global int $sum @1000 = 0\n"
                               "label SYSTEM_START\n"
                               "  loop " + std::to_string(kCalls) + "\n"
                               "    call SUB int($_loop) float(0.5) text(\"ab\")\n"
                               "    $sum += $_reti[1]\n"
                               "  endloop\n"
                               "  stop\n"
                               "label SUB\n"
                               "  return int($_argi[1] * 2) float($_argf[1]) text($_argt[1])\n";
    // Assembling and loading happen here, outside the timed loop; a round times Run() with its
    // reset of the globals.
    Program p;
    if (!p.ok) {
        state.SkipWithError("assembly failed");
        return;
    }
    for (auto _ : state) {
        // SUB returns twice its integer argument and $_loop counts from 1, so $sum ends at 2 * (1
        // + ... + N) = N * (N + 1): 3 calls would give 2 + 4 + 6 = 12 = 3 * 4, and 10,000 give
        // 100,010,000.
        if (!p.Run() || GetIntElement(1000, 0) != int64_t{kCalls} * (kCalls + 1)) state.SkipWithError("wrong sum");
    }
    // The value is per iteration; the flag scales it by the iteration count before dividing by
    // time, so 2 ms per iteration shows as 5,000,000 calls/s.
    state.counters["calls/s"] = benchmark::Counter(kCalls, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CallAndReturnWithValues)->Unit(benchmark::kMillisecond);

// The same calls through a name computed at run time, among 10,000 labels:
// each call looks its label up by hash.
void BM_CallByComputedNameAmongTenThousandLabels(benchmark::State& state) {
    sources.clear();
    sources["proj/project.vtp"] = "script 0 \"main.vts\"\nscript 1 \"labels.vts\"\n";
    // $_loop - 1 turns rounds 1 to 10,000 into L0 to L9999, so a run calls each label once and
    // adds 1 each time.
    sources["proj/main.vts"] = "global int $sum @1000 = 0\n"
                               "label SYSTEM_START\n"
                               "  loop " + std::to_string(kCalls) + "\n"
                               "    call (\"L\" + str($_loop - 1))\n"
                               "    $sum += $_reti[1]\n"
                               "  endloop\n"
                               "  stop\n";
    std::string labels;
    // The label count is a literal separate from kCalls and must not be smaller, or later rounds
    // would build names that no label has.
    for (int i = 0; i < 10000; ++i) labels += "label L" + std::to_string(i) + "\n  return int(1)\n";
    sources["proj/labels.vts"] = labels;
    Program p;
    if (!p.ok) {
        state.SkipWithError("assembly failed");
        return;
    }
    for (auto _ : state) {
        if (!p.Run() || GetIntElement(1000, 0) != kCalls) state.SkipWithError("wrong sum");
    }
    state.counters["calls/s"] = benchmark::Counter(kCalls, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CallByComputedNameAmongTenThousandLabels)->Unit(benchmark::kMillisecond);

// The sieve program of the tests: 1000 numbers sieved, 168 primes joined
// into a text through calls, a page of lines, a recursive factorial.
void BM_SieveProgram(benchmark::State& state) {
    const std::string dir = VT_SCRIPT_PROGRAMS_DIR "/sieve/";
    sources.clear();
    // A file that cannot be read is entered here as empty text, and the assembler's reader then
    // still reports it as found.
    sources["proj/project.vtp"] = ReadSource(dir + "project.vtp");
    sources["proj/main.vts"] = ReadSource(dir + "main.vts");
    sources["proj/text.vts"] = ReadSource(dir + "text.vts");
    Program p;
    if (!p.ok) {
        state.SkipWithError("assembly failed");
        return;
    }
    for (auto _ : state) {
        // There are 168 primes below 1000, and integer variable 1003 must hold that count after
        // each run.
        if (!p.Run() || GetIntElement(1003, 0) != 168) state.SkipWithError("wrong result");
    }
}
BENCHMARK(BM_SieveProgram)->Unit(benchmark::kMillisecond);

}  // namespace
