// Drives a Win32 program from outside, the way a player would: start it,
// find its windows and message boxes, press their buttons, look at its
// pixels, type and click. Every wait takes a time-out so a test can fail but
// never hang.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vtdriver {

// ---------------------------------------------------------------- text

std::string ToUtf8(const std::wstring& wide);
std::wstring FromUtf8(const std::string& utf8);
// Escapes quotes, backslashes and control characters so that a text fits on
// one line between double quotes; other UTF-8 passes unchanged.
std::string Escape(const std::string& utf8);

// ---------------------------------------------------------------- processes

// Owns the process handle. A process still running when its record is
// destroyed is terminated, so a failing test leaves nothing behind.
class Process {
public:
    Process() = default;
    Process(HANDLE handle, DWORD pid) : handle_(handle), pid_(pid) {}
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    bool valid() const { return handle_ != nullptr; }
    HANDLE handle() const { return handle_; }
    DWORD pid() const { return pid_; }
    bool running() const;
    // Leave the process running when the record goes away.
    void detach() { kill_on_destroy_ = false; }

private:
    void Release();

    HANDLE handle_ = nullptr;
    DWORD pid_ = 0;
    bool kill_on_destroy_ = true;
};

// `args` is appended after the quoted executable path as it is. An empty
// `cwd` keeps the caller's folder. Handles are not inherited: a child that
// held our stdout open would outlive us and block whoever reads it.
std::optional<Process> Launch(const std::wstring& exe, const std::wstring& cwd,
                              const std::wstring& args,
                              std::string* error = nullptr);

struct ExitResult {
    enum class Status { Exited, TimedOut, Failed };
    Status status = Status::Failed;
    DWORD code = 0;
    bool exited() const { return status == Status::Exited; }
    bool timed_out() const { return status == Status::TimedOut; }
};
ExitResult WaitExit(const Process& proc, DWORD timeout_ms);
// Terminates and waits (bounded) for the process to be gone.
bool Kill(const Process& proc, UINT exit_code = 0xDEAD);

// ---------------------------------------------------------------- windows

struct WindowInfo {
    HWND hwnd = nullptr;
    DWORD pid = 0;
    std::string class_name;    // UTF-8
    std::string caption;       // UTF-8, exactly as the window holds it
    std::string caption_ansi;  // the same caption in the ANSI code page
    bool visible = false;
    bool iconic = false;
    int client_width = 0;
    int client_height = 0;
    POINT client_origin{};     // client (0,0) in screen coordinates
};

WindowInfo Describe(HWND hwnd);
// Top-level windows owned by the process, in z-order (topmost first).
std::vector<WindowInfo> ListWindows(const Process& proc);

struct WindowFilter {
    std::optional<std::string> class_name;  // exact match, UTF-8
    std::optional<std::string> caption;     // exact match, UTF-8
    bool visible_only = true;
    bool Matches(const WindowInfo& w) const;
};

enum class WaitOutcome { Found, TimedOut, ProcessExited };

// Polls until a window of `proc` satisfies `pred`. Gives up early when the
// process exits, since no window can appear after that.
std::optional<WindowInfo> WaitForWindow(
    const Process& proc, const std::function<bool(const WindowInfo&)>& pred,
    DWORD timeout_ms, WaitOutcome* outcome = nullptr);
std::optional<WindowInfo> WaitForWindow(const Process& proc,
                                        const WindowFilter& filter,
                                        DWORD timeout_ms,
                                        WaitOutcome* outcome = nullptr);
// Waits until no visible top-level window of `proc` satisfies `pred`.
bool WaitForNoWindow(const Process& proc,
                     const std::function<bool(const WindowInfo&)>& pred,
                     DWORD timeout_ms);
// A visible top-level window of the class from any process but
// `exclude_pid`: finds what a program started by the one under test shows.
std::optional<WindowInfo> WaitForWindowOfAnyProcess(const std::string& class_name, DWORD exclude_pid,
                                                    DWORD timeout_ms);

// A process the test did not start (for example one started by the program
// under test), opened so that it can be watched, read and ended.
std::optional<Process> AttachProcess(DWORD pid);
// The process that started `pid`, or 0.
DWORD ParentProcessId(DWORD pid);
// Whether the process has the module (a DLL's file name, any case) loaded.
bool ModuleLoaded(DWORD pid, const std::wstring& module_name);
// The words of the command line the process was started with, read from
// its own process parameters; none when it cannot be read.
std::optional<std::vector<std::wstring>> ProcessArguments(const Process& proc);

// ---------------------------------------------------------------- dialogs

inline constexpr char kDialogClass[] = "#32770";
// The id the system gives to the static that holds a message box's text
// (the same under Wine as on Windows).
inline constexpr int kMessageStaticId = 0xFFFF;

struct Control {
    HWND hwnd = nullptr;
    int id = 0;
    std::string class_name;
    std::string text;
    LONG style = 0;
    bool visible = false;
};

struct Button {
    int id = 0;
    std::string text;  // raw, mnemonic '&' kept
};

struct DialogInfo {
    WindowInfo window;
    std::string message;     // the message text of a message box, if any
    int message_id = -1;     // id of the static that holds it, -1 if none
    std::vector<Control> controls;
    std::vector<Button> buttons;  // visible push buttons, in child order

    const std::string& caption() const { return window.caption; }
    HWND hwnd() const { return window.hwnd; }
    const Control* FindControl(int id) const;
    std::optional<std::string> ControlText(int id) const;
    // "1:OK,2:Cancel"
    std::string ButtonList() const;
};

DialogInfo DescribeDialog(HWND dialog);
// Visible dialogs (class "#32770") of the process.
std::vector<DialogInfo> ListDialogs(const Process& proc);
std::optional<DialogInfo> WaitForDialog(const Process& proc, DWORD timeout_ms,
                                        WaitOutcome* outcome = nullptr);
// Visible dialogs of every process whose program file is named `image`
// ("game.exe", ASCII case ignored), with the owner's process id.
std::vector<std::pair<DWORD, DialogInfo>> ListDialogsOfImage(const std::string& image);
// The button a dialog's Enter presses: its default push button, else the
// first button, else IDOK.
int DefaultButton(const DialogInfo& dialog);
// Re-reads the control texts of a dialog (a custom dialog may fill them
// after it shows).
std::optional<std::string> ControlText(HWND dialog, int id);

// Replaces a control's text (WM_SETTEXT), as typing over it would.
bool SetControlText(HWND dialog, int id, const std::string& utf8);
// Whether the window's system menu offers Close (SC_CLOSE).
bool HasCloseItem(HWND hwnd);

enum class PressMethod {
    Command,  // WM_COMMAND(id, BN_CLICKED) posted to the dialog
    Click,    // BM_CLICK to the button; needs the dialog active
};
bool PressButton(HWND dialog, int id, PressMethod method = PressMethod::Command);

// ---------------------------------------------------------------- window state

bool RequestClose(HWND hwnd);    // posts WM_CLOSE
bool MinimizeWindow(HWND hwnd);  // posts WM_SYSCOMMAND SC_MINIMIZE, as the title button does
bool RestoreWindow(HWND hwnd);   // posts WM_SYSCOMMAND SC_RESTORE
bool IsMinimized(HWND hwnd);
// Makes the window the foreground window and waits (bounded) until it is.
bool BringToFront(HWND hwnd, DWORD timeout_ms = 2000);
// Polls `cond` every few milliseconds until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeout_ms);

// ---------------------------------------------------------------- pixels

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // top row first, 4 bytes per pixel
    // 0xRRGGBB
    std::uint32_t Rgb(int x, int y) const;
};

// Under Wine 8, from another process, both BitBlt sources copy what is on
// the screen, Direct3D output included, exactly; from the window's DC the
// covered parts come back black, and PrintWindow gives an all-black image.
// So the default raises the window and copies from the screen DC.
enum class CaptureMethod {
    Screen,     // raise the window, BitBlt from the screen DC at its client position
    WindowDC,   // BitBlt from GetDC(hwnd) as the window stands
    PrintWindow,
};
// Fails (rather than returning someone else's pixels) when a Screen capture
// cannot bring the window uncovered to the front.
std::optional<Image> CaptureClient(HWND hwnd,
                                   CaptureMethod method = CaptureMethod::Screen);
// 24-bit bottom-up BMP, the form every reader accepts.
bool WriteBmp(const Image& image, const std::wstring& path);

// ---------------------------------------------------------------- input

// Both reach a window of another process under Wine 8. SendInput is what a
// player's keyboard and mouse produce (WM_KEYDOWN, the WM_CHAR that the
// target's TranslateMessage makes from it, key state, mouse position), but
// it needs the window in front and uncovered. Posted messages need neither,
// yet skip the keyboard state: characters are posted as WM_CHAR only, and
// named keys as WM_KEYDOWN/WM_KEYUP (the target still translates those).
enum class InputMethod {
    SendInput,
    Messages,
};

// `keys`: UTF-8 text; "{Name}" stands for a named key and "{Mod+Name}" for a
// chord, e.g. "abc{Enter}{Alt+Enter}{F1}{Left}"; "{{}" types "{".
// Returns false on a malformed key string or when sending fails.
bool SendKeys(HWND hwnd, const std::string& keys,
              InputMethod method = InputMethod::SendInput,
              std::string* error = nullptr);

enum class MouseButton { Left, Right, Middle };
// Coordinates are client coordinates of `hwnd`.
bool MoveMouse(HWND hwnd, int x, int y,
               InputMethod method = InputMethod::SendInput);
bool Click(HWND hwnd, int x, int y, MouseButton button = MouseButton::Left,
           InputMethod method = InputMethod::SendInput);

}  // namespace vtdriver
