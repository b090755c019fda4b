#include "tests/fakes/fake_platform.h"

#include <cstring>

#include "platform/process_api.h"
#include "platform/time_api.h"
#include "platform/window_api.h"

namespace {
uintptr_t nextHandle = 0x100;

void CopyOut(char* out, size_t cap, const std::string& text) {
    if (cap == 0) return;
    size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
}  // namespace

FakePlatform& Fake() {
    static FakePlatform fake;
    return fake;
}

void ResetFake() { Fake() = FakePlatform{}; }

uintptr_t AddForeignWindow(const std::string& className, bool minimised) {
    uintptr_t handle = nextHandle++;
    FakeWindow window;
    window.className = className;
    window.minimised = minimised;
    window.visible = true;
    Fake().windows[handle] = window;
    return handle;
}

namespace platform {

MutexHandle CreateNamedMutex(const char* name, bool* alreadyExisted) {
    *alreadyExisted = false;
    if (Fake().mutexCreationFails) return 0;
    *alreadyExisted = Fake().heldByOthers.count(name) != 0;
    MutexHandle handle = nextHandle++;
    Fake().mutexesCreated.push_back(name);
    Fake().openMutexes[handle] = name;
    return handle;
}

void ReleaseMutexHandle(MutexHandle) { ++Fake().mutexReleases; }

void CloseMutexHandle(MutexHandle mutex) {
    ++Fake().mutexCloses;
    Fake().openMutexes.erase(mutex);
}

bool GetModulePath(char* out, size_t cap) {
    CopyOut(out, cap, Fake().modulePath);
    return true;
}

void GetSpecialFolderPath(SpecialFolder folder, char* out, size_t cap) {
    CopyOut(out, cap, folder == SpecialFolder::AppData ? Fake().appDataFolder : Fake().documentsFolder);
}

bool SetCurrentFolder(const char* path) {
    Fake().currentFolder = path;
    return true;
}

bool ReadResourceU32(const char*, int, uint32_t* value) {
    if (!Fake().packageResource) return false;
    *value = *Fake().packageResource;
    return true;
}

void SleepMs(uint32_t ms) {
    Fake().sleeps.push_back(ms);
    Fake().clockMs += ms;
    if (Fake().whileSleeping) Fake().whileSleeping(ms);
}

uint32_t QueryTimeMs() { return Fake().clockMs; }
uint32_t QueryTimerMinPeriod() { return Fake().timerMinPeriod; }
void BeginTimerPeriod(uint32_t periodMs) { Fake().timerPeriodsBegun.push_back(periodMs); }
void EndTimerPeriod(uint32_t periodMs) { Fake().timerPeriodsEnded.push_back(periodMs); }
uint64_t QueryPreciseTimeUs() { return static_cast<uint64_t>(Fake().clockMs) * 1000u + Fake().clockUs; }
void YieldTimeSlice() {
    ++Fake().yields;
    Fake().clockUs += Fake().yieldUs;
    Fake().clockMs += Fake().clockUs / 1000;
    Fake().clockUs %= 1000;
}

WindowHandle FindTopLevelWindow(const char* className) {
    for (auto& [handle, window] : Fake().windows)
        if (window.className == className) return handle;
    return 0;
}

bool IsWindowMinimised(WindowHandle window) { return Fake().windows.at(window).minimised; }

void RestoreWindow(WindowHandle window) {
    FakeWindow& w = Fake().windows.at(window);
    w.minimised = false;
    ++w.restoreCalls;
}

void BringWindowToFront(WindowHandle window) { ++Fake().windows.at(window).frontCalls; }

WindowHandle CreateEngineWindow(uintptr_t, const char* className, const char* title, int32_t, int32_t) {
    if (Fake().windowCreationFails) return 0;
    WindowHandle handle = nextHandle++;
    FakeWindow window;
    window.className = className;
    window.title = title;
    Fake().windows[handle] = window;
    return handle;
}

void ShowEngineWindow(WindowHandle window, int) { Fake().windows.at(window).visible = true; }

void PostCloseMessage(WindowHandle window) { ++Fake().windows.at(window).closeMessages; }

bool PumpWaitingMessages() { return ++Fake().pumpCalls < Fake().pumpsBeforeQuit; }

bool MessageWaiting() { return Fake().messageWaiting = !Fake().messageWaiting; }

bool DispatchNextMessage() { return PumpWaitingMessages(); }

DesktopSize QueryDesktopSize() { return {Fake().desktopWidth, Fake().desktopHeight}; }

void DestroyEngineWindow(WindowHandle window) { Fake().windows.at(window).destroyed = true; }

void PaintClientBlack(WindowHandle, int32_t, int32_t) { ++Fake().blackPaints; }

void InvalidateClient(WindowHandle) { ++Fake().invalidations; }

}  // namespace platform
