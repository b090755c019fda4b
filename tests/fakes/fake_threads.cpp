// Native stand-in of the thread layer: std::thread and events made of a
// mutex and a condition variable, auto-reset as the engine's events are.
#include "tests/fakes/fake_threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/thread_api.h"

namespace {

struct FakeEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

// Claims one creation from a countdown. A negative count skips the loop and never fails; a count
// of 2 lets two creations through (2 to 1, 1 to 0), then refuses each later one, since 0 is left
// in place.
bool TakeCreationSlot(std::atomic<int>& before) {
    int left = before.load();
    while (left >= 0) {
        if (left == 0) return false;
        // A failed exchange reloads left, so the loop tests for zero again and two threads
        // creating at once cannot take the same slot.
        if (before.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

// Every word shares one condition; a waiter also looks again every
// millisecond, as the real wait may return for no reason.
std::mutex WordMutex;
std::condition_variable WordChanged;

}  // namespace

FakeThreads& FakeThreadState() {
    static FakeThreads state;
    return state;
}

void ResetFakeThreads() {
    FakeThreads& s = FakeThreadState();
    s.eventsBeforeFailure = -1;
    s.threadsBeforeFailure = -1;
    s.eventsCreated = 0;
    s.eventsClosed = 0;
    s.threadsStarted = 0;
    s.threadsJoined = 0;
    s.threadsClosed = 0;
    s.signals = 0;
    s.wordWaits = false;
    s.wordWakes = 0;
}

namespace platform {

// The handle is the FakeEvent pointer itself, so 0 is free to mean failure. A refused creation is
// not counted.
EventHandle CreateAutoResetEvent(bool initiallySet) {
    if (!TakeCreationSlot(FakeThreadState().eventsBeforeFailure)) return 0;
    auto* event = new FakeEvent;
    event->signalled = initiallySet;
    ++FakeThreadState().eventsCreated;
    return reinterpret_cast<EventHandle>(event);
}

// Signals do not add up: two before a wait leave one flag set and release one wait. The call is
// counted even when the flag was already set.
void SignalEvent(EventHandle handle) {
    auto* event = reinterpret_cast<FakeEvent*>(handle);
    ++FakeThreadState().signals;
    {
        // Setting the flag under the mutex keeps it from falling between a waiter's test and its
        // sleep, where the notification would be lost.
        std::lock_guard<std::mutex> hold(event->mutex);
        event->signalled = true;
    }
    event->changed.notify_one();
}

void ClearEvent(EventHandle handle) {
    auto* event = reinterpret_cast<FakeEvent*>(handle);
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = false;
}

void WaitForEvent(EventHandle handle) {
    auto* event = reinterpret_cast<FakeEvent*>(handle);
    std::unique_lock<std::mutex> hold(event->mutex);
    // The predicate returns at once for an event already signalled and sleeps on after a spurious
    // wake.
    event->changed.wait(hold, [event] { return event->signalled; });
    // Still under the lock, so one signal releases exactly one waiter.
    event->signalled = false;
}

bool WaitForEventTimeout(EventHandle handle, uint32_t timeoutMs) {
    auto* event = reinterpret_cast<FakeEvent*>(handle);
    std::unique_lock<std::mutex> hold(event->mutex);
    // A timeout of 0 just polls the flag. The predicate is tested once more at the deadline, so a
    // signal that has arrived by then still counts.
    if (!event->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [event] { return event->signalled; }))
        return false;
    event->signalled = false;
    return true;
}

void CloseEvent(EventHandle handle) {
    if (handle == 0) return;
    ++FakeThreadState().eventsClosed;
    delete reinterpret_cast<FakeEvent*>(handle);
}

bool WordWaitAvailable() { return FakeThreadState().wordWaits; }

// Returns after about a millisecond even if the word still holds value, so callers must test it
// again.
void WaitOnWord(const void* address, uint32_t value) {
    const auto* word = static_cast<const std::atomic<uint32_t>*>(address);
    std::unique_lock<std::mutex> hold(WordMutex);
    WordChanged.wait_for(hold, std::chrono::milliseconds(1), [&] { return word->load() != value; });
}

void WakeWordWaiter(const void*) {
    ++FakeThreadState().wordWakes;
    {
        // Taking the lock, even with nothing to do under it, waits until a waiter that has just
        // tested the word is asleep and can hear the notification.
        std::lock_guard<std::mutex> hold(WordMutex);
    }
    // Waiters on different words share the condition, so waking just one might pick the wrong
    // word's waiter.
    WordChanged.notify_all();
}

ThreadHandle StartThread(ThreadEntry entry, void* argument) {
    if (!TakeCreationSlot(FakeThreadState().threadsBeforeFailure)) return 0;
    auto* thread = new std::thread([entry, argument] { entry(argument); });
    ++FakeThreadState().threadsStarted;
    return reinterpret_cast<ThreadHandle>(thread);
}

void SetIdealProcessor(ThreadHandle, uint32_t) {}
void SetThreadBelowNormalPriority(ThreadHandle) {}

// Null handles and threads already joined are skipped and not counted. The thread objects stay
// allocated until CloseThread.
void JoinThreads(const ThreadHandle* threads, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        auto* thread = reinterpret_cast<std::thread*>(threads[i]);
        if (thread != nullptr && thread->joinable()) {
            thread->join();
            ++FakeThreadState().threadsJoined;
        }
    }
}

void CloseThread(ThreadHandle handle) {
    if (handle == 0) return;
    auto* thread = reinterpret_cast<std::thread*>(handle);
    // A thread handle closed before its thread ended lets the thread run on.
    if (thread->joinable()) thread->detach();
    ++FakeThreadState().threadsClosed;
    // Destroying a std::thread that is still joinable ends the process, so the join or detach has
    // to come first.
    delete thread;
}

}  // namespace platform
