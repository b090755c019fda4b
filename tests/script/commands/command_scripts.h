// Scripts assembled from source that use the task, math and variable
// commands besides the flow commands of the shared fixture.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "script/commands/math_command.h"
#include "script/commands/task_commands.h"
#include "script/commands/variable_commands.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/script/assembled_scripts.h"

class CommandScripts : public AssembledScripts {
protected:
    // The project's own definitions of the commands under test.
    static std::string OwnCommandLines() {
        std::ifstream in(VT_SCRIPT_PROGRAMS_DIR "/../../../tools/vtasm/commands.txt");
        std::string line, lines;
        while (std::getline(in, line)) {
            for (const char* number : {"60 ", "95 ", "96 ", "97 ", "102 ", "103 "})
                if (line.rfind(number, 0) == 0) lines += line + "\n";
        }
        return lines;
    }

    // Scripts copy their handlers when they load: install these before.
    static void InstallOwnHandlers() {
        CommandHandlerTable[kCommandMath] = RunMathCommand;
        CommandHandlerTable[kCommandTaskSetup] = RunTaskSetupCommand;
        CommandHandlerTable[kCommandTaskDelete] = RunTaskDeleteCommand;
        CommandHandlerTable[kCommandTaskInfo] = RunTaskInfoCommand;
        CommandHandlerTable[kCommandVarOperation] = RunVarOperationCommand;
        CommandHandlerTable[kCommandVarInfo] = RunVarInfoCommand;
    }

    void Sources(const std::string& main, const std::string& sub = "label SUB_UNUSED\n  stop\n") {
        sources["proj/cmds.txt"] = CommandList() + OwnCommandLines();
        sources["proj/main.vts"] = main;
        sources["proj/sub.vts"] = sub;
        sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
    }

    // Assembles, starts SYSTEM at SYSTEM_START and runs frames until a stop
    // or an error.
    ScriptTask* Run(const std::string& main, const std::string& sub = "label SUB_UNUSED\n  stop\n") {
        Sources(main, sub);
        Boot();
        if (::testing::Test::HasFatalFailure()) return nullptr;
        InstallOwnHandlers();
        ScriptTask* task = StartAt("SYSTEM_START");
        if (task != nullptr) RunUntilHalt();
        return task;
    }

    ObjectNode* TaskNode(const char* name) { return FindObjectByPath(root_, name, kLookupLeaf); }
};

// Texts read back from variables: "" for a missing element.
inline std::string TextAt(uint32_t variable, int64_t index = 0) {
    const char* t = GetStringElement(variable, index);
    return t != nullptr ? t : "";
}
