// The script machine built for Windows, running scripts that the native
// assembler compiled: the same values as the native build, the divisions
// that would trap on x86-64, the runtime library's number formatting, and
// waits on the real multimedia timer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_commands.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "platform/process_api.h"
#include "platform/time_api.h"
#include "script/arguments.h"
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/engine_init.h"
#include "script/flow_commands.h"
#include "script/game_timers.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/script/win32/game_files.h"

namespace {

// One call of script command 16, kept as its first argument as a number, its second as text, and
// the pass it ran in. The pass number lets a test tell frames apart without looking at the clock.
struct Probe {
    int64_t value;
    std::string text;
    uint32_t pass;
};
// Shared by the handler and the tests, since a command handler takes no context to write into.
// SetUp empties it, so the indexes a test uses start at its own first probe.
std::vector<Probe> probes;

// Arguments are fetched first, and a failed fetch returns -1 before anything is recorded, so a
// probe stands for a call whose arguments could be read.
int32_t RunProbeCommand() {
    if (FetchCommandArguments(16) != 0) return -1;
    // A null text becomes an empty string, because std::string cannot be built from a null
    // pointer.
    probes.push_back({ArgValue(0, -999), ArgText(1) != nullptr ? ArgText(1) : "",
                      static_cast<uint32_t>(TaskPassCounter)});
    return 0;
}

// Does nothing with the arguments: the fetch itself is what the test is after, and its failure
// becomes the command's -1.
int32_t RunRangeTestCommand() { return FetchCommandArguments(88) != 0 ? -1 : 0; }

// Fixes the game folder, because the engine's reader callback is handed a file name only.
int32_t ReadGameFile(const char* name, uint8_t** data, size_t* size) { return CopyGameFile(VT_SCRIPT_GAME_DIR, name, data, size); }

class ScriptMachineWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineState();
        ResetErrorReportState();
        ResetTaskRunnerState();
        InitEngine();
        probes.clear();
        const uint8_t key[4] = {0x5A, 0x6B, 0x7C, 0x8D};
        std::memcpy(ScriptKey, key, 4);
        ASSERT_TRUE(LoadAssembledGame(VT_SCRIPT_GAME_DIR, ReadGameFile));
        // Handlers go in after the load, which leaves every command number on the unknown-command
        // handler and would overwrite them. A script that uses a further command needs its number
        // added here.
        CommandHandlerTable[0] = RunNoOperationCommand;
        CommandHandlerTable[13] = RunStopCommand;
        CommandHandlerTable[16] = RunProbeCommand;
        CommandHandlerTable[88] = RunRangeTestCommand;
        CommandHandlerTable[42] = RunJumpCommand;
        CommandHandlerTable[104] = RunWaitCommand;
        CommandHandlerTable[44] = RunIfCommand;
        CommandHandlerTable[48] = RunBlockEndCommand;
        CommandHandlerTable[53] = RunAssignCommand;
        CommandHandlerTable[55] = RunLoopCommand;
        CommandHandlerTable[58] = RunLoopEndCommand;
        // The tests run under a root of their own, and TearDown puts the saved one back. calloc
        // leaves FirstChild null, so the freeing loop ends at once when no task was started.
        savedRoot_ = TaskRoot;
        TaskRoot = root_ = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    }
    void TearDown() override {
        // Takes the first child until none is left, which works because detaching a node moves
        // FirstChild on. The payload is freed while the node still points to it, and the node
        // after it is out of the tree.
        while (root_->FirstChild != nullptr) {
            ObjectNode* child = root_->FirstChild;
            FreeScriptTask(static_cast<ScriptTask*>(child->Payload));
            DetachNode(child);
            FreeObjectNode(child);
        }
        FreeObjectNode(root_);
        TaskRoot = savedRoot_;
        SetScriptFileReader(nullptr);
        SetLoadTimeLabelLookup(nullptr);
        ReleaseLabelTable();
        ReleaseScriptCodeTable();
        ReleaseScriptFileList();
        ReleaseVariableDefinitions();
        ReleaseVariableTable();
        ReleaseCommandDefinitions();
        ResetErrorReportState();
        // Several tests end with the flag at 1 through the stop command or an error, and it is
        // global, so it is cleared for whatever runs next.
        HaltFlag = 0;
    }

    // Makes a node named after the label and primes its task at the label's script and
    // instruction, with the block depths recorded for that place. Returns null for an unknown
    // label or a failed priming; in the second case the node stays under root_ and TearDown frees
    // it.
    ScriptTask* StartAt(const char* label) {
        const int32_t index = FindLabel(label, static_cast<uint32_t>(std::strlen(label)));
        if (index < 0) return nullptr;
        ObjectNode* node = CreateNamedNode(root_, label, 0, 100);
        ScriptTask* task = AttachScriptPayload(node);
        const LabelRecord& l = LabelTable[index];
        if (PrimeTaskAt(task, l.Script, l.Instruction, l.IfDepth, l.LoopDepth) != 0) return nullptr;
        return task;
    }

    // Runs one frame of the scripts. The counter goes up before the run, so probes made during it
    // carry the new number.
    void Pass() {
        RerunPassFlag = 0;
        ++TaskPassCounter;
        RunScriptTasks();
    }

    ObjectNode* root_ = nullptr;
    ObjectNode* savedRoot_ = nullptr;
};

TEST_F(ScriptMachineWin32, ValuesMatchTheNativeBuild) {
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    Pass();
    EXPECT_EQ(HaltFlag, 1) << "the stop command ends the run";
    const int64_t kMin = INT64_MIN;
    const std::vector<int64_t> values = {kMin, 0, kMin, kMin, -3, -1, 0, 20, -1, -12, kMin, 5};
    const std::vector<std::string> texts = {"0.500000", "0.333333", "-9223372036854775808", "hello!",
                                            "\x93\xfa\x96\x7b"};
    // Twelve numbers are followed by five texts, so text i sits at probe 12 + i. The count is
    // asserted first because the loops below index without a check.
    ASSERT_EQ(probes.size(), values.size() + texts.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(probes[i].value, values[i]) << "probe " << i;
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(probes[values.size() + i].text, texts[i]) << "text " << i;
}

TEST_F(ScriptMachineWin32, WaitUntilFollowsTheMultimediaTimer) {
    ScriptTask* task = StartAt("SYSTEM_START");
    ASSERT_NE(task, nullptr);
    const uint32_t start = platform::QueryTimeMs();
    // The wait is set on the task by hand, before its first pass, so the script needs no wait
    // command to be held for 60 ms.
    task->WaitStart = start;
    task->WaitUntil = start + 60;
    // The 2000 ms limit turns a task that never wakes into a failed assertion instead of a hang.
    // The unsigned difference stays right when the clock wraps.
    while (probes.empty() && platform::QueryTimeMs() - start < 2000) {
        Pass();
        platform::SleepMs(5);
    }
    ASSERT_FALSE(probes.empty());
    EXPECT_GE(platform::QueryTimeMs() - start, 60u);
}

TEST_F(ScriptMachineWin32, AWaitAndJumpLoopRunsOnceEveryOtherFrame) {
    ASSERT_NE(StartAt("FRAMES"), nullptr);
    for (int pass = 0; pass < 5; ++pass) Pass();
    std::string seen;
    for (const Probe& p : probes) seen += std::to_string(p.value) + "@" + std::to_string(p.pass) + " ";
    const uint32_t first = probes.empty() ? 0 : probes[0].pass;
    // With the first probe in pass f, the five passes f to f+4 record in f, f+2 and f+4 only.
    // After the wait the task records 2, jumps back and records 1 in the same pass, hence the
    // pairs.
    EXPECT_EQ(seen, "1@" + std::to_string(first) + " 2@" + std::to_string(first + 2) + " 1@" +
                        std::to_string(first + 2) + " 2@" + std::to_string(first + 4) + " 1@" +
                        std::to_string(first + 4) + " ");
    EXPECT_EQ(HaltFlag, 0);
}

TEST_F(ScriptMachineWin32, LoopsBlocksAndAssignments) {
    ASSERT_NE(StartAt("SUM"), nullptr);
    Pass();
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].value, 2 + 4 + 6 + 8 + 10);
    EXPECT_EQ(HaltFlag, 1);
}

TEST_F(ScriptMachineWin32, ARangeErrorStopsTheTaskBeforeItsNextInstruction) {
    // The dialog of the first report would wait for a player: claim it.
    ErrorDialogShown = 1;
    // The script would record a probe after the faulty command, so the empty list together with
    // the halt shows that the task went no further.
    ASSERT_NE(StartAt("BAD_COLOUR"), nullptr);
    Pass();
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_TRUE(probes.empty());
}

TEST_F(ScriptMachineWin32, AMillisecondWaitAndTheGameTimersFollowTheMultimediaTimer) {
    const uint32_t start = platform::QueryTimeMs();
    GameTimers[0] = {1, 0, start - 1000};    // running for a second
    GameTimers[1] = {0, 7000, 2500};         // stopped at 4.5 s
    // The subtraction gives 2^32 - 100000 plus the time passed since, so the reading is at least
    // 4294867296 and still below 2^32.
    GameTimers[2] = {1, 0, start + 100000};  // started "later" than now: wraps
    ASSERT_NE(StartAt("TIMERS"), nullptr);
    while (HaltFlag == 0 && platform::QueryTimeMs() - start < 2000) {
        Pass();
        platform::SleepMs(5);
    }
    // Reset before the assertions, because a failing ASSERT leaves the test at once and the timers
    // are global.
    ResetGameTimers();
    // In order: the clock and timer 0 before the wait, the same two after it, then timers 1 and 2.
    ASSERT_EQ(probes.size(), 6u);
    EXPECT_EQ(HaltFlag, 1);
    // Element 0 is the clock itself; 1 to 4 are the timers.
    EXPECT_LE(static_cast<uint32_t>(probes[0].value) - start, 1000u);
    EXPECT_GE(probes[1].value, 1000);
    // Timer 0 began 1000 ms in the past and the loop gives up after 2000, which bounds the first
    // reading.
    EXPECT_LT(probes[1].value, 1000 + 2000);
    EXPECT_GE(static_cast<uint32_t>(probes[2].value) - static_cast<uint32_t>(probes[0].value), 40u)
        << "the wait held the task for its milliseconds on the real clock";
    EXPECT_GT(probes[2].pass, probes[0].pass);
    EXPECT_GE(probes[3].value - probes[1].value, 40);
    EXPECT_EQ(probes[4].value, 4500) << "a stopped timer reads its stop time";
    // An unsigned 32-bit difference, never a negative number.
    EXPECT_GE(probes[5].value, int64_t{0x100000000} - 100000);
    EXPECT_LT(probes[5].value, int64_t{0x100000000});
}

}  // namespace
