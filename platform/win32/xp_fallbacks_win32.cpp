// The 32-bit engine and the libraries beside it start on Windows XP. Some of
// the code linked into them (the runtime's thread library, the WebP codec)
// imports functions that came with Vista; a program importing a function its
// system lacks is refused by the loader before it runs. This file takes the
// place of those imports: each import slot here is filled before the
// system's import library is searched, and its function uses the system's
// own where it exists (looked up at run time) and an equivalent built from
// XP's functions where it does not. The 64-bit build needs none of this:
// every 64-bit system has these functions.
#if defined(_WIN32) && !defined(_WIN64)

#include <windows.h>

namespace {

// The system's function of that name, or nullptr on a system without it.
// Looked up once; threads that race here find the same answer, so the cache
// needs no lock (nor the runtime's guarded statics, whose waits may come
// back here).
void* const kMissing = reinterpret_cast<void*>(1);

template <typename Function>
Function KernelEntry(const char* name, void* volatile* cache) {
    void* found = *cache;
    if (found == nullptr) {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        found = kernel != nullptr ? reinterpret_cast<void*>(GetProcAddress(kernel, name)) : nullptr;
        if (found == nullptr) found = kMissing;
        *cache = found;
    }
    return found == kMissing ? nullptr : reinterpret_cast<Function>(found);
}

// GetTickCount64: GetTickCount widened, counting its wraps (every 49.7
// days). The last value and the wraps share one 64-bit word, changed
// atomically, so concurrent callers agree.
using TickCount64Function = ULONGLONG(WINAPI*)();
volatile LONGLONG tickState = 0;  // wraps << 32 | last 32-bit tick

ULONGLONG WINAPI TickCount64() {
    static void* volatile cache = nullptr;
    const TickCount64Function system = KernelEntry<TickCount64Function>("GetTickCount64", &cache);
    if (system != nullptr) return system();
    for (;;) {
        const LONGLONG seen = tickState;
        const DWORD now = GetTickCount();
        ULONGLONG wraps = static_cast<ULONGLONG>(seen) >> 32;
        if (now < static_cast<DWORD>(seen)) ++wraps;
        const LONGLONG next = static_cast<LONGLONG>(wraps << 32 | now);
        if (__sync_bool_compare_and_swap(&tickState, seen, next)) return static_cast<ULONGLONG>(next);
    }
}

// Condition variables: without the system's, the variable's one pointer
// holds an auto-reset event. A wake sets it, which lets one sleeper go, or
// the next one to sleep; a sleeper that finds its predicate still false
// sleeps again, as with any condition variable.
using InitConditionFunction = VOID(WINAPI*)(PCONDITION_VARIABLE);
using SleepConditionFunction = BOOL(WINAPI*)(PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD);
using WakeConditionFunction = VOID(WINAPI*)(PCONDITION_VARIABLE);

VOID WINAPI InitCondition(PCONDITION_VARIABLE condition) {
    static void* volatile cache = nullptr;
    const InitConditionFunction system = KernelEntry<InitConditionFunction>("InitializeConditionVariable", &cache);
    if (system != nullptr) return system(condition);
    condition->Ptr = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

BOOL WINAPI SleepCondition(PCONDITION_VARIABLE condition, PCRITICAL_SECTION lock, DWORD milliseconds) {
    static void* volatile cache = nullptr;
    const SleepConditionFunction system = KernelEntry<SleepConditionFunction>("SleepConditionVariableCS", &cache);
    if (system != nullptr) return system(condition, lock, milliseconds);
    LeaveCriticalSection(lock);
    const DWORD waited = condition->Ptr != nullptr ? WaitForSingleObject(condition->Ptr, milliseconds) : WAIT_FAILED;
    EnterCriticalSection(lock);
    if (waited == WAIT_OBJECT_0) return TRUE;
    SetLastError(waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : ERROR_INVALID_HANDLE);
    return FALSE;
}

VOID WINAPI WakeCondition(PCONDITION_VARIABLE condition) {
    static void* volatile cache = nullptr;
    const WakeConditionFunction system = KernelEntry<WakeConditionFunction>("WakeConditionVariable", &cache);
    if (system != nullptr) return system(condition);
    if (condition->Ptr != nullptr) SetEvent(condition->Ptr);
}

// InitializeCriticalSectionEx: its flags only tune debugging information.
using InitLockExFunction = BOOL(WINAPI*)(LPCRITICAL_SECTION, DWORD, DWORD);

BOOL WINAPI InitLockEx(LPCRITICAL_SECTION lock, DWORD spinCount, DWORD flags) {
    static void* volatile cache = nullptr;
    const InitLockExFunction system = KernelEntry<InitLockExFunction>("InitializeCriticalSectionEx", &cache);
    if (system != nullptr) return system(lock, spinCount, flags);
    return InitializeCriticalSectionAndSpinCount(lock, spinCount);
}

}  // namespace

// The import slots, under the names the import libraries give them.
extern "C" {
extern void* const tickCount64Slot __asm__("__imp__GetTickCount64@0");
void* const tickCount64Slot = reinterpret_cast<void*>(&TickCount64);
extern void* const initConditionSlot __asm__("__imp__InitializeConditionVariable@4");
void* const initConditionSlot = reinterpret_cast<void*>(&InitCondition);
extern void* const sleepConditionSlot __asm__("__imp__SleepConditionVariableCS@12");
void* const sleepConditionSlot = reinterpret_cast<void*>(&SleepCondition);
extern void* const wakeConditionSlot __asm__("__imp__WakeConditionVariable@4");
void* const wakeConditionSlot = reinterpret_cast<void*>(&WakeCondition);
extern void* const initLockExSlot __asm__("__imp__InitializeCriticalSectionEx@12");
void* const initLockExSlot = reinterpret_cast<void*>(&InitLockEx);
}

#endif
