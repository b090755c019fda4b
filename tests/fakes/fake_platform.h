// A scriptable operating system for native tests of the engine logic:
// mutexes, the module path, folders, resources and windows.
#pragma once

#include <cstdint>
#include <map>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct FakeWindow {
    std::string className;
    std::string title;
    bool minimised = false;
    bool visible = false;
    int restoreCalls = 0;
    int frontCalls = 0;
    int closeMessages = 0;
    bool destroyed = false;
};

struct FakePlatform {
    // Mutex names other processes hold.
    std::set<std::string> heldByOthers;
    bool mutexCreationFails = false;
    std::vector<std::string> mutexesCreated;       // in order of creation
    std::map<uintptr_t, std::string> openMutexes;  // handle -> name, until closed
    int mutexCloses = 0;
    int mutexReleases = 0;

    std::string modulePath = "C:\\Games\\Demo\\Vantor.exe";
    std::string appDataFolder = "C:\\users\\player\\AppData\\Roaming";
    std::string documentsFolder = "C:\\users\\player\\Documents";
    std::string currentFolder;

    std::optional<uint32_t> packageResource = 4u;

    // The multimedia timer: sleeping advances it, nothing else does.
    uint32_t clockMs = 0;
    // The performance counter reads clockMs * 1000 + clockUs; each yield of
    // the time slice lets yieldUs pass.
    uint32_t clockUs = 0;
    uint32_t yieldUs = 100;
    int yields = 0;
    std::vector<uint32_t> sleeps;
    // Runs after each sleep (the clock already advanced): what happens
    // meanwhile in the rest of the system.
    std::function<void(uint32_t)> whileSleeping;
    uint32_t timerMinPeriod = 1;
    std::vector<uint32_t> timerPeriodsBegun;
    std::vector<uint32_t> timerPeriodsEnded;

    std::map<uintptr_t, FakeWindow> windows;
    bool windowCreationFails = false;
    // The main loop's pump returns "quit" after this many calls.
    int pumpsBeforeQuit = 1;
    int pumpCalls = 0;
    bool messageWaiting = false;  // alternates: one message per drain
    int32_t desktopWidth = 1280;
    int32_t desktopHeight = 1024;
    int blackPaints = 0;
    int invalidations = 0;
};

FakePlatform& Fake();
void ResetFake();
// Adds a window as if another process had created it; returns its handle.
uintptr_t AddForeignWindow(const std::string& className, bool minimised);
