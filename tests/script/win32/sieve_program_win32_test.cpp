// The whole sieve program (tests/script/programs/sieve) assembled by the
// native assembler and run by the script machine built for Windows: the
// same results as the native build, from the same compiled files.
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
#include "script/assign_command.h"
#include "script/command_handler.h"
#include "script/engine_init.h"
#include "script/flow_commands.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/script/win32/game_files.h"

namespace {

// The same binding as in the script machine tests, for the sieve program's folder.
int32_t ReadSieveFile(const char* name, uint8_t** data, size_t* size) { return CopyGameFile(VT_SIEVE_GAME_DIR, name, data, size); }


// Reads element 0 of a string variable, with null turned into an empty string so that size and
// substr can be called on the result.
std::string Text(uint32_t variable) {
    const char* t = GetStringElement(variable, 0);
    return t != nullptr ? t : "";
}

TEST(SieveProgramWin32, ComputesTheSameResultsAsTheNativeBuild) {
    ResetEngineState();
    ResetErrorReportState();
    ResetTaskRunnerState();
    InitEngine();
    // A report's dialog would wait for a player: claim it, the results show
    // whether the program ran through.
    ErrorDialogShown = 1;
    const uint8_t key[4] = {0x5A, 0x6B, 0x7C, 0x8D};
    // Set before the load, with the same four bytes that the script machine tests use.
    std::memcpy(ScriptKey, key, 4);
    ASSERT_TRUE(LoadAssembledGame(VT_SIEVE_GAME_DIR, ReadSieveFile));
    // Installed after the load, which resets every number to the unknown-command handler. Beyond
    // the other test's set this program needs else, else-if, call, return, loop break and loop
    // continue.
    CommandHandlerTable[13] = RunStopCommand;
    CommandHandlerTable[11] = RunElseIfCommand;
    CommandHandlerTable[42] = RunJumpCommand;
    CommandHandlerTable[43] = RunCallCommand;
    CommandHandlerTable[44] = RunIfCommand;
    CommandHandlerTable[45] = RunElseCommand;
    CommandHandlerTable[48] = RunBlockEndCommand;
    CommandHandlerTable[53] = RunAssignCommand;
    CommandHandlerTable[55] = RunLoopCommand;
    CommandHandlerTable[56] = RunLoopBreakCommand;
    CommandHandlerTable[57] = RunLoopContinueCommand;
    CommandHandlerTable[58] = RunLoopEndCommand;
    CommandHandlerTable[79] = RunReturnCommand;
    ObjectNode* savedRoot = TaskRoot;
    ObjectNode* root = TaskRoot = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    ObjectNode* node = CreateNamedNode(root, "SYSTEM", 0, 100);
    ScriptTask* task = AttachScriptPayload(node);
    // Set by hand because the node is built here directly, without a command that would start a
    // system task.
    task->SystemTask = 1;
    // 12 is the length of the label's name without the terminator.
    const int32_t start = FindLabel("SYSTEM_START", 12);
    ASSERT_GE(start, 0);
    const LabelRecord& l = LabelTable[start];
    ASSERT_EQ(PrimeTaskAt(task, l.Script, l.Instruction, l.IfDepth, l.LoopDepth), 0);
    // The stop command normally ends the loop through HaltFlag. Four passes are the limit, so a
    // program that keeps running ends here and shows up in the checks below.
    for (int pass = 0; pass < 4 && HaltFlag == 0; ++pass) {
        ++TaskPassCounter;
        RunScriptTasks();
    }

    EXPECT_EQ(GetIntElement(1014, 0), 1) << "the program ran to its stop command";
    // There are 168 primes below 1000 and their sum is 76127. The largest, 997, is therefore at
    // index 167 of the list.
    EXPECT_EQ(GetIntElement(1003, 0), 168);
    EXPECT_EQ(GetIntElement(1004, 0), 76127);
    EXPECT_EQ(GetIntElement(1002, 167), 997);
    // The primes joined by commas: 4 of one digit, 21 of two and 143 of three make 4 + 42 + 429 =
    // 475 digits, and 167 commas bring that to 642.
    EXPECT_EQ(Text(1007).size(), 642u);
    EXPECT_EQ(Text(1007).substr(0, 12), "2,3,5,7,11,1");
    EXPECT_EQ(Text(1008).size(), 3857u);
    // 10 factorial, the product that the text in variable 1011 spells out.
    EXPECT_EQ(GetIntElement(1009, 0), 3628800);
    // This is 2 - 1/512, which a binary double holds exactly, so no rounding is hidden in the
    // comparison.
    EXPECT_DOUBLE_EQ(GetFloatElement(1010, 0), 1.998046875);
    EXPECT_EQ(Text(1011), "10*9*8*7*6*5*4*3*2*1");
    EXPECT_EQ(GetIntElement(1012, 0), 1);
    EXPECT_EQ(GetIntElement(1013, 0), 167);

    // The task goes before the node that carries it, and the node before its root. Only then is
    // the former TaskRoot restored and the compiled data released.
    FreeScriptTask(task);
    DetachNode(node);
    FreeObjectNode(node);
    FreeObjectNode(root);
    TaskRoot = savedRoot;
    SetScriptFileReader(nullptr);
    SetLoadTimeLabelLookup(nullptr);
    ReleaseLabelTable();
    ReleaseScriptCodeTable();
    ReleaseScriptFileList();
    ReleaseVariableDefinitions();
    ReleaseVariableTable();
    ReleaseCommandDefinitions();
    ResetErrorReportState();
    HaltFlag = 0;
}

}  // namespace
