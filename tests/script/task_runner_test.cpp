/*
 * Drives the script task runner pass by pass over a small task tree and checks which tasks got a
 * turn, what was reported and which engine flags changed. Scripts are built in memory and served
 * through a replaced file reader, so tasks load them by number as usual. A probe command logs the
 * task's name and the pass number; Frame runs the passes and Runs hands back the log and empties
 * it. The runner keeps its state in globals, so the fixture puts in its own task root, handlers
 * and reader before each test.
 */
#include "script/task_runner.h"

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_scripts.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "core/startup/platform_probes.h"
#include "platform/dialog_api.h"
#include "render/window_records.h"
#include "script/command_handler.h"
#include "script/game_timers.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/script/script_test_support.h"

namespace {

constexpr uint8_t kProbe = 16;    // records the task and pass, runs again next pass
constexpr uint8_t kCounter = 17;  // counts; ends the turn every 1024 calls
constexpr uint8_t kReporter = 18; // reports a located error

// One entry for each probe call, as name@pass.
std::vector<std::string> runs;
std::map<std::string, std::vector<uint8_t>> files;
// Counts lookups of absent files too, which lets a test prove that a missing file is not looked
// for twice.
int fileReads = 0;
int counterCalls = 0;
// Optional hook run inside the probe's turn, for changing the tree or the flags while a pass is
// under way.
std::function<void()> probeAction;

int32_t Probe() {
    runs.push_back(std::string(CurrentTaskNode->Name) + "@" + std::to_string(TaskPassCounter));
    // Pointing back at this instruction lets a one-instruction script run forever; going on would
    // take the task past the script's end, which is an error.
    CurrentTask->NextInstruction = CurrentInstruction;
    if (probeAction) probeAction();
    return 1;
}

// Returning 0 goes on within the same turn and 1 ends it, so a task on this command spins through
// 1024 instructions in one turn.
int32_t Counter() {
    CurrentTask->NextInstruction = CurrentInstruction;
    return ++counterCalls % 1024 == 0 ? 1 : 0;
}

int32_t Reporter() {
    ReportScriptError(101000, 1, "c", "p", int64_t{1}, int64_t{2}, int64_t{3});
    return -1;
}

// Returns 0 with a malloc'd copy that is handed over to the caller, or -1 when the test has put no
// file under that name.
int32_t ReadMemoryFile(const char* name, uint8_t** data, size_t* size) {
    ++fileReads;
    auto it = files.find(name);
    if (it == files.end()) return -1;
    *size = it->second.size();
    *data = static_cast<uint8_t*>(std::malloc(*size == 0 ? 1 : *size));
    // An empty file still gets a one-byte buffer, but there is nothing to copy into it.
    if (*size != 0) std::memcpy(*data, it->second.data(), *size);
    return 0;
}

// The number is padded to five digits: script 1 is vtbin\vtt00001.vbn.
std::string FileName(int script) {
    char name[32];
    std::snprintf(name, sizeof name, "vtbin\\vtt%05d.vbn", script);
    return name;
}

class Runner : public ScriptMachineTest {
protected:
    void SetUp() override {
        ScriptMachineTest::SetUp();
        runs.clear();
        files.clear();
        fileReads = 0;
        counterCalls = 0;
        // A hook left from an earlier test would refer to that test's dead local variables.
        probeAction = nullptr;
        savedRoot_ = TaskRoot;
        // Zeroed memory gives a root with no children and no payload. The root found here is kept
        // and put back in TearDown.
        TaskRoot = root_ = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
        // Tests that use script numbers above 7 allocate a larger table themselves.
        ASSERT_EQ(AllocScriptCodeTable(8), 0);
        SetScriptFileReader(ReadMemoryFile);
        CommandHandlerTable[kProbe] = Probe;
        CommandHandlerTable[kCounter] = Counter;
        CommandHandlerTable[kReporter] = Reporter;
        CommandHandlerTable[0] = RunNoOperationCommand;
        CommandHandlerTable[13] = RunStopCommand;
        // Describes the stop command as taking one number, which the relaunch test passes in one
        // script and leaves out in the other.
        InstallCommandDefinitions({{13, "stop", {kParamKindNumber}, {0}}});
        // Script 0 is a single probe and the default script of Add, so a test that cares only
        // about scheduling needs no file of its own.
        files[FileName(0)] = BuildScriptFile({{kProbe, {}}});
        ResetFrameLoopState();
    }
    void TearDown() override {
        Free(root_);
        TaskRoot = savedRoot_;
        SetScriptFileReader(nullptr);
        SetLoadTimeLabelLookup(nullptr);
        // The sleep hook captures a test's locals by reference, so it must not outlive the test.
        Fake().whileSleeping = nullptr;
        ScriptMachineTest::TearDown();
    }
    // Frees the whole subtree, children first. The loop above relies on each child being detached
    // as it is freed: that moves FirstChild on, and without it the loop would come back to a freed
    // node.
    static void Free(ObjectNode* node) {
        while (node->FirstChild != nullptr) Free(node->FirstChild);
        // The payload is reached through the node, so it has to go first.
        FreeScriptTask(static_cast<ScriptTask*>(node->Payload));
        DetachNode(node);
        FreeObjectNode(node);
    }

    // A task (or group) primed at the start of a script.
    ScriptTask* Add(const char* path, int64_t priority, uint16_t script = 0, bool group = false) {
        // A path such as g/x puts x below the group g, which has to be added before it.
        ObjectNode* node = CreateNamedNode(root_, path, group ? 1 : 0, priority);
        EXPECT_NE(node, nullptr);
        ScriptTask* task = AttachScriptPayload(node);
        // A group gets a payload too, and with it enable bytes and waits, but no place in a
        // script.
        if (!group) {
            EXPECT_EQ(PrimeTaskAt(task, script, 0, 0, 0), 0);
        }
        return task;
    }

    // The frame's passes, as the frame loop runs them.
    void Frame() {
        // Every pass has its own number, so a frame with one rerun uses two. The flag is cleared
        // before the pass, so only a request made during that pass causes another, and a halt ends
        // the frame even if one was asked for.
        do {
            RerunPassFlag = 0;
            ++TaskPassCounter;
            RunScriptTasks();
        } while (RerunPassFlag != 0 && HaltFlag == 0);
    }

    // Joins the log with spaces and empties it, so each check covers only what ran since the
    // previous one.
    std::string Runs() {
        std::string out;
        for (const std::string& r : runs) out += (out.empty() ? "" : " ") + r;
        runs.clear();
        return out;
    }

    ObjectNode* root_ = nullptr;
    ObjectNode* savedRoot_ = nullptr;
};

// With a and b both at priority 5, b was added later and goes first.
TEST_F(Runner, HighestPriorityFirstAndLaterInsertedFirstAmongEquals) {
    Add("a", 5);
    Add("b", 5);
    Add("c", 7);
    Frame();
    Frame();
    EXPECT_EQ(Runs(), "c@1 b@1 a@1 c@2 b@2 a@2");
}

TEST_F(Runner, ADisabledGroupStopsItsSubtreeAndAGroupsWaitsAreNotLookedAt) {
    ScriptTask* group = Add("g", 9, 0, true);
    Add("g/x", 1);
    Add("y", 1);
    // If group waits counted, x would be held back for the first passes; it runs in pass 1.
    group->WaitFrames = 5;
    Frame();
    EXPECT_EQ(Runs(), "x@1 y@1");
    group->Enable2 = 0;
    Frame();
    EXPECT_EQ(Runs(), "y@2");
    group->Enable2 = 2;
    // Both bytes are nonzero here, yet 1 AND 2 is 0, so the group counts as disabled. Testing each
    // byte for nonzero would let x run.
    group->Enable1 = 1;
    Frame();
    EXPECT_EQ(Runs(), "y@3") << "enable bytes 1 and 2 AND to 0";
}

TEST_F(Runner, WaitsByFramesAndByTime) {
    ScriptTask* one = Add("one", 3);
    ScriptTask* three = Add("three", 2);
    ScriptTask* timed = Add("timed", 1);
    // A count of 1 runs in the very next pass; a count of 3 sits out passes 1 and 2 and runs in
    // pass 3.
    one->WaitFrames = 1;
    three->WaitFrames = 3;
    Fake().clockMs = 1000;
    timed->WaitStart = 1000;
    timed->WaitUntil = 1000;  // equal to now: runs
    Frame();
    EXPECT_EQ(Runs(), "one@1 timed@1");
    // The clock still reads 1000, so the timed task sits out pass 2 and runs once 1010 is reached.
    timed->WaitUntil = 1010;
    Frame();
    EXPECT_EQ(Runs(), "one@2");
    Fake().clockMs = 1010;
    Frame();
    EXPECT_EQ(Runs(), "one@3 three@3 timed@3");
    // An expired wait is cleared, so later passes do not measure it again.
    EXPECT_EQ(timed->WaitUntil, 0u);

    // A wait across the clock's wrap neither runs early nor freezes.
    Fake().clockMs = 0xFFFFFFF0u;
    timed->WaitStart = 0xFFFFFFF0u;
    // From 0xFFFFFFF0 to 5 is 21 ms once the clock wraps. At the start none have passed although 5
    // is the smaller number; at clock 6, 22 have passed and the task runs.
    timed->WaitUntil = 5;
    Frame();
    EXPECT_EQ(Runs(), "one@4 three@4");
    Fake().clockMs = 6;
    Frame();
    EXPECT_EQ(Runs(), "one@5 three@5 timed@5");

    // A wait longer than 2^31 ms is no wait in the past.
    Fake().clockMs = 1000;
    timed->WaitStart = 1000;
    timed->WaitUntil = 1000u + 3000000000u;
    // 2147483653 ms have passed out of 3000000000. The task must still wait, although the elapsed
    // time no longer fits a signed 32-bit number.
    Fake().clockMs = 1000u + 0x80000005u;
    Frame();
    EXPECT_EQ(Runs(), "one@6 three@6");
    Fake().clockMs = 1000u + 3000000000u;
    Frame();
    EXPECT_EQ(Runs(), "one@7 three@7 timed@7");
}

// The marker of 5 holds back only tasks above it, so high is left out of pass 2 while mid, equal
// to the marker, runs. Pass 3 runs all three again, which shows that the marker serves for one
// pass.
TEST_F(Runner, RerunPassSkipsTasksAboveTheMarkerOnce) {
    Add("high", 10);
    Add("mid", 5);
    Add("low", 1);
    int requests = 0;
    probeAction = [&] {
        // The request count keeps high from asking again in the second frame, which would add a
        // fourth pass.
        if (std::string(CurrentTaskNode->Name) == "high" && requests++ == 0) {
            RerunPassFlag = 1;
            RerunPriorityMarker = 5;
        }
    };
    Frame();
    EXPECT_EQ(Runs(), "high@1 mid@1 low@1 mid@2 low@2");
    Frame();
    EXPECT_EQ(Runs(), "high@3 mid@3 low@3");
}

// Both tasks lie above -100, so pass 1 runs nothing. The marker must still go back to 0, which
// means no marker, since otherwise no later pass would run anything.
TEST_F(Runner, AMarkerBelowEveryTaskDoesNotFreezeLaterPasses) {
    Add("a", 10);
    Add("b", 5);
    RerunPriorityMarker = -100;
    Frame();
    EXPECT_EQ(Runs(), "");
    EXPECT_EQ(RerunPriorityMarker, 0);
    Frame();
    EXPECT_EQ(Runs(), "a@2 b@2");
}

// Siblings are addressed by position, counted from the lowest priority, and the walk goes
// downwards. After the deletions c has moved from position 3 to 1 and so gets a second turn.
TEST_F(Runner, TasksDeletedDuringAPassShiftTheirSiblings) {
    Add("a", 1);
    Add("b", 2);
    Add("c", 3);
    bool done = false;
    probeAction = [&] {
        if (done) return;
        done = true;
        // c deletes its two lower siblings: position 2 no longer exists and
        // position 1 is c itself.
        for (const char* name : {"a", "b"}) {
            ObjectNode* n = FindObjectByPath(root_, name, kLookupLeaf);
            Free(n);
        }
    };
    Frame();
    EXPECT_EQ(Runs(), "c@1 c@1");
}

// The walk had reached c at position 3. With d added the order from below is d, a, b, c, so
// position 2 now names a and position 1 names d; b has moved up to 3, which is already done.
TEST_F(Runner, ATaskCreatedDuringAPassShiftsThePositions) {
    Add("a", 1);
    Add("b", 2);
    Add("c", 3);
    bool done = false;
    probeAction = [&] {
        if (done) return;
        done = true;
        Add("d", 0);  // lowest: every later position now names one task lower
    };
    Frame();
    EXPECT_EQ(Runs(), "c@1 a@1 d@1") << "b loses its turn in this pass, as positions are counted";
    Frame();
    EXPECT_EQ(Runs(), "c@2 b@2 a@2 d@2");
}

// The return value 0 asks for the next instruction, which is a probe. That self@1 never shows up
// proves the turn ended when the task went away.
TEST_F(Runner, AHandlerThatDeletesItsOwnTaskEndsTheTurn) {
    files[FileName(1)] = BuildScriptFile({{kCounter, {}}});
    CommandHandlerTable[19] = [] {
        ObjectNode* node = CurrentTaskNode;
        // Cleared before the task is freed, so that it is not left pointing at released memory.
        CurrentTask = nullptr;
        Free(node);
        return 0;  // would go on with the next instruction
    };
    files[FileName(2)] = BuildScriptFile({{19, {}}, {kProbe, {}}});
    Add("other", 1);
    Add("self", 2, 2);
    Frame();
    EXPECT_EQ(Runs(), "other@1");
    EXPECT_EQ(FindObjectByPath(root_, "self", kLookupLeaf), nullptr);
    EXPECT_EQ(ReportedCode(), 0u);
}

// Each row damages one valid file through its header sizes, its instruction count or its length.
// Loading must give -1 for the whole script and leave the reporting to the caller.
TEST_F(Runner, DamagedScriptFilesAreRefusedWhole) {
    // Two instructions take 8 bytes, the argument record 12, the expression 3 and the two line
    // numbers 8. Cutting those 31 bytes leaves the header alone.
    const std::vector<TestInstruction> code = {{kProbe, {{0, 1, 0, Ex().N(1)}}}, {kProbe, {}}};
    struct Row {
        const char* what;
        int32_t count;
        std::array<int32_t, 4> delta;  // added to each block's size in the header
        int cut;                       // bytes cut from the file's end
    };
    const std::vector<Row> rows = {
        {"block 4 beyond the file", 2, {0, 0, 0, 4}, 0},
        {"file cut short", 2, {0, 0, 0, 0}, 1},
        {"header only", 2, {0, 0, 0, 0}, 8 + 12 + 3 + 8},
        {"negative block size", 2, {0, -100, 0, 0}, 0},
        {"instructions beyond block 1", 3, {0, 0, 0, 4}, 0},
        {"negative instruction count", -1, {0, 0, 0, 0}, 0},
        {"lines shorter than the instructions", 2, {0, 0, 0, -4}, 0},
        {"argument records beyond block 2", 2, {0, -12, 0, 0}, 0},
    };
    // The eight rows use numbers 1 to 8 and the missing file uses 9, so the fixture's table of 8
    // is too small.
    ASSERT_EQ(AllocScriptCodeTable(16), 0);
    uint16_t script = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int32_t delta[4] = {r.delta[0], r.delta[1], r.delta[2], r.delta[3]};
        std::vector<uint8_t> file = BuildScriptFileRaw(code, r.count, delta);
        file.resize(file.size() - static_cast<size_t>(r.cut));
        files[FileName(script)] = file;
        EXPECT_EQ(LoadScriptFile(script), -1);
        ++script;
    }
    EXPECT_EQ(LoadScriptFile(script), 0) << "no such file";
    EXPECT_EQ(LoadScriptFile(200), 0) << "beyond the script list";
    // The later calls must give the same answers from memory, -1 for a refused file and 0 for a
    // missing one, without another read.
    const int reads = fileReads;
    EXPECT_EQ(LoadScriptFile(1), -1);
    EXPECT_EQ(LoadScriptFile(script), 0);
    EXPECT_EQ(fileReads, reads) << "a file is tried once";
    EXPECT_EQ(ReportedCode(), 0u) << "loading reports nothing itself";

    // A file with no instructions loads, but no task can start in it.
    ASSERT_EQ(AllocScriptCodeTable(2), 0);
    // The new table has no memory of script 1 having been refused, so this file is read afresh.
    files[FileName(1)] = BuildScriptFile({});
    EXPECT_EQ(LoadScriptFile(1), 1);
    ObjectNode* node = CreateNamedNode(root_, "empty", 0, 1);
    ScriptTask* task = AttachScriptPayload(node);
    EXPECT_EQ(PrimeTaskAt(task, 1, 0, 0, 0), -1);
    EXPECT_EQ(ReportedCode(), 900060u);
    // The failed start must leave the task without code to run.
    EXPECT_EQ(task->Code.HandlerPair, nullptr);
}

TEST_F(Runner, ScriptsAreUnscrambledWithTheKey) {
    files[FileName(1)] = BuildScriptFile({{kProbe, {{0, 1, 0, Ex().N(1)}}, 0x1234, 77}, {kProbe, {}, 0, 78}});
    ASSERT_EQ(LoadScriptFile(1), 1);
    const ScriptCodeWords& code = ScriptCodeTable[1]->Code;
    EXPECT_EQ(code.InstructionCount, 2u);
    EXPECT_EQ(code.ExtraWords[0], 0x1234);
    EXPECT_EQ(code.ArgumentCounts[0], 1);
    EXPECT_EQ(code.ArgumentCounts[1], 0);
    EXPECT_EQ(code.Lines[0], 77u);
    EXPECT_EQ(code.Lines[1], 78u);
    EXPECT_EQ(code.FirstArguments[0][0].ValueType, 1);
    // An instruction without arguments still gets a pointer, here just past the one record that
    // belongs to instruction 0.
    EXPECT_EQ(code.FirstArguments[1], code.FirstArguments[0] + 1);
    EXPECT_EQ(code.Expressions[0], 'B');
    // The file holds command numbers; loading has already turned number 16 into its handler.
    EXPECT_EQ(code.HandlerPair[1][0], Probe);
    EXPECT_EQ(code.HandlerPair[0][0], StepInstruction);
    // With another key the same bytes read as something else.
    ScriptKey[0] ^= 0xFF;
    // The same bytes go under a new number because script 1 is already loaded and would not be
    // read again.
    files[FileName(2)] = files[FileName(1)];
    ASSERT_EQ(LoadScriptFile(2), 1);
    EXPECT_NE(ScriptCodeTable[2]->Code.HandlerPair[1][0], Probe);
}

// Both instructions do nothing and go on to the next. After the second there is none, and the
// runner must report and halt instead of reading beyond the code.
TEST_F(Runner, ATaskNeverRunsPastTheEndOfItsScript) {
    files[FileName(1)] = BuildScriptFile({{0, {}}, {0, {}}});
    Add("t", 1, 1);
    Frame();
    EXPECT_EQ(ReportedCode(), 900060u);
    EXPECT_EQ(HaltFlag, 1);
}

// Neither number has a handler. The probe behind it must not run, so the bad command is not simply
// skipped.
TEST_F(Runner, UnknownCommandsReportAndStop) {
    files[FileName(1)] = BuildScriptFile({{30, {}}, {kProbe, {}}});
    files[FileName(2)] = BuildScriptFile({{200, {}}, {kProbe, {}}});
    for (uint16_t script : {1, 2}) {
        SCOPED_TRACE(script);
        ClearReport();
        ScriptTask* t = Add(script == 1 ? "one" : "two", 1, script);
        Frame();
        EXPECT_EQ(ReportedCode(), 900050u);
        EXPECT_EQ(Runs(), "");
        // Otherwise the first task would take part in the second round's frame as well.
        t->Enable1 = 0;
    }
}

// An argument of 1 asks for the relaunch; the same command without an argument only halts.
TEST_F(Runner, StopCommandHaltsAndMayAskForARelaunch) {
    files[FileName(1)] = BuildScriptFile({{13, {{0, 1, 0, Ex().N(1)}}}, {kProbe, {}}});
    files[FileName(2)] = BuildScriptFile({{13, {}}, {kProbe, {}}});
    ScriptTask* relaunch = Add("relaunch", 1, 1);
    Frame();
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(RelaunchFlag, 1);
    EXPECT_EQ(Runs(), "");

    // Clears both flags, so that the second half sees only what the plain stop sets.
    ResetEngineState();
    relaunch->Enable1 = 0;
    Add("plain", 2, 2);
    Frame();
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(RelaunchFlag, 0);
    EXPECT_EQ(ReportedCode(), 0u);
}

TEST_F(Runner, ReportsNameTheScriptFileAndLine) {
    const char* names[] = {"main.txt", "other.txt"};
    const uint32_t savedCount = ScriptCount;
    const char* const* savedNames = ScriptFileNames;
    ScriptCount = 2;
    ScriptFileNames = names;
    files[FileName(1)] = BuildScriptFile({{0, {}, 0, 17}, {kReporter, {}, 0, 42}});
    Add("t", 1, 1);
    Frame();
    // The name list is a local array, so the globals are put back before any check. The report
    // text was already made during the frame.
    ScriptCount = savedCount;
    ScriptFileNames = savedNames;
    EXPECT_EQ(ReportedCode(), 101000u);
    EXPECT_NE(ReportedText().find("other.txt"), std::string::npos) << ReportedText();
    EXPECT_NE(ReportedText().find("42"), std::string::npos) << ReportedText();
}

TEST_F(Runner, InactivePauseHoldsScriptsAndGameTimers) {
    Add("t", 1);
    RunningFlag = 1;
    RunWhileInactiveOption = 0;
    MainWindowActive = 0;
    GameTimers[0] = {1, 0, 100};
    GameTimers[2] = {0, 0, 100};
    Fake().clockMs = 5000;
    // Large enough that no quit message arrives during the three sleeps.
    Fake().pumpsBeforeQuit = 1000;
    UpdateInactivePause();
    EXPECT_EQ(InactivePauseFlag, 1);
    EXPECT_EQ(InactivePauseStart, 5000u);
    int sleeps = 0;
    // The window becomes active in the third sleep of 10 ms, so the pause lasts 30 ms and takes
    // the running timer's offset from 100 to 130.
    Fake().whileSleeping = [&](uint32_t ms) {
        EXPECT_EQ(ms, 10u);
        EXPECT_EQ(runs.size(), 0u) << "the instruction waits";
        if (++sleeps == 3) MainWindowActive = 1;
    };
    Frame();
    EXPECT_EQ(Runs(), "t@1");
    EXPECT_EQ(InactivePauseFlag, 0);
    EXPECT_EQ(GameTimers[0].Offset, 130u) << "a running timer stood still for the pause";
    EXPECT_EQ(GameTimers[2].Offset, 100u) << "a stopped timer is left alone";

    // With the option on, an inactive window changes nothing.
    RunWhileInactiveOption = 2;
    MainWindowActive = 0;
    UpdateInactivePause();
    EXPECT_EQ(InactivePauseFlag, 0);
    InactivePauseFlag = 1;  // the window procedure's title-bar drag, say
    Frame();
    EXPECT_EQ(Runs(), "t@2") << "any nonzero option runs the handler directly";
}

// The window never becomes active again, so only the quit message can end the waiting loop. The
// held instruction must not run on the way out, and the pause stays in force.
TEST_F(Runner, AQuitMessageWhilePausedEndsTheTurn) {
    Add("t", 1);
    RunningFlag = 1;
    RunWhileInactiveOption = 0;
    MainWindowActive = 0;
    UpdateInactivePause();
    Fake().pumpsBeforeQuit = 3;
    Frame();
    EXPECT_EQ(RunningFlag, 0);
    EXPECT_EQ(Runs(), "");
    EXPECT_EQ(InactivePauseFlag, 1);
}

TEST_F(Runner, DebugEscapeAfterTheFourCornersAnsweredYes) {
    files[FileName(1)] = BuildScriptFile({{kCounter, {}}});
    Add("spin", 1, 1);
    DebugMode = 1;
    DesktopMetrics.width = 1280;
    DesktopMetrics.height = 1024;
    WindowRecords[0].Window = 77;
    // The answer has to be waiting before the last corner, because the box opens inside that
    // frame.
    QueuedBoxAnswers().push_back(platform::kAnswerYes);
    struct Corner {
        int32_t x, y;
        uint8_t bits;
    };
    // The bits add up over the visits: 1 top left, 8 bottom right, 2 bottom left, 4 top right. A
    // corner reaches 8 pixels in from the near edges, so 9,9 misses, and from size minus 9 at the
    // far ones: 1280 - 9 = 1271 and 1024 - 9 = 1015.
    for (const Corner& c : {Corner{9, 9, 0}, Corner{8, 8, 1}, Corner{1279, 1279, 9}, Corner{0, 1015, 11},
                            Corner{1271, 0, 15}}) {
        Cursor().x = c.x;
        Cursor().y = c.y;
        Frame();
        // The last visit completes 15, which opens the box and clears the bits, so that step is
        // checked after the loop.
        if (c.bits != 15) {
            EXPECT_EQ(CornerVisitBits, c.bits) << c.x << "," << c.y;
            EXPECT_TRUE(RecordedBoxes().empty());
        }
    }
    EXPECT_EQ(CornerVisitBits, 0);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    const RecordedBox& box = RecordedBoxes()[0];
    EXPECT_EQ(box.caption, "\x5b\x83\x66\x83\x6f\x83\x62\x83\x4f\x8b\x40\x94\x5c\x5d");
    // "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"
    EXPECT_EQ(box.text,
              "\x83\x7d\x83\x45\x83\x58\x82\xc9\x82\xe6\x82\xe9\x89\xe6\x96\xca\x8e\x6c\x8b\xf7\x82\xd6\x82\xcc"
              "\x88\xda\x93\xae\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
              "\n\n"
              "\x8b\xad\x90\xa7\x93\x49\x82\xc9\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb"
              "\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48");
    EXPECT_EQ(box.style, platform::kBoxYesNo | platform::kBoxIconInformation);
    EXPECT_EQ(box.owner, 77u);
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(Cursor().reads, 5) << "the cursor is read once per 1024 instructions";
    WindowRecords[0].Window = 0;
}

// After a No the bits are cleared as well, so the box comes up once and all four corners must be
// visited again before it can return.
TEST_F(Runner, DebugEscapeAnsweredNoGoesOn) {
    files[FileName(1)] = BuildScriptFile({{kCounter, {}}});
    Add("spin", 1, 1);
    DebugMode = 1;
    DesktopMetrics.width = 640;
    DesktopMetrics.height = 480;
    QueuedBoxAnswers().push_back(platform::kAnswerNo);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{0, 479}, std::pair{639, 0}, std::pair{639, 479}}) {
        Cursor().x = x;
        Cursor().y = y;
        Frame();
    }
    EXPECT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(HaltFlag, 0);
    EXPECT_EQ(CornerVisitBits, 0);
}

}  // namespace
