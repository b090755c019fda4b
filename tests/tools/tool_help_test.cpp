// The picture and sound tools answer --help and --version as vtasm and
// vtpack do, and name what is wrong with a command line.
#include <string>

#include "tests/tools/cli_run.h"

namespace {

using tool_test::CliRun;

// Runs the vcgtool, vtview and vtsoundgen programs through the shell and checks exit status,
// stdout and stderr against tables of cases. A row holds the program's path and the text it must
// print, so a new tool or option is covered by adding a row. Help and version requests must exit
// with 0, mistakes on the command line with 2 and a message on stderr.
struct ToolCase {
    const char* Name;
    const char* Path;
    const char* Options[4];   // each must be described in the help
};

class ToolHelp : public tool_test::ToolTest {};

TEST_F(ToolHelp, HelpVersionAndUnknownOptions) {
    const ToolCase tools[] = {
        {"vcgtool", VT_VCGTOOL_PATH, {"--method", "--raw", "--split-row", "--corrupt-part"}},
        {"vtview", VT_VTVIEW_PATH, {"--workers", "--help", "--version", "INPUT"}},
        {"vtsoundgen", VT_VTSOUNDGEN_PATH, {"--channels", "--rate", "--damage", "--tag"}},
    };
    for (const ToolCase& tool : tools) {
        SCOPED_TRACE(tool.Name);
        for (const char* ask : {"--help", "-h"}) {
            const CliRun help = Run(tool.Path, ask);
            EXPECT_EQ(help.exitCode, 0);
            EXPECT_TRUE(help.err.empty()) << help.err;
            // The help is searched for the bare spelling, so INPUT, an operand and not an option,
            // can fill a row too. A row needs all four entries: one left out would be a null
            // pointer, which find cannot take.
            for (const char* option : tool.Options) EXPECT_NE(help.out.find(option), std::string::npos) << option;
        }
        const CliRun version = Run(tool.Path, "--version");
        EXPECT_EQ(version.exitCode, 0);
        // With position 0, rfind can match only at the very start, so text printed before the
        // tool's name fails the check.
        EXPECT_EQ(version.out.rfind(std::string(tool.Name) + " ", 0), 0u) << version.out;

        const CliRun unknown = Run(tool.Path, "--frobnicate x y");
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_NE(unknown.err.find("--frobnicate"), std::string::npos) << unknown.err;
        EXPECT_NE(unknown.err.find(std::string("Try '") + tool.Name + " --help'"), std::string::npos) << unknown.err;
        EXPECT_TRUE(unknown.out.empty());

        const CliRun nothing = Run(tool.Path, "");
        EXPECT_EQ(nothing.exitCode, 2);
        EXPECT_FALSE(nothing.err.empty());
    }
}

TEST_F(ToolHelp, ValuesAreNamedWhenMissingOrWrong) {
    struct Case {
        const char* Path;
        const char* Arguments;
        const char* Says;
    };
    // Says is a fragment of the message, often with the offending word in it: for "a b c" the
    // message must name c, the operand that is one too many.
    const Case cases[] = {
        {VT_VCGTOOL_PATH, "--method lzma in.png out.vcg", "unknown method lzma"},
        {VT_VCGTOOL_PATH, "--raw big in.raw out.vcg", "--raw takes WxH"},
        {VT_VCGTOOL_PATH, "in.png out.vcg --method", "--method needs a value"},
        {VT_VCGTOOL_PATH, "a b c", "not also c"},
        {VT_VTVIEW_PATH, "in.png out.png --workers", "--workers needs a value"},
        {VT_VTSOUNDGEN_PATH, "wav out.wav --rate", "--rate needs a value"},
        {VT_VTSOUNDGEN_PATH, "wav out.wav --damage worse", "unknown damage worse"},
        {VT_VTSOUNDGEN_PATH, "flac out.flac", "unknown kind flac"},
    };
    for (const Case& c : cases) {
        const CliRun run = Run(c.Path, c.Arguments);
        EXPECT_EQ(run.exitCode, 2) << c.Arguments;
        EXPECT_NE(run.err.find(c.Says), std::string::npos) << c.Arguments << ": " << run.err;
    }
}

}  // namespace
