// The drawing workers on the system's own threads and events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/startup/platform_probes.h"
#include "image/blend_kernels.h"
#include "image/layer_image.h"
#include "image/worker_pool.h"
#include "tests/image/random_picture.h"
#include "platform/thread_api.h"

namespace {

struct Picture : RandomPicture {
    Picture(int32_t w, int32_t h, uint32_t seed) : RandomPicture(w, h, seed) { image.MaskThreshold = 256; }
};

struct Watched {
    void (*body)(void*);
    void* argument;
    platform::EventHandle finished;
};

uint32_t RunWatched(void* raw) {
    auto* watched = static_cast<Watched*>(raw);
    watched->body(watched->argument);
    platform::SignalEvent(watched->finished);
    return 0;
}

// Runs body on a thread of its own; false when it has not returned in time.
bool FinishesWithin(uint32_t ms, void (*body)(void*), void* argument) {
    Watched watched{body, argument, platform::CreateAutoResetEvent(false)};
    platform::ThreadHandle thread = platform::StartThread(RunWatched, &watched);
    if (thread == 0) return false;
    const bool finished = platform::WaitForEventTimeout(watched.finished, ms);
    if (finished) {
        platform::JoinThreads(&thread, 1);
        platform::CloseThread(thread);
        platform::CloseEvent(watched.finished);
    }
    return finished;
}

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Several layers of different modes, opacities, masks and offsets drawn onto
// a full-screen picture, as the compositor would.
std::vector<uint8_t> ComposeScene() {
    Picture screen(kWidth, kHeight, 1);
    struct Layer {
        uint32_t kind;
        uint8_t mode;
        int16_t opacity;
        int32_t w, h, x, y;
    };
    const Layer layers[] = {
        {kJobBlend, 0, 256, kWidth, kHeight, 0, 0},
        {kJobBlendAlpha, 0, 256, 1200, 700, 100, 50},
        {kJobBlendAlpha, 5, 180, 900, 1080, 1000, 0},
        {kJobBlend, 3, 120, 1920, 400, 0, 600},
        {kJobBlendMasked, 14, 256, 640, 480, 700, 300},
        {kJobBlendAlphaMasked, 15, 90, 1500, 900, 210, 170},
    };
    uint32_t seed = 10;
    for (const Layer& l : layers) {
        Picture layer(l.w, l.h, ++seed);
        Picture mask(l.w, l.h, ++seed);
        layer.image.BlendMode = l.mode;
        layer.image.Opacity = l.opacity;
        WorkerJob job{};
        job.Kind = l.kind;
        job.Blend = BlendJobParameters{0, 0, l.w, 0, 0, l.x, l.y, &screen.image, &layer.image, &mask.image,
                                       mask.block.data()};
        PostRowJob(job, 0, l.h, l.w);
    }
    return screen.block;
}

class WorkerPoolWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineState();
        BuildBlendTables();
        for (int32_t i = 0; i < 256; ++i) MaskAlphaTable[i] = i + 1;
        savedCount_ = WorkerCount;
        savedMinPixels_ = WorkerMinPixels;
        WorkerMinPixels = 0;
    }
    void TearDown() override {
        StopWorkerPool();
        WorkerCount = savedCount_;
        WorkerMinPixels = savedMinPixels_;
    }
    int8_t savedCount_ = 1;
    int64_t savedMinPixels_ = 0;
};

TEST_F(WorkerPoolWin32, FullScreenCompositionIsTheSameOnOneToFourWorkers) {
    std::vector<uint8_t> first;
    for (int8_t n = 1; n <= 4; ++n) {
        WorkerCount = n;
        ASSERT_EQ(StartWorkerPool(), 0);
        ASSERT_EQ(RunningWorkerCount, n);
        const std::vector<uint8_t> picture = ComposeScene();
        StopWorkerPool();
        if (n == 1) {
            first = picture;
        } else {
            EXPECT_TRUE(picture == first) << int{n} << " workers";
        }
    }
    // The threshold that keeps small work on fewer workers changes nothing.
    WorkerMinPixels = 200000;
    WorkerCount = 4;
    ASSERT_EQ(StartWorkerPool(), 0);
    EXPECT_TRUE(ComposeScene() == first);
}

void PostAfterHalt(void*) {
    Picture target(256, 64, 3);
    Picture source(256, 64, 4);
    for (int round = 0; round < 5; ++round) {
        WorkerJob job{};
        job.Kind = kJobBlend;
        job.Blend = BlendJobParameters{0, 0, 256, 0, 0, 0, 0, &target.image, &source.image, nullptr, nullptr};
        PostRowJob(job, 0, 64, 256);
    }
}

void StopPool(void*) { StopWorkerPool(); }

TEST_F(WorkerPoolWin32, FatalErrorLeavesTheWorkersServingAndShutDownJoinsThem) {
    WorkerCount = 4;
    ASSERT_EQ(StartWorkerPool(), 0);
    HaltFlag = 1;  // as a fatal report in the middle of a frame leaves it
    EXPECT_TRUE(FinishesWithin(10000, PostAfterHalt, nullptr)) << "a post after the stop flag never returned";
    EXPECT_TRUE(FinishesWithin(10000, StopPool, nullptr)) << "shut-down did not join the workers";
    EXPECT_EQ(RunningWorkerCount, 0);
}

std::atomic<uint32_t> Word{0};

void WaitForWordChange(void*) {
    while (Word.load() == 0) platform::WaitOnWord(&Word, 0);
}

// The wait on a word returns at once when the word already differs, and a
// thread asleep on it wakes when it changes and is woken.
TEST(WordWaitWin32, WaitsUntilTheWordChangesAndIsWoken) {
    if (!platform::WordWaitAvailable()) GTEST_SKIP() << "no waits on words on this system";
    Word = 1;
    EXPECT_TRUE(FinishesWithin(10000, [](void*) { platform::WaitOnWord(&Word, 0); }, nullptr));
    Word = 0;
    Watched watched{WaitForWordChange, nullptr, platform::CreateAutoResetEvent(false)};
    platform::ThreadHandle thread = platform::StartThread(RunWatched, &watched);
    ASSERT_NE(thread, 0u);
    EXPECT_FALSE(platform::WaitForEventTimeout(watched.finished, 50)) << "returned with the word unchanged";
    Word = 1;
    platform::WakeWordWaiter(&Word);
    EXPECT_TRUE(platform::WaitForEventTimeout(watched.finished, 10000));
    platform::JoinThreads(&thread, 1);
    platform::CloseThread(thread);
    platform::CloseEvent(watched.finished);
}

// Workers and poster that have gone to sleep between posts are woken
// through events or through the hand-over words alike, with the same pixels.
TEST_F(WorkerPoolWin32, SleepingSidesWakeThroughEventsOrWords) {
    WorkerCount = 1;
    ASSERT_EQ(StartWorkerPool(), 0);
    const std::vector<uint8_t> expected = ComposeScene();
    StopWorkerPool();
    for (bool words : {false, true}) {
        SCOPED_TRACE(words ? "words" : "events");
        WorkerWordWaitsAllowed = words;
        WorkerCount = 4;
        ASSERT_EQ(StartWorkerPool(), 0);
        for (int round = 0; round < 3; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // long enough for every worker to sleep
            EXPECT_TRUE(ComposeScene() == expected) << round;
        }
        EXPECT_TRUE(FinishesWithin(10000, StopPool, nullptr));
    }
    WorkerWordWaitsAllowed = true;
}

TEST_F(WorkerPoolWin32, ShutDownWhileIdleJoinsEveryWorker) {
    for (int8_t n = 1; n <= 4; ++n) {
        WorkerCount = n;
        ASSERT_EQ(StartWorkerPool(), 0);
        EXPECT_TRUE(FinishesWithin(10000, StopPool, nullptr)) << int{n};
    }
}

}  // namespace
