// A fixture game folder with a copy of an engine executable, and the waits
// whole-engine tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/driver/driver.h"

namespace engine_test {

inline constexpr DWORD kStartTimeoutMs = 15000;

// A fresh folder under the temporary folder, removed with its contents when
// the fixture ends.
class GameFolder {
public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::wstring& path() const { return path_; }
    // Copies an executable built beside the test program into the folder,
    // with the helper libraries built beside it.
    std::wstring AddExecutable(const std::wstring& builtName, const std::wstring& nameInFolder);
    // Our stand-in script compiler at system\DORuv\DORuv.exe, with its
    // switches (one a line) in DORuv.txt beside it; development-mode games
    // need it to start.
    void AddScriptCompiler(const std::string& switches = "");

private:
    std::wstring path_;
};

// Every visible window of the engine is a dialog: a box came before any
// window of its own.
void ExpectOnlyDialogsVisible(const vtdriver::Process& engine);
// Answers a box with OK and expects the engine to end with code 0.
void PressOkAndExpectCleanExit(const vtdriver::Process& engine, HWND box);

// Reports every box the engine left open, so a failure shows its text.
void ReportOpenDialogs(const vtdriver::Process& engine);
// The game's next box, which must carry the caption: a box of a failed
// check (any other caption) shows its text in the failure.
inline constexpr DWORD kDialogTimeoutMs = 20000;
std::optional<vtdriver::DialogInfo> NextBox(const vtdriver::Process& engine, const std::string& caption,
                                            DWORD timeoutMs = kDialogTimeoutMs);
// Presses a button of a box and waits until the box has gone, so the next
// wait cannot find it again.
void PressAndWaitClosed(const vtdriver::Process& engine, HWND box, int button, DWORD timeoutMs = kDialogTimeoutMs);
// Runs the released engine on one pack built beside the test program, which
// must end by itself without an error box: exit code 0.
void RunPackToItsEnd(const wchar_t* pack);

// Runs the packed game (a file beside the test programs) for a few frames
// and returns its main window's client picture, the engine ended. A box the
// game shows (one of its own checks that failed) fails the test.
std::optional<vtdriver::Image> ShotAfterAFewFrames(const wchar_t* pack);

// A mouse event at a desktop point as the hardware sends it, with its
// absolute position (a later move must not change where it lands).
INPUT MouseInputAt(POINT screen, DWORD flags, DWORD data = 0);

// Whether every channel of a 0xRRGGBB pixel lies within the tolerance of
// the expected colour; the failure names both.
::testing::AssertionResult NearColour(uint32_t seen, uint32_t expected, int tolerance);

// Folder of the running test program, ending in '\'.
std::wstring BuildFolder();

// The class name the engine gives its main window: its own lower-cased path
// with ':' for every '\'.
std::string InstanceClassName(const std::wstring& exePath);
// The engine's main window once it is shown; when it never is, the boxes
// the engine showed instead are reported.
std::optional<vtdriver::WindowInfo> WaitForMainWindow(const vtdriver::Process& engine, const std::wstring& exePath);

// Keys as the keyboard sends them, to whatever holds the focus: a popup
// menu's modal loop has it, so the main window cannot be raised first.
bool PressKeys(const std::vector<WORD>& keys);
// Whether one of the engine's popup menus is showing.
bool PopupShown(const vtdriver::Process& engine);

}  // namespace engine_test
