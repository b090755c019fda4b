// The fixture of the tests that run scripts assembled from source by the
// project's assembler: sources kept in memory (or read from the disk), the
// compiled files loaded the way the boot loads them, the script machine's
// handlers installed, and a probe command (16) that records its arguments.
#pragma once

#include <cstdio>
#include <cstdlib>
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
#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "script/arguments.h"
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/flow_commands.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/fakes/fake_platform.h"
#include "tests/script/script_test_support.h"
#include "tools/vtasm/vtasm.h"

// The assembler's reader looks here before it turns to the disk. The maps are globals because the
// reader and ReadAssembled get no context pointer, so SetUp has to clear them for each test.
inline std::map<std::string, std::string> sources;
inline std::map<std::string, std::vector<uint8_t>> assembled;

struct Probe {
    int64_t value;
    // Empty both for an empty text and for none; hasText tells whether the argument was given.
    std::string text;
    bool hasText;
    int64_t pass;
    // The running task's depths when the probe ran.
    int ifDepth;
    int loopDepth;
    int callDepth;
};
inline std::vector<Probe> probes;

inline int32_t RunProbeCommand() {
    // The fetch fills the slots that ArgValue and ArgText read, so it comes first; a failed one
    // records no probe.
    if (FetchCommandArguments(16) != 0) return -1;
    // -999 marks a run without v. The text is copied into a string because a later decode can
    // overwrite the slots.
    probes.push_back({ArgValue(0, -999), ArgText(1) != nullptr ? ArgText(1) : "", ArgGiven(1), TaskPassCounter,
                      CurrentTask->IfDepth, CurrentTask->LoopDepth, CurrentTask->CallDepth});
    return 0;
}

// The handler has no work beyond the fetch, which runs the range checks of command 88.
inline int32_t RunRangeTestCommand() { return FetchCommandArguments(88) != 0 ? -1 : 0; }

// A source file of the test programs, whole ("" when it cannot be read).
inline std::string ReadSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hands out a malloc copy, so the caller may change or free its bytes while the map keeps its own.
// An unknown name gives -1 and leaves data and size untouched.
inline int32_t ReadAssembled(const char* name, uint8_t** data, size_t* size) {
    std::string key = name;
    // The keys use forward slashes: vtbin\vtl.vbn is looked up as vtbin/vtl.vbn.
    for (char& c : key)
        if (c == '\\') c = '/';
    auto it = assembled.find(key);
    if (it == assembled.end()) return -1;
    *size = it->second.size();
    *data = static_cast<uint8_t*>(std::malloc(*size));
    std::memcpy(*data, it->second.data(), *size);
    return 0;
}

// Each line holds a number, a name and parameters written id:name:kind, some with a range code at
// the end. The numbers must agree with the CommandHandlerTable entries that Boot fills.
inline std::string CommandList() {
    std::string ranges = "88 rangetest";
    for (int i = 0; i <= 28; ++i) ranges += " " + std::to_string(i) + ":c" + std::to_string(i) + ":n:" + std::to_string(i);
    return "0 nop\n13 stop 0:relaunch:n\n16 probe 0:v:n 1:t:t 2:f:r\n25 float 0:target:r 1:value:r\n"
           "42 jump 0:label:r\n50 int 0:target:r 1:value:r\n92 str 0:target:r 1:value:r\n"
           "104 wait 0:frames:n 1:ms:n\n11 elif 0:cond:r 1:next:r\n44 if 0:cond:r 1:else:r 2:end:r\n45 else\n"
           "46 ifbreak 0:count:n\n47 ifrepeat 0:count:n\n48 end\n52 labelexists 0:name:t 1:result:n 2:ask:n\n"
           "55 loop 0:count:r 1:end:r\n56 break 0:count:n\n57 continue 0:count:n\n58 endloop\n"
           "79 return 0..15:i:n 16..31:f:r 32..47:s:t\n53 assign 0:target:r 1:value:r\n"
           "43 call 0:label:t 1..16:i:n 17..32:f:r 33..48:s:t\n" +
           ranges + "\n";
}

class AssembledScripts : public ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        ReleaseVariableTable();
        ResetFrameLoopState();
        probes.clear();
        sources.clear();
        assembled.clear();
        // A test puts main.vts, sub.vts and ranges.vts into sources before it boots; one left out
        // is looked for on the disk instead.
        sources["proj/project.vtp"] =
            "config width=640 height=480\n"
            "commands \"cmds.txt\"\n"
            "script 0 \"main.vts\"\n"
            "script 1 \"sub.vts\"\n"
            "script 2 \"ranges.vts\"\n";
        sources["proj/cmds.txt"] = CommandList();
        savedRoot_ = TaskRoot;
        // A zeroed root of its own keeps this test's tasks apart from the tree that TaskRoot
        // pointed to, which TearDown puts back.
        TaskRoot = root_ = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    }
    void TearDown() override {
        Free(root_);
        TaskRoot = savedRoot_;
        ReleaseBooted();
        ScriptMachineTest::TearDown();
    }
    // Forgets what Boot loaded, so a test can boot other sources next.
    static void ReleaseBooted() {
        SetScriptFileReader(nullptr);
        SetLoadTimeLabelLookup(nullptr);
        ReleaseLabelTable();
        ReleaseScriptCodeTable();
        ReleaseScriptFileList();
        ReleaseVariableDefinitions();
        ReleaseCommandDefinitions();
    }
    // Boots again from the current sources: fresh variables, no tasks' state,
    // the stop request of the last run cleared (its report stays).
    void Reboot() {
        // Old data is released before Boot parses anew, and the halt flag is cleared because
        // RunUntilHalt would otherwise run no frame. The probes of earlier runs stay in the list.
        ReleaseBooted();
        ReleaseVariableTable();
        ASSERT_EQ(AllocVariableTable(1100), 0);
        ResetTaskRunnerState();
        HaltFlag = 0;
        Boot();
    }
    // Boot for a test's first run, Reboot for each later one.
    void BootForRun() {
        // The flag is set in this method alone, so a direct call of Boot does not count as the
        // first run.
        if (booted_) {
            Reboot();
        } else {
            Boot();
        }
        booted_ = true;
    }
    // Frees a subtree from the leaves up. Each recursive call detaches its node, which moves the
    // parent's FirstChild on; without that the loop would reach the freed node again.
    static void Free(ObjectNode* node) {
        while (node->FirstChild != nullptr) Free(node->FirstChild);
        FreeScriptTask(static_cast<ScriptTask*>(node->Payload));
        DetachNode(node);
        FreeObjectNode(node);
    }

    // Assembles the sources and loads every data file the way the boot does.
    void Boot() {
        vtasm::AssembleOptions options;
        // The assembler gets the engine's own key so that the loaders can read what it writes.
        options.key = std::array<uint8_t, 4>{ScriptKey[0], ScriptKey[1], ScriptKey[2], ScriptKey[3]};
        options.reader = [](const std::string& path, std::string& contents) {
            auto it = sources.find(path);
            if (it != sources.end()) {
                contents = it->second;
                return true;
            }
            // The default definition files come from the disk.
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (f == nullptr) return false;
            char buffer[4096];
            size_t n;
            contents.clear();
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) contents.append(buffer, n);
            std::fclose(f);
            return true;
        };
        const vtasm::AssembleResult result = vtasm::AssembleProject("proj/project.vtp", options);
        ASSERT_TRUE(result.ok) << result.error;
        for (const vtasm::OutputFile& f : result.files) assembled[f.name] = f.bytes;
        // The explicit copy leaves the bytes in assembled intact.
        ASSERT_EQ(ParseCommandDefinitions(std::vector<uint8_t>(assembled.at("vtbin/vtc.vbn"))), 0);
        CommandHandlerTable[0] = RunNoOperationCommand;
        CommandHandlerTable[13] = RunStopCommand;
        CommandHandlerTable[16] = RunProbeCommand;
        CommandHandlerTable[88] = RunRangeTestCommand;
        CommandHandlerTable[25] = RunDeclareFloatCommand;
        CommandHandlerTable[50] = RunDeclareIntCommand;
        CommandHandlerTable[92] = RunDeclareStringCommand;
        CommandHandlerTable[42] = RunJumpCommand;
        CommandHandlerTable[104] = RunWaitCommand;
        CommandHandlerTable[11] = RunElseIfCommand;
        CommandHandlerTable[44] = RunIfCommand;
        CommandHandlerTable[45] = RunElseCommand;
        CommandHandlerTable[46] = RunBlockBreakCommand;
        CommandHandlerTable[47] = RunBlockRepeatCommand;
        CommandHandlerTable[48] = RunBlockEndCommand;
        CommandHandlerTable[52] = RunLabelExistsCommand;
        CommandHandlerTable[55] = RunLoopCommand;
        CommandHandlerTable[56] = RunLoopBreakCommand;
        CommandHandlerTable[57] = RunLoopContinueCommand;
        CommandHandlerTable[58] = RunLoopEndCommand;
        CommandHandlerTable[43] = RunCallCommand;
        CommandHandlerTable[79] = RunReturnCommand;
        CommandHandlerTable[53] = RunAssignCommand;
        ASSERT_EQ(ParseVariableTableHeader(assembled.at("vtbin/vtt.vbn")), 0);
        ASSERT_EQ(ParseScriptFileList(assembled.at("vtbin/vtt_list.vbn")), 0);
        ASSERT_EQ(ParseVariableDefinitions(std::vector<uint8_t>(assembled.at("vtbin/vtv.vbn"))), 0);
        ASSERT_EQ(InitDeclaredVariables(-1), 0) << ReportedText();
        ASSERT_EQ(ParseLabelTable(assembled.at("vtbin/vtl.vbn")), 0);
        // The hooks come last because they answer from assembled and the label table, both filled
        // above.
        SetScriptFileReader(ReadAssembled);
        SetLoadTimeLabelLookup(FindLabel);
    }

    ScriptTask* StartAt(const char* label) {
        const int32_t index = FindLabel(label, static_cast<uint32_t>(std::strlen(label)));
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the next line leaves with null.
        EXPECT_GE(index, 0) << label;
        if (index < 0) return nullptr;
        ObjectNode* node = CreateNamedNode(root_, "SYSTEM", 0, 100);
        ScriptTask* task = AttachScriptPayload(node);
        task->SystemTask = 1;
        const LabelRecord& l = LabelTable[index];
        // The label carries its own if and loop depths, so a task that starts inside a block
        // begins with matching depths.
        EXPECT_EQ(PrimeTaskAt(task, l.Script, l.Instruction, l.IfDepth, l.LoopDepth), 0) << ReportedText();
        return task;
    }

    void RunUntilHalt() {
        // The limit ends a script that does not stop by itself. Twelve frames advance the fake
        // clock by 12 * 16 = 192 ms, so a longer wait does not finish here.
        for (int frame = 0; frame < 12 && HaltFlag == 0; ++frame) {
            Fake().clockMs += 16;
            do {
                // Cleared before the pass, so a repeat needs a request made during it. Repeats
                // raise TaskPassCounter but not the clock, which lets a probe's pass tell them
                // apart within one frame.
                RerunPassFlag = 0;
                ++TaskPassCounter;
                RunScriptTasks();
            } while (RerunPassFlag != 0 && HaltFlag == 0);
        }
    }

    ObjectNode* root_ = nullptr;
    ObjectNode* savedRoot_ = nullptr;
    bool booted_ = false;
};

// The probes' values, in order, each followed by a blank.
inline std::string Seen() {
    // Probes 3 and 7 give "3 7 ", so an expected string needs the trailing blank; no probes give
    // an empty string.
    std::string seen;
    for (const Probe& p : probes) seen += std::to_string(p.value) + " ";
    return seen;
}
