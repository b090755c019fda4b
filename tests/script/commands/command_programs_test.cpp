// The whole programs of the task, math and variable commands (also run in
// the released engine) run natively to their stop command: a wrong result
// would stop them at a jump to a label naming it.
#include <fstream>
#include <sstream>

#include "core/compiled_data/compiled_data_project_config.h"
#include "sound/commands/sound_commands.h"
#include "tests/script/commands/command_scripts.h"

namespace {

std::string ReadProgramFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CommandPrograms : public CommandScripts, public ::testing::WithParamInterface<const char*> {};

TEST_P(CommandPrograms, RunToTheirStopCommand) {
    const std::string dir = std::string(VT_SCRIPT_PROGRAMS_DIR "/") + GetParam() + "/";
    sources.clear();
    sources["proj/project.vtp"] = ReadProgramFile(dir + "project.vtp");
    for (const char* file : {"main.vts", "work.vts"}) {
        const std::string text = ReadProgramFile(dir + file);
        if (!text.empty()) sources[std::string("proj/") + file] = text;
    }
    ASSERT_FALSE(sources["proj/main.vts"].empty()) << dir;
    Boot();
    InstallOwnHandlers();
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    for (int frame = 0; frame < 60 && HaltFlag == 0; ++frame) {
        do {
            RerunPassFlag = 0;
            ++TaskPassCounter;
            RunScriptTasks();
        } while (RerunPassFlag != 0 && HaltFlag == 0);
    }
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(HaltFlag, 1) << "the program reached its stop command";
}

// The demo game's scene: tasks of three priorities around SYSTEM, whose
// order SYSTEM checks every frame; it runs on until the player closes it.
TEST_F(CommandScripts, DemoSceneRunsItsTasksInPriorityOrder) {
    const std::string dir = VT_SCRIPT_PROGRAMS_DIR "/../../../demo/";
    sources.clear();
    sources["proj/project.vtp"] = ReadProgramFile(dir + "project.vtp");
    sources["proj/system.vts"] = ReadProgramFile(dir + "system.vts");
    sources["proj/compute.vts"] = ReadProgramFile(dir + "compute.vts");
    sources["proj/sounds.vts"] = ReadProgramFile(dir + "sounds.vts");
    // The layer scene and the picture edits need their pictures and the
    // layer tree: the whole-engine test runs them; here their tasks only
    // take their turns.
    sources["proj/scene.vts"] = "label SCENE\n  wait frames=1\n  jump SCENE\n";
    sources["proj/edit.vts"] = "label EDIT\n  wait frames=1\n  jump EDIT\n";
    Boot();
    InstallOwnHandlers();
    // No sound thread here: with sound off the sound task's commands do nothing.
    SoundMode = 0;
    CommandHandlerTable[kCommandSound] = RunSoundCommand;
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    for (int frame = 0; frame < 130 && HaltFlag == 0; ++frame) {
        ++TaskPassCounter;
        RunScriptTasks();
    }
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(HaltFlag, 0);
    for (const char* name : {"fast", "slow", "background", "sounds"}) EXPECT_NE(TaskNode(name), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandPrograms, ::testing::Values("tasks", "math", "varops"));

}  // namespace
