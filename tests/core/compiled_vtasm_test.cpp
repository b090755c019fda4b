// The loaders and the boot over a game written by our assembler, vtasm:
// every compiled file as the tools make it, read back field by field.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/compiled_data/compiled_data_commands.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "core/startup/platform_probes.h"
#include "core/files/resource_locator.h"
#include "core/compiled_data/system_boot.h"
#include "render/window_records.h"
#include "script/command_handler.h"
#include "script/engine_init.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/core/compiled_fixture.h"
#include "tests/core/cp932_text.h"
#include "tools/vtasm/vtasm.h"

namespace {

using compiled_test::CompiledDataTest;

// Sources of the test game, held in memory and keyed by the path the assembler asks for.
// Backslashes are escaped twice, once for C++ and once for the project file, so the engine ends up
// with the single one in scene\first.txt. The tests rely on the order of the instructions in
// system.vts: nop is 0, cmdoption 1, stop 2 and the command numbered 30 is 3, because the global
// declarations produce none.
const std::map<std::string, std::string> kSources = {
    {"game/project.vtp",
     "config width=800 height=600 show=0 title=\"ゲーム\" sound=2 debug=1 thread=1\n"
     "config sizable=1 framed=0 option3=5 source1=1 source2=0\n"
     "config images=2,1,3,4,5,6,0,9 sounds=2,1,0,0\n"
     "variables highest=1500 word=77\n"
     "script 0 \"first.vts\" name=\"scene\\\\first.txt\" value=11\n"
     "script 1 \"system.vts\" name=\"system.txt\" value=22\n"},
    {"game/first.vts",
     "label FIRST\n"
     "  nop\n"},
    {"game/system.vts",
     "global int $score @1005 = 42\n"
     "global str $name @1006 = \"abc\"\n"
     "  nop\n"
     "label SYSTEM_START\n"
     "  @cmdoption opt1=0 opt97=7 opt48=300\n"
     "  stop\n"
     "label NO_HANDLER\n"
     "  @30\n"},
};

// Assembles the game afresh for each test and puts the output into Files(), so the loaders read
// what the tool really writes instead of hand-made bytes.
class VtasmGame : public CompiledDataTest {
protected:
    void SetUp() override {
        CompiledDataTest::SetUp();
        // This has to run before the options are filled in, because ScriptKey is copied from its
        // global into options.key. The assembled scripts and the engine must use the same four
        // bytes.
        BuildPackNameTableAndScriptKey();
        InitEngine();
        ASSERT_EQ(CreateSystemObjects(), 0);
        vtasm::AssembleOptions options;
        options.key = std::array<uint8_t, 4>{ScriptKey[0], ScriptKey[1], ScriptKey[2], ScriptKey[3]};
        // The in-memory sources win over the disk. Other paths are opened relative to the working
        // directory, and false tells the assembler that neither place has the file.
        options.reader = [](const std::string& path, std::string& contents) {
            auto it = kSources.find(path);
            if (it != kSources.end()) {
                contents = it->second;
                return true;
            }
            // The definition files of the tool itself.
            std::ifstream file(path, std::ios::binary);
            if (!file) return false;
            contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            return true;
        };
        const vtasm::AssembleResult result = vtasm::AssembleProject("game/project.vtp", options);
        ASSERT_TRUE(result.ok) << result.error;
        for (const vtasm::OutputFile& file : result.files) {
            // The assembler names its output with forward slashes, while the engine asks for names
            // such as vtbin\vtt00000.vbn, so the key is rewritten before the bytes are stored.
            std::string name = file.name;
            for (char& c : name)
                if (c == '/') c = '\\';
            Files()[name] = file.bytes;
        }
    }
};

TEST_F(VtasmGame, ProjectConfigurationFieldsLandInTheEngine) {
    // Only the configuration file is loaded here, so the checks do not depend on a working boot.
    // The expected values are those of the config lines in project.vtp.
    ASSERT_EQ(LoadProjectConfig(), 0) << Reported();
    EXPECT_EQ(WindowRecords[0].LogicalWidth, 800);
    EXPECT_EQ(WindowRecords[0].LogicalHeight, 600);
    EXPECT_EQ(WindowRecords[0].Visible, 0);
    EXPECT_EQ(ProjectWindowTitle, Cp932("ゲーム"));
    EXPECT_EQ(SoundMode, 2);
    EXPECT_EQ(DebugMode, 1);
    EXPECT_EQ(EngineThreadMode, 1);
    EXPECT_EQ(MainWindowSizable, 1);
    EXPECT_EQ(MainWindowFramed, 0);
    EXPECT_EQ(ProjectOption3, 5);
    EXPECT_EQ(SourceOrderFlags[0], 1);
    EXPECT_EQ(SourceOrderFlags[1], 0);
    // The first and last of the eight entries are checked, 2 and 9, which catches a list that is
    // shifted or cut short.
    EXPECT_EQ(ImageExtensionOrder[0], 2);
    EXPECT_EQ(ImageExtensionOrder[7], 9);
    EXPECT_EQ(SoundExtensionOrder[0], 2);
    EXPECT_EQ(SoundExtensionOrder[1], 1);
}

TEST_F(VtasmGame, BootReadsEveryFileAndPrimesTheSystemTask) {
    ASSERT_EQ(BootSystemScript(), 0) << Reported();
    EXPECT_EQ(Reported(), "");

    // The command list of tools/vtasm/commands.txt, by number.
    EXPECT_EQ(CommandDefinitionCount, 121u);
    EXPECT_STREQ(CommandNames[13], "stop");
    // The names and kinds below are indexed by command and then parameter, so the count is
    // asserted first to keep the reads within what the list defines.
    ASSERT_EQ(ParamCounts[13], 1u);
    EXPECT_STREQ(ParamNames[13][0], "relaunch");
    EXPECT_EQ(ParamKinds[13][0], kParamKindNumber);
    EXPECT_STREQ(CommandNames[14], "cmdoption");
    ASSERT_EQ(ParamCounts[14], 100u);
    // Option n sits at parameter index n + 2: opt1 is at 3 and opt97 is at 99, the last of the
    // 100.
    EXPECT_STREQ(ParamNames[14][3], "opt1");
    EXPECT_STREQ(ParamNames[14][99], "opt97");
    EXPECT_STREQ(CommandNames[28], "framerate");
    EXPECT_EQ(ParamRangeCodes[28][0], 2);

    // The variable table, the script list and the labels.
    EXPECT_EQ(VariableCount, 1501u);
    EXPECT_EQ(VariableFileWord, 77u);
    ASSERT_EQ(ScriptCount, 2u);
    EXPECT_STREQ(ScriptFileNames[0], "scene\\first.txt");
    EXPECT_STREQ(ScriptFileNames[1], "system.txt");
    EXPECT_EQ(ScriptFileValues[0], 11u);
    EXPECT_EQ(ScriptFileValues[1], 22u);
    // The second argument is the length of the name in characters, 12 for SYSTEM_START, and must
    // be changed along with the text. A negative result means the label is not there, so it is
    // checked before it indexes LabelTable.
    const int32_t start = FindLabel("SYSTEM_START", 12);
    ASSERT_GE(start, 0);
    EXPECT_EQ(LabelTable[start].Script, 1);
    // The nop in front of the label is instruction 0, which puts the label at 1. A label resolved
    // to the start of its script would fail here.
    EXPECT_EQ(LabelTable[start].Instruction, 1u);
    const int32_t first = FindLabel("FIRST", 5);
    ASSERT_GE(first, 0);
    EXPECT_EQ(LabelTable[first].Script, 0);

    // The declared globals exist with their values.
    EXPECT_EQ(GetIntElement(1005, 0), 42);
    EXPECT_STREQ(GetStringElement(1006, 0), "abc");

    ObjectNode* node = FindObjectByPath(TaskRoot, "SYSTEM", kLookupLeaf);
    ASSERT_NE(node, nullptr);
    auto* task = static_cast<ScriptTask*>(node->Payload);
    EXPECT_EQ(task->ScriptNumber, 1);
    // The boot leaves the task at SYSTEM_START, not at the first instruction of the script, and
    // runs nothing.
    EXPECT_EQ(task->NextInstruction, 1u);
    // The four are nop, cmdoption, stop and the command without a handler.
    EXPECT_EQ(task->Code.InstructionCount, 4u);
}

// Command 14: parameter ids 3 to 99 set option bytes 1 to 97 (a byte each).
TEST_F(VtasmGame, CommandOptionCommandSetsTheOptionBytesOfItsParameters) {
    // Every byte starts at 1 so that the 0 written by opt1=0 can be told from a byte that nobody
    // touched.
    for (uint8_t& option : CommandOptionBytes) option = 1;
    ASSERT_EQ(BootSystemScript(), 0) << Reported();
    RunScriptTasks(TaskRoot);
    EXPECT_EQ(Reported(), "");
    EXPECT_EQ(HaltFlag, 1) << "the stop behind it ran";
    EXPECT_EQ(CommandOptionBytes[1], 0);
    EXPECT_EQ(CommandOptionBytes[97], 7);
    // The value is cut to its low byte: 300 & 0xFF is 44.
    EXPECT_EQ(CommandOptionBytes[48], 300 & 0xFF);
    // Bytes 2 and 98 belong to no parameter given in the script, so they keep the 1 from above. A
    // command that cleared absent options or wrote past 97 would show here.
    EXPECT_EQ(CommandOptionBytes[2], 1);
    EXPECT_EQ(CommandOptionBytes[98], 1);
}

// A number the command list defines but the engine has no handler for
// stops the engine with the internal error when a script runs it.
TEST_F(VtasmGame, CommandWithoutHandlerStopsTheEngineWhenItRuns) {
    ASSERT_EQ(BootSystemScript(), 0) << Reported();
    ObjectNode* node = FindObjectByPath(TaskRoot, "SYSTEM", kLookupLeaf);
    ASSERT_NE(node, nullptr);
    auto* task = static_cast<ScriptTask*>(node->Payload);
    const int32_t label = FindLabel("NO_HANDLER", 10);
    ASSERT_GE(label, 0);
    // The task is moved by hand because the stop in front of NO_HANDLER would end the run before
    // the script got there. The label stands for instruction 3.
    task->NextInstruction = LabelTable[label].Instruction;
    RunScriptTasks(TaskRoot);
    EXPECT_EQ(Reported(), "[internal error] unknown command.");
    EXPECT_EQ(HaltFlag, 1);
}

// A compiled script that its source cannot read is reported once, as the
// other compiled files are: a pack that cannot be opened is not a missing
// script, and a damaged entry already reported is not reported again.
enum class BrokenScript { kPack, kDamaged };
// Chooses how ServeWithBrokenScript fails. It is a global because the signature of a file source
// has no room for it.
BrokenScript brokenScript = BrokenScript::kPack;

// Stands in for the normal source and fails for the file of script 0 only. Other names are looked
// up in the fixture's files, and out is filled only when kLoaded is returned.
CompiledFileRead ServeWithBrokenScript(const char* name, std::vector<uint8_t>& out) {
    if (std::string(name) == "vtbin\\vtt00000.vbn") {
        if (brokenScript == BrokenScript::kPack) return CompiledFileRead::kPackUnopenable;
        // The entry's loader reports; the player has seen that report.
        ReportError(kErrorFileUnreadable, 1, name);
        ErrorDialogShown.store(0);
        return CompiledFileRead::kUnreadable;
    }
    auto& files = compiled_test::CompiledDataTestFiles();
    auto it = files.find(name);
    if (it == files.end()) return CompiledFileRead::kMissing;
    out = it->second;
    return CompiledFileRead::kLoaded;
}

TEST_F(VtasmGame, AScriptThatCannotBeReadIsReportedOnceForWhatWentWrong) {
    for (BrokenScript mode : {BrokenScript::kPack, BrokenScript::kDamaged}) {
        // Each mode needs a fresh engine, as the first one leaves HaltFlag set. The first pass
        // throws away the set-up that gtest made, and gtest's own TearDown ends the last one.
        TearDown();
        SetUp();
        ASSERT_EQ(BootSystemScript(), 0) << Reported();
        static const ErrorTextEntry texts[] = {{104060, "#104060 %s"}, {901040, "#901040 %s"}, {104010, "#104010 %s"}};
        SetProjectErrorTexts(texts, std::size(texts));
        brokenScript = mode;
        // Installed after the boot, so the boot reads from the normal source and only the move to
        // script 0 meets the failure.
        SetCompiledFileSource(ServeWithBrokenScript);
        ObjectNode* node = FindObjectByPath(TaskRoot, "SYSTEM", kLookupLeaf);
        ASSERT_NE(node, nullptr);
        auto* task = static_cast<ScriptTask*>(node->Payload);
        EXPECT_EQ(MoveTaskToScript(task, 0), -1);
        // The literal searched for below is split after \x83 because a following b is a hex digit
        // and would be taken into the escape.
        if (mode == BrokenScript::kPack)
        {
            // The pack's own text ("...パック..."), not the missing file's.
            EXPECT_NE(Reported().find("\x83p\x83" "b\x83N"), std::string::npos) << Reported();
            EXPECT_NE(Reported().find("vtbin\\vtt00000.vbn"), std::string::npos) << Reported();
        }
        else
            EXPECT_EQ(Reported(), "") << "no second report";
        EXPECT_EQ(HaltFlag, 1);
        // A failed move must not leave the task half switched, with the number of one script and
        // the code of another.
        EXPECT_EQ(task->ScriptNumber, 1) << "the task stays where it was";
    }
}

}  // namespace
