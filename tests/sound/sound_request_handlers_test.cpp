// The request handlers served by sound passes on the fake DirectSound and
// the test clock: opening, starting, fading, stopping to restart, the
// position requests, the silence loop's image, the errors that end the
// sound thread with their box, and the pause sequences that must resume
// a sound from its start.
#include <string>

#include "core/files/resource_locator.h"
#include "sound/sound_messages.h"
#include "sound/sound_request_handlers.h"
#include "tests/core/cp932_text.h"
#include "tests/sound/compiler_output_files.h"
#include "tests/sound/sound_test_support.h"
#include "tools/vtsoundgen/sound_fixture_writer.h"

namespace {

using soundgen::ToneSpec;

// The rate is fixed at 8000 Hz, so one millisecond is 8 frames whatever the channel count, and
// lengths in whole milliseconds come out exact.
std::vector<uint8_t> Tone(uint32_t ms, uint16_t channels = 2, double frequency = 441.0) {
    ToneSpec tone;
    tone.channels = channels;
    tone.rate = 8000;
    tone.ms = ms;
    tone.frequency = frequency;
    return soundgen::ToneWav(tone);
}

// A posted request only waits in the queue; the sound changes when a test calls Pass. Time is the
// test clock, moved by hand through Fake().clockMs, so the levels expected below can be computed
// from the milliseconds added between two passes.
class SoundRequests : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        node = AddSound("S0/a");
        AddFile("a.wav", Tone(3000));
        // Mono and 2000 ms against the stereo 3000 ms of a.wav, so the format of a loaded sound
        // tells which of the two files it came from.
        AddFile("b.wav", Tone(2000, 1, 1000.0));
        AddFile("c.ogg", soundgen::ToneOgg(ToneSpec{}));
        // No Ogg page can begin in a run of the letter x, so this file is found and read but fails
        // when the decoder opens it.
        AddFile("bad.ogg", std::vector<uint8_t>(300, 'x'));
    }
    void TearDown() override {
        SoundTest::TearDown();
        files_.Clear();
    }
    void AddFile(const std::string& name, std::vector<uint8_t> bytes) { files_.Add(name, std::move(bytes)); }

    // Returns the queue slot of the request, which Done takes to tell whether it was served.
    // Without a target the request goes to the fixture's own node.
    int32_t Post(uint8_t code, int32_t parameter = 0, const char* name = nullptr, ObjectNode* target = nullptr) {
        return PostAudioRequest(target != nullptr ? target : node, code, parameter, name);
    }
    static bool Done(int32_t slot) { return AudioRequestQueue.done[slot].load() != 0; }
    // Returns false once a request has ended in an error that stops the sound thread; tests that
    // expect to go on must assert true.
    static bool Pass() { return RunSoundPassForTest(); }

    // Opens a file into the node (the command sets its kind first).
    void Open(const char* name, uint8_t kind, ObjectNode* target = nullptr) {
        ObjectNode* n = target != nullptr ? target : node;
        // The kind is not carried by the request but written straight into the stream, so it has
        // to be in place before the pass that opens the file.
        Stream(n)->kind = kind;
        Post(kRequestOpen, 0, name, n);
    }
    SoundStream* S() { return Stream(node); }

    CompilerOutputFiles files_;
    ObjectNode* node = nullptr;
};

TEST_F(SoundRequests, OpenLoadsTheFileAndPlayFadesFromZeroToTheTarget) {
    Open("a.wav", kSoundKindWave);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(S()->state, kSoundLoaded);
    EXPECT_STREQ(S()->fileName, "a.wav");
    EXPECT_EQ(S()->length, 3000);
    EXPECT_EQ(S()->loopEnd, 3000);
    ASSERT_NE(S()->buffer, 0u);
    const int32_t play = Post(kRequestPlay, 1000);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(Done(play));
    FakeSoundBuffer& b = FakeBuffer(S()->buffer);
    EXPECT_TRUE(b.playing);
    ASSERT_FALSE(b.volumes.empty());
    EXPECT_EQ(b.volumes.front(), -10000) << "silent before the fade begins";
    EXPECT_EQ(S()->state, kSoundFadingIn);
    // The rate counts 1/1024 levels per millisecond: 256 x 1024 / 1000 = 262.1, cut to 262.
    EXPECT_EQ(S()->fadeRate, 262);
    Fake().clockMs += 500;
    ASSERT_TRUE(Pass());
    // 500 x 262 / 1024 = 127.9, cut to 127.
    EXPECT_EQ(S()->level, 127);
    // Because the rate was cut, 1000 ms would give only 255 (262000 / 1024 = 255.9); the extra
    // millisecond makes it 1001 x 262 / 1024 = 256.1 and completes the fade.
    Fake().clockMs += 501;
    ASSERT_TRUE(Pass());
    EXPECT_EQ(S()->level, 256);
    EXPECT_EQ(S()->state, kSoundPlaying);
}

TEST_F(SoundRequests, OpenOnAPlayingSoundStopsItInOnePassAndOpensTheNewFileInTheNext) {
    Open("a.wav", kSoundKindWave);
    Post(kRequestPlay, 0);
    ASSERT_TRUE(Pass());
    // The handle is kept because stopping the sound clears it in the stream, and the release is
    // checked afterwards.
    const uintptr_t old = S()->buffer;
    Stream(node)->kind = kSoundKindWave;
    const int32_t open = Post(kRequestOpen, 0, "b.wav");
    // An idle sound ignores a pan request, so this one must not overtake the open: served in the
    // first pass, after the stop, it would be lost.
    const int32_t behind = Post(kRequestSetPan, 128);
    ASSERT_TRUE(Pass());
    EXPECT_FALSE(Done(open));
    EXPECT_FALSE(Done(behind)) << "waits behind the open";
    EXPECT_TRUE(FakeBuffer(old).released);
    EXPECT_EQ(S()->state, kSoundIdle);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(Done(open));
    EXPECT_TRUE(Done(behind));
    EXPECT_EQ(S()->state, kSoundLoaded);
    EXPECT_STREQ(S()->fileName, "b.wav");
    EXPECT_EQ(S()->format.channels, 1);
    // The value arrived, so the pan was applied to the newly opened sound and not to the idle one
    // between the two passes.
    EXPECT_EQ(S()->pan, 128);
}

TEST_F(SoundRequests, PlayOnAnIdleSoundWithoutAFileAnswersAtOnceAndChangesNothing) {
    const int32_t play = Post(kRequestPlay, 0);
    ASSERT_TRUE(Pass());
    // With no file name to reopen there is nothing to start, yet the request still counts as
    // served, so it cannot block those queued behind it.
    EXPECT_TRUE(Done(play));
    EXPECT_EQ(S()->state, kSoundIdle);
    EXPECT_TRUE(FakeSound().buffers.empty());
}

TEST_F(SoundRequests, PlayWhileFadingOutRestartsFromTheStartAndFadesInToTheFormerLevel) {
    Open("a.wav", kSoundKindWave);
    Post(kRequestSetVolume, 200);
    Post(kRequestPlay, 0);
    ASSERT_TRUE(Pass());
    Fake().clockMs += 1;  // a fade without time arrives at the first step after its start
    ASSERT_TRUE(Pass());
    ASSERT_EQ(S()->state, kSoundPlaying);
    ASSERT_EQ(S()->level, 200);
    Post(kRequestFadeOut, 1000);
    ASSERT_TRUE(Pass());
    Fake().clockMs += 500;
    ASSERT_TRUE(Pass());
    ASSERT_EQ(S()->state, kSoundFadingOut);
    // Both divisions cut toward zero: 200 x 1024 / 1000 = 204.8 becomes 204, and 500 x 204 / 1024
    // = 99.6 becomes 99, which leaves 101 and not 100.
    EXPECT_EQ(S()->level, 101) << "200 + trunc(500 x -204 / 1024)";
    const uintptr_t old = S()->buffer;
    const int32_t play = Post(kRequestPlay, 0);
    ASSERT_TRUE(Pass());
    EXPECT_FALSE(Done(play)) << "stopped first";
    EXPECT_TRUE(FakeBuffer(old).released);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(Done(play));
    EXPECT_NE(S()->buffer, old);
    // The restart aims at the 200 that held before the fade-out, neither at the 101 the fade had
    // reached nor at the full 256.
    EXPECT_EQ(S()->fadeTarget, 200);
    EXPECT_EQ(S()->playPosition, 0) << "from its start position";
    Fake().clockMs += 1;
    ASSERT_TRUE(Pass());
    EXPECT_EQ(S()->level, 200);
    EXPECT_EQ(S()->state, kSoundPlaying);
}

TEST_F(SoundRequests, FadeOutFromAFadeUsesTheFormerTargetAndEndsIdleWithoutBuffers) {
    Open("a.wav", kSoundKindWave);
    Post(kRequestPlay, 1000);
    ASSERT_TRUE(Pass());
    Fake().clockMs += 500;
    ASSERT_TRUE(Pass());
    ASSERT_EQ(S()->state, kSoundFadingIn);
    Post(kRequestFadeOut, 512);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(S()->state, kSoundFadingOut);
    // The rate comes from the target of 256 although the fade-in had only reached 127 after 500
    // ms, so a sound caught halfway is silent sooner than the time asked for.
    EXPECT_EQ(S()->fadeRate, -512) << "-(previous target 256) x 1024 / 512";
    // At half a level per millisecond 300 ms take away 150, more than the 127 the sound started
    // from, so the fade is over long before its 512 ms.
    Fake().clockMs += 300;
    ASSERT_TRUE(Pass());
    EXPECT_EQ(S()->state, kSoundIdle);
    EXPECT_EQ(S()->buffer, 0u);
    EXPECT_EQ(S()->fileImage, nullptr);
    EXPECT_STREQ(S()->fileName, "a.wav") << "a later play opens it again";
}

TEST_F(SoundRequests, APlayWithoutFadeTimeReachesAnUnchangedTargetAtTheNextStep) {
    Open("a.wav", kSoundKindWave);
    Post(kRequestPlay, 2000);
    ASSERT_TRUE(Pass());
    Fake().clockMs += 100;
    ASSERT_TRUE(Pass());
    ASSERT_EQ(S()->state, kSoundFadingIn);
    // Fading, target and previous target both 256: the rate comes out 0.
    Post(kRequestPlay, 0);
    // The first pass serves the play, the second takes the fade step. The clock does not move in
    // between, and a rate of 0 would add nothing however long one waited, so the step has to set
    // the target itself.
    ASSERT_TRUE(Pass());
    ASSERT_TRUE(Pass());
    EXPECT_EQ(S()->level, 256);
    EXPECT_EQ(S()->state, kSoundPlaying);
}

TEST_F(SoundRequests, PositionsOutsideTheSoundAreRefusedAndIdleSoundsKeepTheirs) {
    // The member pointer names the stream field a request writes, so one loop can check positions,
    // loop count, pan and pitch alike.
    struct Case {
        uint8_t code;
        int32_t value;
        int32_t SoundStream::*field;
        int32_t stored;
    };
    // The order matters for the loaded sound, since each request finds what the one before it
    // stored: the start position goes to 1000 first, so the 0 after -5 shows that a refused value
    // resets it and does not keep the old one. A loop start must lie below the length of 3000, so
    // 3000 is refused and 2999 is taken.
    const Case cases[] = {
        {kRequestSetStartPos, 5000, &SoundStream::startPosition, 0},
        {kRequestSetStartPos, 1000, &SoundStream::startPosition, 1000},
        {kRequestSetStartPos, -5, &SoundStream::startPosition, 0},
        {kRequestSetLoopStart, 3000, &SoundStream::loopStart, 0},
        {kRequestSetLoopStart, 2999, &SoundStream::loopStart, 2999},
        {kRequestSetLoopEnd, 5000, &SoundStream::loopEnd, 3000},
        {kRequestSetLoopEnd, 2000, &SoundStream::loopEnd, 2000},
        {kRequestSetLoopCount, 3, &SoundStream::loopsLeft, 3},
        {kRequestSetPan, 128, &SoundStream::pan, 128},
        {kRequestSetPitch, 512, &SoundStream::pitch, 512},
    };
    for (const Case& c : cases) {
        // Read anew for each case, because the idle sound must keep whatever it holds, not some
        // fixed default.
        const int32_t before = S()->*c.field;
        Post(c.code, c.value);
        ASSERT_TRUE(Pass());
        EXPECT_EQ(S()->*c.field, before) << "idle: unchanged, code " << int(c.code);
    }
    Open("a.wav", kSoundKindWave);
    ASSERT_TRUE(Pass());
    for (const Case& c : cases) {
        Post(c.code, c.value);
        ASSERT_TRUE(Pass());
        EXPECT_EQ(S()->*c.field, c.stored) << "code " << int(c.code) << " value " << c.value;
    }
    FakeSoundBuffer& b = FakeBuffer(S()->buffer);
    // DirectSound counts pan in hundredths of a decibel and negative values lower the right
    // channel, so this is about 12 dB.
    EXPECT_EQ(b.pans.back(), -1204) << "the right side quietened";
    // The 8000 Hz file runs at one and a half times its rate for pitch 512.
    EXPECT_EQ(b.frequencies.back(), 12000u);
}

TEST_F(SoundRequests, UnloadReleasesEverythingAndForgetsTheFile) {
    Open("c.ogg", kSoundKindOgg);
    Post(kRequestPlay, 0);
    ASSERT_TRUE(Pass());
    const uintptr_t buffer = S()->buffer;
    Post(kRequestUnload);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(S()->state, kSoundIdle);
    // This is what sets an unload apart from a finished fade-out, which keeps the name so that a
    // later play can reopen the file.
    EXPECT_EQ(S()->fileName[0], '\0');
    EXPECT_TRUE(FakeBuffer(buffer).released);
    EXPECT_EQ(S()->fileImage, nullptr);
    EXPECT_EQ(S()->workBuffer, nullptr);
    const int32_t play = Post(kRequestPlay, 0);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(Done(play));
    EXPECT_EQ(S()->state, kSoundIdle) << "nothing left to play";
}

TEST_F(SoundRequests, TheSilenceLoopsPriorityOpensTheSilenceImageWhateverTheName) {
    ObjectNode* silent = CreateNamedNode(SoundRoot, "S0/quiet", 0, kSilenceLoopPriority);
    AttachSoundPayload(silent);
    Open("c.ogg", kSoundKindOgg, silent);
    ASSERT_TRUE(Pass());
    SoundStream* s = Stream(silent);
    EXPECT_EQ(s->state, kSoundLoaded);
    // The request asked for Ogg; the handler has to replace the kind too, or the wave image would
    // be handed to the wrong decoder.
    EXPECT_EQ(s->kind, kSoundKindWave);
    EXPECT_EQ(s->fileImageSize, kSilenceImageBytes);
    EXPECT_EQ(s->format.bitsPerSample, 8);
    EXPECT_EQ(s->length, 500);
}

TEST_F(SoundRequests, LoadSoundDataRefusesASecondImage) {
    Open("a.wav", kSoundKindWave);
    ASSERT_TRUE(Pass());
    // The stream owns one image pointer, so loading over it would lose the first image. Called
    // directly, the function just returns its code and no box appears.
    EXPECT_EQ(LoadSoundData(S(), 1), -1010);
}

// Each error ends the thread with the box of its code.
TEST_F(SoundRequests, ErrorsEndTheThreadWithTheirBox) {
    struct Case {
        const char* what;
        const char* file;
        uint8_t kind;
        bool fadedOut;  // idle with its file kept: the play opens it again
        bool playFails;
        int32_t code;
    };
    const Case cases[] = {
        {"missing", "none.wav", kSoundKindWave, false, false, -1020},
        {"damaged ogg", "bad.ogg", kSoundKindOgg, false, false, -1030},
        {"play of a loaded sound", "a.wav", kSoundKindWave, false, true, -120},
        {"play that opens again", "a.wav", kSoundKindWave, true, true, -110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRecordedBoxes();
        HaltFlag = 0;
        FakeSound().playFails = false;
        // The case before stopped in the middle of its work with the halt flag set and a box
        // recorded, so flag, boxes, queue and stream are all set back before the next one.
        InitAudioRequestQueue();
        Drop(S());
        Open(c.file, c.kind);
        if (c.fadedOut) {
            // Open, play and fade-out are all served in one pass; the step one millisecond later
            // ends the fade and leaves the sound idle with its file name kept.
            Post(kRequestPlay, 0);
            Post(kRequestFadeOut, 0);
            ASSERT_TRUE(Pass());
            Fake().clockMs += 1;
            ASSERT_TRUE(Pass());
            ASSERT_EQ(S()->state, kSoundIdle);
        }
        // Set only now, because the play that prepares the faded-out case must still succeed.
        FakeSound().playFails = c.playFails;
        // Posted in every case, but for the missing and the damaged file the open queued ahead of
        // it fails first, so the box shows the open's code. The last two cases share one failing
        // play and differ in code by whether the file had to be opened again.
        Post(kRequestPlay, 0);
        EXPECT_FALSE(Pass());
        EXPECT_EQ(HaltFlag, 1);
        char expected[1024];
        // The expected text comes from the same formatter, so the test pins down the code and the
        // number of boxes, not the wording.
        FormatSoundErrorMessage(c.code, expected, sizeof expected);
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_EQ(RecordedBoxes()[0].caption, "DEBUG Message");
        EXPECT_EQ(RecordedBoxes()[0].text, expected);
    }
    HaltFlag = 0;
    FakeSound().playFails = false;
}

// The sequences that once resumed a sound whose buffers were still held:
// each must resume it from its start, playing, without an error.
TEST_F(SoundRequests, PausedSoundsGivenAFileAndPlayedResumeFromTheirStart) {
    const std::vector<std::vector<std::pair<uint8_t, int32_t>>> sequences = {
        // pause while idle, open, play, resume
        {{kRequestPause, 1}, {kRequestOpen, 0}, {kRequestPlay, 0}, {kRequestPause, 0}},
        // play, pause, a new file, play, resume
        {{kRequestOpen, 0}, {kRequestPlay, 0}, {kRequestPause, 1}, {kRequestOpen, 0}, {kRequestPlay, 0},
         {kRequestPause, 0}},
    };
    for (size_t i = 0; i < sequences.size(); ++i) {
        SCOPED_TRACE(i);
        Drop(S());
        // Cleared by hand, so that a pause left by one sequence cannot reach into the next.
        S()->paused = 0;
        for (const auto& [code, value] : sequences[i]) {
            if (code == kRequestOpen) S()->kind = kSoundKindWave;
            Post(code, value, code == kRequestOpen ? "a.wav" : nullptr);
            Fake().clockMs += 40;
            ASSERT_TRUE(Pass());
            // A second pass for each step, because an open or a play on a sound that is still
            // active uses the first one to stop it and is served in the next.
            ASSERT_TRUE(Pass()) << "code " << int(code);
        }
        EXPECT_TRUE(RecordedBoxes().empty());
        EXPECT_EQ(HaltFlag, 0);
        EXPECT_EQ(S()->pausedAt, 0u);
        ASSERT_NE(S()->buffer, 0u);
        EXPECT_TRUE(FakeBuffer(S()->buffer).playing);
        EXPECT_EQ(S()->startPosition, 0);
        EXPECT_EQ(S()->level, 256) << "the fade went on from its own start";
    }
}

}  // namespace

namespace {

// A sound started while the focus rule holds the tree paused must not be
// heard until the window is active again, and then plays from its start.
TEST_F(SoundRequests, APlayWhileTheWindowIsInactiveWaitsForItsActivation) {
    RunWhileInactiveOption = 0;
    MainWindowActive = 0;
    // This pass lets the focus rule take effect before there is a file, so the play below meets a
    // tree that is already paused.
    ASSERT_TRUE(Pass());
    ASSERT_EQ(SoundFocusPaused, 1);
    Open("a.wav", kSoundKindWave);
    const int32_t play = Post(kRequestPlay, 0);
    ASSERT_TRUE(Pass());
    // The request is answered although nothing can be heard yet; whoever posted it does not wait
    // for the window.
    EXPECT_TRUE(Done(play));
    // A held sound keeps its fading state but has no buffer; the time in pausedAt is what marks it
    // as held.
    EXPECT_EQ(S()->state, kSoundFadingIn);
    EXPECT_EQ(S()->buffer, 0u) << "held: no buffer plays";
    EXPECT_NE(S()->pausedAt, 0u);
    for (auto& [handle, b] : FakeSound().buffers) EXPECT_TRUE(b.released);
    MainWindowActive = 1;
    Fake().clockMs += 1;
    // One pass both lifts the focus pause and starts the held sound again with a new buffer.
    ASSERT_TRUE(Pass());
    EXPECT_EQ(SoundFocusPaused, 0);
    ASSERT_NE(S()->buffer, 0u);
    EXPECT_TRUE(FakeBuffer(S()->buffer).playing);
    EXPECT_EQ(S()->startPosition, 0) << "from its start";
    EXPECT_TRUE(RecordedBoxes().empty());
}

}  // namespace
