/*
 * Wraps a heap-allocated critical section in a handle. The thread that holds it may enter again,
 * but must leave as often as it entered.
 */
#include <windows.h>

#include "platform/lock_api.h"

namespace platform {

LockHandle CreateEngineLockObject() {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSection(section);
    return LockHandle{section};
}

void DeleteEngineLockObject(LockHandle& lock) {
    if (lock.impl == nullptr) return;
    auto* section = static_cast<CRITICAL_SECTION*>(lock.impl);
    DeleteCriticalSection(section);
    delete section;
    // Clears only this handle; other copies must no longer be used.
    lock.impl = nullptr;
}

void EnterLock(LockHandle lock) {
    if (lock.impl != nullptr) EnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock.impl));
}

void LeaveLock(LockHandle lock) {
    if (lock.impl != nullptr) LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock.impl));
}

}  // namespace platform
