/*
 * Puts threads, auto-reset events and waits on a 32-bit word behind plain integer handles, with 0
 * standing for a thread that could not be started. StartThread passes its entry and argument to
 * the new thread in a small heap block, and the handle it returns stays open until CloseThread,
 * since JoinThreads only waits. Word waits depend on entries looked up at run time, so
 * WordWaitAvailable must have returned true before WaitOnWord or WakeWordWaiter is called.
 */
#include <windows.h>

#include <new>
#include <vector>

#include "platform/thread_api.h"

namespace platform {

namespace {

HANDLE AsHandle(uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

struct ThreadStart {
    ThreadEntry entry;
    void* argument;
};

DWORD WINAPI RunThreadStart(LPVOID raw) {
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    // Ownership of the block passes to the new thread once CreateThread succeeds. It is copied and
    // freed before the entry runs, so an entry that never returns holds no memory.
    delete static_cast<ThreadStart*>(raw);
    return start.entry(start.argument);
}

// WaitOnAddress and WakeByAddressSingle came with Windows 8; older systems
// run the engine too, so they are looked up rather than imported.
using WaitOnAddressFn = BOOL(WINAPI*)(volatile VOID* address, PVOID compare, SIZE_T size, DWORD ms);
using WakeByAddressFn = VOID(WINAPI*)(PVOID address);

struct WordWait {
    WaitOnAddressFn wait = nullptr;
    WakeByAddressFn wake = nullptr;
};

const WordWait& WordWaitEntries() {
    static const WordWait entries = [] {
        WordWait found;
        for (const char* name : {"kernelbase.dll", "api-ms-win-core-synch-l1-2-0.dll"}) {
            HMODULE module = GetModuleHandleA(name);
            // A library loaded here is not released, because the cached pointers lead into it.
            if (module == nullptr) module = LoadLibraryA(name);
            if (module == nullptr) continue;
            auto wait = reinterpret_cast<WaitOnAddressFn>(reinterpret_cast<void*>(GetProcAddress(module, "WaitOnAddress")));
            auto wake = reinterpret_cast<WakeByAddressFn>(
                reinterpret_cast<void*>(GetProcAddress(module, "WakeByAddressSingle")));
            // Both entries are taken from one module or neither is, which is why WordWaitAvailable
            // can test wait alone.
            if (wait != nullptr && wake != nullptr) {
                found.wait = wait;
                found.wake = wake;
                break;
            }
        }
        return found;
    }();
    return entries;
}

}  // namespace

bool WordWaitAvailable() { return WordWaitEntries().wait != nullptr; }

// Sleeps only while the word still equals value; if it has already changed, the call returns at
// once. It may also return without a wake, so callers must read the word again and loop.
void WaitOnWord(const void* address, uint32_t value) {
    WordWaitEntries().wait(const_cast<void*>(address), &value, sizeof value, INFINITE);
}

void WakeWordWaiter(const void* address) { WordWaitEntries().wake(const_cast<void*>(address)); }

EventHandle CreateAutoResetEvent(bool initiallySet) {
    return reinterpret_cast<EventHandle>(CreateEventA(nullptr, FALSE, initiallySet ? TRUE : FALSE, nullptr));
}

void SignalEvent(EventHandle event) { SetEvent(AsHandle(event)); }

void ClearEvent(EventHandle event) { ResetEvent(AsHandle(event)); }

void WaitForEvent(EventHandle event) { WaitForSingleObject(AsHandle(event), INFINITE); }

// A true result uses up the signal of an auto-reset event. A timeout of 0 only polls.
bool WaitForEventTimeout(EventHandle event, uint32_t timeoutMs) {
    return WaitForSingleObject(AsHandle(event), timeoutMs) == WAIT_OBJECT_0;
}

void CloseEvent(EventHandle event) {
    if (event != 0) CloseHandle(AsHandle(event));
}

ThreadHandle StartThread(ThreadEntry entry, void* argument) {
    auto* start = new (std::nothrow) ThreadStart{entry, argument};
    if (start == nullptr) return 0;
    HANDLE thread = CreateThread(nullptr, 0, RunThreadStart, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        return 0;
    }
    return reinterpret_cast<ThreadHandle>(thread);
}

void SetIdealProcessor(ThreadHandle thread, uint32_t processor) {
    SetThreadIdealProcessor(AsHandle(thread), processor);
}

void SetThreadBelowNormalPriority(ThreadHandle thread) {
    SetThreadPriority(AsHandle(thread), THREAD_PRIORITY_BELOW_NORMAL);
}

void JoinThreads(const ThreadHandle* threads, size_t count) {
    // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS handles at once.
    std::vector<HANDLE> handles;
    for (size_t i = 0; i < count; ++i)
        if (threads[i] != 0) handles.push_back(AsHandle(threads[i]));
    // With 70 handles the first pass waits for 64 and the second for the other 6; both must
    // finish, so the order does not matter.
    for (size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
        size_t n = handles.size() - first;
        if (n > MAXIMUM_WAIT_OBJECTS) n = MAXIMUM_WAIT_OBJECTS;
        WaitForMultipleObjects(static_cast<DWORD>(n), handles.data() + first, TRUE, INFINITE);
    }
}

void CloseThread(ThreadHandle thread) {
    if (thread != 0) CloseHandle(AsHandle(thread));
}

}  // namespace platform
