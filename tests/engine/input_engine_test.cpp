// Real input reaching a released game: keys, a quick click and the wheel
// injected as the hardware would send them, counted by the game's script
// and shown in its title; the mouse built-ins of a maximised window; the
// window requests of posted system commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr DWORD kWaitMs = 10000;

bool Send(std::vector<INPUT> inputs) {
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

INPUT Key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// A mouse event at the client point of the window.
INPUT Mouse(HWND window, int x, int y, DWORD flags, DWORD data = 0) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return MouseInputAt(p, flags, data);
}

std::string Caption(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The part of the title after `tag` up to the next blank.
std::string Field(const std::string& caption, const std::string& tag) {
    const std::string title = " " + caption;
    const size_t at = title.find(" " + tag);
    if (at == std::string::npos) return "";
    const size_t from = at + 1 + tag.size();
    return title.substr(from, title.find(' ', from) - from);
}

std::vector<long long> Numbers(const std::string& run) {
    std::vector<long long> out;
    std::stringstream in(run);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(std::stoll(item));
    return out;
}

// 1, 2, ... n (n at least `held`), then -1, -2, -3.
void ExpectRun(const std::vector<long long>& run, size_t held) {
    ASSERT_GE(run.size(), held + 3);
    const size_t n = run.size() - 3;
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(run[i], static_cast<long long>(i + 1));
    EXPECT_EQ(run[n], -1);
    EXPECT_EQ(run[n + 1], -2);
    EXPECT_EQ(run[n + 2], -3);
}

class InputGame {
public:
    InputGame() {
        exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + L"boot_input_keys.vpf", game_.path() + L"boot_input_keys.vpf");
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
    }
    ~InputGame() {
        if (!engine_ || !engine_->running()) return;
        vtdriver::Kill(*engine_);
        vtdriver::WaitExit(*engine_, kWaitMs);
    }
    std::optional<vtdriver::WindowInfo> Main() {
        vtdriver::WindowFilter filter;
        filter.class_name = InstanceClassName(exe_);
        return vtdriver::WaitForWindow(*engine_, [&](const vtdriver::WindowInfo& w) {
            return filter.Matches(w) && w.caption.rfind("k", 0) == 0;
        }, kWaitMs);
    }
    vtdriver::Process& engine() { return *engine_; }

private:
    GameFolder game_;
    std::wstring exe_;
    std::optional<vtdriver::Process> engine_;
};

// Waits for the title field to hold a whole run (its release's third frame).
std::string WaitForRun(HWND window, const std::string& tag) {
    std::string run;
    vtdriver::WaitUntil([&] {
        run = Field(Caption(window), tag);
        return run.size() >= 3 && run.substr(run.size() - 3) == "-3,";
    }, kWaitMs);
    return run;
}

// The reporting main window in front with the cursor over its picture; null
// when the game never reported or the window would not come forward.
HWND ReadyForInput(InputGame& game) {
    auto main = game.Main();
    if (!main || !vtdriver::BringToFront(main->hwnd) || !Send({Mouse(main->hwnd, 160, 120, 0)})) return nullptr;
    Sleep(300);
    return main->hwnd;
}

TEST(InputEngine, KeysClicksAndTheWheelAreCountedByTheScript) {
    InputGame game;
    const HWND window = ReadyForInput(game);
    ASSERT_NE(window, nullptr) << "the game never reported";

    // The A key held for a few frames.
    ASSERT_TRUE(Send({Key('A', false)}));
    Sleep(200);
    ASSERT_TRUE(Send({Key('A', true)}));
    ExpectRun(Numbers(WaitForRun(window, "k")), 2);
    EXPECT_EQ(Field(Caption(window), "p").substr(0, 2), "1/");

    // Press and release in one go: both reach the engine in one drain.
    ASSERT_TRUE(Send({Mouse(window, 160, 120, MOUSEEVENTF_LEFTDOWN), Mouse(window, 160, 120, MOUSEEVENTF_LEFTUP)}));
    EXPECT_EQ(WaitForRun(window, "c"), "1,-1,-2,-3,") << "a quick click counts for one frame";

    // One notch away from the player.
    ASSERT_TRUE(Send({Mouse(window, 160, 120, MOUSEEVENTF_WHEEL, WHEEL_DELTA)}));
    EXPECT_EQ(WaitForRun(window, "w"), "1,-1,-2,-3,");
    EXPECT_EQ(Field(Caption(window), "p"), "1/1/1");
    EXPECT_TRUE(game.engine().running());
}

// A key pressed and released in one go reaches the engine within one
// drain of its messages, before the sample of the keyboard: it still
// counts, for exactly one frame.
TEST(InputEngine, AKeyTappedBetweenTwoFramesCountsOnce) {
    InputGame game;
    const HWND window = ReadyForInput(game);
    ASSERT_NE(window, nullptr) << "the game never reported";
    ASSERT_TRUE(Send({Key('A', false), Key('A', true)}));
    EXPECT_EQ(WaitForRun(window, "k"), "1,-1,-2,-3,") << "a tap counts for one frame";
    EXPECT_EQ(Field(Caption(window), "p").substr(0, 2), "1/");
    EXPECT_TRUE(game.engine().running());
}

// Maximised, the picture is scaled into the desktop-sized client: the
// client's centre is still the picture's centre for the script.
TEST(InputEngine, MouseBuiltInsFollowThePresentationWhenMaximised) {
    InputGame game;
    auto main = game.Main();
    ASSERT_TRUE(main);
    const HWND window = main->hwnd;
    PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(vtdriver::WaitUntil([&] { return Field(Caption(window), "x") == "1"; }, kWaitMs))
        << "the maximise request never reached the script: " << Caption(window);
    ASSERT_TRUE(vtdriver::WaitUntil([&] {
        RECT client{};
        GetClientRect(window, &client);
        return client.right > 320;
    }, kWaitMs));
    ASSERT_TRUE(vtdriver::BringToFront(window));
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_TRUE(Send({Mouse(window, client.right / 2, client.bottom / 2, 0)}));
    std::string mouse;
    EXPECT_TRUE(vtdriver::WaitUntil([&] {
        mouse = Field(Caption(window), "m");
        const size_t comma = mouse.find(',');
        if (comma == std::string::npos) return false;
        const long x = std::stol(mouse.substr(0, comma));
        const long y = std::stol(mouse.substr(comma + 1));
        return x >= 159 && x <= 160 && y >= 119 && y <= 120;
    }, kWaitMs)) << "client " << client.right << "x" << client.bottom << " gave " << mouse;

    // A minimise request is recorded as window 0 + 1.
    PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Sleep(300);
    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    vtdriver::BringToFront(window);
    EXPECT_TRUE(vtdriver::WaitUntil([&] { return Field(Caption(window), "n") == "1"; }, kWaitMs)) << Caption(window);
    EXPECT_TRUE(game.engine().running());
}

}  // namespace
}  // namespace engine_test
