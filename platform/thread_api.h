// Threads and events: the drawing workers and the engine thread. Handles
// cross the seam as plain numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using ThreadHandle = uintptr_t;  // 0 = none
using EventHandle = uintptr_t;   // 0 = none
using ThreadEntry = uint32_t (*)(void* argument);

// An unnamed auto-reset event; 0 when it cannot be created.
EventHandle CreateAutoResetEvent(bool initiallySet);
void SignalEvent(EventHandle event);
void ClearEvent(EventHandle event);
// Waits until the event is set and clears it.
void WaitForEvent(EventHandle event);
// The same with a time-out; false when the time ran out.
bool WaitForEventTimeout(EventHandle event, uint32_t timeoutMs);
void CloseEvent(EventHandle event);

// Waiting on a 32-bit word in memory (WaitOnAddress): a wait and a wake that
// stay inside the process, where an event may cost a round trip to another
// one. Looked up at run time; false on systems without it.
bool WordWaitAvailable();
// Returns once the word at address may no longer hold value: after a wake,
// at once when it already differs, or for no reason at all (callers loop on
// their own condition). Only where WordWaitAvailable().
void WaitOnWord(const void* address, uint32_t value);
// Wakes one thread waiting on the word (none waiting: nothing happens).
void WakeWordWaiter(const void* address);

// Starts a thread with the default stack running entry(argument); 0 when the
// system cannot start it.
ThreadHandle StartThread(ThreadEntry entry, void* argument);
void SetIdealProcessor(ThreadHandle thread, uint32_t processor);
// THREAD_PRIORITY_BELOW_NORMAL.
void SetThreadBelowNormalPriority(ThreadHandle thread);
// Waits for all the threads to end, without a time-out.
void JoinThreads(const ThreadHandle* threads, size_t count);
void CloseThread(ThreadHandle thread);

}  // namespace platform
