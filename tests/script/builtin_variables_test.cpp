// The built-in variables of the engine's input and window state, each read
// (and the writable ones assigned) by an assembled script with the project's
// key index map, against state the test sets.
#include "tests/script/assembled_scripts.h"

#include "render/input.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "tests/fakes/fake_probes.h"

namespace {

class BuiltInVariables : public AssembledScripts {
protected:
    void SetUp() override {
        AssembledScripts::SetUp();
        ResetInputState();
        ResetWindowProcedureState();
        ResetMachine();
        CreateWindowRecords();
        sources["proj/sub.vts"] = "label SUB\n  stop\n";
        sources["proj/ranges.vts"] = "label RANGES\n  stop\n";
    }
    void TearDown() override {
        ResetInputState();
        ResetWindowProcedureState();
        ResetMachine();
        CreateWindowRecords();
        AssembledScripts::TearDown();
    }
    void RunMain(const std::string& body) {
        sources["proj/main.vts"] = "label SYSTEM_START\n" + body + "  stop\n";
        Boot();
        StartAt("SYSTEM_START");
        RunUntilHalt();
    }
};

TEST_F(BuiltInVariables, ReadsGiveTheEngineState) {
    Machine().memory = platform::MemoryStatus{0x123456789ull, 3ull << 30, 37};
    DroppedFileNames = {"c:\\a.txt", "c:\\pics\\"};
    DroppedFileCount = 2;
    MaximizeRequest = 2;
    MinimizeRequest = 3;
    CloseRequest = 1;
    TitleDoubleClickRequest = 4;
    MenuCommandId = 30001;
    LastKeyDown = 0x41;
    LastMouseButton = 4;
    for (int n = 0; n < 4; ++n) {
        WindowRecords[n].MouseX = 10 + n;
        WindowRecords[n].MouseY = 20 + n;
    }
    KeyStateTables.Counter[0] = -9;
    KeyStateTables.Counter[65] = 5;
    KeyStateTables.PressCount[65] = 2;
    KeyStateTables.PressCount[0] = 6;
    KeyStateTables.Counter[384 + 72] = 4;
    KeyStateTables.Counter[425] = -3;
    KeyStateTables.PressCount[420] = 8;
    KeyStateTables.PressCount[425] = 12;
    struct Row {
        const char* expression;
        int64_t value;
    };
    const std::vector<Row> rows = {
        {"$@5", 0x23456789},       // total memory, its low 32 bits
        {"$@6", 37},               // memory load
        {"$@7", 3ll << 30},        // available memory
        {"$@15", 2},               // dropped files
        {"$@117", 2},              // maximise request
        {"$@118", 3},              // minimise request
        {"$@119", 1},              // close request
        {"$@120", 4},              // title double click
        {"$@132", 30001},          // menu command
        {"$@133", 10},             // mouse x, window 0
        {"$@135", 11},             // mouse x, window 1
        {"$@137", 13},             // mouse x, window 3
        {"$@138", 20},             // mouse y, window 0
        {"$@141", 22},             // mouse y, window 2
        {"$@144[65]", 5},          // counter of key slot 65
        {"$@144[0]", 0},           // element 0 answers nothing
        {"$@145", 0x41},           // last key
        {"$@146", 4},              // last button
        {"$@147", -9},             // map entry 0: key 0
        {"$_key38", 5},            // map entry 38: the A key
        {"$@275", -9},             // map entry 128 is 0 in this map
        {"$@276[2]", 4},           // joystick 2 up
        {"$@280[33]", -3},         // joystick 1 button 2
        {"$@319", 2},              // presses of the A key
        {"$@281", 6},              // presses of key 0
        {"$@409", 0},              // takes assignments only
        {"$@410[1]", 8},           // presses of joystick 1 up
        {"$@414[33]", 12},         // joystick 1 button 2
        {"$@415", 0},              // key slots through the map
        {"$@416", 1},
        {"$@453", 65},
        {"$@543[2]", 456},         // joystick slots
        {"$@546[15]", 927},
        {"$@547[33]", 425},
        {"$@547[511]", 388 + 36 * 15 + 31},
    };
    std::string body;
    for (const Row& r : rows) body += "  @probe v=" + std::string(r.expression) + "\n";
    body += "  @probe t=$@14[0]\n  @probe t=$@14[1]\n";
    RunMain(body);
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    ASSERT_EQ(probes.size(), rows.size() + 2);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(probes[i].value, rows[i].value) << rows[i].expression;
    EXPECT_EQ(probes[rows.size()].text, "c:\\a.txt");
    EXPECT_EQ(probes[rows.size() + 1].text, "c:\\pics\\");
}

TEST_F(BuiltInVariables, AssignmentsReachTheEngineState) {
    KeyStateTables.State[65] = 2;  // the A key is held
    KeyStateTables.Counter[65] = 4;
    KeyStateTables.Counter[66] = -2;
    KeyStateTables.State[425] = 2;
    RunMain(
        "  $@15 = 0\n"
        "  $@117 = 0x105\n"
        "  $@118 = 1\n"
        "  $@119 = 0\n"
        "  $@120 = 2\n"
        "  $@132 = 1099511627776\n"
        "  $@145 = 13\n"
        "  $@146 = 2\n"
        "  $@144[66] = 3\n"      // up: a positive counter is refused
        "  $@144[67] = -4\n"
        "  $_key38 = -7\n"       // held: a negative counter is refused
        "  $@144[65] += 10\n"    // the operator is not applied: the value is set
        "  $@280[33] = 6\n"
        "  $@276[1] = -5\n"
        "  $@409 = 9\n"          // map entry 128: key 0
        "  $@319 = 21\n"
        "  $@414[33] = 11\n"
        "  $@412[15] = 3\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(DroppedFileCount, 0u);
    EXPECT_EQ(MaximizeRequest, 5);
    EXPECT_EQ(MinimizeRequest, 1);
    EXPECT_EQ(TitleDoubleClickRequest, 2);
    EXPECT_EQ(MenuCommandId, int64_t{1} << 40);
    EXPECT_EQ(LastKeyDown, 13u);
    EXPECT_EQ(LastMouseButton, 2u);
    EXPECT_EQ(KeyStateTables.Counter[66], 0);
    EXPECT_EQ(KeyStateTables.Counter[67], -4);
    EXPECT_EQ(KeyStateTables.Counter[65], 10);
    EXPECT_EQ(KeyStateTables.Counter[425], 6);
    EXPECT_EQ(KeyStateTables.Counter[384 + 36], -5);
    EXPECT_EQ(KeyStateTables.PressCount[0], 9);
    EXPECT_EQ(KeyStateTables.PressCount[65], 21);
    EXPECT_EQ(KeyStateTables.PressCount[425], 11);
    EXPECT_EQ(KeyStateTables.PressCount[384 + 36 * 15 + 2], 3);
}

TEST_F(BuiltInVariables, AKeySlotCannotBeAssignedAndADroppedNameMustExist) {
    RunMain("  $@416 = 3\n");
    EXPECT_EQ(ReportedCode(), 101150u);
    ClearReport();
    DroppedFileNames = {"x"};
    DroppedFileCount = 3;  // a script may raise the count past the names
    sources["proj/main.vts"] = "label SYSTEM_START\n  @probe t=$@14[1]\n  stop\n";
    Reboot();
    StartAt("SYSTEM_START");
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 107010u);
}

}  // namespace
