// E-mote characters in a released game: our stand-in pair beside the engine
// turns Direct3D on and logs every call the engine makes into VTEmote.log,
// which the test reads after the game has checked the character's pixels
// in its capture layer. Without the pair the character is a placeholder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::ifstream in{std::filesystem::path(path), std::ios::binary};
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Ordinal(const std::string& line) { return line.substr(0, line.find(' ')); }

size_t Find(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::string::npos;
}

// Runs the packed game to its end; the boxes it leaves open fail the test.
void RunGame(const GameFolder& game, const wchar_t* pack) {
    const std::wstring exe = game.path() + L"vantor.exe";
    std::filesystem::copy_file(BuildFolder() + pack, game.path() + L"game.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, 60000);
    if (!exit.exited()) ReportOpenDialogs(*engine);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

TEST(EmoteGame, TheStandInCharacterIsLoadedDrivenDrawnAndReleased) {
    GameFolder game;
    game.AddExecutable(L"vantor.exe", L"vantor.exe");
    for (const wchar_t* dll : {L"emotedriver.dll", L"VTEmote.dll"})
        std::filesystem::copy_file(BuildFolder() + L"emote\\" + dll, game.path() + dll);
    std::ofstream(std::filesystem::path(game.path() + L"VTEmote.log")).close();
    RunGame(game, L"boot_emote.vpf");
    const std::vector<std::string> log = ReadLines(game.path() + L"VTEmote.log");
    ASSERT_FALSE(log.empty());
    std::ostringstream all;
    for (const std::string& line : log) all << line << "\n";
    SCOPED_TRACE(all.str().substr(0, 4000));

    // The E-mote device on the Direct3D device, once.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "2 device 0 0");
    EXPECT_EQ(log[1], "110 device 0");

    // Loading: the player, its three values, scale 0 and its start.
    const size_t load = Find(log, "119 52 #1");
    ASSERT_NE(load, std::string::npos);
    const std::vector<std::string> loading(log.begin() + static_cast<long>(load),
                                           log.begin() + static_cast<long>(std::min(load + 6, log.size())));
    EXPECT_EQ(loading, (std::vector<std::string>{"119 52 #1", "214 #1 0.5", "218 #1 0.5", "216 #1 0.5",
                                                 "222 #1 0 0 0", "205 #1"}));

    // Each Direct3D pass: place, scale, rotate, advance when time passed, draw.
    int passes = 0, advanced = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (Ordinal(log[i]) != "220") continue;
        ++passes;
        ASSERT_LT(i + 4, log.size());
        EXPECT_EQ(log[i], "220 #1 -0 0 0 0");
        EXPECT_EQ(log[i + 1], "222 #1 1 0 0");
        EXPECT_EQ(log[i + 2], "224 #1 -0 0 0");
        size_t draw = i + 3;
        if (Ordinal(log[draw]) == "254") {
            ++advanced;
            ++draw;
        }
        EXPECT_EQ(Ordinal(log[draw]), "256") << i;
    }
    EXPECT_GE(passes, 3);
    EXPECT_GE(advanced, 1) << "a moving character is advanced in the passes";

    // Command 12, in the script's order: the Japanese motion name arrives in
    // UTF-8, the time of the variables in frames.
    const std::vector<std::string> commands = {
        "247 #1 \"hello\"",
        "253 #1",
        "214 #1 0.5",
        "236 #1",
        "235 #1 0 1 1 1 1",
        "233 #1 \"eye\" 0.5 60 0",
        "233 #1 \"mouth\" -2 60 0",
        "245 #1 \"\xe5\xbe\x85\xe6\xa9\x9f\" 1",
    };
    size_t at = 0;
    for (const std::string& line : commands) {
        at = Find(log, line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    EXPECT_EQ(Find(log, "233 #1 \"brow\" 0 60 0"), std::string::npos) << "only as many pairs as values";

    // Shut-down: the player, then the device, last of all.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "202 #1");
    EXPECT_EQ(log.back(), "102 device");
    for (const std::string& line : log) EXPECT_EQ(line.find("unused"), std::string::npos) << line;
}

TEST(EmoteGame, WithoutThePairTheCharacterIsAPlaceholder) {
    GameFolder game;
    game.AddExecutable(L"vantor.exe", L"vantor.exe");
    RunGame(game, L"boot_emote_absent.vpf");
}

}  // namespace
}  // namespace engine_test
