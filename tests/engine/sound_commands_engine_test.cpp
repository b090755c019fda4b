// The sound commands in a released game under Wine, heard through the ALSA
// capture (scripts/wine_env.sh, VANTOR_SOUND_CAPTURE). The game's script
// checks the answers of command 91 itself (a wrong one stops it with a box
// naming it); the test then listens: each tone in turn, from the pack and
// from a loose file, at its level and pan, with silence after each delete,
// during the pause and after the fade-out.
#include <gtest/gtest.h>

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

constexpr DWORD kGameTimeoutMs = 60000;
// Amplitude 0.5 of full scale: the RMS of a tone at level 256.
const double kFullRms = 0.5 * 32767 / std::sqrt(2.0);
// Level 128 and pan 128 on the engine's 4000 x log10 curve.
const double kQuarter = std::pow(10.0, -1204 / 2000.0);

struct Segment {
    size_t from = 0;
    size_t to = 0;
    size_t length() const { return to - from; }
};

// The runs of sound between silences of at least 50 ms of capture.
std::vector<Segment> Segments(const Capture& c) {
    const size_t gap = kCaptureRate / 20;
    const size_t n = c.left.size();
    std::vector<Segment> out;
    size_t i = 0;
    while (true) {
        const size_t start = Onset(c, i);
        if (start >= n) break;
        size_t quiet = 0, j = start;
        for (; j < n; ++j) {
            if (c.left[j] == 0 && c.right[j] == 0) {
                if (++quiet >= gap) break;
            } else {
                quiet = 0;
            }
        }
        out.push_back({start, j < n ? j + 1 - quiet : n});
        i = j;
    }
    return out;
}

// The steady middle of a segment: its first tenth of a second left out.
struct Window {
    size_t from;
    size_t count;
};
Window SteadyPart(const Segment& s) {
    const size_t skip = kCaptureRate / 10;
    const size_t count = s.length() > 3 * skip ? std::min<size_t>(s.length() - 2 * skip, kCaptureRate / 2) : 0;
    return {s.from + skip, count};
}

TEST(SoundCommandsEngine, EachToneIsHeardInTurnAtItsLevelAndPanWithSilenceBetween) {
    const char* capturePath = std::getenv("VANTOR_SOUND_CAPTURE");
    if (capturePath == nullptr || capturePath[0] == '\0') GTEST_SKIP() << "no ALSA capture configured";
    const std::string capture = std::string("Z:") + capturePath;
    std::remove(capture.c_str());

    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + L"boot_sound_commands.vpf", game.path() + L"game.vpf");
    std::filesystem::copy_file(BuildFolder() + L"loose1000.wav", game.path() + L"loose1000.wav");
    std::optional<vtdriver::Process> engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kGameTimeoutMs);
    if (!exit.exited()) {
        for (const vtdriver::DialogInfo& dialog : vtdriver::ListDialogs(*engine))
            ADD_FAILURE() << "left open: " << dialog.caption() << ": " << dialog.message;
    }
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);

    const Capture c = ReadCapture(capture);
    const std::vector<Segment> segments = Segments(c);
    // The music, the effect, the panned tone, and the same after its pause.
    ASSERT_EQ(segments.size(), 4u) << "captured " << c.left.size() << " frames";
    std::vector<Window> w;
    for (const Segment& s : segments) {
        w.push_back(SteadyPart(s));
        ASSERT_GT(w.back().count, static_cast<size_t>(kCaptureRate / 20)) << "a segment too short to measure";
    }

    EXPECT_NEAR(Frequency(c.left, w[0].from, w[0].count), 441.0, 2.0) << "the Ogg music of the pack";
    EXPECT_NEAR(Frequency(c.right, w[0].from, w[0].count), 441.0, 2.0);
    EXPECT_NEAR(SteadyRms(c.left, w[0].from, w[0].count) / kFullRms, 1.0, 0.05);

    EXPECT_NEAR(Frequency(c.left, w[1].from, w[1].count), 1000.0, 4.0) << "the loose WAV";
    EXPECT_NEAR(SteadyRms(c.left, w[1].from, w[1].count) / kFullRms, kQuarter, kQuarter * 0.03) << "level 128";
    EXPECT_NEAR(SteadyRms(c.right, w[1].from, w[1].count) / kFullRms, kQuarter, kQuarter * 0.03);

    for (int i : {2, 3}) {
        SCOPED_TRACE(i == 2 ? "before the pause" : "after the pause");
        EXPECT_NEAR(Frequency(c.left, w[i].from, w[i].count), 400.0, 3.0) << "the pack's WAV";
        const double left = SteadyRms(c.left, w[i].from, w[i].count);
        EXPECT_NEAR(left / kFullRms, 1.0, 0.03);
        EXPECT_NEAR(SteadyRms(c.right, w[i].from, w[i].count) / left, kQuarter, 0.01) << "pan 128";
    }
    // The fade-out: its last 50 ms are far quieter than its steady part.
    const size_t tail = kCaptureRate / 20;
    EXPECT_LT(Rms(c.left, segments[3].to - tail, tail), 0.5 * SteadyRms(c.left, w[3].from, w[3].count));
}

}  // namespace
}  // namespace engine_test
