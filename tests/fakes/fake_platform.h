// A scriptable operating system for native tests of the engine logic:
// mutexes, the module path, folders, resources and windows.
#pragma once

#include <cstdint>
#include <map>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
    // The windows the engine creates itself.
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;  // outer rectangle
    void* record = nullptr;
    std::vector<std::pair<uint32_t, std::string>> systemMenuItems;
    std::vector<std::string> zOrder;  // "top", "bottom", "topmost", "nottopmost", "behind"
    std::vector<int> showCommands;
    int dropTargets = 0;
    std::vector<std::pair<int32_t, int32_t>> regionSizes;  // the pictures regions were made from
    std::vector<uint32_t> postedCommands;
    std::vector<uint32_t> captionPresses;  // the packed positions of caption presses posted
};

// One picture copy into a window.
struct FakePictureCopy {
    uintptr_t window;
    int32_t headerWidth, headerHeight;
    const uint8_t* pixels;
    int32_t dx, dy, dw, dh, sx, sy, sw, sh;
    bool colorOnColor;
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
    // the time slice lets yieldUs pass, each pause of a polling loop pauseUs.
    uint32_t clockUs = 0;
    uint32_t yieldUs = 100;
    int yields = 0;
    uint32_t pauseUs = 10;
    int pauses = 0;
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
    // The monitors (left, top, right, bottom and device name); none: one of
    // the desktop's size, "\\.\DISPLAY1". The nearest to a point is the one
    // that holds it, else the first. monitorUnreadable: no information.
    struct Monitor {
        int32_t left, top, right, bottom;
        std::string device;
    };
    std::vector<Monitor> monitors;
    bool monitorUnreadable = false;
    // The display devices by index; a name not listed is index 0.
    std::vector<std::string> displayDevices = {"\\\\.\\DISPLAY1"};
    int blackPaints = 0;
    int invalidations = 0;
    // The frame of a captioned window is 16 wide and 39 high; a thick frame
    // adds 8 to each.
    struct { int32_t left = 0, top = 0, right = 1280, bottom = 984; } workArea;
    bool workAreaReadable = true;
    std::vector<FakePictureCopy> pictureCopies;
    std::vector<std::string> classesRegistered;
    bool classRegistrationFails = false;
    int flashes = 0;
    bool flashMissing = false;
    int quitPosts = 0;
    std::vector<std::string> droppedFiles;  // names of the pending drop
    std::set<std::string> folders;          // names that are folders
    int dropsFinished = 0;
};

FakePlatform& Fake();
void ResetFake();
// Adds a window as if another process had created it; returns its handle.
uintptr_t AddForeignWindow(const std::string& className, bool minimised);
