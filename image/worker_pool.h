// The drawing workers: one to four threads, each with a start, a taken and
// a done event, that run the jobs a poster hands them and wait.
//
// A poster fills the records, hands each worker it posts to its record, runs
// the last record itself, then waits until every worker has finished. The
// hand-over passes through flags in memory; a side that finds nothing to do
// for a little while sleeps on the flag it waits for (where the system can
// wait on a word in memory) or on its event (a worker on start, the poster
// on done), and is woken through it. The taken event of each set is no longer
// part of the hand-over. The workers end only when shut-down asks them to
// through a flag of their own, so a fatal error that sets HaltFlag in the
// middle of a frame never leaves a poster waiting for a worker that has gone.
#pragma once

#include <atomic>
#include <cstdint>

#include "image/worker_job.h"
#include "platform/thread_api.h"

inline constexpr int32_t kMaxWorkers = 4;

extern WorkerJob WorkerJobs[kMaxWorkers];
// Workers running now (0 before start-up and after shut-down).
extern int32_t RunningWorkerCount;
// Set by shut-down before it wakes the workers: each then ends.
extern std::atomic<uint8_t> WorkerStopFlag;
// Work below this many pixels per worker is given to fewer workers, and a
// job that one worker would do runs on the poster's thread: a hand-over
// costs far more than the rows it would save. The rows' results never
// depend on how they are split. 0 uses every worker for every job.
extern int64_t WorkerMinPixels;
inline constexpr int64_t kDefaultWorkerMinPixels = 131072;
// Records handed to a worker so far (the poster's own are not counted).
extern uint64_t WorkerHandOvers;
// A side that sleeps waits on its hand-over flag itself where the system
// can wait on a word in memory, else on its event; start-up decides.
// Cleared, start-up keeps to the events (timing programs compare the two).
extern bool WorkerWordWaitsAllowed;

// Start-up: for each of the WorkerCount workers (clamped to 1..4) creates
// its three events, then starts each thread with its record and sets its
// ideal processor to its index. Returns 0, or 1 after a fatal 100010 when
// an event or a thread cannot be created (the workers already started are
// stopped again).
int32_t StartWorkerPool();
// Shut-down: sets WorkerStopFlag, wakes every worker, waits for every worker
// to end and closes the threads and events.
void StopWorkerPool();

// The worker thread; argument points at its WorkerJob record.
uint32_t RunWorkerThread(void* argument);

// The band of worker i of n over total rows beginning at first: rows
// [*begin, *end) = first + total * i / n up to first + total * (i + 1) / n.
void WorkerBand(int32_t first, int32_t total, int32_t i, int32_t n, int32_t* begin, int32_t* end);

// Hands records 0..count-2 to workers 0..count-2, runs record count-1 on the
// calling thread meanwhile, and returns when all are done. Records beyond
// the running workers also run on the calling thread.
void PostWorkerJobs(int32_t count);

// Splits a row job over the workers: job is copied into each record used
// with its band of rows [firstRow, endRow); pixelsPerRow decides how many
// workers the work is worth. Kinds 11, 21, 41 and 101 to 105.
void PostRowJob(const WorkerJob& job, int32_t firstRow, int32_t endRow, int64_t pixelsPerRow);
// How many workers PostRowJob gives rows x pixelsPerRow pixels.
int32_t WorkersForRows(int64_t rows, int64_t pixelsPerRow);
