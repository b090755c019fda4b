// Native stand-in of the engine lock: a recursive mutex, as a critical section is.
#include <mutex>

#include "platform/lock_api.h"

namespace platform {

LockHandle CreateEngineLockObject() { return LockHandle{new std::recursive_mutex}; }

void DeleteEngineLockObject(LockHandle& lock) {
    delete static_cast<std::recursive_mutex*>(lock.impl);
    lock.impl = nullptr;
}

void EnterLock(LockHandle lock) {
    if (lock.impl != nullptr) static_cast<std::recursive_mutex*>(lock.impl)->lock();
}

void LeaveLock(LockHandle lock) {
    if (lock.impl != nullptr) static_cast<std::recursive_mutex*>(lock.impl)->unlock();
}

}  // namespace platform
