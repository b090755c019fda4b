/*
 * Plays the system's windows, mutexes, clock, message queue, monitors and dropped files from one
 * shared record, which a test fills in and reads back. Window calls look their window up by
 * handle, and those that use `at` throw for an unknown one, so a window must first come from
 * CreateNativeWindow or AddForeignWindow. No real time passes: the clock moves when the code under
 * test sleeps, yields or pauses. ResetFake replaces the record but keeps the handle counter
 * running, so old handles are not given out again.
 */
#include "tests/fakes/fake_platform.h"

#include "platform/menu_api.h"

#include <cstring>

#include "platform/process_api.h"
#include "platform/time_api.h"
#include "platform/window_api.h"

namespace {
uintptr_t nextHandle = 0x100;

// Copies at most cap - 1 bytes and ends the text: "abcdef" into 4 bytes gives "abc". Zero is
// turned away first because cap - 1 would wrap to a huge size.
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

// Adds a window the engine did not make, for FindTopLevelWindow to find by its class name.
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
    // A failed creation records nothing and leaves alreadyExisted false.
    if (Fake().mutexCreationFails) return 0;
    *alreadyExisted = Fake().heldByOthers.count(name) != 0;
    // A name held by others still gives a handle, as on Windows, so only alreadyExisted tells the
    // caller about the other holder.
    MutexHandle handle = nextHandle++;
    Fake().mutexesCreated.push_back(name);
    Fake().openMutexes[handle] = name;
    return handle;
}

// Only counted: the mutex stays in openMutexes until its handle is closed.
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
    // Without a resource the caller's value is left untouched.
    if (!Fake().packageResource) return false;
    *value = *Fake().packageResource;
    return true;
}

void SleepMs(uint32_t ms) {
    Fake().sleeps.push_back(ms);
    // The clock moves before the hook runs, so whileSleeping already sees the time at the end of
    // the sleep.
    Fake().clockMs += ms;
    if (Fake().whileSleeping) Fake().whileSleeping(ms);
}

uint32_t QueryTimeMs() { return Fake().clockMs; }
uint32_t QueryTimerMinPeriod() { return Fake().timerMinPeriod; }
void BeginTimerPeriod(uint32_t periodMs) { Fake().timerPeriodsBegun.push_back(periodMs); }
void EndTimerPeriod(uint32_t periodMs) { Fake().timerPeriodsEnded.push_back(periodMs); }
// clockUs holds the part below a millisecond: 5 ms and 250 us give 5250. The widening comes before
// the multiplication because a 32-bit product would wrap after about 71 minutes.
uint64_t QueryPreciseTimeUs() { return static_cast<uint64_t>(Fake().clockMs) * 1000u + Fake().clockUs; }
namespace {

// Carries full milliseconds into clockMs: from clockUs 900, a step of 250 makes 1150, so clockMs
// rises by 1 and 150 stays. The division must come before the remainder, or the carry would be
// lost.
void AdvanceCounterUs(uint32_t us) {
    Fake().clockUs += us;
    Fake().clockMs += Fake().clockUs / 1000;
    Fake().clockUs %= 1000;
}

}  // namespace

void YieldTimeSlice() {
    ++Fake().yields;
    // With yieldUs at 0 a yield leaves the clock where it is.
    AdvanceCounterUs(Fake().yieldUs);
}

void PauseProcessor() {
    ++Fake().pauses;
    AdvanceCounterUs(Fake().pauseUs);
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

bool RegisterEngineWindowClass(uintptr_t, const char* className) {
    // The name is noted even when the registration is set to fail.
    Fake().classesRegistered.push_back(className);
    return !Fake().classRegistrationFails;
}

WindowHandle CreateNativeWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                                int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t, void* record) {
    if (Fake().windowCreationFails) return 0;
    WindowHandle handle = nextHandle++;
    FakeWindow window;
    window.className = className;
    window.title = title;
    window.style = style;
    window.exStyle = exStyle;
    // Position and size are those of the outer window, frame included; GetWindowClientRect takes
    // the frame off again.
    window.x = x;
    window.y = y;
    window.width = width;
    window.height = height;
    window.record = record;
    Fake().windows[handle] = window;
    return handle;
}

void* WindowRecordOf(WindowHandle window) { return Fake().windows.at(window).record; }

bool QueryWorkArea(WindowRect* area) {
    if (!Fake().workAreaReadable) return false;
    *area = {Fake().workArea.left, Fake().workArea.top, Fake().workArea.right, Fake().workArea.bottom};
    return true;
}

// Gives the outer rectangle around a client area at the origin. With a caption and no thick frame,
// 640 by 480 becomes {-8, -31, 648, 488}, which is 656 by 519; a thick frame adds 4 more on each
// side. The caption test compares the whole mask because that style is more than one bit on
// Windows, and a plain border must not count as a caption.
WindowRect AdjustClientRect(int32_t width, int32_t height, uint32_t style, uint32_t) {
    int32_t side = (style & kStyleCaption) == kStyleCaption ? 8 : 0;
    int32_t caption = side != 0 ? 23 : 0;
    if ((style & kStyleThickFrame) != 0) side += 4;
    return {-side, -(side + caption), width + side, height + side};
}

void InsertSystemMenuItem(WindowHandle window, uint32_t id, const char* text) {
    Fake().windows.at(window).systemMenuItems.emplace_back(id, text);
}

void PlaceWindowInZOrder(WindowHandle window, ZPlace place, WindowHandle, uint32_t) {
    static const char* const names[] = {"top", "bottom", "topmost", "nottopmost", "behind"};
    // The place's number is the index here, so the names must stay in the order of ZPlace.
    Fake().windows.at(window).zOrder.push_back(names[static_cast<int>(place)]);
}

void AcceptDroppedFiles(WindowHandle window) { ++Fake().windows.at(window).dropTargets; }
void SetArrowCursor() {}

uint32_t GetWindowStyleBits(WindowHandle window) { return Fake().windows.at(window).style; }
uint32_t GetWindowExStyleBits(WindowHandle window) { return Fake().windows.at(window).exStyle; }
void SetWindowStyleBits(WindowHandle window, uint32_t style) { Fake().windows.at(window).style = style; }

void SetWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t) {
    FakeWindow& w = Fake().windows.at(window);
    w.x = x;
    w.y = y;
}

void MoveAndSizeWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
    FakeWindow& w = Fake().windows.at(window);
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
}

void ShowWindowAs(WindowHandle window, int showCommand) {
    FakeWindow& w = Fake().windows.at(window);
    w.showCommands.push_back(showCommand);
    // Minimising leaves `visible` as it was, and showing does not clear `minimised`; RestoreWindow
    // and OpenIconicWindow do that.
    if (showCommand == kShowHide) w.visible = false;
    else if (showCommand == kShowMinimize) w.minimised = true;
    else w.visible = true;
}

void SetWindowTitle(WindowHandle window, const char* title) { Fake().windows.at(window).title = title; }

bool GetWindowOuterRect(WindowHandle window, WindowRect* rect) {
    const FakeWindow& w = Fake().windows.at(window);
    *rect = {w.x, w.y, w.x + w.width, w.y + w.height};
    return true;
}

bool GetWindowClientRect(WindowHandle window, WindowRect* rect) {
    const FakeWindow& w = Fake().windows.at(window);
    // Around an empty client area the rectangle is the frame alone, so its width and height are
    // what the frame adds. A captioned window of 656 by 519 loses 16 and 39 and gives 640 by 480,
    // or 460 high with a menu bar of 20.
    const WindowRect frame = AdjustClientRect(0, 0, w.style, w.exStyle);
    // A menu bar takes its height from the client area.
    *rect = {0, 0, w.width - (frame.Right - frame.Left),
             w.height - (frame.Bottom - frame.Top) - WindowMenuBarHeight(window)};
    return true;
}

bool WindowVisible(WindowHandle window) { return Fake().windows.at(window).visible; }
void FocusWindow(WindowHandle) {}
void OpenIconicWindow(WindowHandle window) { Fake().windows.at(window).minimised = false; }

int32_t FlashTaskbarButton(WindowHandle, uint32_t, uint32_t) {
    // The -1 is returned before the count, so `flashes` holds only the calls that were answered.
    if (Fake().flashMissing) return -1;
    ++Fake().flashes;
    return 0;
}

void PostSystemCommand(WindowHandle window, uint32_t command) {
    Fake().windows.at(window).postedCommands.push_back(command);
}

void PostCaptionPress(WindowHandle window, uint32_t position) {
    Fake().windows.at(window).captionPresses.push_back(position);
}

// The client area starts at the outer top-left corner: the fake draws no frame.
bool DesktopToClient(WindowHandle window, int32_t* x, int32_t* y) {
    const FakeWindow& w = Fake().windows.at(window);
    *x -= w.x;
    *y -= w.y;
    return true;
}

void PostQuit(int32_t) { ++Fake().quitPosts; }

intptr_t DefaultWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

int32_t SetWindowRegionFromPixels(WindowHandle window, const uint8_t*, int32_t width, int32_t height) {
    Fake().windows.at(window).regionSizes.emplace_back(width, height);
    return 0;
}

void DeleteRegionBitmap() {}

void CopyPictureToWindow(WindowHandle window, const void* header, const uint8_t* pixels, const PictureCopy& copy,
                         bool colorOnColor) {
    // Read as 32-bit words, a bitmap info header has its own size first, then width and height.
    // The pixels are recorded by address, so a test may look at them only while the caller's
    // buffer lives.
    const auto* h = static_cast<const int32_t*>(header);
    Fake().pictureCopies.push_back({window, h[1], h[2], pixels, copy.DestinationX, copy.DestinationY,
                                    copy.DestinationWidth, copy.DestinationHeight, copy.SourceX, copy.SourceY,
                                    copy.SourceWidth, copy.SourceHeight, colorOnColor});
}

bool QueryMonitorAt(int32_t x, int32_t y, WindowRect* rect, char* deviceName, size_t bytes) {
    if (Fake().monitorUnreadable) return false;
    // With no monitors listed, the desktop itself is the single monitor, at the origin.
    if (Fake().monitors.empty()) {
        *rect = {0, 0, Fake().desktopWidth, Fake().desktopHeight};
        CopyOut(deviceName, bytes, "\\\\.\\DISPLAY1");
        return true;
    }
    // The first monitor is the answer for a point outside them all; no distance is measured. Right
    // and bottom edges are exclusive: with monitors at 0 to 1920 and 1920 to 3840, x = 1920
    // belongs to the second.
    const FakePlatform::Monitor* nearest = &Fake().monitors.front();
    for (const FakePlatform::Monitor& m : Fake().monitors)
        if (x >= m.left && x < m.right && y >= m.top && y < m.bottom) nearest = &m;
    *rect = {nearest->left, nearest->top, nearest->right, nearest->bottom};
    CopyOut(deviceName, bytes, nearest->device.c_str());
    return true;
}

int32_t DisplayDeviceIndex(const char* deviceName) {
    for (size_t i = 0; i < Fake().displayDevices.size(); ++i)
        if (Fake().displayDevices[i] == deviceName) return static_cast<int32_t>(i);
    // An unknown name gives 0, the same answer as the first device.
    return 0;
}

uint32_t DroppedFileTotal(uintptr_t) { return static_cast<uint32_t>(Fake().droppedFiles.size()); }

void DroppedFileName(uintptr_t, uint32_t i, char* out, size_t bytes) {
    // An index past the list throws instead of giving an empty name.
    CopyOut(out, bytes, Fake().droppedFiles.at(i));
}

// Compares the path as text with the folders the test listed; no disk is asked.
bool IsFolderOrUnreadable(const char* path) { return Fake().folders.count(path) != 0; }

void FinishDrop(uintptr_t) { ++Fake().dropsFinished; }

void ShowEngineWindow(WindowHandle window, int) { Fake().windows.at(window).visible = true; }

void PostCloseMessage(WindowHandle window) { ++Fake().windows.at(window).closeMessages; }

// Returns true until call number pumpsBeforeQuit: with 3, two calls return true and the third and
// later ones false, which is how a test ends a message loop.
bool PumpWaitingMessages() { return ++Fake().pumpCalls < Fake().pumpsBeforeQuit; }

// The answer flips on every call, so a loop that runs while a message waits comes to an end.
bool MessageWaiting() { return Fake().messageWaiting = !Fake().messageWaiting; }

// Draws on the same count as PumpWaitingMessages, so a mix of both calls reaches the quit
// together.
bool DispatchNextMessage() { return PumpWaitingMessages(); }

DesktopSize QueryDesktopSize() { return {Fake().desktopWidth, Fake().desktopHeight}; }

void DestroyEngineWindow(WindowHandle window) {
    // The window is marked, not erased, so a test can still look at it and later calls with its
    // handle do not throw. An unknown handle is ignored here.
    if (Fake().windows.count(window) != 0) Fake().windows.at(window).destroyed = true;
}

void PaintClientBlack(WindowHandle, int32_t, int32_t) { ++Fake().blackPaints; }

void InvalidateClient(WindowHandle) { ++Fake().invalidations; }

}  // namespace platform
