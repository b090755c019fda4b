// DirectSound start-up and release, the silence image, the silent loop, and
// the sound thread's life.
#include <chrono>
#include <string>
#include <thread>

#include "tests/core/cp932_text.h"
#include "tests/sound/sound_test_support.h"

namespace {

using SoundStartup = SoundTest;

// Drives the start, the passes and the end of the sound system against the fake DirectSound and
// checks what the fakes logged. The fixture has already switched sound on and made a device, the
// system objects and an empty request queue, so a test of creation first zeroes DirectSoundDevice,
// and one that compares device calls first clears their log. Passes are run by calling them
// directly; only the test of the thread's life starts the real thread, and it reads the shared
// thread state under EngineLockGuard.
TEST_F(SoundStartup, EachDirectSoundFailureShowsItsTextAndLeavesNoDevice) {
    struct Case {
        uint32_t result;
        const char* text;  // UTF-8
    };
    // A null text marks a result that must stay silent: InitDirectSound still returns 0 and leaves
    // no device, but no box is recorded.
    const Case cases[] = {
        {0x8878000A, "サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。"},
        {0x88780078, "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。"},
        {0x8007000E, "メモリ不足です。"},
        {0x80070057, "無効なパラメータです。"},
        {0x80040110, "このオブジェクトは集合体をサポートしません。"},
        {0x80004005, nullptr},
    };
    for (const Case& c : cases) {
        // Boxes add up across calls, so without this the count of one below would fail from the
        // second case on.
        ResetRecordedBoxes();
        DirectSoundDevice = 0;
        FakeSound().createResult = c.result;
        EXPECT_EQ(InitDirectSound(), 0);
        EXPECT_EQ(DirectSoundDevice, 0u);
        if (c.text == nullptr) {
            EXPECT_TRUE(RecordedBoxes().empty()) << std::hex << c.result;
            continue;
        }
        ASSERT_EQ(RecordedBoxes().size(), 1u) << std::hex << c.result;
        EXPECT_EQ(RecordedBoxes()[0].caption, Cp932("サウンド初期化エラー"));
        EXPECT_EQ(RecordedBoxes()[0].text, Cp932(c.text));
    }
}

TEST_F(SoundStartup, AFailingCooperativeLevelReportsWithoutStoppingAndReleasesTheDevice) {
    DirectSoundDevice = 0;
    // The fixture's own InitDirectSound has already logged its calls, which would otherwise stand
    // before the three expected here.
    FakeSound().deviceCalls.clear();
    FakeSound().cooperativeFails = true;
    EXPECT_EQ(InitDirectSound(), 0);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_EQ(HaltFlag, 0);
    // The device already exists when the priority level is refused, so the failure path has to
    // give it back itself.
    EXPECT_EQ(FakeSound().deviceCalls, (std::vector<std::string>{"create", "priority", "release"}));
}

TEST_F(SoundStartup, ReleaseGoesBackToNormalCooperationOnlyWithSoundOn) {
    FakeSound().deviceCalls.clear();
    // With the mode at 0 the release makes no device call and the fixture's device survives, which
    // is why the second release, with sound on, still has one to return to normal and let go.
    SoundMode = 0;
    ReleaseDirectSound();
    EXPECT_TRUE(FakeSound().deviceCalls.empty());
    SoundMode = 1;
    ReleaseDirectSound();
    EXPECT_EQ(FakeSound().deviceCalls, (std::vector<std::string>{"normal", "release"}));
    EXPECT_EQ(DirectSoundDevice, 0u);
}

TEST_F(SoundStartup, SilenceImageIsTheTableByteForByte) {
    uint8_t image[kSilenceImageBytes];
    BuildSilenceImage(image);
    // Multi-byte fields are little-endian: C4 0F is 4036, the 4000 data bytes plus the 36 header
    // bytes that follow the size field, and A0 0F is the 4000 itself. 40 1F is 8000, both the
    // sample rate and the bytes per second, as the format is mono with 8 bits a sample.
    const uint8_t header[44] = {'R', 'I', 'F', 'F', 0xC4, 0x0F, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16,  0,   0,   0,   1,    0,    1, 0, 0x40, 0x1F, 0,  0,  0x40, 0x1F, 0, 0,
                                1,   0,   8,   0,   'd',  'a',  't', 'a', 0xA0, 0x0F, 0, 0};
    EXPECT_EQ(std::memcmp(image, header, 44), 0);
    // Eight-bit wave samples are unsigned with their midpoint at 0x80, so silence is this value
    // and not zero.
    for (uint32_t i = 44; i < kSilenceImageBytes; ++i) ASSERT_EQ(image[i], 0x80) << i;
}

TEST_F(SoundStartup, SilenceImagePlaysAsHalfASecondLoop) {
    ObjectNode* node = AddSound("S0/silence");
    std::vector<uint8_t> image(kSilenceImageBytes);
    BuildSilenceImage(image.data());
    ASSERT_EQ(Load(node, image, kSoundKindWave), 0);
    // 4000 data bytes at 8000 bytes a second last 500 ms; the 8000-byte buffer holds one second,
    // twice the sound.
    EXPECT_EQ(Stream(node)->length, 500);
    EXPECT_EQ(Stream(node)->bufferBytes, 8000u);
    ASSERT_EQ(Start(node), 0);
    // 20000 bytes are five times the sound's data, so the loop has to wrap several times and any
    // wrong byte at a seam would show.
    const std::vector<uint8_t> heard = Hear(node, 20000);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0x80) << i;
    EXPECT_EQ(Stream(node)->state, kSoundPlaying) << "endless, its fade reached at once";
}

TEST_F(SoundStartup, SilenceLoopIsRootWithItsPriorityAndThreeRequests) {
    ASSERT_EQ(StartSilenceLoop(), 0);
    ObjectNode* root = FindObjectByPath(SoundRoot, "ROOT", kLookupLeaf);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Priority, 999999999);
    EXPECT_STREQ(Stream(root)->fileName, " ");
    EXPECT_EQ(Stream(root)->kind, kSoundKindWave);
    EXPECT_EQ(Stream(root)->level, 256);
    // The fixture starts no sound thread, so nothing takes the requests out and they can be read
    // back in the order they were posted: volume, open, play.
    const AudioRequestQueueRecord& q = AudioRequestQueue;
    ASSERT_EQ(q.writeIndex, 3);
    EXPECT_EQ(q.code[0], kRequestSetVolume);
    EXPECT_EQ(q.parameter[0], 2);
    EXPECT_EQ(q.code[1], kRequestOpen);
    EXPECT_STREQ(q.name[1], " ");
    EXPECT_EQ(q.code[2], kRequestPlay);
    EXPECT_EQ(q.parameter[2], 0);
}

TEST_F(SoundStartup, PayloadDefaults) {
    // A new sound is set to fade in from 0 to 256. Pitch starts at 0, unlike level and pan, which
    // start at 256.
    SoundStream* s = Stream(AddSound("S0/d"));
    EXPECT_EQ(s->level, 256);
    EXPECT_EQ(s->fadeStart, 0);
    EXPECT_EQ(s->fadeTarget, 256);
    EXPECT_EQ(s->previousTarget, 256);
    EXPECT_EQ(s->pan, 256);
    EXPECT_EQ(s->audible, 1);
    EXPECT_EQ(s->pitch, 0);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(AttachSoundPayload(nullptr), nullptr);
}

TEST_F(SoundStartup, ThreadRunsWithSoundOffAndEndsAfterThePassThatSawTheStop) {
    SoundMode = 0;
    ASSERT_EQ(StartSoundSystem(), 0);
    EXPECT_EQ(FindObjectByPath(SoundRoot, "ROOT", kLookupLeaf), nullptr) << "no silence loop without sound";
    // The wait can only succeed if the thread takes requests from the queue, so this also proves
    // that it is running before the stop is asked for.
    const int32_t slot = PostAudioRequest(nullptr, kRequestNoOp, 0);
    EXPECT_EQ(WaitAudioRequest(slot), 0) << "the thread drains with sound off";
    HaltFlag = 1;
    // Up to 2000 rounds of at least 1 ms each. The guard's inner scope ends before the sleep, so
    // the thread can take the engine lock between two looks.
    for (int i = 0; i < 2000; ++i) {
        {
            EngineLockGuard hold;
            if (SoundThreadState == 1) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EngineLockGuard hold;
    EXPECT_EQ(SoundThreadState, 1);
}

TEST_F(SoundStartup, APassSleepsThreeMsWhenRequestsWaitAndTwentyOtherwise) {
    // The first pass finds an empty queue and logs 20, the second finds the posted request and
    // logs 3, and the third shows that the second emptied the queue.
    EXPECT_TRUE(SoundThreadLoop());
    PostAudioRequest(nullptr, kRequestNoOp, 0);
    EXPECT_TRUE(SoundThreadLoop());
    EXPECT_TRUE(SoundThreadLoop());
    EXPECT_EQ(FakeSound().threadSleeps, (std::vector<uint32_t>{20, 3, 20}));
}

TEST_F(SoundStartup, TheWalksTrackGroupsAndIgnoreErrorsBelowTheTopLevel) {
    std::vector<uint8_t> image(kSilenceImageBytes);
    BuildSilenceImage(image.data());
    // A group that plays a stream of its own, and a failing sound under S0.
    ObjectNode* group = AddSound("S0/g", 1);
    ObjectNode* failing = AddSound("S0/bad");
    for (ObjectNode* node : {group, failing}) {
        ASSERT_EQ(Load(node, image, kSoundKindWave), 0);
        ASSERT_EQ(Start(node), 0);
    }
    // Only this buffer's cursor fails. The group's stream must still be served in the same pass,
    // so the error may not cut the walk short.
    FakeBuffer(Stream(failing)->buffer).cursorFails = true;
    AdvanceFakeBuffer(Stream(group)->buffer, 1000, nullptr);
    EXPECT_TRUE(RunSoundPassForTest()) << "an error below S0 does not end the pass";
    EXPECT_EQ(HaltFlag, 0);
    EXPECT_EQ(Stream(group)->playPosition, 1000);
    EXPECT_EQ(FakeBuffer(Stream(group)->buffer).writes.size(), 2u) << "its second half filled";
    // At the thread's end every stream goes.
    ReleaseAllSoundStreams();
    EXPECT_EQ(Stream(group)->buffer, 0u);
    EXPECT_EQ(Stream(failing)->fileImage, nullptr);
    // Exactly one sleep, from the single pass: neither loading, starting nor releasing the streams
    // sleeps.
    EXPECT_EQ(FakeSound().threadSleeps, std::vector<uint32_t>{20});
}

}  // namespace
