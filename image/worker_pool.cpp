#include "image/worker_pool.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/platform_probes.h"

WorkerJob WorkerJobs[kMaxWorkers];
int32_t RunningWorkerCount = 0;
std::atomic<uint8_t> WorkerStopFlag{0};
int64_t WorkerMinPixels = kDefaultWorkerMinPixels;
uint64_t WorkerHandOvers = 0;
bool WorkerWordWaitsAllowed = true;

namespace {

// start wakes a sleeping worker, done a sleeping poster; taken is created
// and closed with the others but no longer signalled.
struct WorkerEvents {
    platform::EventHandle start;
    platform::EventHandle taken;
    platform::EventHandle done;
};

WorkerEvents Events[kMaxWorkers];

// The hand-over itself goes through these flags; the events only carry a
// wake-up to a side that has gone to sleep. Under some systems every event
// call is a round trip to another process, and a job handed over through
// four of them per worker cost more than a full-screen blend. Each side
// spins a little before it sleeps, so that back-to-back jobs pass without
// any event call, and a wake-up is signalled only to a side that said it
// sleeps: a side stores its asleep flag and then reads the other's flag, the
// other stores its flag and then exchanges the asleep flag, so at least one
// of them sees the other (sequentially consistent). A wake-up left over from
// such a race only makes the next wait return early; every wait loops on
// its flag.
struct alignas(64) HandOver {
    std::atomic<uint32_t> Go{0};        // a job (or the stop) is waiting for the worker
    std::atomic<uint32_t> Finished{1};  // the worker's last job is done
    std::atomic<uint32_t> WorkerAsleep{0};
    std::atomic<uint32_t> PosterAsleep{0};
};
HandOver HandOvers[kMaxWorkers];
// Under some systems a wait on a word in memory never leaves the process,
// where an event wait and every signal is a round trip to another one.
bool SleepOnWords = false;

// Sleeps until flag may have left value, woken by Wake below.
void SleepWhile(const std::atomic<uint32_t>& flag, uint32_t value, platform::EventHandle event) {
    if (SleepOnWords) platform::WaitOnWord(&flag, value);
    else platform::WaitForEvent(event);
}

void Wake(const std::atomic<uint32_t>& flag, platform::EventHandle event) {
    if (SleepOnWords) platform::WakeWordWaiter(&flag);
    else platform::SignalEvent(event);
}

// A worker waits this long for the next job before it sleeps: the jobs of
// one frame follow each other closely, frames do not.
constexpr std::chrono::microseconds kWorkerSpin{50};
// The poster waits this long for the workers' bands before it sleeps: equal
// bands end close together unless a worker has lost its processor. Where a
// sleep on the word stays inside the process it costs little, and the
// poster sleeps much sooner.
constexpr std::chrono::microseconds kPosterSpin{500};
constexpr std::chrono::microseconds kPosterSpinOnWords{50};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// After this long a spinning side gives its processor away between polls:
// on a busy machine the side it waits for may be waiting for that very
// processor. Not where sides sleep on words: a yield can hand the processor
// to another program for a whole time slice, and a side that sleeps on its
// word instead is woken the moment the other side is done.
constexpr std::chrono::microseconds kYieldAfter{5};

// Polls ready() for about limit; true as soon as it holds.
template <class Ready>
bool SpinUntil(Ready ready, std::chrono::microseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int32_t k = 0; k < 64; ++k) {
            if (ready()) return true;
            CpuRelax();
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent >= limit) return ready();
        if (!SleepOnWords && spent >= kYieldAfter) std::this_thread::yield();
    }
}

// Poster side: the record of worker i is written; hand it over.
void HandOverTo(int32_t i) {
    HandOver& h = HandOvers[i];
    h.Finished.store(0, std::memory_order_relaxed);
    h.Go.store(1);
    if (h.WorkerAsleep.exchange(0) != 0) Wake(h.Go, Events[i].start);
}

// Worker side: returns once a job (or the stop) has been handed over.
void WaitForHandOver(int32_t i) {
    HandOver& h = HandOvers[i];
    if (SpinUntil([&h] { return h.Go.load(std::memory_order_acquire) != 0; }, kWorkerSpin)) return;
    while (h.Go.load() == 0) {
        h.WorkerAsleep.store(1);
        if (h.Go.load() != 0) break;
        SleepWhile(h.Go, 0, Events[i].start);
    }
    h.WorkerAsleep.store(0);
}

// Worker side: the job is done.
void ReportFinished(int32_t i) {
    HandOver& h = HandOvers[i];
    h.Finished.store(1);
    if (h.PosterAsleep.exchange(0) != 0) Wake(h.Finished, Events[i].done);
}

// Poster side: returns once worker i has finished its job.
void WaitForFinished(int32_t i) {
    HandOver& h = HandOvers[i];
    while (h.Finished.load() == 0) {
        h.PosterAsleep.store(1);
        if (h.Finished.load() != 0) break;
        SleepWhile(h.Finished, 0, Events[i].done);
    }
    h.PosterAsleep.store(0);
}
platform::ThreadHandle Threads[kMaxWorkers];
// Kind-41 scratch of each worker, and of the poster for jobs it runs itself.
uint32_t* WorkerScratch[kMaxWorkers];
uint32_t* PosterScratch = nullptr;

void CloseWorkerEvents(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        platform::CloseEvent(Events[i].start);
        platform::CloseEvent(Events[i].taken);
        platform::CloseEvent(Events[i].done);
        Events[i] = WorkerEvents{};
    }
}

void FreeScratch() {
    for (int32_t i = 0; i < kMaxWorkers; ++i) {
        std::free(WorkerScratch[i]);
        WorkerScratch[i] = nullptr;
        WorkerJobs[i].Scratch = nullptr;
    }
    std::free(PosterScratch);
    PosterScratch = nullptr;
}

uint32_t* AllocScratch() {
    return static_cast<uint32_t*>(std::malloc(kSubsampleScratchSamples * sizeof(uint32_t)));
}

// Ends the threads started so far and frees everything the pool holds.
void StopThreads(int32_t threads, int32_t eventSets) {
    WorkerStopFlag = 1;
    for (int32_t i = 0; i < threads; ++i) HandOverTo(i);
    platform::JoinThreads(Threads, static_cast<size_t>(threads));
    for (int32_t i = 0; i < threads; ++i) {
        platform::CloseThread(Threads[i]);
        Threads[i] = 0;
    }
    CloseWorkerEvents(eventSets);
    FreeScratch();
    RunningWorkerCount = 0;
}

// A record run by the poster itself gets the poster's scratch.
void RunOnPoster(WorkerJob* job) {
    uint32_t* own = job->Scratch;
    job->Scratch = PosterScratch;
    RunWorkerJob(job);
    job->Scratch = own;
}

void SetBand(WorkerJob* job, int32_t begin, int32_t end) {
    if (job->Kind == kJobComposeBands) {
        job->Compose.FirstRow = begin;
        job->Compose.EndRow = end;
    } else if (job->Kind >= kJobBlend && job->Kind <= kJobBlendAlphaMasked) {
        job->Blend.FirstRow = begin;
        job->Blend.EndRow = end;
    } else {
        job->Scale.FirstRow = begin;
        job->Scale.EndRow = end;
    }
}

}  // namespace

int32_t StartWorkerPool() {
    StopWorkerPool();
    int32_t count = WorkerCount;
    if (count < 1) count = 1;
    if (count > kMaxWorkers) count = kMaxWorkers;
    WorkerStopFlag = 0;
    RunningWorkerCount = 0;
    SleepOnWords = WorkerWordWaitsAllowed && platform::WordWaitAvailable();

    for (int32_t i = 0; i < count; ++i) {
        Events[i].start = platform::CreateAutoResetEvent(false);
        Events[i].taken = platform::CreateAutoResetEvent(false);
        Events[i].done = platform::CreateAutoResetEvent(true);
        if (Events[i].start == 0 || Events[i].taken == 0 || Events[i].done == 0) {
            // A worker without its events would leave every poster waiting.
            CloseWorkerEvents(i + 1);
            ReportErrorPlain(kErrorOutOfMemory, 1);
            return 1;
        }
    }
    PosterScratch = AllocScratch();
    for (int32_t i = 0; i < count; ++i) {
        WorkerScratch[i] = AllocScratch();
        if (WorkerScratch[i] == nullptr || PosterScratch == nullptr) {
            CloseWorkerEvents(count);
            FreeScratch();
            ReportErrorPlain(kErrorOutOfMemory, 1);
            return 1;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        HandOvers[i].Go = 0;
        HandOvers[i].Finished = 1;
        HandOvers[i].WorkerAsleep = 0;
        HandOvers[i].PosterAsleep = 0;
        WorkerJobs[i] = WorkerJob{};
        WorkerJobs[i].WorkerIndex = static_cast<uint32_t>(i);
        WorkerJobs[i].Scratch = WorkerScratch[i];
        Threads[i] = platform::StartThread(RunWorkerThread, &WorkerJobs[i]);
        if (Threads[i] == 0) {
            StopThreads(i, count);
            ReportErrorPlain(kErrorOutOfMemory, 1);
            return 1;
        }
        platform::SetIdealProcessor(Threads[i], static_cast<uint32_t>(i));
    }
    RunningWorkerCount = count;
    return 0;
}

void StopWorkerPool() {
    if (RunningWorkerCount == 0) return;
    StopThreads(RunningWorkerCount, RunningWorkerCount);
}

uint32_t RunWorkerThread(void* argument) {
    auto* job = static_cast<WorkerJob*>(argument);
    // The index comes from where the record sits, not from its first word:
    // a poster may be rewriting the record while this thread starts.
    const auto i = static_cast<int32_t>(job - WorkerJobs);
    for (;;) {
        WorkerIdle = 1;
        WaitForHandOver(i);
        WorkerIdle = 0;
        HandOvers[i].Go.store(0, std::memory_order_relaxed);
        if (WorkerStopFlag != 0) {
            ReportFinished(i);
            return 0;
        }
        RunWorkerJob(job);
        ReportFinished(i);
    }
}

void WorkerBand(int32_t first, int32_t total, int32_t i, int32_t n, int32_t* begin, int32_t* end) {
    if (n < 1) n = 1;
    *begin = first + static_cast<int32_t>(static_cast<int64_t>(total) * i / n);
    *end = first + static_cast<int32_t>(static_cast<int64_t>(total) * (i + 1) / n);
}

void PostWorkerJobs(int32_t count) {
    if (count > kMaxWorkers) count = kMaxWorkers;
    if (count <= 0) return;
    // The poster keeps the last record for itself: it would otherwise only
    // wait. Every worker is woken before anyone waits, so the wake-ups
    // overlap instead of adding up one hand-over per worker.
    const int32_t posted = count - 1 < RunningWorkerCount ? count - 1 : RunningWorkerCount;
    for (int32_t i = 0; i < posted; ++i) HandOverTo(i);
    WorkerHandOvers += static_cast<uint64_t>(posted);
    // Records no worker takes (the last one, or all beyond a smaller pool)
    // run here while the workers do theirs.
    for (int32_t i = posted; i < count; ++i) RunOnPoster(&WorkerJobs[i]);
    SpinUntil(
        [posted] {
            for (int32_t i = 0; i < posted; ++i)
                if (HandOvers[i].Finished.load(std::memory_order_acquire) == 0) return false;
            return true;
        },
        SleepOnWords ? kPosterSpinOnWords : kPosterSpin);
    for (int32_t i = 0; i < posted; ++i) WaitForFinished(i);
}

int32_t WorkersForRows(int64_t rows, int64_t pixelsPerRow) {
    if (rows <= 0 || pixelsPerRow <= 0) return 1;
    int64_t workers = RunningWorkerCount > 0 ? RunningWorkerCount : 1;
    if (WorkerMinPixels > 0) {
        const int64_t worth = rows * pixelsPerRow / WorkerMinPixels;
        if (worth < workers) workers = worth < 1 ? 1 : worth;
    }
    if (workers > rows) workers = rows;
    return static_cast<int32_t>(workers);
}

void PostRowJob(const WorkerJob& job, int32_t firstRow, int32_t endRow, int64_t pixelsPerRow) {
    const int32_t total = endRow > firstRow ? endRow - firstRow : 0;
    const int32_t n = WorkersForRows(total, pixelsPerRow);
    if (n <= 1 || RunningWorkerCount <= 1) {
        WorkerJob single = job;
        single.WorkerIndex = 0;
        single.Scratch = PosterScratch;
        SetBand(&single, firstRow, endRow);
        RunWorkerJob(&single);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        WorkerJob filled = job;
        filled.WorkerIndex = static_cast<uint32_t>(i);
        filled.Scratch = WorkerJobs[i].Scratch;
        WorkerJob& record = WorkerJobs[i];
        record = filled;
        int32_t begin = 0;
        int32_t end = 0;
        WorkerBand(firstRow, total, i, n, &begin, &end);
        SetBand(&record, begin, end);
    }
    PostWorkerJobs(n);
}
