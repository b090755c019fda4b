/*
 * Checks how CopyCommandLineArgs fills the globals ScriptArgs and ScriptArgCount from the command
 * line of the fake machine. Each case resets the machine, sets its command line, makes the copy
 * and compares the globals. Entry 0 is the program path and is not counted; at most eight
 * arguments follow it.
 */
#include "core/startup/script_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_probes.h"

namespace {

struct ArgsCase {
    const char* what;
    std::vector<std::string> commandLine;  // as the runtime split it
    int count;
    std::vector<std::string> expected;     // all nine entries
};

// Gives the program name and n arguments. Numbered(8) has nine entries, so it also serves as the
// expected array, even for ten arguments, where the last two are dropped.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> args = {"game.exe"};
    for (int i = 1; i <= n; ++i) args.push_back("arg" + std::to_string(i));
    return args;
}

TEST(ScriptArgs, ProgramPathAndAtMostEightArguments) {
    const std::string path = "C:\\My Games\\Demo\\game.exe";
    const ArgsCase cases[] = {
        {"none", {path}, 0, {path, "", "", "", "", "", "", "", ""}},
        {"one, kept whole with its blank and Shift-JIS bytes",
         {path, "a b\x95\x5C"},
         1,
         {path, "a b\x95\x5C", "", "", "", "", "", "", ""}},
        {"an empty argument still counts", {path, "", "/info"}, 2, {path, "", "/info", "", "", "", "", "", ""}},
        {"eight", Numbered(8), 8, Numbered(8)},
        {"ten", Numbered(10), 8, Numbered(8)},
        {"no entries at all", {}, 0, {"", "", "", "", "", "", "", "", ""}},
    };
    for (const ArgsCase& c : cases) {
        ResetMachine();
        Machine().commandLine = c.commandLine;
        // Left-overs of an earlier start are overwritten.
        for (std::string& arg : ScriptArgs) arg = "stale";
        // No case expects a negative count, so a count left unwritten would show.
        ScriptArgCount = -5;
        CopyCommandLineArgs();
        EXPECT_EQ(ScriptArgCount, c.count) << c.what;
        std::vector<std::string> got(std::begin(ScriptArgs), std::end(ScriptArgs));
        EXPECT_EQ(got, c.expected) << c.what;
    }
    ResetMachine();
}

TEST(ScriptArgs, ArgumentsOfAnyLengthAreKeptWhole) {
    std::string longArg(5000, 'x');
    ResetMachine();
    Machine().commandLine = {"game.exe", longArg};
    CopyCommandLineArgs();
    EXPECT_EQ(ScriptArgs[1], longArg);
    ResetMachine();
}

}  // namespace
