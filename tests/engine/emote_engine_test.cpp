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

void ExpectCleanExit(const vtdriver::Process& engine) {
    vtdriver::ExitResult exit = vtdriver::WaitExit(engine, 60000);
    if (!exit.exited()) ReportOpenDialogs(engine);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

// Starts the packed game in the folder.
std::optional<vtdriver::Process> StartGame(const GameFolder& game, const wchar_t* pack) {
    std::filesystem::copy_file(BuildFolder() + pack, game.path() + L"game.vpf");
    return vtdriver::Launch(game.path() + L"vantor.exe", game.path(), L"");
}

// Runs the packed game to its end; the boxes it leaves open fail the test.
void RunGame(const GameFolder& game, const wchar_t* pack) {
    auto engine = StartGame(game, pack);
    ASSERT_TRUE(engine);
    ExpectCleanExit(*engine);
}

// The engine and our E-mote pair, logging into VTEmote.log.
void AddEngineWithEmotePair(GameFolder& game) {
    game.AddExecutable(L"vantor.exe", L"vantor.exe");
    for (const wchar_t* dll : {L"emotedriver.dll", L"VTEmote.dll"})
        std::filesystem::copy_file(BuildFolder() + L"emote\\" + dll, game.path() + dll);
    std::ofstream(std::filesystem::path(game.path() + L"VTEmote.log")).close();
}

TEST(EmoteGame, TheStandInCharacterIsLoadedDrivenDrawnAndReleased) {
    GameFolder game;
    AddEngineWithEmotePair(game);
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
    // While the motion runs the game changes no layer: the character is
    // redrawn because it is busy. The motion lasts 30 frames, but a frame
    // the engine is late for is not drawn, and on a busy machine many are
    // late; a character that is not redrawn while busy gets one pass only
    // (the game's own request at the end).
    int busyPasses = 0;
    for (size_t i = at; i < log.size(); ++i) busyPasses += Ordinal(log[i]) == "256";
    EXPECT_GE(busyPasses, 3) << "redrawn while the motion runs";

    // Shut-down: the player, then the device, last of all.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "202 #1");
    EXPECT_EQ(log.back(), "102 device");
    for (const std::string& line : log) EXPECT_EQ(line.find("unused"), std::string::npos) << line;
}

// The 129th character finds no slot: its box, and its player is deleted at
// once, so it is never drawn; the reader's box follows and ends the game,
// which releases the 128 players in slot order, then the device.
TEST(EmoteGame, ThePlayerBeyondTheSlotsIsDeletedAtOnce) {
    GameFolder game;
    AddEngineWithEmotePair(game);
    auto engine = StartGame(game, L"boot_emote_overflow.vpf");
    ASSERT_TRUE(engine);
    auto box = vtdriver::WaitForDialog(*engine, 30000);
    ASSERT_TRUE(box) << "no box for the 129th character";
    EXPECT_EQ(box->message, "EmotePlayer\xe6\x9c\x80\xe5\xa4\xa7\xe8\xaa\xad\xe8\xbe\xbc\xe6\x95\xb0\xe3\x82\x92"
                            "\xe3\x82\xaa\xe3\x83\xbc\xe3\x83\x90\xe3\x83\xbc\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f.");
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDOK));
    Sleep(500);
    box = vtdriver::WaitForDialog(*engine, 30000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message, "E-mote \xe8\xaa\xad\xe8\xbe\xbc\xe3\x81\xab\xe5\xa4\xb1\xe6\x95\x97\xe3\x81\x97\xe3\x81\xbe"
                            "\xe3\x81\x97\xe3\x81\x9f. = chara.psb");
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDOK));
    ExpectCleanExit(*engine);

    const std::vector<std::string> log = ReadLines(game.path() + L"VTEmote.log");
    const size_t last = Find(log, "119 52 #129");
    ASSERT_NE(last, std::string::npos);
    ASSERT_LT(last + 1, log.size());
    EXPECT_EQ(log[last + 1], "202 #129");
    for (const std::string& line : log)
        if (line.find("#129") != std::string::npos) EXPECT_TRUE(line == "119 52 #129" || line == "202 #129") << line;
    ASSERT_GE(log.size(), 129u);
    for (int k = 1; k <= 128; ++k) EXPECT_EQ(log[log.size() - 129 + (k - 1)], "202 #" + std::to_string(k));
    EXPECT_EQ(log.back(), "102 device");
}

// A device rebuild releases every player before the E-mote device, which is
// then made anew; the character is gone until loaded again.
TEST(EmoteGame, ADeviceRebuildReleasesThePlayersFirst) {
    GameFolder game;
    AddEngineWithEmotePair(game);
    auto engine = StartGame(game, L"boot_emote_rebuild.vpf");
    ASSERT_TRUE(engine);
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(game.path() + L"vantor.exe");
    auto main = vtdriver::WaitForWindow(*engine, filter, kStartTimeoutMs);
    ASSERT_TRUE(main) << "no main window";
    Sleep(1000);
    // "ウィンドウサイズ初期化" of the system menu asks for a new device.
    PostMessageW(main->hwnd, WM_SYSCOMMAND, 30001, 0);
    ExpectCleanExit(*engine);

    const std::vector<std::string> log = ReadLines(game.path() + L"VTEmote.log");
    const size_t rebuild = Find(log, "102 device");
    ASSERT_NE(rebuild, std::string::npos);
    ASSERT_GE(rebuild, 1u);
    ASSERT_LT(rebuild + 2, log.size());
    EXPECT_EQ(log[rebuild - 1], "202 #1");
    EXPECT_EQ(log[rebuild + 1], "2 device 0 0");
    EXPECT_EQ(log[rebuild + 2], "110 device 0");
    for (size_t i = rebuild + 1; i < log.size(); ++i) EXPECT_EQ(log[i].find('#'), std::string::npos) << log[i];
    EXPECT_EQ(log.back(), "102 device");
}

// The system settings command's new logical size rebuilds the device at
// once: the players and the E-mote device go while the Direct3D device they
// were made on is still there (the stand-in uses it in 102 and logs
// "102 device" only for a device in working order).
TEST(EmoteGame, ANewLogicalSizeReleasesTheEmoteDeviceBeforeItsDirect3DDevice) {
    GameFolder game;
    AddEngineWithEmotePair(game);
    RunGame(game, L"boot_emote_resize.vpf");

    const std::vector<std::string> log = ReadLines(game.path() + L"VTEmote.log");
    std::ostringstream all;
    for (const std::string& line : log) all << line << "\n";
    SCOPED_TRACE(all.str().substr(0, 4000));
    const size_t rebuild = Find(log, "202 #1");
    ASSERT_NE(rebuild, std::string::npos);
    ASSERT_LT(rebuild + 3, log.size());
    EXPECT_EQ(log[rebuild + 1], "102 device");
    EXPECT_EQ(log[rebuild + 2], "2 device 0 0");
    EXPECT_EQ(log[rebuild + 3], "110 device 0");
    for (size_t i = rebuild + 1; i < log.size(); ++i) EXPECT_EQ(log[i].find('#'), std::string::npos) << log[i];
    EXPECT_EQ(log.back(), "102 device");
}

TEST(EmoteGame, WithoutThePairTheCharacterIsAPlaceholder) {
    GameFolder game;
    game.AddExecutable(L"vantor.exe", L"vantor.exe");
    RunGame(game, L"boot_emote_absent.vpf");
}

}  // namespace
}  // namespace engine_test
