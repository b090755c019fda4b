#include "image/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/platform_probes.h"
#include "image/layer_image.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_threads.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// Runs body on a thread of its own and fails instead of hanging when it has
// not returned within the time: a lost worker would block forever.
bool FinishesWithin(std::chrono::seconds limit, const std::function<void()>& body) {
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> result = finished->get_future();
    std::thread([finished, body] {
        body();
        finished->set_value();
    }).detach();
    return result.wait_for(limit) == std::future_status::ready;
}

class WorkerPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngineState();
        ResetErrorReportState();
        ResetErrorFake();
        ResetRecordedBoxes();
        ResetFakeThreads();
        savedWorkerCount_ = WorkerCount;
        savedMinPixels_ = WorkerMinPixels;
    }
    void TearDown() override {
        StopWorkerPool();
        WorkerCount = savedWorkerCount_;
        WorkerMinPixels = savedMinPixels_;
    }
    int8_t savedWorkerCount_ = 1;
    int64_t savedMinPixels_ = 0;
};

// A nearest-neighbour job that copies a source picture one to one, so that
// every destination pixel shows which row the job wrote.
struct CopyScene {
    int32_t w, h;
    std::vector<uint8_t> source, destination;
    std::vector<int32_t> rows, columns;
    CopyScene(int32_t width, int32_t height) : w(width), h(height) {
        source.resize(PixelBlockBytes(w, h));
        destination.assign(PixelBlockBytes(w, h), 0xEE);
        std::mt19937 random(7);
        for (auto& b : source) b = static_cast<uint8_t>(random());
        rows.resize(h);
        columns.resize(w);
        std::iota(rows.begin(), rows.end(), 0);
        std::iota(columns.begin(), columns.end(), 0);
    }
    WorkerJob Job() {
        WorkerJob job{};
        job.Kind = kJobScaleNearest;
        ScaleJobParameters& p = job.Scale;
        p.FirstColumn = 0;
        p.EndColumn = w;
        p.SourceWidth = w;
        p.SourceHeight = h;
        p.DestinationWidth = w;
        p.DestinationHeight = h;
        p.Destination = destination.data();
        p.Source = source.data();
        p.RowTable = rows.data();
        p.ColumnTable = columns.data();
        return job;
    }
    bool Copied(int32_t firstRow, int32_t endRow) const {
        const size_t begin = static_cast<size_t>(firstRow) * w * 4;
        const size_t end = static_cast<size_t>(endRow) * w * 4;
        return std::memcmp(source.data() + begin, destination.data() + begin, end - begin) == 0;
    }
};

TEST(WorkerBandTest, BandsCoverEveryRowOnceInOrder) {
    for (int32_t n = 1; n <= 4; ++n) {
        for (int32_t total = 0; total <= 50; ++total) {
            int32_t expected = 5;
            for (int32_t i = 0; i < n; ++i) {
                int32_t begin = 0;
                int32_t end = 0;
                WorkerBand(5, total, i, n, &begin, &end);
                EXPECT_EQ(begin, expected) << n << " " << total << " " << i;
                EXPECT_LE(begin, end);
                expected = end;
            }
            EXPECT_EQ(expected, 5 + total) << n << " " << total;
        }
    }
    // Three workers over ten rows: 0..2, 3..5, 6..9.
    const int32_t want[3][2] = {{0, 3}, {3, 6}, {6, 10}};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t begin = 0;
        int32_t end = 0;
        WorkerBand(0, 10, i, 3, &begin, &end);
        EXPECT_EQ(begin, want[i][0]);
        EXPECT_EQ(end, want[i][1]);
    }
}

TEST_F(WorkerPoolTest, StartsOneToFourWorkersAndJoinsThemAll) {
    struct Case {
        int8_t setting;
        int32_t workers;
    };
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{0, 1}, Case{9, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.setting));
        ResetFakeThreads();
        WorkerCount = c.setting;
        ASSERT_EQ(StartWorkerPool(), 0);
        EXPECT_EQ(RunningWorkerCount, c.workers);
        EXPECT_EQ(FakeThreadState().eventsCreated, 3 * c.workers);
        EXPECT_EQ(FakeThreadState().threadsStarted, c.workers);
        for (int32_t i = 0; i < c.workers; ++i) EXPECT_EQ(WorkerJobs[i].WorkerIndex, static_cast<uint32_t>(i));
        ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [] { StopWorkerPool(); }));
        EXPECT_EQ(RunningWorkerCount, 0);
        EXPECT_EQ(FakeThreadState().threadsJoined, c.workers);
        EXPECT_EQ(FakeThreadState().threadsClosed, c.workers);
        EXPECT_EQ(FakeThreadState().eventsClosed, 3 * c.workers);
        EXPECT_EQ(HaltFlag, 0);
    }
}

TEST_F(WorkerPoolTest, RowJobGivesTheSamePixelsOnAnyNumberOfWorkers) {
    WorkerMinPixels = 0;
    for (int8_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(static_cast<int>(n));
        WorkerCount = n;
        ASSERT_EQ(StartWorkerPool(), 0);
        CopyScene scene(37, 23);
        const uint64_t handOversBefore = WorkerHandOvers;
        ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [&] { PostRowJob(scene.Job(), 2, 21, scene.w); }));
        EXPECT_TRUE(scene.Copied(2, 21));
        // Rows outside the band are not touched.
        EXPECT_EQ(scene.destination[0], 0xEE);
        EXPECT_EQ(scene.destination[static_cast<size_t>(21) * scene.w * 4], 0xEE);
        // More than one band means a hand-over to each worker but one: the
        // last band is drawn by the poster itself.
        EXPECT_EQ(WorkerHandOvers - handOversBefore, static_cast<uint64_t>(n - 1));
        StopWorkerPool();
    }
}

TEST_F(WorkerPoolTest, SmallJobsStayOnThePoster) {
    WorkerCount = 4;
    ASSERT_EQ(StartWorkerPool(), 0);
    WorkerMinPixels = 1000;
    struct Case {
        int64_t rows, pixels;
        int32_t workers;
    };
    const Case cases[] = {{0, 100, 1}, {10, 0, 1}, {1, 999, 1}, {1, 1999, 1}, {2, 1000, 2},
                          {3, 1000, 3}, {100, 1000, 4}, {2, 100000, 2}};
    for (const Case& c : cases) EXPECT_EQ(WorkersForRows(c.rows, c.pixels), c.workers) << c.rows << "x" << c.pixels;
    WorkerMinPixels = 0;
    EXPECT_EQ(WorkersForRows(3, 1), 3);
    EXPECT_EQ(WorkersForRows(300, 1), 4);

    CopyScene scene(16, 8);
    WorkerMinPixels = 1 << 20;
    const int signalsBefore = FakeThreadState().signals;
    const uint64_t handOversBefore = WorkerHandOvers;
    PostRowJob(scene.Job(), 0, 8, scene.w);
    EXPECT_TRUE(scene.Copied(0, 8));
    EXPECT_EQ(FakeThreadState().signals, signalsBefore);
    EXPECT_EQ(WorkerHandOvers, handOversBefore);
}

// A fatal report sets HaltFlag in the middle of composition, and later jobs
// are still posted: the workers must keep taking them, and shut-down must
// still find them to join.
TEST_F(WorkerPoolTest, FatalErrorNeitherStopsTheWorkersNorBlocksShutDown) {
    WorkerCount = 4;
    WorkerMinPixels = 0;
    ASSERT_EQ(StartWorkerPool(), 0);
    HaltFlag = 1;
    for (int round = 0; round < 3; ++round) {
        CopyScene scene(40, 16);
        ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [&] { PostRowJob(scene.Job(), 0, 16, scene.w); }))
            << "post " << round << " never returned";
        EXPECT_TRUE(scene.Copied(0, 16));
    }
    // A later report that is not fatal clears HaltFlag; the pool still serves.
    HaltFlag = 0;
    CopyScene scene(40, 16);
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [&] { PostRowJob(scene.Job(), 0, 16, scene.w); }));
    EXPECT_TRUE(scene.Copied(0, 16));
    HaltFlag = 1;
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [] { StopWorkerPool(); }));
    EXPECT_EQ(FakeThreadState().threadsJoined, 4);
}

// Workers that wait for the next job spin a little and then sleep; a poster
// that waits for a worker does the same. Jobs posted back to back, after a
// short pause and after a long one, with the poster's own band empty (so it
// waits the longest) or not, must all be taken and finished, none lost,
// whether the sleeping side waits on its event or on the hand-over word.
TEST_F(WorkerPoolTest, HandOversPassWhetherEitherSideSpinsOrSleeps) {
    for (bool words : {false, true}) {
        SCOPED_TRACE(words ? "word waits" : "event waits");
        ResetFakeThreads();
        FakeThreadState().wordWaits = words;
        WorkerCount = 4;
        ASSERT_EQ(StartWorkerPool(), 0);
        const std::chrono::microseconds pauses[] = {std::chrono::microseconds(0), std::chrono::microseconds(200),
                                                    std::chrono::microseconds(3000)};
        for (int round = 0; round < 24; ++round) {
            SCOPED_TRACE(round);
            std::this_thread::sleep_for(pauses[round % 3]);
            CopyScene scene(round % 2 == 0 ? 64 : 1024, 96);
            const bool posterIdle = round % 4 < 2;
            ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [&] {
                for (int32_t i = 0; i < 4; ++i) {
                    int32_t begin = 0, end = 0;
                    WorkerBand(0, 96, i, 4, &begin, &end);
                    if (posterIdle && i == 2) end = 96;
                    if (posterIdle && i == 3) begin = end = 96;
                    uint32_t* scratch = WorkerJobs[i].Scratch;
                    WorkerJobs[i] = scene.Job();
                    WorkerJobs[i].Scratch = scratch;
                    WorkerJobs[i].WorkerIndex = static_cast<uint32_t>(i);
                    WorkerJobs[i].Scale.FirstRow = begin;
                    WorkerJobs[i].Scale.EndRow = end;
                }
                PostWorkerJobs(4);
            }));
            EXPECT_TRUE(scene.Copied(0, 96));
        }
        ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [] { StopWorkerPool(); }));
        EXPECT_EQ(FakeThreadState().threadsJoined, 4);
        // The sleeping sides were woken through the method chosen, never the other.
        if (words) {
            EXPECT_GT(FakeThreadState().wordWakes, 0);
            EXPECT_EQ(FakeThreadState().signals, 0);
        } else {
            EXPECT_EQ(FakeThreadState().wordWakes, 0);
            EXPECT_GT(FakeThreadState().signals, 0);
        }
    }
}

TEST_F(WorkerPoolTest, ShutDownWhileIdleWakesAndJoinsEveryWorker) {
    WorkerCount = 3;
    ASSERT_EQ(StartWorkerPool(), 0);
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [] { StopWorkerPool(); }));
    EXPECT_EQ(FakeThreadState().threadsJoined, 3);
    // A second stop, and a post after the pool has gone, do not block.
    StopWorkerPool();
    CopyScene scene(8, 8);
    WorkerMinPixels = 0;
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [&] { PostRowJob(scene.Job(), 0, 8, scene.w); }));
    EXPECT_TRUE(scene.Copied(0, 8));
}

TEST_F(WorkerPoolTest, CreationFailureStopsStartUpWithoutLeavingAWorkerBehind) {
    struct Case {
        const char* what;
        int eventsBefore;
        int threadsBefore;
        int threadsStarted;
    };
    const Case cases[] = {
        {"first event", 0, -1, 0},
        {"an event of the third worker", 7, -1, 0},
        {"first thread", -1, 0, 0},
        {"third thread", -1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFakeThreads();
        ResetErrorReportState();
        HaltFlag = 0;
        FakeThreadState().eventsBeforeFailure = c.eventsBefore;
        FakeThreadState().threadsBeforeFailure = c.threadsBefore;
        WorkerCount = 4;
        bool started = true;
        ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [&] { started = StartWorkerPool() == 0; }));
        EXPECT_FALSE(started);
        EXPECT_EQ(HaltFlag, 1);
        EXPECT_STREQ(MessageText, GetErrorText(kErrorOutOfMemory));
        EXPECT_EQ(RunningWorkerCount, 0);
        EXPECT_EQ(FakeThreadState().threadsStarted, c.threadsStarted);
        EXPECT_EQ(FakeThreadState().threadsJoined, c.threadsStarted);
        EXPECT_EQ(FakeThreadState().eventsClosed, FakeThreadState().eventsCreated);
        // Drawing still works, on the poster's thread.
        FakeThreadState().eventsBeforeFailure = -1;
        CopyScene scene(8, 4);
        PostRowJob(scene.Job(), 0, 4, scene.w);
        EXPECT_TRUE(scene.Copied(0, 4));
        StopWorkerPool();
    }
}

// The .vcg reader posts records 0 and 1 itself; with a single worker the
// second record runs on the poster instead of waiting for a worker that
// does not exist.
TEST_F(WorkerPoolTest, RecordsBeyondThePoolRunOnThePoster) {
    WorkerCount = 1;
    ASSERT_EQ(StartWorkerPool(), 0);
    CopyScene scene(8, 6);
    for (int32_t i = 0; i < 2; ++i) {
        uint32_t* scratch = WorkerJobs[i].Scratch;
        WorkerJobs[i] = scene.Job();
        WorkerJobs[i].WorkerIndex = static_cast<uint32_t>(i);
        WorkerJobs[i].Scratch = scratch;
        WorkerJobs[i].Scale.FirstRow = i * 3;
        WorkerJobs[i].Scale.EndRow = i * 3 + 3;
    }
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [] { PostWorkerJobs(2); }));
    EXPECT_TRUE(scene.Copied(0, 6));
}

}  // namespace
