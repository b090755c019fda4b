/*
 * Boots the system script from game files held in memory and checks the state left behind, both
 * when it succeeds and when a file or label is bad. The system objects must exist before the boot,
 * because it points the already created SYSTEM task at the start label. Rows in a loop call SetUp
 * again, since a failed boot leaves its report and HaltFlag behind.
 */
#include "core/compiled_data/system_boot.h"

#include <gtest/gtest.h>

#include <string>

#include "core/compiled_data/compiled_data_labels.h"
#include "core/object_tree.h"
#include "script/command_handler.h"
#include "script/script_code.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "tests/core/compiled_fixture.h"
#include "tests/core/cp932_text.h"

namespace {

using namespace compiled_test;

// Starts each test with the system objects made and a complete minimal game, so a test only
// changes or erases the file it is about.
class SystemBoot : public CompiledDataTest {
protected:
    void SetUp() override {
        CompiledDataTest::SetUp();
        ASSERT_EQ(CreateSystemObjects(), 0);
        Files() = MinimalGame();
    }
    ScriptTask* SystemTask() {
        // Returns null when there is no such node; otherwise the payload is cast without a check
        // of its type.
        ObjectNode* node = FindObjectByPath(TaskRoot, "SYSTEM", kLookupLeaf);
        return node != nullptr ? static_cast<ScriptTask*>(node->Payload) : nullptr;
    }
};

TEST_F(SystemBoot, SystemTaskStartsAtTheStartLabel) {
    Files()[kScriptListFileName] = ScriptListBytes({{0, "first.txt", 0}, {1, "system.txt", 0}});
    // The numbers after the name are instruction, script, IF depth and loop depth: {2, 1, 3, 2}
    // must arrive in the task as NextInstruction 2, ScriptNumber 1, IfDepth 3 and LoopDepth 2.
    Files()[kLabelTableFileName] =
        LabelTableBytes({{"OTHER", 0, 0, 0, 0}, {"SYSTEM_START", 2, 1, 3, 2}});
    // Four commands, so the label's instruction 2 lies inside the script.
    Files()["vtbin\\vtt00001.vbn"] = CompiledScriptBytes({0, 0, 0, 0});
    Files().erase("vtbin\\vtt00000.vbn");  // loaded only when a task goes there
    ASSERT_EQ(BootSystemScript(), 0) << Reported();
    EXPECT_EQ(Reported(), "");
    EXPECT_EQ(HaltFlag, 0);
    ScriptTask* task = SystemTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->ScriptNumber, 1);
    EXPECT_EQ(task->NextInstruction, 2u);
    EXPECT_EQ(task->IfDepth, 3);
    EXPECT_EQ(task->LoopDepth, 2);
    ASSERT_NE(ScriptCodeTable[1], nullptr);
    // The task shares the code held in the script table, so that entry has to stay loaded while
    // the task runs it.
    EXPECT_EQ(task->Code.HandlerPair, ScriptCodeTable[1]->Code.HandlerPair);
    EXPECT_EQ(task->Code.InstructionCount, 4u);
    EXPECT_EQ(ScriptCodeTable[0], nullptr);
    // What the boot left loaded for the run.
    EXPECT_EQ(VariableCount, 1201u);
    EXPECT_EQ(CommandHandlerTable[0], RunNoOperationCommand);
    EXPECT_EQ(CommandHandlerTable[30], RunUnknownCommand);
    EXPECT_STREQ(CommandNames[120], "cmd120");
}

// Each missing file stops the boot with its name, in the boot's order.
TEST_F(SystemBoot, EachMissingFileStopsTheBoot) {
    for (const char* name : {kCommandDefinitionFileName, kVariableTableFileName, kScriptListFileName,
                             kVariableDefinitionFileName, kLabelTableFileName}) {
        // Puts back the file erased in the previous round, so exactly one is missing each time.
        SetUp();
        Files().erase(name);
        EXPECT_NE(BootSystemScript(), 0) << name;
        EXPECT_EQ(Reported(), Cp932("[") + name + Cp932("]ファイルが\n存在しません。")) << name;
        EXPECT_EQ(HaltFlag, 1);
    }
    SetUp();
    Files().erase(kErrorMessageFileName);
    EXPECT_NE(BootSystemScript(), 0);
    EXPECT_EQ(Reported(), Cp932("[vtbin\\vte.vbn]ファイルが\n存在しません。"));
}

// The project's texts are loaded first, so later boot errors show them.
TEST_F(SystemBoot, LaterBootErrorsShowTheProjectsTexts) {
    Files()[kErrorMessageFileName] = ErrorTextBytes({{105000, "project text for 105000"}});
    // This table makes the boot fail with error 105000. The project's wording can appear only if
    // the error texts were loaded before the variable table.
    Files()[kVariableTableFileName] = VariableTableBytes(10, 554);
    EXPECT_NE(BootSystemScript(), 0);
    EXPECT_EQ(Reported(), "project text for 105000");
}

TEST_F(SystemBoot, StartLabelProblemsStopTheBoot) {
    struct Row {
        const char* name;
        std::vector<LabelEntry> labels;
        // When empty, the loop checks only that the boot stopped, not what it reported.
        std::string reported;
    };
    // A label's depths must fit the task's frames: an IF depth of 128 and a loop depth of 64 are
    // already too large.
    const Row rows[] = {
        {"no start label", {{"START", 0, 0, 0, 0}}, "#108180 SYSTEM_START"},
        {"start label in a script without a file", {{"SYSTEM_START", 0, 0, 0, 0}}, ""},
        {"instruction beyond the script", {{"SYSTEM_START", 3, 0, 0, 0}}, "#900060 %s"},
        {"IF depth no frame holds", {{"SYSTEM_START", 1, 0, 128, 0}}, ""},
        {"loop depth no frame holds", {{"SYSTEM_START", 1, 0, 0, 64}}, ""},
    };
    for (const Row& row : rows) {
        SetUp();
        Files()[kLabelTableFileName] = LabelTableBytes(row.labels);
        // The row is picked by its name, so renaming it in the table means renaming it here too.
        if (std::string(row.name) == "start label in a script without a file") Files().erase("vtbin\\vtt00000.vbn");
        EXPECT_NE(BootSystemScript(), 0) << row.name;
        EXPECT_EQ(HaltFlag, 1) << row.name;
        if (!row.reported.empty()) {
            EXPECT_EQ(Reported(), row.reported) << row.name;
        }
        ScriptTask* task = SystemTask();
        ASSERT_NE(task, nullptr);
        // Shows that the task receives its code only after the label has passed every check.
        EXPECT_EQ(task->Code.HandlerPair, nullptr) << row.name << ": the task is never pointed at nothing";
    }
    // The two reports whose texts are the engine's own.
    SetUp();
    Files()[kLabelTableFileName] = LabelTableBytes({{"SYSTEM_START", 0, 0, 0, 0}});
    Files().erase("vtbin\\vtt00000.vbn");
    EXPECT_NE(BootSystemScript(), 0);
    EXPECT_EQ(Reported(), Cp932("[vtbin\\vtt00000.vbn]ファイルが\n存在しません。"));
    SetUp();
    // Instruction 1 is the one the depth rows above also use, so the IF depth is what gets the
    // label table refused.
    Files()[kLabelTableFileName] = LabelTableBytes({{"SYSTEM_START", 1, 0, 128, 0}});
    EXPECT_NE(BootSystemScript(), 0);
    EXPECT_EQ(Reported(), Cp932("[vtbin\\vtl.vbn]ファイルを\n読み込めませんでした。"));
}

}  // namespace
