// The demo game's sound as a player hears it, through the ALSA capture
// (scripts/wine_env.sh, VANTOR_SOUND_CAPTURE): the music plays from the
// start, and the Space key's chime (880 Hz, 150 ms) sounds once after each
// press and never before the first. The capture is read while the game
// runs: what it holds when a key goes down was mixed before the engine could
// know of the press, so the part before each press must not hold its chime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/sound/win32/capture_analysis.h"

namespace engine_test {
namespace {

using namespace capture;

constexpr wchar_t kDemoPack[] = L"boot_script_demo.vpf";
constexpr DWORD kWaitMs = 15000;
constexpr double kChimeHz = 880.0;
// 20 ms blocks: 17.6 periods of the chime, and the music's 220 Hz and
// 330 Hz lie far outside the window's main lobe.
constexpr size_t kBlock = kCaptureRate / 50;
// The chime's amplitude at level 200 is about 7,900; the music leaks a few
// units at 880 Hz.
constexpr double kHeard = 2000.0;
constexpr double kSilentBelow = 300.0;

struct ChimeRun {
    size_t from = 0;  // capture frames
    size_t to = 0;
};

// The runs of blocks from `from` on where the chime is heard, joined across
// gaps under 100 ms (a refill the sound thread makes late on a busy machine).
std::vector<ChimeRun> ChimeRuns(const Capture& c, size_t from) {
    std::vector<ChimeRun> runs;
    const size_t joinGap = kCaptureRate / 10;
    for (size_t b = from; b + kBlock <= c.left.size(); b += kBlock) {
        if (ToneAmplitude(c.left, b, kBlock, kChimeHz) < kHeard) continue;
        if (!runs.empty() && b - runs.back().to < joinGap)
            runs.back().to = b + kBlock;
        else
            runs.push_back({b, b + kBlock});
    }
    return runs;
}

double LoudestChimeBlock(const Capture& c, size_t from, size_t to) {
    double loudest = 0;
    for (size_t b = from; b + kBlock <= to; b += kBlock)
        loudest = std::max(loudest, ToneAmplitude(c.left, b, kBlock, kChimeHz));
    return loudest;
}

class DemoSound : public ::testing::Test {
protected:
    void SetUp() override {
        const char* capturePath = std::getenv("VANTOR_SOUND_CAPTURE");
        if (capturePath == nullptr || capturePath[0] == '\0') GTEST_SKIP() << "no ALSA capture configured";
        capture_ = std::string("Z:") + capturePath;
        std::remove(capture_.c_str());
        exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + kDemoPack, game_.path() + L"demo.vpf");
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
        ASSERT_TRUE(engine_);
        auto main = WaitForMainWindow(*engine_, exe_);
        ASSERT_TRUE(main) << "the main window was never shown";
        window_ = main->hwnd;
    }
    void TearDown() override {
        if (!engine_ || !engine_->running()) return;
        vtdriver::Kill(*engine_);
        vtdriver::WaitExit(*engine_, kStartTimeoutMs);
    }

    Capture Read() const { return ReadCapture(capture_); }
    // Waits until the capture holds `frames` frames from the first sound on.
    bool WaitForSoundFrames(size_t frames) const {
        return vtdriver::WaitUntil([&] {
            const Capture c = Read();
            const size_t onset = Onset(c);
            return onset < c.left.size() && c.left.size() - onset >= frames;
        }, kWaitMs);
    }
    // Space down and up; the capture's length just before.
    size_t PressSpace() {
        EXPECT_TRUE(vtdriver::BringToFront(window_));
        const size_t before = Read().left.size();
        INPUT keys[2]{};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[1].ki.wVk = VK_SPACE;
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        EXPECT_EQ(SendInput(1, &keys[0], sizeof(INPUT)), 1u);
        Sleep(100);
        EXPECT_EQ(SendInput(1, &keys[1], sizeof(INPUT)), 1u);
        return before;
    }
    // Waits for a chime heard after `from`, with 200 ms of capture after it.
    bool WaitForChimeAfter(size_t from) const {
        return vtdriver::WaitUntil([&] {
            const Capture c = Read();
            const std::vector<ChimeRun> runs = ChimeRuns(c, from);
            return !runs.empty() && c.left.size() > runs.back().to + kCaptureRate / 5;
        }, kWaitMs);
    }
    void CloseAsThePlayerDoes() {
        ReportOpenDialogs(*engine_);
        ASSERT_TRUE(PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0));
        auto box = vtdriver::WaitForDialog(*engine_, kStartTimeoutMs);
        ASSERT_TRUE(box) << "closing did not ask";
        ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDYES));
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine_, kStartTimeoutMs);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
    }

    GameFolder game_;
    std::wstring exe_;
    std::string capture_;
    std::optional<vtdriver::Process> engine_;
    HWND window_ = nullptr;
};

TEST_F(DemoSound, TheSpaceKeyRingsTheChimeOnceAfterEachPressAndNeverBefore) {
    // The music first, long enough for its fade-in (1.5 s of the game's
    // time: about 5 s of the unpaced capture) to be over.
    ASSERT_TRUE(WaitForSoundFrames(8 * kCaptureRate)) << "the music was never heard";
    const size_t first = PressSpace();
    ASSERT_TRUE(WaitForChimeAfter(first)) << "no chime after the first press";
    // A player's second press: well after the first key's release.
    Sleep(500);
    const size_t second = PressSpace();
    ASSERT_TRUE(WaitForChimeAfter(second)) << "no chime after the second press";
    CloseAsThePlayerDoes();

    const Capture c = Read();
    const size_t onset = Onset(c);
    ASSERT_LT(onset + 2 * kCaptureRate, first) << "less than two seconds of music before the press";
    // The music before the press, faded in: 220 Hz and 330 Hz tones of
    // amplitude 0.3 at level 160 (0.39 of it on the engine's curve), and
    // never the chime.
    const double musicRms = 0.3 * 32767 * std::pow(160.0 / 256, 2) / std::sqrt(2.0);
    EXPECT_NEAR(SteadyRms(c.left, first - kCaptureRate, kCaptureRate), musicRms, musicRms * 0.1);
    EXPECT_LT(LoudestChimeBlock(c, 0, first), kSilentBelow) << "a chime before the Space key";

    const std::vector<ChimeRun> afterFirst = ChimeRuns(c, first);
    ASSERT_EQ(afterFirst.size(), 2u) << "one chime for each press";
    EXPECT_LT(afterFirst[0].to, second + kBlock) << "the first chime belongs to the first press";
    EXPECT_GE(afterFirst[1].from + kBlock, second);
    for (const ChimeRun& run : afterFirst) {
        // The 150 ms tone played once, not looping on. (The unpaced capture
        // has been seen to hold less of it: 40 to 120 ms.)
        const double ms = 1000.0 * static_cast<double>(run.to - run.from) / kCaptureRate;
        EXPECT_GE(ms, 40.0);
        EXPECT_LE(ms, 600.0);
        // At its level: amplitude 0.4 at level 200 (0.61 of it).
        const size_t middle = (run.from + run.to) / 2 - kBlock / 2;
        const double chimeAmplitude = 0.4 * 32767 * std::pow(200.0 / 256, 2);
        EXPECT_NEAR(ToneAmplitude(c.left, middle, kBlock, kChimeHz), chimeAmplitude, chimeAmplitude * 0.1);
    }
}

}  // namespace
}  // namespace engine_test
