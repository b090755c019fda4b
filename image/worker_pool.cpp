#include "image/worker_pool.h"

#include <cstdlib>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/platform_probes.h"

WorkerJob WorkerJobs[kMaxWorkers];
int32_t RunningWorkerCount = 0;
std::atomic<uint8_t> WorkerStopFlag{0};
int64_t WorkerMinPixels = kDefaultWorkerMinPixels;

namespace {

struct WorkerEvents {
    platform::EventHandle start;
    platform::EventHandle taken;
    platform::EventHandle done;
};

WorkerEvents Events[kMaxWorkers];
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
    for (int32_t i = 0; i < threads; ++i) platform::SignalEvent(Events[i].start);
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
        platform::WaitForEvent(Events[i].start);
        WorkerIdle = 0;
        // done is cleared before taken is set, so a poster that has seen
        // taken can wait for done safely.
        platform::ClearEvent(Events[i].done);
        platform::SignalEvent(Events[i].taken);
        if (WorkerStopFlag != 0) {
            platform::SignalEvent(Events[i].done);
            return 0;
        }
        RunWorkerJob(job);
        platform::SignalEvent(Events[i].done);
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
    for (int32_t i = 0; i < posted; ++i) platform::SignalEvent(Events[i].start);
    // Records no worker takes (the last one, or all beyond a smaller pool)
    // run here while the workers do theirs.
    for (int32_t i = posted; i < count; ++i) RunOnPoster(&WorkerJobs[i]);
    // taken[i] says worker i has cleared its done event; only then does
    // done[i] mean this job.
    for (int32_t i = 0; i < posted; ++i) platform::WaitForEvent(Events[i].taken);
    for (int32_t i = 0; i < posted; ++i) platform::WaitForEvent(Events[i].done);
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
