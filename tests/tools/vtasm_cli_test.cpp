// vtasm's command line as a game maker meets it: help, version, a summary,
// errors with their place and reason, and listings that read folders and
// packs and show names and labels.
#include <string>

#include "tests/tools/cli_run.h"
#include "tools/vtpack/pack_writer.h"

namespace {

using tool_test::CliRun;

// Runs the vtasm program on a small project written afresh for each test, and checks its exit
// status, its output and the files it leaves. The project has two scripts, and main.vts calls a
// label that only other.vts defines, so assembling it needs both. Tests assemble into folders
// beside the sources. The listing test feeds the files of such a run back to vtasm, as a folder,
// as a single file and inside a pack, so it depends on assembling to work first.
class VtasmCli : public tool_test::ToolTest {
protected:
    void SetUp() override {
        // The base class must go first: it sets dir_ and empties that folder. Before it, Write
        // would put the sources relative to the working directory.
        ToolTest::SetUp();
        Write("src/project.vtp", "config width=320 height=240 title=\"First\"\nscript 0 \"main.vts\"\nscript 1 \"other.vts\"\n");
        Write("src/main.vts",
              "global int $count\n"
              "label SYSTEM_START\n"
              "$count = $_timer[0]\n"
              "call HELPER\n"
              "stop\n");
        Write("src/other.vts", "label HELPER\nreturn\n");
    }
    CliRun Vtasm(const std::string& arguments) { return Run(VT_VTASM_PATH, arguments); }
};

TEST_F(VtasmCli, HelpVersionAndUsage) {
    const CliRun help = Vtasm("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.empty());
    for (const char* option : {"-q", "--key", "--disassemble", "--commands", "--project", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    const CliRun version = Vtasm("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("vtasm ", 0), 0u) << version.out;

    struct Case {
        const char* arguments;
        const char* says;
    };
    // These are mistakes of usage, found in the arguments alone: a.vtp need not exist. They exit
    // with 2 and point to the help, while a failure in the work itself exits with 1.
    const Case cases[] = {
        {"--frobnicate a.vtp out", "unknown option --frobnicate"},
        {"", "give PROJECT.vtp and OUTPUT_DIR"},
        {"a.vtp", "give OUTPUT_DIR after a.vtp"},
        {"--key 12 a.vtp out", "--key takes 8 hexadecimal digits, not '12'"},
        {"--key", "--key needs a value"},
        {"--disassemble", "--disassemble needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Vtasm(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Try 'vtasm --help'"), std::string::npos);
    }
}

TEST_F(VtasmCli, AssemblesWithASummaryOrReportsEveryError) {
    const CliRun done = Vtasm(P("src/project.vtp") + " " + P("out"));
    EXPECT_EQ(done.exitCode, 0) << done.err;
    // Nine files are the seven data files (vtcfg, vte, vtc, vtt, vtt_list, vtv and vtl) and one
    // compiled file for each of the two scripts. A third script in the fixture would make it ten.
    EXPECT_EQ(done.out, "vtasm: wrote 9 files to " + (dir_ / "out/vtbin").string() + "\n");
    const CliRun quiet = Vtasm("-q " + P("src/project.vtp") + " " + P("quiet"));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.out.empty() && quiet.err.empty());

    Write("src/other.vts", "label HELPER\n@nosuch\njump NOWHERE\n");
    const CliRun bad = Vtasm(P("src/project.vtp") + " " + P("bad"));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("other.vts:2:2: unknown command 'nosuch'"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("other.vts:3:6: a jump to the label NOWHERE"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("vtasm: 2 errors; nothing written"), std::string::npos) << bad.err;
    // Not even the output folder may appear after an error.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bad"));
}

TEST_F(VtasmCli, FilesThatCannotBeReadOrWrittenSayWhy) {    const CliRun missing = Vtasm(P("nosuch.vtp") + " " + P("o"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nosuch.vtp: No such file or directory"), std::string::npos) << missing.err;
    // A plain file stands where the output folder should be, so creating vtbin below it fails with
    // "Not a directory".
    Write("file", "");
    const CliRun blocked = Vtasm(P("src/project.vtp") + " " + P("file"));
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_NE(blocked.err.find("cannot create " + (dir_ / "file").string() + "/vtbin: Not a directory"),
              std::string::npos)
        << blocked.err;
}

TEST_F(VtasmCli, ListingsShowLabelsAndNamesAndReadPacks) {
    // The listings below read this output, so the test stops here if it was not written.
    ASSERT_EQ(Vtasm("-q " + P("src/project.vtp") + " " + P("out")).exitCode, 0);
    // The folder given is the output folder itself, although the compiled files lie in its vtbin
    // subfolder.
    const CliRun folder = Vtasm("-d " + P("out"));
    EXPECT_EQ(folder.exitCode, 0) << folder.err;
    // The label table's labels stand in their scripts, before their instruction.
    EXPECT_NE(folder.out.find("\nlabel SYSTEM_START\n.instr 53 "), std::string::npos) << folder.out;
    // 79 is the number of the return command, the first instruction after HELPER, just as 53 above
    // is that of the assignment after SYSTEM_START.
    EXPECT_NE(folder.out.find("\nlabel HELPER\n.instr 79 "), std::string::npos) << folder.out;
    // Built-in variables by name; the game's own with its project.
    EXPECT_NE(folder.out.find("$_timer"), std::string::npos);
    // Without the project, the game's own variable is shown by its number: $count is the first one
    // declared and gets 1000. The run below adds --project and must show $count in its place.
    EXPECT_NE(folder.out.find("H:$@1000"), std::string::npos);
    const CliRun named = Vtasm("-d --project " + P("src/project.vtp") + " " + P("out/vtbin/vtt00000.vbn"));
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(named.out.find("H:$count"), std::string::npos) << named.out;

    // A pack: the compiled files inside it.
    std::vector<vtpack::EntryInput> entries;
    // The names inside the pack use a backslash, while the same files are read from disk with a
    // slash. The label file goes in too, because the label line checked below is drawn from it.
    for (const char* file : {"vtcfg.vbn", "vtt00000.vbn", "vtl.vbn"})
        entries.push_back({std::string("vtbin\\") + file, Read(std::string("out/vtbin/") + file), vtpack::kMethodAuto,
                           vtpack::kTypeByExtension});
    entries.push_back({"bg\\title.png", "not a compiled file", vtpack::kMethodAuto, vtpack::kTypeByExtension});
    const std::string pack = vtpack::BuildPack(entries, vtpack::PackOptions{});
    Write("game.vpf", pack);
    const CliRun packed = Vtasm("-d " + P("game.vpf"));
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    // A heading gives the pack's path and then the entry's name, so listings of several entries
    // can be told apart.
    EXPECT_NE(packed.out.find("// ==== " + (dir_ / "game.vpf").string() + ": vtbin\\vtt00000.vbn\n"), std::string::npos)
        << packed.out;
    EXPECT_NE(packed.out.find("config title=\"First\""), std::string::npos);
    EXPECT_NE(packed.out.find("\nlabel SYSTEM_START\n.instr 53 "), std::string::npos);
    EXPECT_EQ(packed.out.find("title.png"), std::string::npos);

    // What it cannot read is refused, not listed as nothing.
    Write("readme.txt", "hello");
    Write("pictures.vpf", vtpack::BuildPack({{"a.png", "x", vtpack::kMethodAuto, vtpack::kTypeByExtension}}, {}));
    std::filesystem::create_directories(dir_ / "nothing");
    struct Case {
        std::string arguments;
        int exitCode;
        std::string says;
    };
    // The exit status separates an argument of the wrong kind, 2, from a file the system cannot
    // open, 1.
    const Case cases[] = {
        {P("readme.txt"), 2, "is neither a compiled file"},
        {P("pictures.vpf"), 2, "the pack holds no compiled files"},
        {P("nothing"), 2, "holds no compiled files"},
        {P("nosuch.vbn"), 1, "cannot read " + (dir_ / "nosuch.vbn").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Vtasm("-d " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

}  // namespace
