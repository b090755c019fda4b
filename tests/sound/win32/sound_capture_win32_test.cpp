// What a player hears: the engine's streams played through the real
// DirectSound under Wine, whose mix ALSA records into a file (see
// scripts/wine_env.sh, VANTOR_SOUND_CAPTURE). The capture is exact in
// sample time but not paced in wall time, so only frequencies, levels,
// channels and silence runs are compared, never durations.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/object_tree.h"
#include "render/window_records.h"
#include "script/task_runner.h"
#include "sound/audio_request_queue.h"
#include "sound/levels/sound_levels.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"
#include "tests/sound/sound_start.h"
#include "tests/sound/win32/capture_analysis.h"

namespace {

using namespace capture;

std::string FixturePath(const char* name) { return std::string(VT_SOUND_FIXTURES) + "/" + name; }

class Capturing : public ::testing::Test {
protected:
    void SetUp() override {
        const char* capture = std::getenv("VANTOR_SOUND_CAPTURE");
        if (capture == nullptr || capture[0] == '\0') GTEST_SKIP() << "no ALSA capture configured";
        capturePath_ = std::string("Z:") + capture;
        ResetEngineState();
        EngineLock = platform::CreateEngineLockObject();
        SoundMode = 1;
        RunWhileInactiveOption = 1;
        InactivePauseFlag = 0;
        MainWindowActive = 1;
        SoundFocusPaused = 0;
        ASSERT_EQ(CreateSystemObjects(), 0);
        window_ = CreateWindowA("STATIC", "capture", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
        WindowRecords[0].Window = reinterpret_cast<uintptr_t>(window_);
        ASSERT_EQ(InitDirectSound(), 1);
        ASSERT_EQ(InitAudioRequestQueue(), 0);
        ASSERT_EQ(StartSoundThread(), 0);
    }

    void TearDown() override {
        if (capturePath_.empty()) return;
        StopAndRelease();
        ReleaseSystemObjects();
        if (window_ != nullptr) DestroyWindow(window_);
        platform::DeleteEngineLockObject(EngineLock);
    }

    // A sound under S0, loaded and started at the given level, pan and pitch.
    ObjectNode* Play(const char* fixture, uint8_t kind, int32_t level = 256, int32_t pan = 256, int32_t pitch = 256) {
        EngineLockGuard hold;
        ObjectNode* node = CreateNamedNode(SoundRoot, "S0/tone", 0, 1);
        if (node == nullptr || AttachSoundPayload(node) == nullptr) return nullptr;
        const std::vector<uint8_t> image = ReadWhole(FixturePath(fixture));
        EXPECT_FALSE(image.empty()) << fixture;
        EXPECT_EQ(LoadSoundImage(node, image, kind), 0);
        SoundStream* s = StreamOfNode(node);
        s->fadeTarget = level;
        s->pan = pan;
        s->pitch = pitch;
        EXPECT_EQ(StartLoadedSound(node), 0);
        return node;
    }

    void StopAndRelease() {
        if (stopped_) return;
        stopped_ = true;
        HaltFlag = 1;
        for (int i = 0; i < 5000; ++i) {
            {
                EngineLockGuard hold;
                if (SoundThreadState == 1) break;
            }
            Sleep(1);
        }
        ReleaseDirectSound();
    }

    // Plays for the given wall time (several times as much audio under
    // Wine's unpaced null device), then reads what was heard.
    Capture Listen(DWORD wallMs) {
        Sleep(wallMs);
        StopAndRelease();
        return ReadCapture(capturePath_);
    }

    std::string capturePath_;
    HWND window_ = nullptr;
    bool stopped_ = false;
};

// A window of one second of capture, a tenth of a second after the onset.
struct Window {
    size_t from = 0;
    size_t count = kCaptureRate;
};

Window SteadyPart(const Capture& c) {
    Window w;
    w.from = Onset(c) + kCaptureRate / 10;
    return w;
}

TEST_F(Capturing, Ogg441HzTone) {
    ASSERT_NE(Play("tone441.ogg", kSoundKindOgg), nullptr);
    const Capture c = Listen(800);
    const Window w = SteadyPart(c);
    ASSERT_GE(c.left.size(), w.from + w.count) << "captured " << c.left.size();
    EXPECT_NEAR(Frequency(c.left, w.from, w.count), 441.0, 2.0);
    EXPECT_NEAR(Frequency(c.right, w.from, w.count), 441.0, 2.0);
}

TEST_F(Capturing, MuLawWaveTone) {
    ASSERT_NE(Play("mulaw500.wav", kSoundKindWave), nullptr);
    const Capture c = Listen(800);
    const Window w = SteadyPart(c);
    ASSERT_GE(c.left.size(), w.from + w.count);
    EXPECT_NEAR(Frequency(c.left, w.from, w.count), 500.0, 2.0);
}

// Amplitude 0.5 of full scale: an RMS of 11585 at level 256, scaled on the
// engine's 4000 x log10 curve (level 128 is a quarter of the amplitude).
void ExpectLevel(Capturing* test, const Capture& c, double scale) {
    const Window w = SteadyPart(c);
    ASSERT_GE(c.left.size(), w.from + w.count);
    const double full = 0.5 * 32767 / std::sqrt(2.0);
    EXPECT_NEAR(SteadyRms(c.left, w.from, w.count) / full, scale, scale * 0.02);
    EXPECT_NEAR(SteadyRms(c.right, w.from, w.count) / full, scale, scale * 0.02);
    (void)test;
}

TEST_F(Capturing, Level256) {
    ASSERT_NE(Play("tone1000.wav", kSoundKindWave, 256), nullptr);
    ExpectLevel(this, Listen(600), 1.0);
}

TEST_F(Capturing, Level128) {
    ASSERT_NE(Play("tone1000.wav", kSoundKindWave, 128), nullptr);
    ExpectLevel(this, Listen(600), std::pow(10.0, -1204 / 2000.0));
}

TEST_F(Capturing, Level64) {
    ASSERT_NE(Play("tone1000.wav", kSoundKindWave, 64), nullptr);
    ExpectLevel(this, Listen(600), std::pow(10.0, -2408 / 2000.0));
}

TEST_F(Capturing, Pan128QuietensTheRightChannel) {
    ASSERT_NE(Play("tone1000.wav", kSoundKindWave, 256, 128), nullptr);
    const Capture c = Listen(600);
    const Window w = SteadyPart(c);
    ASSERT_GE(c.left.size(), w.from + w.count);
    const double ratio = SteadyRms(c.right, w.from, w.count) / SteadyRms(c.left, w.from, w.count);
    EXPECT_NEAR(ratio, std::pow(10.0, -1204 / 2000.0), 0.01);
}

TEST_F(Capturing, Pitch512PlaysOneAndAHalfTimesTheFrequency) {
    ASSERT_NE(Play("tone400.wav", kSoundKindWave, 256, 256, 512), nullptr);
    const Capture c = Listen(600);
    const Window w = SteadyPart(c);
    ASSERT_GE(c.left.size(), w.from + w.count);
    EXPECT_NEAR(Frequency(c.left, w.from, w.count), 600.0, 3.0);
}

// 500 Hz for its first half second and 1000 Hz for its second, looping from
// 500 ms and played three times: 500, 1000, 1000, 1000 Hz half seconds, then
// the tracker ends it and only silence follows.
TEST_F(Capturing, LoopRegionPlaysItsPassesThenSilence) {
    ObjectNode* node = nullptr;
    {
        EngineLockGuard hold;
        node = CreateNamedNode(SoundRoot, "S0/loop", 0, 1);
        ASSERT_NE(AttachSoundPayload(node), nullptr);
        ASSERT_EQ(LoadSoundImage(node, ReadWhole(FixturePath("two_tones.wav")), kSoundKindWave), 0);
        SoundStream* s = StreamOfNode(node);
        s->loopStart = 500;
        s->loopsLeft = s->playCount = 3;
        ASSERT_EQ(StartLoadedSound(node), 0);
    }
    Sleep(1200);
    {
        EngineLockGuard hold;
        EXPECT_EQ(StreamOfNode(node)->state, kSoundIdle) << "ended by the tracker";
    }
    const Capture c = Listen(0);
    const size_t onset = Onset(c);
    const size_t half = kCaptureRate / 2;
    ASSERT_GE(c.left.size(), onset + 4 * half + kCaptureRate / 10);
    const size_t margin = kCaptureRate / 50;
    EXPECT_NEAR(Frequency(c.left, onset + margin, half - 2 * margin), 500.0, 3.0);
    for (int pass = 1; pass <= 3; ++pass)
        EXPECT_NEAR(Frequency(c.left, onset + pass * half + margin, half - 2 * margin), 1000.0, 4.0) << pass;
    // Nothing but silence after the last pass.
    for (size_t i = onset + 4 * half + margin; i < c.left.size(); ++i) {
        ASSERT_EQ(c.left[i], 0) << "at " << i - onset;
        ASSERT_EQ(c.right[i], 0);
    }
}

TEST_F(Capturing, AnInactiveWindowSilencesTheSoundAndActivationContinuesIt) {
    ASSERT_NE(Play("tone1000.wav", kSoundKindWave), nullptr);
    Sleep(400);
    RunWhileInactiveOption = 0;
    MainWindowActive = 0;
    Sleep(400);
    MainWindowActive = 1;
    const Capture c = Listen(400);
    const size_t onset = Onset(c);
    ASSERT_LT(onset, c.left.size());
    // A run of silence after the onset (the pause), then the tone again.
    size_t quietStart = 0, run = 0, i = onset;
    for (; i < c.left.size(); ++i) {
        if (c.left[i] == 0 && c.right[i] == 0) {
            if (run++ == 0) quietStart = i;
            if (run >= static_cast<size_t>(kCaptureRate / 5)) break;
        } else {
            run = 0;
        }
    }
    ASSERT_LT(i, c.left.size()) << "no pause heard";
    const size_t resumed = Onset(c, i);
    ASSERT_LT(resumed + kCaptureRate / 10 + kCaptureRate / 2, c.left.size()) << "no resume heard";
    EXPECT_GT(quietStart, onset);
    EXPECT_NEAR(Frequency(c.left, resumed + kCaptureRate / 10, kCaptureRate / 2), 1000.0, 4.0)
        << "the same tone continues";
}

}  // namespace
