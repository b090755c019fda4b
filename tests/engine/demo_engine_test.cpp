// The demo game as a player meets it over more than one sitting: the E-mote
// character after the Direct3D device is rebuilt, the photo and the movie
// beside the Direct3D cross-fade, and screenshots that number on from an
// earlier run's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

// Built beside the test program from demo/, with the character's data file.
constexpr wchar_t kDemoPack[] = L"boot_script_demo.vpf";
constexpr DWORD kWaitMs = 30000;

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::ifstream in{fs::path(path), std::ios::binary};
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string ReadAll(const std::wstring& path) {
    std::ifstream in{fs::path(path), std::ios::binary};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A key held down for a few frames, as a player presses it.
bool HoldKey(WORD vk) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    if (SendInput(1, &in[0], sizeof(INPUT)) != 1) return false;
    Sleep(150);
    return SendInput(1, &in[1], sizeof(INPUT)) == 1;
}

bool StartsWith(const std::string& line, const char* word) { return line.rfind(word, 0) == 0; }

// The index of the first line from `from` on that starts with the word, or
// the line count.
size_t FindCall(const std::vector<std::string>& lines, const char* word, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (StartsWith(lines[i], word)) return i;
    return lines.size();
}

class DemoGame : public ::testing::Test {
protected:
    // The engine and the demo's pack; with the E-mote pair (logging every
    // call into VTEmote.log) the engine draws through Direct3D.
    void Start(bool withEmotePair) {
        exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe");
        fs::copy_file(BuildFolder() + kDemoPack, game_.path() + L"demo.vpf");
        if (withEmotePair) {
            for (const wchar_t* dll : {L"emotedriver.dll", L"VTEmote.dll"})
                fs::copy_file(BuildFolder() + L"emote\\" + dll, game_.path() + dll);
            std::ofstream(fs::path(game_.path() + L"VTEmote.log")).close();
        }
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
        ASSERT_TRUE(engine_);
        auto main = WaitForMainWindow(*engine_, exe_);
        ASSERT_TRUE(main) << "the main window was never shown";
        window_ = main->hwnd;
    }
    void TearDown() override {
        if (!engine_ || !engine_->running()) return;
        ReportOpenDialogs(*engine_);
        vtdriver::Kill(*engine_);
        vtdriver::WaitExit(*engine_, kStartTimeoutMs);
    }
    std::vector<std::string> EmoteLog() const { return ReadLines(game_.path() + L"VTEmote.log"); }
    // Waits until the log holds a draw of the character (ordinal 256).
    bool WaitForDraw(size_t from) const {
        return vtdriver::WaitUntil([&] {
            const std::vector<std::string> log = EmoteLog();
            return FindCall(log, "256 ", from) < log.size();
        }, kWaitMs);
    }

    GameFolder game_;
    std::wstring exe_;
    std::optional<vtdriver::Process> engine_;
    HWND window_ = nullptr;
};

// A rebuild of the Direct3D device deletes every E-mote player; the game
// notices that its layer is no plain E-mote picture any more and loads the
// character again, which is then drawn again.
TEST_F(DemoGame, TheCharacterComesBackAfterADeviceRebuild) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_TRUE(WaitForDraw(0)) << "the character was never drawn";
    // "ウィンドウサイズ初期化" of the system menu asks for a new device.
    ASSERT_TRUE(PostMessageW(window_, WM_SYSCOMMAND, 30001, 0));
    ASSERT_TRUE(vtdriver::WaitUntil([&] {
        const std::vector<std::string> log = EmoteLog();
        return FindCall(log, "102 ") < log.size();
    }, kWaitMs)) << "the device was never rebuilt";
    size_t rebuilt = 0;
    ASSERT_TRUE(vtdriver::WaitUntil([&] {
        const std::vector<std::string> log = EmoteLog();
        rebuilt = FindCall(log, "102 ");
        return FindCall(log, "119 ", rebuilt) < log.size();
    }, kWaitMs)) << "the character was not loaded again after the rebuild";
    const std::vector<std::string> log = EmoteLog();
    const size_t loaded = FindCall(log, "119 ", rebuilt);
    // Loaded once a rebuild, never a frame (each rebuild logs 102 first),
    // in the motion it played, and drawn again.
    size_t loads = 0, rebuilds = 0;
    for (const std::string& line : log) {
        loads += StartsWith(line, "119 ");
        rebuilds += StartsWith(line, "102 ");
    }
    EXPECT_LE(loads, rebuilds + 1) << "the character is loaded again and again";
    EXPECT_TRUE(vtdriver::WaitUntil([&] {
        const std::vector<std::string> now = EmoteLog();
        return FindCall(now, "245 ", loaded) < now.size();
    }, kWaitMs)) << "no motion after the reload";
    EXPECT_TRUE(WaitForDraw(loaded)) << "the character was not drawn after the reload";
}

// With Direct3D on, the capture layer above the scene shows what the device
// drew; the cross-fade panel must not stand over the photo or the movie.
TEST_F(DemoGame, ThePhotoAndTheMovieShowBesideTheCrossFade) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_TRUE(WaitForDraw(0)) << "the Direct3D pass never drew the character";
    std::optional<vtdriver::Image> picture;
    // The movie's still picture (dark grey) and the panel's inner colour at
    // the cross-fade's place; the photo's left column, whatever effect it
    // shows, is neither the panel's frame nor its inner colour.
    ASSERT_TRUE(vtdriver::WaitUntil([&] {
        EXPECT_TRUE(vtdriver::BringToFront(window_));
        picture = vtdriver::CaptureClient(window_);
        return picture && NearColour(picture->Rgb(354, 172), 0x202020, 8) && NearColour(picture->Rgb(530, 300), 0x5070B0, 12);
    }, kWaitMs)) << "the movie's picture or the cross-fade panel is not where it belongs";
    for (int y = 256; y < 340; y += 12) {
        EXPECT_FALSE(NearColour(picture->Rgb(292, y), 0x5070B0, 12)) << "the panel over the photo at y " << y;
        EXPECT_FALSE(NearColour(picture->Rgb(292, y), 0x304070, 12)) << "the panel's frame over the photo at y " << y;
    }
}

// Shots of an earlier run stay as they are; the next press of P writes the
// number after the highest, a gap left by a deleted shot notwithstanding.
TEST_F(DemoGame, ScreenshotsNumberOnFromTheHighestOfAnEarlierRun) {
    const std::wstring shots = game_.path() + L"shots\\";
    fs::create_directories(fs::path(shots));
    for (const wchar_t* name : {L"shot1.png", L"shot2.png", L"shot4.png"})
        std::ofstream(fs::path(shots + name), std::ios::binary) << "an earlier run's shot";
    ASSERT_NO_FATAL_FAILURE(Start(false));
    // The search asks one number a frame, until a hundred in a row are
    // missing; a press meanwhile waits for it, so one press is enough.
    Sleep(1000);
    ASSERT_TRUE(vtdriver::BringToFront(window_));
    ASSERT_TRUE(HoldKey('P'));
    ASSERT_TRUE(vtdriver::WaitUntil([&] { return fs::exists(fs::path(shots + L"shot5.png")); }, kWaitMs))
        << "no shot5.png";
    for (const wchar_t* name : {L"shot1.png", L"shot2.png", L"shot4.png"})
        EXPECT_EQ(ReadAll(shots + name), "an earlier run's shot") << vtdriver::ToUtf8(name) << " was overwritten";
    EXPECT_FALSE(fs::exists(fs::path(shots + L"shot3.png")));
    // The shot is the window's picture: a PNG of the window's size.
    Sleep(500);
    const std::string png = ReadAll(shots + L"shot5.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto big = [&](size_t at) {
        return (static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
               (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]);
    };
    EXPECT_EQ(big(16), 640u);
    EXPECT_EQ(big(20), 360u);
}

}  // namespace
}  // namespace engine_test
