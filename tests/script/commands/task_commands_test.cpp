// The task commands on assembled scripts: creation and order by priority,
// priorities and the rerun pass, deletion, the information selectors and a
// task's position carried over into another task through its text.
#include <cstring>

#include "script/commands/call_stack_text.h"
#include "script/text/message_text.h"
#include "tests/script/commands/command_scripts.h"

namespace {

using TaskScripts = CommandScripts;

// Runs small scripts whose tasks create, reorder, question, delete and restore one another, then
// compares what they left behind. The probe command records a value and the pass it ran in, so the
// order of the records is the order in which tasks had their turns. This helper writes them as
// "pass:value" pairs for the tests where the pass matters; others use the values alone or read
// results from script variables. SYSTEM runs at priority 100, which decides which tasks come
// before or after it in a pass.
std::string SeenWithPasses() {
    std::string seen;
    for (const Probe& p : probes) seen += std::to_string(p.pass) + ":" + std::to_string(p.value) + " ";
    return seen;
}

TEST_F(TaskScripts, TasksRunByPriorityAndNewOnesJoinBelowThePosition) {
    Run("label SYSTEM_START\n"
        "  @task name=\"low\" label=\"LOW\" priority=5\n"
        "  @task name=\"high\" label=\"HIGH\" priority=200 r1=7 f2=3\n"
        "  @probe v=100\n"
        "  wait frames=1\n"
        "  @probe v=101\n"
        "  wait frames=1\n"
        "  stop\n"
        "label LOW\n"
        "  loop\n"
        "    @probe v=1\n"
        "    wait frames=1\n"
        "  endloop\n"
        "label HIGH\n"
        "  loop\n"
        "    @probe v=$_regi[1] * 10 + $_regf[2]\n"
        "    wait frames=1\n"
        "  endloop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Tasks made during a pass start in the next one, the highest first.
    EXPECT_EQ(SeenWithPasses(), "1:100 2:73 2:101 2:1 3:73 ");
    ASSERT_NE(TaskNode("low"), nullptr);
    EXPECT_EQ(TaskNode("low")->Priority, 5);
    EXPECT_EQ(TaskNode("high")->Priority, 200);
}

TEST_F(TaskScripts, PriorityOperatorsRestartsAndTheRerunMarker) {
    Run("global int $p[8] @1000 = -99\n"
        "label SYSTEM_START\n"
        "  @task name=\"a\" label=\"IDLE\" priority=5 r3=4\n"
        "  @task name=\"a\" priority-=100\n"
        "  @taskinfo name=\"a\" result=$p[0] priority\n"
        "  @task name=\"a\" priority=0\n"
        "  @taskinfo name=\"a\" result=$p[1] priority\n"
        "  @task name=\"a\" priority=-3\n"
        "  @taskinfo name=\"a\" result=$p[2] priority\n"
        "  @task name=\"a\" priority=7\n"
        "  @task name=\"a\" priority*=0\n"
        "  @taskinfo name=\"a\" result=$p[3] priority\n"
        "  @task name=\"a\" priority=9\n"
        "  @task name=\"a\" priority/=0\n"
        "  @task name=\"a\" priority+=2\n"
        "  @taskinfo name=\"a\" result=$p[4] priority\n"
        "  @task name=\"a\" label=\"IDLE\"\n"
        "  @taskinfo name=\"a\" result=$p[5] priority\n"
        "  @task name=\"a\" priority=50 rerun\n"
        "  @taskinfo name=\"a\" result=$p[6] priority\n"
        "  @taskinfo name=\"a\" result=$p[7] enable1\n"
        "  stop\n"
        "label IDLE\n"
        "  wait frames=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Traced in order: 5 - 100 is raised to 1, while plain assignment keeps 0 and -3. 7 * 0 is
    // raised to 1 again. Dividing 9 by 0 leaves it at 9, and adding 2 gives 11. The restart with a
    // label alone keeps 11, and so does the command with rerun.
    const int64_t expected[] = {1, 0, -3, 1, 11, 11, 11, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(GetIntElement(1000, i), expected[i]) << i;
    ScriptTask* a = static_cast<ScriptTask*>(TaskNode("a")->Payload);
    // The task was created with r3=4, so the 0 comes from the restart by label, which gave no
    // registers.
    EXPECT_EQ(a->IntRegisters[3], 0) << "a restart clears the registers";
    EXPECT_EQ(RerunPassFlag, 1);
    EXPECT_EQ(RerunPriorityMarker, 50) << "the priority argument became the marker";
}

// A priority is a signed 32-bit number: a result beyond it stops at its
// end instead of coming back with the other sign, and after subtracting,
// multiplying or dividing it stays at least 1.
TEST_F(TaskScripts, PrioritiesStopAtTheEndsOfThirtyTwoBits) {
    // The set part creates the task and the change part acts on the existing one.
    // 4611686018427387904 is 2^62, so its products do not fit in 64 bits either: 3 * -2^62 would
    // wrap round to a positive number, yet must give 1. 4294967301 is 2^32 + 5, which would turn
    // into 5 if only its low 32 bits were kept.
    struct Case {
        const char* set;
        const char* change;
        int64_t priority;
    } cases[] = {
        {"priority=2147483647", "priority*=2", 2147483647},
        {"priority=2147483647", "priority+=1", 2147483647},
        {"priority=2147483647", "priority-=-1", 2147483647},
        {"priority=2147483647", "priority*=4611686018427387904", 2147483647},
        {"priority=3", "priority*=-4611686018427387904", 1},
        {"priority=-2147483648", "priority+=-1", -2147483648LL},
        {"priority=5", "priority=4294967301", 2147483647},
        {"priority=5", "priority=-4294967301", -2147483648LL},
        {"priority=2147483647", "priority/=-1", 1},
        {"priority=100", "priority-=30", 70},
    };
    for (const Case& c : cases) {
        // Every case needs a fresh environment, since Run boots again. The first TearDown undoes
        // the SetUp made by the test framework, and the last SetUp is undone by the framework at
        // the end.
        TearDown();
        SetUp();
        Run(std::string("global int $p @1000 = -99\n"
                        "label SYSTEM_START\n"
                        "  @task name=\"a\" label=\"IDLE\" ") +
            c.set + "\n  @task name=\"a\" " + c.change + "\n  @taskinfo name=\"a\" result=$p priority\n  stop\n" +
            "label IDLE\n  wait frames=1\n");
        EXPECT_EQ(ReportedCode(), 0u) << c.change << ReportedText();
        EXPECT_EQ(GetIntElement(1000, 0), c.priority) << c.set << " then " << c.change;
    }
    // A task made with a priority beyond 32 bits starts at the end too.
    TearDown();
    SetUp();
    // 4294967296 is 2^32, whose low 32 bits are all zero, so the expected end of the range cannot
    // come from dropping the upper bits.
    Run("global int $p @1000 = -99\n"
        "label SYSTEM_START\n"
        "  @task name=\"b\" label=\"IDLE\" priority*=4294967296\n"
        "  @taskinfo name=\"b\" result=$p priority\n  stop\n"
        "label IDLE\n  wait frames=1\n");
    EXPECT_EQ(GetIntElement(1000, 0), 2147483647);
}

TEST_F(TaskScripts, ARerunPassRunsOnlyTasksAtOrBelowTheMarker) {
    Run("label SYSTEM_START\n"
        "  @task name=\"hi\" label=\"HI\" priority=200\n"
        "  @task name=\"lo\" label=\"LO\" priority=10\n"
        "  wait frames=1\n"
        "  @probe v=100\n"
        "  @task priority=50 rerun\n"
        "  wait frames=1\n"
        "  stop\n"
        "label HI\n"
        "  loop\n"
        "    @probe v=2\n"
        "    wait frames=1\n"
        "  endloop\n"
        "label LO\n"
        "  loop\n"
        "    @probe v=1\n"
        "    wait frames=1\n"
        "  endloop\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Pass 3 is the rerun: the high task and SYSTEM stand above the marker.
    EXPECT_EQ(SeenWithPasses(), "2:2 2:100 2:1 3:1 4:2 ");
    EXPECT_EQ(TaskNode("SYSTEM")->Priority, 100) << "with the rerun the priority argument is the marker only";
}

TEST_F(TaskScripts, DeletingTasks) {
    Run("label SYSTEM_START\n"
        "  @task name=\"self\" label=\"SELF\" priority=50\n"
        "  @task name=\"other\" label=\"IDLE\" priority=60\n"
        "  @task name=\"killer\" label=\"KILLER\" priority=40\n"
        "  wait frames=1\n"
        "  wait frames=1\n"
        "  stop\n"
        "label SELF\n"
        "  @probe v=1\n"
        "  @taskdelete name=\"self\"\n"
        "  @probe v=2\n"
        "label KILLER\n"
        "  @taskdelete name=\"other\"\n"
        "  @probe v=3\n"
        "  wait frames=5\n"
        "label IDLE\n"
        "  wait frames=5\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // In pass 2 the task at 50 probes 1 and deletes itself; had its turn gone on, it would have
    // probed 2 and run on into KILLER. The killer at 40 then removes a task that already had its
    // turn in this pass and still reaches probe 3.
    EXPECT_EQ(Seen(), "1 3 ") << "a task deleting itself ends its turn; deleting another goes on";
    EXPECT_EQ(TaskNode("self"), nullptr);
    EXPECT_EQ(TaskNode("other"), nullptr);
    EXPECT_NE(TaskNode("killer"), nullptr);
}

// SYSTEM may not be deleted, whether named plainly, through a path or by leaving the name out
// while SYSTEM itself runs. A task command without a label does not create a missing task but
// reports 101400, the same code as deleting one. A name ending in a slash and an unknown label
// have codes of their own.
TEST_F(TaskScripts, DeleteErrors) {
    struct Case {
        const char* line;
        uint32_t code;
    } cases[] = {
        {"  @taskdelete name=\"SYSTEM\"\n", 101420},
        {"  @taskdelete name=\"./SYSTEM\"\n", 101420},
        {"  @taskdelete\n", 101420},
        {"  @taskdelete name=\"nobody\"\n", 101400},
        {"  @task name=\"nobody\" enable1=0\n", 101400},
        {"  @task name=\"group/\" label=\"SYSTEM_START\"\n", 101293},
        {"  @task name=\"t\" label=\"NO_SUCH_LABEL\"\n", 108180},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Run(std::string("label SYSTEM_START\n") + c.line + "  stop\n");
        EXPECT_EQ(ReportedCode(), c.code) << c.line << ReportedText();
        EXPECT_EQ(HaltFlag, 1);
    }
}

TEST_F(TaskScripts, InformationSelectors) {
    Run("global int $i[12] @1000 = -99\n"
        "global str $s[4] @1001 = \"-\"\n"
        "global float $f @1002 = 5.5\n"
        "label SYSTEM_START\n"
        "  @task name=\"deep\" label=\"DEEP\" priority=3 enable2=1\n"
        "  @task name=\"fresh\" label=\"FRESH\" priority=4 enable1=0\n"
        "  wait frames=2\n"
        "  @taskinfo name=\"deep\" result=$i[0] calldepth\n"
        "  @taskinfo name=\"deep\" result=$i[1] line\n"
        "  @taskinfo name=\"deep\" result=$i[2] outerline\n"
        "  @taskinfo name=\"deep\" result=$i[3] script\n"
        "  @taskinfo name=\"deep\" result=$i[4] outerscript\n"
        "  @taskinfo name=\"deep\" result=$i[5] loopdepth\n"
        "  @taskinfo name=\"fresh\" result=$i[6] line\n"
        "  @taskinfo name=\"ghost\" result=$i[7] priority\n"
        "  @taskinfo name=\"deep\" result=$i[8] exists\n"
        "  @taskinfo result=$i[9] line\n"
        "  @taskinfo name=\"deep\" result=$i[10] ifdepth\n"
        "  @taskinfo name=\"deep\" result=`$s[0] file\n"
        "  @taskinfo name=\"deep\" result=`$s[1] outerfile\n"
        "  @taskinfo name=\"ghost\" result=`$s[2] file\n"
        "  @taskinfo name=\"ghost\" result=$f exists\n"
        "  @taskinfo name=\"deep\" result=$i[11] file\n"
        "  stop\n"
        "label DEEP\n"
        "  loop 3\n"
        "    call SUB\n"
        "  endloop\n",
        "label FRESH\n"
        "  wait frames=9\n"
        "label SUB\n"
        "  if 1\n"
        "    call SUB2\n"
        "  end\n"
        "  return\n"
        "label SUB2\n"
        "  wait frames=9\n"
        "  return\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // The task waits in SUB2, called from SUB, called from DEEP: two calls, with the loop of DEEP
    // and the IF of SUB still open.
    EXPECT_EQ(GetIntElement(1000, 0), 2);
    EXPECT_EQ(GetIntElement(1000, 1), 9) << "the wait it ran last, in sub.vts";
    EXPECT_EQ(GetIntElement(1000, 2), 27) << "the outermost call, in main.vts";
    EXPECT_EQ(GetIntElement(1000, 3), 1);
    // Scripts are numbered from 0: the outermost call lies in main.vts, while the task now stands
    // in sub.vts, number 1.
    EXPECT_EQ(GetIntElement(1000, 4), 0);
    EXPECT_EQ(GetIntElement(1000, 5), 1) << "the loop opened before the calls";
    EXPECT_EQ(GetIntElement(1000, 6), 2) << "a task that ran nothing stands at its first instruction";
    EXPECT_EQ(GetIntElement(1000, 7), 0) << "a missing task";
    EXPECT_EQ(GetIntElement(1000, 8), 1);
    EXPECT_EQ(GetIntElement(1000, 9), 17) << "the running task's own line";
    EXPECT_EQ(GetIntElement(1000, 10), 1);
    EXPECT_EQ(TextAt(1001, 0), "sub.vts");
    EXPECT_EQ(TextAt(1001, 1), "main.vts");
    EXPECT_EQ(TextAt(1001, 2), "");
    EXPECT_EQ(GetFloatElement(1002, 0), 0.0) << "a missing task stores 0.0 whatever the selector";
    EXPECT_EQ(GetIntElement(1000, 11), -99) << "file names go into text elements only";
}

// Selectors 12 and 13 give the two words of the task's last text end, as
// unsigned 32-bit numbers; a selector earlier in the order wins.
TEST_F(TaskScripts, MessageWordsOfTheLastTextEnd) {
    // The textend command needs this state; it is released at the end of the test.
    ASSERT_EQ(CreateTextState(), 0);
    Sources("global int $w[6] @1000 = -99\n"
            "global float $g @1001 = 0.5\n"
            "label SYSTEM_START\n"
            "  @task name=\"talker\" label=\"TALK\" priority=50\n"
            "  @task name=\"quiet\" label=\"QUIET\" priority=40\n"
            "  wait frames=3\n"
            "  @taskinfo name=\"talker\" result=$w[0] word1\n"
            "  @taskinfo name=\"talker\" result=$w[1] word2\n"
            "  @taskinfo name=\"talker\" result=$w[2] word2 word1\n"
            "  @taskinfo name=\"talker\" result=$w[3] word1 priority\n"
            "  @taskinfo name=\"quiet\" result=$w[4] word1\n"
            "  @taskinfo name=\"talker\" result=$w[5] word2 loopdepth\n"
            "  @taskinfo name=\"talker\" result=$g word2\n"
            "  stop\n"
            "label TALK\n"
            "  textend 0x80000001 7\n"
            "  wait frames=9\n"
            "label QUIET\n"
            "  wait frames=9\n");
    // Added after Sources, which writes the command list anew, and before Boot, which assembles
    // with it.
    sources["proj/cmds.txt"] += "81 textend\n";
    Boot();
    // A fatal failure inside Boot only returns from Boot, so it has to be looked for here before
    // going on.
    ASSERT_FALSE(HasFatalFailure());
    InstallOwnHandlers();
    CommandHandlerTable[81] = RunTextEndCommand;
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Bit 31 is set, so reading the word as signed would give -2147483647.
    EXPECT_EQ(GetIntElement(1000, 0), 0x80000001LL) << "word 1, unsigned";
    EXPECT_EQ(GetIntElement(1000, 1), 7);
    EXPECT_EQ(GetIntElement(1000, 2), 0x80000001LL) << "12 comes before 13";
    EXPECT_EQ(GetIntElement(1000, 3), 50) << "the priority comes before both";
    EXPECT_EQ(GetIntElement(1000, 4), 0) << "a task that never ended a text";
    EXPECT_EQ(GetIntElement(1000, 5), 7) << "13 comes before the depths";
    EXPECT_EQ(GetFloatElement(1001, 0), 7.0);
    ReleaseTextState();
}

// The copy is created at IDLE in main.vts and then given the saved text before its first turn, so
// probes from it can only come from the restored position in sub.vts. The original is deleted
// first, which leaves a single task to produce the probes. SYSTEM then waits six frames, enough
// for the loop to finish and reach probe 999.
TEST_F(TaskScripts, APositionCarriedIntoANewTaskGoesOnTheSame) {
    Run("global str $stack @1000 = \"\"\n"
        "global int $n @1001 = 0\n"
        "label SYSTEM_START\n"
        "  @task name=\"orig\" label=\"WORK\" priority=50 r1=100\n"
        "  wait frames=1\n"
        "  @taskinfo name=\"orig\" result=&$stack stack\n"
        "  @taskdelete name=\"orig\"\n"
        "  @task name=\"copy\" label=\"IDLE\" priority=50 r1=100\n"
        "  @task name=\"copy\" stack=$stack\n"
        "  wait frames=6\n"
        "  stop\n"
        "label IDLE\n"
        "  wait frames=1\n",
        "label WORK\n"
        "  loop 3\n"
        "    if 1\n"
        "      call STEP\n"
        "    end\n"
        "  endloop\n"
        "  @probe v=999\n"
        "  wait frames=99\n"
        "label STEP\n"
        "  @probe v=$_loop\n"
        "  wait frames=1\n"
        "  return\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Counter 1 in the original, then 2, 3 and the end in the copy.
    EXPECT_EQ(Seen(), "1 2 3 999 ");
    const std::string stack = TextAt(1000);
    ASSERT_GE(stack.size(), 8u);
    // The signature is the eight bytes 1 to 8; "\10" is octal for 8.
    EXPECT_EQ(stack.compare(0, 8, std::string("\1\2\3\4\5\6\7\10")), 0);
    EXPECT_EQ(stack.substr(stack.size() - 7), "sub.vts");
}

TEST_F(TaskScripts, AWaitOfThreeBillionMillisecondsStillWaits) {
    Fake().clockMs = 0xF0000000u;  // the wait runs across the clock's wrap as well
    Sources("label SYSTEM_START\n"
            "  wait ms=3000000000\n"
            "  @probe v=1\n"
            "  stop\n");
    Boot();
    CommandHandlerTable[104] = RunWaitCommand;
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    // One frame by hand: the clock is set between calls, so the test decides how much time each
    // pass sees.
    auto pass = [] {
        RerunPassFlag = 0;
        ++TaskPassCounter;
        RunScriptTasks();
    };
    // The wait begins in this pass, so the times below are measured from the clock's starting
    // value.
    pass();
    // 0x80000005 is just past 2^31, where a signed 32-bit elapsed time would turn negative, and
    // the clock has already wrapped by then. 2999999999 is one millisecond short of the end.
    for (uint32_t later : {1u, 0x80000005u, 2999999999u}) {
        Fake().clockMs = 0xF0000000u + later;
        pass();
        EXPECT_TRUE(probes.empty()) << later;
    }
    // The sum wraps to 2731564544, a smaller number than the start; only the unsigned difference
    // still gives 3000000000 and ends the wait.
    Fake().clockMs = 0xF0000000u + 3000000000u;
    pass();
    EXPECT_EQ(Seen(), "1 ");
}

// A task whose record cannot be made leaves no bare node in the tree.
TEST_F(TaskScripts, ATaskWithoutMemoryLeavesNoNode) {
    SetTaskRecordAllocator([](size_t count, size_t size) -> void* {
        // The system task is made first; every later record fails.
        static int calls = 0;
        // The count has to outlast each call, so it is static; the lambda captures nothing.
        return ++calls == 1 ? std::calloc(count, size) : nullptr;
    });
    Run("label SYSTEM_START\n"
        "  @task name=\"t\" label=\"IDLE\" priority=5\n"
        "  stop\n"
        "label IDLE\n"
        "  wait frames=1\n");
    // The allocator is a global setting, so it is withdrawn before the test ends and later tests
    // do not meet failing allocations.
    SetTaskRecordAllocator(nullptr);
    EXPECT_NE(ReportedCode(), 0u) << "the engine's own out-of-memory report";
    EXPECT_EQ(HaltFlag, 1);
    // The node is made for the task before its record, so a failed record must take the node away
    // again; otherwise a name lookup would find a node without a task.
    EXPECT_EQ(TaskNode("t"), nullptr);
    EXPECT_EQ(root_->ChildCount, 1u) << "only SYSTEM";
}

}  // namespace
