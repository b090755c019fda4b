// Levels, pan, pitch, fades on the test clock, pausing and the focus rule.
#include "tests/sound/sound_test_support.h"
#include "tests/core/cp932_text.h"
#include "tools/vtsoundgen/sound_fixture_writer.h"

namespace {

// Volumes are in DirectSound's hundredths of a decibel, and halving a level costs about 1204: 256
// gives 0, 128 gives -1204, 64 gives -2408. Level 0 has no logarithm and is pinned to -10000.
// Values outside 0 to 256 clamp to the nearer end.
TEST(SoundConversions, LevelPanAndPitchTables) {
    const std::pair<int32_t, int32_t> levels[] = {{0, -10000}, {1, -9632}, {2, -8428},  {64, -2408},
                                                   {128, -1204}, {256, 0},  {300, 0},    {-5, -10000}};
    for (auto [level, volume] : levels) EXPECT_EQ(LevelToVolume(level), volume) << level;
    // Pan is centred on 256 and mirrored around it: 128 and 384 give -1204 and 1204. Unlike a
    // level, a pan outside 0 to 512 is not clamped to a side but falls back to the centre, 0.
    const std::pair<int32_t, int32_t> pans[] = {{-1, 0},      {0, -10000}, {128, -1204}, {256, 0},
                                                 {384, 1204}, {512, 10000}, {600, 0}};
    for (auto [pan, value] : pans) EXPECT_EQ(PanToDirectSound(pan), value) << pan;
    // The factor is (256 + pitch) / 512, so 0 halves the rate, 256 keeps it and 512 gives one and
    // a half times. 11025 halves to 5512.5 and must round up to 5513. An out-of-range pitch such
    // as 600 leaves the rate unchanged.
    const std::tuple<int32_t, uint32_t, uint32_t> pitches[] = {
        {0, 44100, 22050}, {256, 44100, 44100}, {512, 44100, 66150}, {600, 44100, 44100}, {0, 11025, 5513}};
    for (auto [pitch, rate, frequency] : pitches) EXPECT_EQ(PitchToFrequency(pitch, rate), frequency) << pitch;
}

// A rate is the level change per millisecond scaled by 1024: 256 x 1024 / 1000 = 262.144, kept as
// 262. A time of 0 must not divide by zero and yields the whole change, 2 x 1024 = 2048. Long
// fades lose everything to rounding: 256 x 1024 / 300000 is below 1, so the rate is 0.
TEST(SoundConversions, FadeRates) {
    EXPECT_EQ(FadeRate(256, 1000), 262);
    EXPECT_EQ(FadeRate(2, 0), 2048);
    EXPECT_EQ(FadeRate(-256, 0), -262144);
    EXPECT_EQ(FadeRate(256, 300000), 0);
}

class SoundLevels : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        soundgen::ToneSpec tone;
        tone.bits = 8;
        tone.ms = 3000;
        image = soundgen::ToneWav(tone);
    }
    // Uses EXPECT rather than ASSERT because a fatal gtest assertion needs a function returning
    // void. A failed load or start is therefore recorded, but the node is still returned and the
    // test carries on.
    ObjectNode* Playing(const char* path) {
        ObjectNode* node = AddSound(path);
        EXPECT_EQ(Load(node, image, kSoundKindWave), 0);
        EXPECT_EQ(Start(node), 0);
        return node;
    }
    // The 1 marks a buffer that has had no volume set. It cannot be mistaken for a real result,
    // since DirectSound volumes do not go above 0.
    static int32_t LastVolume(ObjectNode* node) {
        const auto& v = FakeBuffer(Stream(node)->buffer).volumes;
        return v.empty() ? 1 : v.back();
    }
    std::vector<uint8_t> image;
};

// Checks that a sound's level is multiplied by its group's, with 256 as unity, before it becomes a
// volume: 256 x 128 >> 8 = 128, hence -1204.
TEST_F(SoundLevels, TheChainScalesByNamedAncestors) {
    ObjectNode* leaf = Playing("S0/bgm");
    Stream(Folder())->level = 128;
    EXPECT_EQ(GetEffectiveVolume(leaf), 128);
    ApplySoundLevel(leaf, 256);
    EXPECT_EQ(LastVolume(leaf), -1204);
    // The group's level re-applies each child with its own audible flag and level.
    ObjectNode* muted = Playing("S0/se");
    Stream(muted)->audible = 0;
    Stream(leaf)->level = 64;
    ApplySoundLevel(Folder(), 128);
    EXPECT_EQ(LastVolume(leaf), -3612) << "64 x 128 >> 8 = 32";
    EXPECT_EQ(LastVolume(muted), -10000);
    // The leaf's own audible flag is not applied by a direct level change.
    ApplySoundLevel(muted, 256);
    EXPECT_EQ(LastVolume(muted), -1204);
}

// Start already leaves the sound fading in, so the test only replaces the timing fields and moves
// the clock. With rate 262 the level is 262 x elapsed / 1024: 127 at 500 ms and 255 at 1000 ms.
// The rounding loss means that 256 is reached only once the elapsed time exceeds the fade time, at
// 1001 ms.
TEST_F(SoundLevels, FadeInReachesItsTargetOnTime) {
    ObjectNode* node = Playing("S0/fade");
    SoundStream* s = Stream(node);
    s->fadeTime = 1000;
    s->fadeRate = FadeRate(256, 1000);
    s->fadeStart = 0;
    s->fadeStartTime = 10000;
    EXPECT_EQ(s->fadeRate, 262);
    const std::tuple<uint32_t, int32_t, int8_t> steps[] = {
        {9999, 0, kSoundFadingIn}, {10500, 127, kSoundFadingIn}, {11000, 255, kSoundFadingIn}, {11001, 256, kSoundPlaying}};
    for (auto [now, level, state] : steps) {
        Fake().clockMs = now;
        UpdateSoundFades(Folder()->FirstChild);
        // The level is not compared before the fade's start time. The volume sent at that moment
        // is checked after the loop instead.
        if (now != 9999) {
            EXPECT_EQ(s->level, level) << now;
        }
        EXPECT_EQ(s->state, state) << now;
    }
    Fake().clockMs = 9999;  // before the fade: the start level 2
    s->state = kSoundFadingIn;
    UpdateSoundFades(Folder()->FirstChild);
    EXPECT_EQ(LastVolume(node), LevelToVolume(2));
}

// A fade-out that begins partway through another fade keeps the slope of a full one, so it takes
// less time: 1000 x 128 / 256 = 500 ms. The checks at 499 and 501 ms bracket that end. Finishing
// also releases the buffer and puts the level back to 256, so that the next play does not begin
// silent.
TEST_F(SoundLevels, FadeOutFromAFadeUsesThePreviousTargetAndEndsTheSound) {
    ObjectNode* node = Playing("S0/out");
    SoundStream* s = Stream(node);
    s->level = 128;
    s->previousTarget = 256;
    s->fadeStart = 128;
    s->fadeTarget = 0;
    s->fadeTime = 1000;
    s->fadeRate = FadeRate(-256, 1000);
    s->fadeStartTime = Fake().clockMs;
    s->state = kSoundFadingOut;
    const uint32_t start = Fake().clockMs;
    Fake().clockMs = start + 499;
    UpdateSoundFades(Folder()->FirstChild);
    EXPECT_GT(s->level, 0);
    Fake().clockMs = start + 501;
    UpdateSoundFades(Folder()->FirstChild);
    EXPECT_EQ(s->state, kSoundIdle) << "level 0 after fade time x level / previous target";
    EXPECT_EQ(s->level, 256);
    EXPECT_EQ(s->buffer, 0u);
}

// Stepping by a rate of 0 would leave the level at its start forever, so the level has to come
// from elapsed time over fade time. Halfway, the three cases stand at 150, 128 and 150. On this
// path the target is reached at exactly the fade time, with no extra millisecond.
TEST_F(SoundLevels, AFadeWhoseRateRoundsToZeroStillArrives) {
    struct Case {
        int32_t start, target, time;
    };
    for (const Case& c : {Case{100, 200, 1000}, Case{0, 256, 400000}, Case{200, 100, 500000}}) {
        ObjectNode* node = Playing("S0/slow");
        SoundStream* s = Stream(node);
        s->fadeStart = s->level = c.start;
        s->fadeTarget = c.target;
        s->fadeTime = c.time;
        // The first case forces 0, although 100 over 1000 ms would give a rate of 102. The other
        // two reach 0 by rounding, for example 256 x 1024 / 400000 = 0.66.
        s->fadeRate = c.start == 100 ? 0 : FadeRate(c.target - c.start, c.time);  // play while fading, same target
        s->fadeStartTime = Fake().clockMs;
        const uint32_t start = Fake().clockMs;
        Fake().clockMs = start + static_cast<uint32_t>(c.time / 2);
        UpdateSoundFades(Folder()->FirstChild);
        EXPECT_EQ(s->level, (c.start + c.target) / 2) << c.time;
        Fake().clockMs = start + static_cast<uint32_t>(c.time);
        UpdateSoundFades(Folder()->FirstChild);
        EXPECT_EQ(s->level, c.target);
        EXPECT_EQ(s->state, kSoundPlaying);
        Drop(s);
    }
}

// The time spent paused must not count towards the fade. After 500 ms of fading, a 10000 ms pause
// and another 501 ms, the fade has run for 1001 ms and is complete.
TEST_F(SoundLevels, PausedFadesStandStillAndResumeWhereTheyStood) {
    ObjectNode* node = Playing("S0/pf");
    SoundStream* s = Stream(node);
    s->fadeTime = 1000;
    s->fadeRate = FadeRate(256, 1000);
    const uint32_t t0 = s->fadeStartTime;
    Fake().clockMs = t0 + 500;
    UpdateSoundFades(Folder()->FirstChild);
    EXPECT_EQ(s->level, 127);
    // The flag is set by hand before the call, which then applies the new state to the stream. The
    // resume below follows the same order.
    s->paused = 1;
    ASSERT_EQ(SetSoundPauseState(node, 1), 0);
    Fake().clockMs += 10000;
    UpdateSoundFades(Folder()->FirstChild);
    s->paused = 0;
    ASSERT_EQ(SetSoundPauseState(node, 0), 0);
    UpdateSoundFades(Folder()->FirstChild);
    EXPECT_EQ(s->level, 127) << "where it stood, not ten seconds on";
    Fake().clockMs += 501;
    UpdateSoundFades(Folder()->FirstChild);
    EXPECT_EQ(s->level, 256);
}

// The fade start is moved by the time since pausedAt. With pausedAt still 0, that difference would
// be the whole clock value, so the first update that finds the flag without a stamp must record
// the current time and shift nothing.
TEST_F(SoundLevels, AFadePausedBeforeItsStampStartsTheFreezeNow) {
    ObjectNode* node = Playing("S0/stamp");
    SoundStream* s = Stream(node);
    s->fadeTime = 1000;
    s->fadeRate = FadeRate(256, 1000);
    const uint32_t t0 = s->fadeStartTime;
    s->paused = 1;  // flagged, never stamped
    Fake().clockMs = t0 + 300;
    UpdateSoundFades(Folder()->FirstChild);
    EXPECT_EQ(s->fadeStartTime, t0) << "nothing shifted by the clock's whole age";
    EXPECT_EQ(s->pausedAt, t0 + 300);
}

TEST_F(SoundLevels, PauseKeepsThePositionToTheMsAndResumeContinuesThere) {
    ObjectNode* node = AddSound("S0/pos");
    std::vector<uint8_t> data(8000 * 3);
    // 13 x i alone repeats every 256 bytes. Adding i / 97 breaks that period, so a resume that is
    // off by a multiple of 256 bytes would still fail the comparison below.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + i / 97);
    soundgen::WavFormat f;
    ASSERT_EQ(Load(node, soundgen::WavImage(f, data), kSoundKindWave), 0);
    ASSERT_EQ(Start(node), 0);
    SoundStream* s = Stream(node);
    // Pan and pitch are changed after the start because pausing releases the buffer. The one
    // created on resume has to be given both again: pan 128 gives -1204, and pitch 512 turns 8000
    // Hz into 12000.
    s->pan = 128;
    s->pitch = 512;
    std::vector<uint8_t> heard = Hear(node, 10000, 1000);
    ASSERT_EQ(PauseSoundStream(node), 0);
    EXPECT_EQ(s->playPosition, 10000);
    EXPECT_EQ(s->buffer, 0u);
    EXPECT_NE(s->fileImage, nullptr) << "the file stays";
    ASSERT_EQ(ResumeSoundStream(node), 0);
    EXPECT_EQ(s->pausedAt, 0u);
    const FakeSoundBuffer& b = FakeBuffer(s->buffer);
    EXPECT_TRUE(b.playing);
    EXPECT_EQ(b.pans.back(), -1204);
    EXPECT_EQ(b.frequencies.back(), 12000u);
    const std::vector<uint8_t> after = Hear(node, 2000, 500);
    // The first byte heard after the resume must be byte 10000 of the data, with nothing repeated
    // or skipped.
    EXPECT_TRUE(std::equal(after.begin(), after.end(), data.begin() + 10000));
}

// After conversion the stream's format describes 16-bit data, so a resume has to rebuild its
// buffer from the converted samples and not from the file's original encoding.
TEST_F(SoundLevels, AConvertedWaveResumesFromItsConvertedData) {
    soundgen::ToneSpec tone;
    tone.rate = 8000;
    ObjectNode* node = AddSound("S0/mu");
    ASSERT_EQ(Load(node, soundgen::G711Wav(tone, 7), kSoundKindWave), 0);
    ASSERT_EQ(Start(node), 0);
    Hear(node, 4000);
    ASSERT_EQ(PauseSoundStream(node), 0);
    EXPECT_EQ(ResumeSoundStream(node), 0) << "not -10040";
    EXPECT_EQ(Stream(node)->format.bitsPerSample, 16);
}

// Sets one obstacle at a time and clears it before the next, so each check isolates a single
// condition. A resume that is held back still returns 0; the sign that it did not happen is
// pausedAt staying nonzero.
TEST_F(SoundLevels, ResumeNeedsAnAudibleUnpausedTreeAndAnActiveWindow) {
    ObjectNode* node = Playing("S0/r");
    SoundStream* s = Stream(node);
    ASSERT_EQ(SetSoundPaused(node, 1), 0);
    Stream(Folder())->paused = 1;
    EXPECT_EQ(SetSoundPaused(node, 0), 0);
    EXPECT_NE(s->pausedAt, 0u) << "an ancestor holds it";
    Stream(Folder())->paused = 0;
    s->audible = 0;
    EXPECT_EQ(SetSoundPaused(node, 0), 0);
    EXPECT_NE(s->pausedAt, 0u) << "muted";
    s->audible = 1;
    SoundFocusPaused = 1;
    EXPECT_EQ(SetSoundPaused(node, 0), 0);
    EXPECT_NE(s->pausedAt, 0u) << "the window is inactive";
    SoundFocusPaused = 0;
    EXPECT_EQ(SetSoundPaused(node, 0), 0);
    EXPECT_EQ(s->pausedAt, 0u);
}

TEST_F(SoundLevels, APausedSoundGivenAFileAndPlayedStaysPausedAndResumesFromItsStart) {
    // Paused while idle, then opened and played; and paused while playing,
    // then given a new file and played. Neither may start, and the resume
    // must not find buffers still held.
    for (bool playingFirst : {false, true}) {
        SCOPED_TRACE(playingFirst);
        ObjectNode* node = AddSound("S0/held");
        SoundStream* s = Stream(node);
        if (playingFirst) {
            ASSERT_EQ(Load(node, image, kSoundKindWave), 0);
            ASSERT_EQ(Start(node), 0);
            Hear(node, 9000);
        }
        s->paused = 1;
        ASSERT_EQ(SetSoundPauseState(node, 1), 0);
        Drop(s);  // what opening a new file does first
        // pausedAt serves both as a time stamp and as the mark of a held sound, with 0 meaning not
        // held. Left over from the old file, it would describe a pause that no longer applies.
        EXPECT_EQ(s->pausedAt, 0u) << "no stale pause stamp";
        ASSERT_EQ(Load(node, image, kSoundKindWave), 0);
        // The long jump makes any use of the earlier pause time show up as a wrong position or
        // state.
        Fake().clockMs += 100000;
        ASSERT_EQ(Start(node), 0);
        EXPECT_EQ(s->buffer, 0u) << "held paused, not playing";
        EXPECT_NE(s->pausedAt, 0u);
        // A sound held without a buffer must pass here, although a missing buffer is otherwise
        // reported as an error.
        EXPECT_TRUE(RunSoundPassForTest());
        s->paused = 0;
        ASSERT_EQ(SetSoundPauseState(node, 0), 0) << "no -1060";
        ASSERT_NE(s->buffer, 0u);
        EXPECT_TRUE(FakeBuffer(s->buffer).playing);
        EXPECT_EQ(s->playPosition, 0) << "from its start";
        Drop(s);
    }
}

TEST_F(SoundLevels, ResumeReleasesStaleBuffersFirst) {
    ObjectNode* node = Playing("S0/stale");
    Stream(node)->pausedAt = 1234;  // stamped while still holding its buffers
    EXPECT_EQ(ResumeSoundStream(node), 0) << "not -1060";
}

// Pausing the group releases the child's buffer but leaves the child's own paused flag alone. The
// pass must therefore look up the tree before it treats the missing buffer as error -310.
TEST_F(SoundLevels, PassesSkipSoundsPausedThroughAnAncestor) {
    ObjectNode* group = AddSound("S0/g", 1);
    ASSERT_NE(group, nullptr);
    ObjectNode* child = AddSound("S0/g/c");
    ASSERT_EQ(Load(child, image, kSoundKindWave), 0);
    ASSERT_EQ(Start(child), 0);
    Stream(group)->paused = 1;
    ASSERT_EQ(SetSoundPauseState(group, 1), 0);
    EXPECT_EQ(Stream(child)->buffer, 0u);
    EXPECT_TRUE(RunSoundPassForTest());
    EXPECT_EQ(HaltFlag, 0) << "no -310 for a paused child";
}

// With runWhileInactive 0, a set inactivePause pauses even an active window; otherwise the sound
// follows the window, pausing when it is inactive and resuming when it is active. With
// runWhileInactive 1, the window is ignored and inactivePause alone decides. Nothing happens when
// focusPaused already matches, as in {1, 1, 1, 1}.
TEST_F(SoundLevels, FocusRuleTable) {
    struct Case {
        uint8_t runWhileInactive, inactivePause, active, focusPaused;
        int expect;  // 1 pause, 0 resume, -1 nothing
    };
    const Case cases[] = {
        {0, 1, 1, 0, 1}, {0, 1, 0, 1, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 1, -1}, {0, 0, 1, 1, 0}, {0, 0, 1, 0, -1},
        {1, 1, 0, 0, 1}, {1, 1, 1, 1, -1}, {1, 0, 0, 1, 0}, {1, 0, 1, 0, -1},
    };
    for (const Case& c : cases) {
        // The casts matter because a uint8_t streams as a character, which would make the trace
        // unreadable.
        SCOPED_TRACE(testing::Message() << int(c.runWhileInactive) << int(c.inactivePause) << int(c.active)
                                        << int(c.focusPaused));
        ObjectNode* node = Playing("S0/focus");
        SoundStream* s = Stream(node);
        // A row that begins focus-paused needs a stream that really is paused, so that a resume
        // has a stamp to clear and a buffer to recreate.
        if (c.focusPaused != 0) {
            SoundFocusPaused = 0;
            ASSERT_EQ(PauseSoundStream(node), 0);
        }
        RunWhileInactiveOption = c.runWhileInactive;
        InactivePauseFlag = c.inactivePause;
        MainWindowActive = c.active;
        SoundFocusPaused = c.focusPaused;
        ApplySoundFocusRule();
        if (c.expect == 1) {
            EXPECT_EQ(SoundFocusPaused, 1);
            EXPECT_NE(s->pausedAt, 0u);
        } else if (c.expect == 0) {
            EXPECT_EQ(SoundFocusPaused, 0);
            EXPECT_EQ(s->pausedAt, 0u);
            EXPECT_NE(s->buffer, 0u);
        } else {
            EXPECT_EQ(SoundFocusPaused, c.focusPaused);
            EXPECT_EQ(s->pausedAt != 0, c.focusPaused != 0);
        }
        Drop(s);
        s->state = kSoundIdle;
        // Cleared so that the next row's sound can start; while this flag is set, sounds are held.
        SoundFocusPaused = 0;
    }
}

// Pausing reads the play cursor to save the position, so a failing cursor makes the first sound's
// pause fail. The walk must go on, or the sounds after it would keep playing in an inactive
// window.
TEST_F(SoundLevels, TheFocusRuleWalksPastAFailingSound) {
    ObjectNode* failing = Playing("S0/a");
    ObjectNode* later = Playing("S0/b");
    FakeBuffer(Stream(failing)->buffer).cursorFails = true;
    RunWhileInactiveOption = 0;
    MainWindowActive = 0;
    ApplySoundFocusRule();
    EXPECT_NE(Stream(later)->pausedAt, 0u);
    FakeBuffer(Stream(failing)->buffer).cursorFails = false;
}

// The number is shown without its sign, so -310 appears as 310, while -1045 has a message with no
// number. Boxes and HaltFlag are reset for each case so that one report accounts for exactly one
// box and one stop.
TEST_F(SoundLevels, SoundErrorsShowTheDebugBoxAndStopTheEngine) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {-310, "エラー番号：310\n\nサウンドバッファがありませんでした。"},
        {-1045, "複数曲連結OGGには対応していません。"},
        {-90001, "エラー番号：90001\n\noggデコードエラーです。"},
        {-10200, "エラー番号：10200\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\nこのエラーが発生した場合、"
                  "宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。"},
    };
    for (const Case& c : cases) {
        ResetRecordedBoxes();
        HaltFlag = 0;
        ReportSoundError(c.code);
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_EQ(RecordedBoxes()[0].caption, "DEBUG Message");
        EXPECT_EQ(RecordedBoxes()[0].text, Cp932(c.text));
        EXPECT_EQ(HaltFlag, 1);
    }
}

TEST_F(SoundLevels, APassThatFailsShowsTheBoxOnceAndEndsTheThreadLoop) {
    // Only the sounds of the top-level chain end the pass (as "ROOT" does).
    ObjectNode* node = Playing("err");
    FakeBuffer(Stream(node)->buffer).cursorFails = true;
    EXPECT_FALSE(RunSoundPassForTest());
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, Cp932("エラー番号：320\n\nサウンド再生位置取得エラーです。"));
    EXPECT_EQ(HaltFlag, 1);
}

// A stop that is already set is not an error, so the pass returns false without a box. The last
// volume is still that of the opening level 2, -8428, which shows that the pass did not raise the
// sound before making it idle.
TEST_F(SoundLevels, TheStopSilencesStartedSoundsInsteadOfPlayingThem) {
    ObjectNode* node = Playing("S0/halt");
    HaltFlag = 1;
    EXPECT_FALSE(RunSoundPassForTest());
    EXPECT_EQ(Stream(node)->state, kSoundIdle);
    EXPECT_EQ(LastVolume(node), LevelToVolume(2));
    EXPECT_TRUE(RecordedBoxes().empty());
}

}  // namespace
