// The request ring: posting, draining in order, the full ring, stalls and
// errors, and the waits that must end when nothing will serve them.
#include <string>
#include <vector>

#include "tests/sound/sound_test_support.h"

namespace {

// The parameters of the served requests, in serving order. The tests give each request its own
// parameter and so can tell which one came when.
std::vector<int32_t> served;
// How many more times StallingHandler answers 0 before it serves.
int32_t stallsLeft = 0;

// A result of 1 tells the drain that the request is finished, so it is marked done and the read
// index moves on.
int32_t RecordingHandler(int32_t slot) {
    served.push_back(AudioRequestQueue.parameter[slot]);
    return 1;
}
// A result of 0 means "not yet": the drain stops there and keeps the request for its next call.
int32_t StallingHandler(int32_t slot) {
    if (stallsLeft > 0) {
        --stallsLeft;
        return 0;
    }
    return RecordingHandler(slot);
}
int32_t FailingHandler(int32_t) { return -1030; }

class AudioRequestRing : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        served.clear();
        stallsLeft = 0;
        // Every code gets the recorder, so the ring is tested apart from real sound work. Entry 0
        // is set back to null, as the real table has it.
        for (auto& handler : AudioRequestHandlers) handler = RecordingHandler;
        AudioRequestHandlers[0] = nullptr;
        node = AddSound("S0/a");
    }
    ObjectNode* node = nullptr;
};

TEST_F(AudioRequestRing, HandlerTableHoldsTheFourteenRequestsInCodeOrder) {
    ASSERT_EQ(InitAudioRequestQueue(), 0);
    EXPECT_EQ(AudioRequestHandlers[0], nullptr);
    for (int code = 1; code <= 14; ++code) EXPECT_NE(AudioRequestHandlers[code], nullptr) << code;
}

TEST_F(AudioRequestRing, HoldsAtMost1023AndRefusesTheNextWithoutStoringIt) {
    // Slots are handed out from 0 in posting order, so post i returns i. Of the 1024 slots one
    // stays free, which keeps a full ring distinct from an empty one, where both indexes are
    // equal.
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(PostAudioRequest(node, kRequestSetVolume, i), i);
    EXPECT_EQ(PostAudioRequest(node, kRequestSetVolume, 9999), -1);
    ASSERT_EQ(ErrorFake().dialogs.size(), 1u);
    EXPECT_EQ(HaltFlag, 0) << "a full ring is not fatal";
    EXPECT_EQ(WaitAudioRequest(-1), -1) << "a dropped request is not awaited";
    ASSERT_EQ(DrainAudioRequestQueue(), 0);
    ASSERT_EQ(served.size(), 1023u);
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(served[i], i) << "in order, the refused one absent";
    for (int i = 0; i < 1023; ++i) EXPECT_EQ(AudioRequestQueue.done[i].load(), 1u);
}

TEST_F(AudioRequestRing, BothIndexesWrapAround) {
    for (int round = 0; round < 3; ++round) {
        // 700 requests fit, but two rounds of them would not, so each round is drained before the
        // next. The three rounds move both indexes 2100 slots, to 2100 - 2 * 1024 = 52.
        for (int i = 0; i < 700; ++i) PostAudioRequest(node, kRequestSetPan, round * 1000 + i);
        ASSERT_EQ(DrainAudioRequestQueue(), 0);
    }
    EXPECT_EQ(AudioRequestQueue.readIndex, 2100 % 1024);
    EXPECT_EQ(AudioRequestQueue.writeIndex, 2100 % 1024);
    ASSERT_EQ(served.size(), 2100u);
    // Round 0 fills slots 0 to 699, so slot 1023 holds item 1023 - 700 = 323 of round 1, whose
    // parameter is 1323.
    EXPECT_EQ(served[1023], 1000 + 323) << "slot 1023 then slot 0";
    EXPECT_EQ(served.back(), 2699);
}

TEST_F(AudioRequestRing, NullNodeIsDoneWithoutAHandler) {
    // The slot must still be marked done, or a caller waiting on it would never be released.
    const int32_t slot = PostAudioRequest(nullptr, kRequestPlay, 7);
    ASSERT_EQ(DrainAudioRequestQueue(), 0);
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(AudioRequestQueue.done[slot].load(), 1u);
}

TEST_F(AudioRequestRing, AStallingRequestHoldsUpEverythingBehindItUntilTheNextDrain) {
    AudioRequestHandlers[kRequestOpen] = StallingHandler;
    stallsLeft = 1;
    const int32_t open = PostAudioRequest(node, kRequestOpen, 1, "a.ogg");
    const int32_t after = PostAudioRequest(node, kRequestPlay, 2);
    // A stall is no error, so the drain returns 0 although nothing was served. The later request
    // is not let past, which keeps the posting order.
    EXPECT_EQ(DrainAudioRequestQueue(), 0);
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(AudioRequestQueue.done[open].load(), 0u);
    EXPECT_EQ(AudioRequestQueue.done[after].load(), 0u);
    EXPECT_STREQ(AudioRequestQueue.name[open], "a.ogg");
    EXPECT_EQ(DrainAudioRequestQueue(), 0);
    EXPECT_EQ(served, (std::vector<int32_t>{1, 2}));
}

TEST_F(AudioRequestRing, AnErrorIsReturnedAndItsRequestStaysAtTheHead) {
    AudioRequestHandlers[kRequestOpen] = FailingHandler;
    const int32_t slot = PostAudioRequest(node, kRequestOpen, 0, "x");
    EXPECT_EQ(DrainAudioRequestQueue(), -1030);
    // The read index has not moved, so a further drain would meet the same request again.
    EXPECT_EQ(AudioRequestQueue.readIndex, slot);
    EXPECT_EQ(AudioRequestQueue.done[slot].load(), 0u);
}

TEST_F(AudioRequestRing, LongNamesArriveWhole) {
    // The slot needs room for these 260 characters and a terminator.
    const std::string name(260, 'n');
    const int32_t slot = PostAudioRequest(node, kRequestOpen, 0, name.c_str());
    EXPECT_EQ(std::string(AudioRequestQueue.name[slot]), name);
}

TEST_F(AudioRequestRing, WaitsEndWhenTheThreadCannotServe) {
    const int32_t slot = PostAudioRequest(node, kRequestPlay, 0);
    // Never started, ended, or the engine stopping: nothing will serve it.
    for (uint8_t state : {uint8_t{0xFF}, uint8_t{1}}) {
        SoundThreadState = state;
        EXPECT_EQ(WaitAudioRequest(slot), -1);
    }
    // The thread state is back at 0, so the halt alone must end the next waits.
    SoundThreadState = 0;
    HaltFlag = 1;
    EXPECT_EQ(WaitAudioRequest(slot), -1);
    // Answered 0 even with HaltFlag set: whether the sound is idle decides before the halt does.
    // Once the state is playing, the same call gives -1.
    EXPECT_EQ(WaitSoundIdle(Stream(node)), 0) << "an idle sound needs no wait";
    Stream(node)->state = kSoundPlaying;
    EXPECT_EQ(WaitSoundIdle(Stream(node)), -1);
    HaltFlag = 0;
    // A running thread: the wait ends as soon as the pass has served it.
    Fake().whileSleeping = [](uint32_t) { DrainAudioRequestQueue(); };
    // The request posted at the start is still in the ring, since a failed wait does not withdraw
    // it. The drain run from the sleep hook plays the sound thread's part.
    EXPECT_EQ(WaitAudioRequest(slot), 0);
    Fake().whileSleeping = nullptr;
}

}  // namespace
