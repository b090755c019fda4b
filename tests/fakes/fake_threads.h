// Native threads and events behind platform/thread_api.h, with switches that
// make creation fail so that tests reach the engine's failure roads.
#pragma once

#include <atomic>

struct FakeThreads {
    // Creation fails once this many more objects have been created (-1: never).
    std::atomic<int> eventsBeforeFailure{-1};
    std::atomic<int> threadsBeforeFailure{-1};
    std::atomic<int> eventsCreated{0};
    std::atomic<int> eventsClosed{0};
    std::atomic<int> threadsStarted{0};
    std::atomic<int> threadsJoined{0};
    std::atomic<int> threadsClosed{0};
    std::atomic<int> signals{0};
    // Whether the system offers waits on a word in memory; the engine then
    // sleeps on words instead of events.
    std::atomic<bool> wordWaits{false};
    std::atomic<int> wordWakes{0};
};

FakeThreads& FakeThreadState();
void ResetFakeThreads();
