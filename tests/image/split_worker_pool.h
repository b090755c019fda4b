// The drawing workers started for a test or benchmark with n workers that
// split even small jobs over all of them; the settings come back when it goes.
#pragma once

#include <cstdint>

#include "core/startup/platform_probes.h"
#include "image/worker_pool.h"

class SplitWorkerPool {
public:
    explicit SplitWorkerPool(int8_t workers) : savedWorkers_(WorkerCount), savedMinimum_(WorkerMinPixels) {
        WorkerCount = workers;
        WorkerMinPixels = 0;
        started_ = StartWorkerPool() == 0;
    }
    ~SplitWorkerPool() {
        StopWorkerPool();
        WorkerCount = savedWorkers_;
        WorkerMinPixels = savedMinimum_;
    }
    SplitWorkerPool(const SplitWorkerPool&) = delete;
    SplitWorkerPool& operator=(const SplitWorkerPool&) = delete;
    bool started() const { return started_; }

private:
    int8_t savedWorkers_;
    int64_t savedMinimum_;
    bool started_ = false;
};
