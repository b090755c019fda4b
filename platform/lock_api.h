// The engine's one lock: a critical section, recursive on its owning thread.
#pragma once

#include <cstdint>

namespace platform {

struct LockHandle {
    void* impl = nullptr;
};

LockHandle CreateEngineLockObject();
void DeleteEngineLockObject(LockHandle& lock);
void EnterLock(LockHandle lock);
void LeaveLock(LockHandle lock);

}  // namespace platform
