/*
 * Drives other Windows programs from outside: it starts or attaches to a process, finds its
 * windows and dialogs, reads their text and pixels, and feeds them keys, clicks and button
 * presses. Windows are enumerated afresh on each poll and described as snapshots, which age as
 * soon as they are returned. Real input and screen capture first go through BringToFront, because
 * both act on whatever is on top; posted messages need no focus. Waits poll against a deadline.
 * Window text is handled as UTF-16 inside and handed out as UTF-8.
 */
#include "driver.h"

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace vtdriver {

namespace {

// The pause between two checks in WaitUntil and WaitForWindow. A wait can overrun its time-out by
// about this much plus the time of one check.
constexpr DWORD kPollMs = 20;
// A window that does not answer WM_GETTEXT within this is treated as hung
// rather than letting the caller block on it.
constexpr UINT kMessageTimeoutMs = 1000;

// A window may vanish between being enumerated and being asked; the name is then empty rather than
// an error. Window class names fit in 256 characters.
std::string ClassNameOf(HWND hwnd) {
    wchar_t buf[256] = {};
    int n = GetClassNameW(hwnd, buf, 256);
    return ToUtf8(std::wstring(buf, n > 0 ? n : 0));
}

// Top-level captions are read from the window manager's copy so that a
// hung program cannot block us; controls of another process only answer
// WM_GETTEXT, so that is sent with a time-out.
std::wstring TopLevelText(HWND hwnd) {
    // Captions longer than this buffer are cut, not refused.
    std::wstring buf(4096, L'\0');
    int n = InternalGetWindowText(hwnd, buf.data(), static_cast<int>(buf.size()));
    buf.resize(n > 0 ? n : 0);
    return buf;
}

// An empty result means either an empty control or one that did not answer in time. Two messages
// are sent, so a slow control can cost up to twice the time-out.
std::wstring ControlTextW(HWND hwnd) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &len))
        return {};
    // WM_GETTEXT takes the buffer size with the terminating null counted, while WM_GETTEXTLENGTH
    // leaves it out.
    std::wstring buf(len + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buf.size(),
                             reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG, kMessageTimeoutMs, &got))
        return {};
    // The text may change between the two messages. Taking the smaller count drops the spare
    // terminator slot and keeps the result within the length first announced.
    buf.resize(std::min<size_t>(got, len));
    return buf;
}

// Converts to the system's ANSI code page. Characters that page lacks are replaced, so the result
// may not convert back to the same text.
std::string ToAnsi(const std::wstring& wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                            out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring QuoteArg(const std::wstring& arg) {
    // The quoting rules CommandLineToArgvW and the C runtime undo.
    std::wstring out = L"\"";
    // Backslashes are held back and counted, because whether they must be doubled depends on the
    // character that follows the run.
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before other characters the
        // run stays as it is.
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

// ---------------------------------------------------------------- text

std::string ToUtf8(const std::wstring& wide) {
    // The conversion call treats a length of zero as an error, so empty text returns early.
    // Passing the length explicitly keeps embedded nulls and adds no terminator; the first call
    // measures, the second converts.
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                            out.data(), n, nullptr, nullptr);
    return out;
}

// The reverse of ToUtf8. Without the strict flag, malformed UTF-8 turns into replacement
// characters instead of failing the conversion.
std::wstring FromUtf8(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                            out.data(), n);
    return out;
}

// Makes text fit inside double quotes on one line; a byte of 0x07 becomes \x07. Bytes from 0x80 up
// pass unchanged, so UTF-8 stays readable. The loop variable must be unsigned, or those bytes
// would be negative and count as control characters.
std::string Escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// ---------------------------------------------------------------- processes

Process::Process(Process&& other) noexcept
    : handle_(other.handle_), pid_(other.pid_), kill_on_destroy_(other.kill_on_destroy_) {
    // The source gives up its handle, so its destructor neither closes the handle nor kills the
    // process that now belongs here.
    other.handle_ = nullptr;
    other.pid_ = 0;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The process held so far is let go first, which may kill it. The self-assignment test
        // above keeps an object from releasing the handle it is about to copy.
        Release();
        handle_ = other.handle_;
        pid_ = other.pid_;
        kill_on_destroy_ = other.kill_on_destroy_;
        other.handle_ = nullptr;
        other.pid_ = 0;
    }
    return *this;
}

Process::~Process() { Release(); }

// Killing comes before closing, because Kill works through the handle. Kill can wait up to five
// seconds, and so can a destructor or an assignment that ends up here.
void Process::Release() {
    if (!handle_) return;
    if (kill_on_destroy_ && running()) Kill(*this);
    CloseHandle(handle_);
    handle_ = nullptr;
}

bool Process::running() const {
    // A process handle becomes signalled when the process ends, so a zero wait that times out
    // means it still runs. The exit code would be ambiguous, since a program may itself exit with
    // the value of STILL_ACTIVE.
    return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

std::optional<Process> Launch(const std::wstring& exe, const std::wstring& cwd,
                              const std::wstring& args, std::string* error) {
    // The program path is repeated as the first word, since the started program takes that word as
    // its own name. args is appended as it stands, so the caller must have quoted it.
    std::wstring cmdline = QuoteArg(exe);
    if (!args.empty()) cmdline += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. An empty
    // cwd lets the child start in our current directory, and no handles are inherited.
    if (!CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
        if (error)
            *error = "CreateProcess failed, error " + std::to_string(GetLastError());
        return std::nullopt;
    }
    // Nothing here uses the main thread's handle. The process handle passes to the returned
    // Process, which closes it.
    CloseHandle(pi.hThread);
    return Process(pi.hProcess, pi.dwProcessId);
}

// The result keeps its initial status when the handle is invalid or the wait or the exit code
// query fails, so that case differs from a time-out. Exited is set after the code has been read.
ExitResult WaitExit(const Process& proc, DWORD timeout_ms) {
    ExitResult r;
    if (!proc.valid()) return r;
    DWORD w = WaitForSingleObject(proc.handle(), timeout_ms);
    if (w == WAIT_TIMEOUT) {
        r.status = ExitResult::Status::TimedOut;
    } else if (w == WAIT_OBJECT_0 && GetExitCodeProcess(proc.handle(), &r.code)) {
        r.status = ExitResult::Status::Exited;
    }
    return r;
}

// True means the process is gone, including when it had ended before the call. TerminateProcess
// only starts the end, so the wait decides; it also covers a process that exits by itself just
// after the check.
bool Kill(const Process& proc, UINT exit_code) {
    if (!proc.valid()) return false;
    if (!proc.running()) return true;
    TerminateProcess(proc.handle(), exit_code);
    return WaitForSingleObject(proc.handle(), 5000) == WAIT_OBJECT_0;
}

// ---------------------------------------------------------------- windows

WindowInfo Describe(HWND hwnd) {
    WindowInfo w;
    w.hwnd = hwnd;
    GetWindowThreadProcessId(hwnd, &w.pid);
    w.class_name = ClassNameOf(hwnd);
    std::wstring caption = TopLevelText(hwnd);
    w.caption = ToUtf8(caption);
    w.caption_ansi = ToAnsi(caption);
    w.visible = IsWindowVisible(hwnd) != FALSE;
    w.iconic = IsIconic(hwnd) != FALSE;
    RECT rc{};
    if (GetClientRect(hwnd, &rc)) {
        w.client_width = rc.right - rc.left;
        w.client_height = rc.bottom - rc.top;
    }
    // The client area starts at 0,0 in its own coordinates; its place on the screen is what
    // CaptureClient needs to copy from the screen.
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    w.client_origin = origin;
    return w;
}

namespace {

// Passed through the callback's LPARAM: pid is what to look for, found is what has matched so far.
struct ProcessWindows {
    DWORD pid;
    std::vector<HWND> found;
};

// Named functions, not lambdas: the 32-bit build needs the callbacks stdcall.
BOOL CALLBACK CollectProcessWindow(HWND hwnd, LPARAM lp) {
    auto* c = reinterpret_cast<ProcessWindows*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == c->pid) c->found.push_back(hwnd);
    return TRUE;
}

BOOL CALLBACK CollectChildWindow(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

}  // namespace

// Handles are gathered first and described after the enumeration has ended. Hidden windows are
// included, and the topmost window comes first, as EnumWindows follows the z-order.
std::vector<WindowInfo> ListWindows(const Process& proc) {
    ProcessWindows ctx{proc.pid(), {}};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&ctx));
    std::vector<WindowInfo> out;
    out.reserve(ctx.found.size());
    for (HWND h : ctx.found) out.push_back(Describe(h));
    return out;
}

// A field left unset matches any value. Those set must match exactly, case included.
bool WindowFilter::Matches(const WindowInfo& w) const {
    if (visible_only && !w.visible) return false;
    if (class_name && w.class_name != *class_name) return false;
    if (caption && w.caption != *caption) return false;
    return true;
}

std::optional<WindowInfo> WaitForWindow(
    const Process& proc, const std::function<bool(const WindowInfo&)>& pred,
    DWORD timeout_ms, WaitOutcome* outcome) {
    // The 64-bit tick count does not wrap after 49 days as the 32-bit one does, and adding even
    // the largest time-out cannot overflow it.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        // Checking for exit first and listing after lets a window shown just
        // before the exit still count.
        bool alive = proc.running();
        for (auto& w : ListWindows(proc)) {
            if (pred(w)) {
                if (outcome) *outcome = WaitOutcome::Found;
                return w;
            }
        }
        if (!alive) {
            if (outcome) *outcome = WaitOutcome::ProcessExited;
            return std::nullopt;
        }
        if (GetTickCount64() >= deadline) {
            if (outcome) *outcome = WaitOutcome::TimedOut;
            return std::nullopt;
        }
        // Waiting on the process instead of sleeping ends the pause at once when it exits. The
        // next round then takes a last look at its windows before reporting the exit.
        WaitForSingleObject(proc.handle(), kPollMs);
    }
}

std::optional<WindowInfo> WaitForWindow(const Process& proc,
                                        const WindowFilter& filter,
                                        DWORD timeout_ms, WaitOutcome* outcome) {
    return WaitForWindow(
        proc, [&](const WindowInfo& w) { return filter.Matches(w); }, timeout_ms,
        outcome);
}

// Hidden windows count as gone, and so do those of a process that has ended. If nothing matches at
// the first check, this returns true without waiting.
bool WaitForNoWindow(const Process& proc,
                     const std::function<bool(const WindowInfo&)>& pred,
                     DWORD timeout_ms) {
    return WaitUntil(
        [&] {
            for (auto& w : ListWindows(proc))
                if (w.visible && pred(w)) return false;
            return true;
        },
        timeout_ms);
}

// ---------------------------------------------------------------- dialogs

const Control* DialogInfo::FindControl(int id) const {
    for (auto& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

// No value means there is no such control; an empty string means it has no text or did not give it
// in time.
std::optional<std::string> DialogInfo::ControlText(int id) const {
    if (auto* c = FindControl(id)) return c->text;
    return std::nullopt;
}

// Gives id:text pairs joined by commas, such as 1:OK,2:Cancel, in the order the buttons were
// found.
std::string DialogInfo::ButtonList() const {
    std::string out;
    for (auto& b : buttons) {
        if (!out.empty()) out += ',';
        out += std::to_string(b.id) + ":" + b.text;
    }
    return out;
}

// Reads the dialog's direct children, then sorts out its push buttons and the static text most
// likely to be its message. The text of a child is asked for by message, so unresponsive children
// slow this down.
DialogInfo DescribeDialog(HWND dialog) {
    DialogInfo d;
    d.window = Describe(dialog);
    std::vector<HWND> children;
    EnumChildWindows(dialog, CollectChildWindow, reinterpret_cast<LPARAM>(&children));
    for (HWND h : children) {
        if (GetParent(h) != dialog) continue;  // only the dialog's own controls
        Control c;
        c.hwnd = h;
        // Control ids are 16 bits wide here, so a static created with id -1 is listed as 65535.
        c.id = static_cast<int>(static_cast<WORD>(GetDlgCtrlID(h)));
        c.class_name = ClassNameOf(h);
        c.style = GetWindowLongW(h, GWL_STYLE);
        c.visible = IsWindowVisible(h) != FALSE;
        c.text = ToUtf8(ControlTextW(h));
        d.controls.push_back(std::move(c));
    }
    // Windows ignores case in class names, so "Button" and "BUTTON" are the same class and must
    // compare equal.
    auto lower = [](std::string s) {
        for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    // Points into d.controls, which the loop does not change; the text is copied out before d is
    // returned.
    const Control* message = nullptr;
    for (auto& c : d.controls) {
        const std::string cls = lower(c.class_name);
        if (cls == "button") {
            // The low style bits tell the kinds of button apart. Check boxes, radio buttons and
            // group boxes share the class but are no way to answer a dialog, so they stay out of
            // the list, as do hidden buttons.
            LONG type = c.style & BS_TYPEMASK;
            if (c.visible && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON))
                d.buttons.push_back({c.id, c.text});
        } else if (cls == "static" && (c.style & SS_TYPEMASK) != SS_ICON) {
            // A static with the message id wins whatever its length. Failing that, the longest
            // text wins and a tie keeps the earlier one: lengths 5, 20 and 20 pick the second.
            if (c.id == kMessageStaticId) message = &c;
            else if (!message || (message->id != kMessageStaticId &&
                                  c.text.size() > message->text.size()))
                message = &c;
        }
    }
    if (message) {
        d.message = message->text;
        d.message_id = message->id;
    }
    return d;
}

std::vector<DialogInfo> ListDialogs(const Process& proc) {
    std::vector<DialogInfo> out;
    for (auto& w : ListWindows(proc))
        if (w.visible && w.class_name == kDialogClass) out.push_back(DescribeDialog(w.hwnd));
    return out;
}

// Finds visible dialogs by the file name of the program that owns them, without its folder and
// ignoring ASCII case. Useful where no Process is at hand, since every running program is
// searched.
std::vector<std::pair<DWORD, DialogInfo>> ListDialogsOfImage(const std::string& image) {
    struct Found {
        std::vector<std::pair<DWORD, HWND>> dialogs;
    } found;
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            char cls[64] = {};
            GetClassNameA(hwnd, cls, sizeof cls);
            if (IsWindowVisible(hwnd) && std::string(cls) == kDialogClass) {
                DWORD pid = 0;
                GetWindowThreadProcessId(hwnd, &pid);
                reinterpret_cast<Found*>(param)->dialogs.emplace_back(pid, hwnd);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string wanted = lower(image);
    std::vector<std::pair<DWORD, DialogInfo>> out;
    for (auto [pid, hwnd] : found.dialogs) {
        // The limited right is enough to ask for the image path. A process that cannot be opened,
        // or has ended since the enumeration, is passed over.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process) continue;
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        const bool named = QueryFullProcessImageNameW(process, 0, path, &size);
        CloseHandle(process);
        if (!named) continue;
        std::string file = ToUtf8(path);
        // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole
        // string is kept.
        file = file.substr(file.find_last_of("\\/") + 1);
        if (lower(file) == wanted) out.emplace_back(pid, DescribeDialog(hwnd));
    }
    return out;
}

int DefaultButton(const DialogInfo& dialog) {
    // A message box may answer with an id that is none of its buttons.
    const LRESULT id = SendMessageW(dialog.hwnd(), DM_GETDEFID, 0, 0);
    // The high word says whether the dialog has a default button, the low word which one. The id
    // is accepted if a listed button carries it; otherwise the first button is taken, or IDOK if
    // there are none.
    if (HIWORD(id) == DC_HASDEFID)
        for (const Button& b : dialog.buttons)
            if (b.id == LOWORD(id)) return b.id;
    return dialog.buttons.empty() ? IDOK : dialog.buttons.front().id;
}

// outcome is filled by WaitForWindow. The controls are read after the match, so they show the
// dialog a moment later than the window that was found.
std::optional<DialogInfo> WaitForDialog(const Process& proc, DWORD timeout_ms,
                                        WaitOutcome* outcome) {
    WindowFilter f;
    f.class_name = kDialogClass;
    auto w = WaitForWindow(proc, f, timeout_ms, outcome);
    if (!w) return std::nullopt;
    return DescribeDialog(w->hwnd);
}

std::optional<std::string> ControlText(HWND dialog, int id) {
    HWND h = GetDlgItem(dialog, id);
    if (!h) return std::nullopt;
    return ToUtf8(ControlTextW(h));
}

bool SetControlText(HWND dialog, int id, const std::string& utf8) {
    HWND h = GetDlgItem(dialog, id);
    if (!h) return false;
    const std::wstring text = FromUtf8(utf8);
    DWORD_PTR result = 0;
    // Two answers are checked: the call's own result says the control replied in time, and result
    // says it accepted the text.
    return SendMessageTimeoutW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                               kMessageTimeoutMs, &result) != 0 &&
           result != FALSE;
}

// GetMenuState gives -1 for an item that is not in the menu. A greyed Close item therefore still
// counts as present.
bool HasCloseItem(HWND hwnd) {
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    return menu != nullptr && GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Click makes the button itself go through a press, while the other way hands the dialog the
// notification a press would cause.
bool PressButton(HWND dialog, int id, PressMethod method) {
    HWND button = GetDlgItem(dialog, id);
    if (!button) return false;
    if (method == PressMethod::Click) {
        DWORD_PTR ignored = 0;
        // The send returns after the click has been handled, so a handler that takes longer than
        // the time-out gives false even though the click arrived.
        return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG,
                                   kMessageTimeoutMs, &ignored) != 0;
    }
    // Posted, not sent: the dialog ends inside the handler and the owner may
    // exit before a sent message could return.
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button)) != FALSE;
}

// ---------------------------------------------------------------- window state

bool RequestClose(HWND hwnd) { return PostMessageW(hwnd, WM_CLOSE, 0, 0) != FALSE; }

// True means the request was queued, not that the window has changed; WaitUntil with IsMinimized
// can wait for the change.
bool MinimizeWindow(HWND hwnd) {
    return PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0) != FALSE;
}

bool RestoreWindow(HWND hwnd) {
    return PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0) != FALSE;
}

bool IsMinimized(HWND hwnd) { return IsIconic(hwnd) != FALSE; }

// The condition is tested before the deadline, so it runs at least once even with a time-out of 0,
// and once more after the last sleep.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (cond()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(kPollMs);
    }
}

namespace {

// True when no visible window above `hwnd` in z-order overlaps it. Being the
// foreground window is not enough: a window of another process can stay
// above the active one.
bool IsUncovered(HWND hwnd) {
    RECT mine;
    if (!GetWindowRect(hwnd, &mine)) return false;
    // GW_HWNDPREV steps upwards in the z-order, so windows below are not looked at. IntersectRect
    // fails on an empty overlap, so windows that merely touch do not cover each other.
    for (HWND above = GetWindow(hwnd, GW_HWNDPREV); above;
         above = GetWindow(above, GW_HWNDPREV)) {
        RECT r, overlap;
        if (IsWindowVisible(above) && GetWindowRect(above, &r) &&
            IntersectRect(&overlap, &mine, &r))
            return false;
    }
    return true;
}

}  // namespace

bool BringToFront(HWND hwnd, DWORD timeout_ms) {
    // A minimised window cannot become uncovered, so it is restored first, by a request that does
    // not wait for the other program.
    if (IsIconic(hwnd)) ShowWindowAsync(hwnd, SW_RESTORE);
    // Counts the failed checks. The first one asks at once, then those at 5, 10 and so on, which
    // is about every 100 ms with the poll gap of 20 ms.
    int round = 0;
    return WaitUntil(
        [&] {
            const bool front = GetForegroundWindow() == hwnd;
            const bool uncovered = IsUncovered(hwnd);
            if (front && uncovered && !IsIconic(hwnd)) return true;
            // Asked again every few polls: under Wine a request made while
            // the window's own activation is still under way can be lost.
            if (round++ % 5 == 0) {
                if (!front) SetForegroundWindow(hwnd);
                // Raising is a separate step, because the foreground window may still lie under
                // another. The asynchronous flag keeps a hung target from blocking us.
                if (!uncovered)
                    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
            }
            return false;
        },
        timeout_ms);
}

// ---------------------------------------------------------------- pixels

std::uint32_t Image::Rgb(int x, int y) const {
    // Pixels lie row by row as blue, green, red, alpha: in a 10-wide image x 3, y 2 is pixel 23,
    // byte 92. Bytes 0x10, 0x20, 0x30 give 0x302010. The coordinates are not checked and must lie
    // inside the image.
    const std::uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Copies the client area into a bitmap by one of three ways, then reads it out as 32-bit pixels.
// No value is returned when the client area is empty or when a copy fails.
std::optional<Image> CaptureClient(HWND hwnd, CaptureMethod method) {
    WindowInfo w = Describe(hwnd);
    if (w.client_width <= 0 || w.client_height <= 0) return std::nullopt;
    if (method == CaptureMethod::Screen) {
        // The screen holds whatever is on top: a covered window cannot be read.
        if (!BringToFront(hwnd)) return std::nullopt;
        // Ask for a repaint of what being covered may have cost, without
        // waiting on it (a hung program would block a synchronous update),
        // and give it time to happen.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        Sleep(100);
        // Coming to the front may have restored or changed the window, so its size and place are
        // taken again.
        w = Describe(hwnd);
    }
    // The screen's context needs the client area's screen position as the copy's source, whereas
    // the window's own context starts at 0,0.
    HDC src = method == CaptureMethod::Screen ? GetDC(nullptr) : GetDC(hwnd);
    if (!src) return std::nullopt;
    HDC mem = CreateCompatibleDC(src);
    // The bitmap is made to suit src and not mem, because a new memory context holds a monochrome
    // bitmap and would yield another one.
    HBITMAP bmp = CreateCompatibleBitmap(src, w.client_width, w.client_height);
    HGDIOBJ old = SelectObject(mem, bmp);
    BOOL ok = FALSE;
    switch (method) {
        case CaptureMethod::Screen:
            ok = BitBlt(mem, 0, 0, w.client_width, w.client_height, src,
                        w.client_origin.x, w.client_origin.y, SRCCOPY);
            break;
        case CaptureMethod::WindowDC:
            ok = BitBlt(mem, 0, 0, w.client_width, w.client_height, src, 0, 0, SRCCOPY);
            break;
        case CaptureMethod::PrintWindow:
            ok = PrintWindow(hwnd, mem, PW_CLIENTONLY);
            break;
    }
    // GetDIBits needs a bitmap that is not selected into a context, and so does DeleteObject, so
    // the old one goes back first.
    SelectObject(mem, old);
    std::optional<Image> result;
    if (ok) {
        Image img;
        img.width = w.client_width;
        img.height = w.client_height;
        img.bgra.resize(static_cast<size_t>(img.width) * img.height * 4);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = img.width;
        bi.bmiHeader.biHeight = -img.height;  // top row first
        bi.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel the rows need no padding, so they fit the width * 4 bytes reserved
        // for them above.
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        // GetDIBits returns the number of rows it copied; fewer than asked for counts as a failed
        // capture.
        if (GetDIBits(mem, bmp, 0, img.height, img.bgra.data(), &bi, DIB_RGB_COLORS) ==
            img.height) {
            // GDI leaves no dependable value in the fourth byte, so the pixels are made opaque.
            for (size_t i = 3; i < img.bgra.size(); i += 4) img.bgra[i] = 0xFF;
            result = std::move(img);
        }
    }
    DeleteObject(bmp);
    DeleteDC(mem);
    // The context must be released for the same window it was taken from, with null meaning the
    // screen.
    ReleaseDC(method == CaptureMethod::Screen ? nullptr : hwnd, src);
    return result;
}

// Writes an uncompressed 24-bit bitmap and drops the alpha byte. An image without pixels is
// refused before a file is created.
bool WriteBmp(const Image& image, const std::wstring& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15, and (15 + 3)
    // rounded down to a multiple of 4 gives 16.
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) & ~size_t{3};
    const size_t pixels = stride * image.height;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;  // "BM"
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = static_cast<DWORD>(fh.bfOffBits + pixels);
    ih.biSize = sizeof ih;
    ih.biWidth = image.width;
    // A positive height means the bottom row is stored first, which is why the loop below fills
    // the rows from the end: with 3 rows, image row 0 goes to file row 2.
    ih.biHeight = image.height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = static_cast<DWORD>(pixels);
    std::vector<std::uint8_t> data(pixels, 0);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = &data[stride * (image.height - 1 - y)];
        const std::uint8_t* src = &image.bgra[static_cast<size_t>(y) * image.width * 4];
        for (int x = 0; x < image.width; ++x) {
            row[x * 3 + 0] = src[x * 4 + 0];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&ih, sizeof ih, 1, f) == 1 &&
              std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed even after a failed write, and so that an
    // error while flushing counts too.
    return std::fclose(f) == 0 && ok;
}

// ---------------------------------------------------------------- input

namespace {

// A key with the modifiers held around it. Named keys leave ch at 0, which is how SendKeys tells
// them from typed characters when it posts messages.
struct KeyStroke {
    std::vector<WORD> modifiers;  // VK_SHIFT, VK_CONTROL, VK_MENU
    WORD vk = 0;                  // 0: type `ch` as a Unicode character
    wchar_t ch = 0;               // the character the stroke types, if any
};

// The table is built on the first call and shared afterwards. Its names are in lower case, so
// ParseKeys lowers a name before looking it up.
const std::map<std::string, WORD>& NamedKeys() {
    static const std::map<std::string, WORD> keys = [] {
        std::map<std::string, WORD> m = {
            {"enter", VK_RETURN}, {"return", VK_RETURN}, {"esc", VK_ESCAPE},
            {"escape", VK_ESCAPE}, {"tab", VK_TAB}, {"space", VK_SPACE},
            {"backspace", VK_BACK}, {"bs", VK_BACK}, {"delete", VK_DELETE},
            {"del", VK_DELETE}, {"insert", VK_INSERT}, {"ins", VK_INSERT},
            {"home", VK_HOME}, {"end", VK_END}, {"pageup", VK_PRIOR},
            {"pgup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"pgdn", VK_NEXT},
            {"left", VK_LEFT}, {"right", VK_RIGHT}, {"up", VK_UP}, {"down", VK_DOWN},
            {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL}, {"control", VK_CONTROL},
            {"alt", VK_MENU}, {"pause", VK_PAUSE}, {"printscreen", VK_SNAPSHOT},
        };
        for (int i = 1; i <= 24; ++i) {
            std::string name(1, 'f');  // not "f" + ...: a false -Wrestrict in GCC 12
            name += std::to_string(i);
            // The function key codes are consecutive, so f12 is VK_F1 + 11.
            m[name] = static_cast<WORD>(VK_F1 + i - 1);
        }
        // Letter and digit keys have the codes of their upper-case ASCII characters, so "a" maps
        // to 0x41.
        for (char c = 'a'; c <= 'z'; ++c) m[std::string(1, c)] = static_cast<WORD>(std::toupper(c));
        for (char c = '0'; c <= '9'; ++c) m[std::string(1, c)] = static_cast<WORD>(c);
        return m;
    }();
    return keys;
}

// Plain characters become one stroke each; braces hold a named key or a chord such as {ctrl+a}.
// Strokes are appended to out, and those read before an error stay there.
bool ParseKeys(const std::wstring& text, std::vector<KeyStroke>& out, std::string* error) {
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c != L'{') {
            KeyStroke k;
            k.ch = c;
            // The low byte is the key, the high byte the modifiers the current keyboard layout
            // needs for this character; -1 means no key types it. Such a character keeps vk at 0
            // and is sent as Unicode.
            SHORT scan = VkKeyScanW(c);
            // Control characters are kept out, because the layout may report them as Ctrl
            // combinations; line breaks and tabs become their own keys below.
            if (scan != -1 && c >= 0x20) {
                k.vk = LOBYTE(scan);
                if (HIBYTE(scan) & 1) k.modifiers.push_back(VK_SHIFT);
                if (HIBYTE(scan) & 2) k.modifiers.push_back(VK_CONTROL);
                if (HIBYTE(scan) & 4) k.modifiers.push_back(VK_MENU);
            } else if (c == L'\n' || c == L'\r') {
                k.vk = VK_RETURN;
            } else if (c == L'\t') {
                k.vk = VK_TAB;
            }
            out.push_back(k);
            continue;
        }
        // "{{}" is a literal brace; otherwise read up to the closing brace.
        if (text.compare(i, 3, L"{{}") == 0) {
            out.push_back(KeyStroke{{VK_SHIFT}, static_cast<WORD>(LOBYTE(VkKeyScanW(L'{'))), L'{'});
            i += 2;
            continue;
        }
        size_t close = text.find(L'}', i + 1);
        if (close == std::wstring::npos) {
            if (error) *error = "unclosed '{' in key string";
            return false;
        }
        std::string chord = ToUtf8(text.substr(i + 1, close - i - 1));
        i = close;
        KeyStroke k;
        size_t start = 0;
        // Parts before the last plus are modifiers and the last part is the key: ctrl+shift+a
        // holds two and presses A. An empty part, as in {} or {ctrl+}, is not in the table and is
        // an error.
        for (;;) {
            size_t plus = chord.find('+', start);
            std::string part = chord.substr(start, plus == std::string::npos ? std::string::npos
                                                                             : plus - start);
            for (auto& ch : part) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto it = NamedKeys().find(part);
            if (it == NamedKeys().end()) {
                if (error) *error = "unknown key name '" + part + "'";
                return false;
            }
            if (plus == std::string::npos) {
                k.vk = it->second;
                break;
            }
            k.modifiers.push_back(it->second);
            start = plus + 1;
        }
        out.push_back(k);
    }
    return true;
}

// Builds the lParam a real key message carries: repeat count 1 in the low bits, the scan code from
// bit 16, then the flags. Left going up, with scan code 0x4B, gives 0xC14B0001.
LPARAM KeyLParam(WORD vk, bool up, bool alt) {
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    LPARAM lp = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    // These keys share scan codes with the numeric keypad; the extended bit tells the two apart.
    bool extended = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN ||
                    vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT ||
                    vk == VK_INSERT || vk == VK_DELETE;
    if (extended) lp |= 1 << 24;
    if (alt) lp |= 1 << 29;
    // A release reports that the key was down before, bit 30, and that it is now going up, bit 31.
    if (up) lp |= (1u << 30) | (1u << 31);
    return lp;
}

// unicode matters only when vk is 0. Then the character travels in the scan code field, and the
// flag tells the system to read it that way.
INPUT KeyInput(WORD vk, wchar_t unicode, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    if (vk) {
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    } else {
        in.ki.wScan = unicode;
        in.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    return in;
}

bool SendInputs(std::vector<INPUT>& inputs) {
    // One stroke at a time with a short gap: a burst can outrun the target's
    // message loop and its key-state tracking.
    for (auto& in : inputs) {
        if (SendInput(1, &in, sizeof(INPUT)) != 1) return false;
        Sleep(5);
    }
    return true;
}

}  // namespace

// The whole string is parsed before anything is sent, so a misspelt key name has no effect on the
// target.
bool SendKeys(HWND hwnd, const std::string& keys, InputMethod method, std::string* error) {
    std::vector<KeyStroke> strokes;
    if (!ParseKeys(FromUtf8(keys), strokes, error)) return false;
    if (method == InputMethod::SendInput) {
        if (!BringToFront(hwnd)) {
            if (error) *error = "window did not come to the foreground";
            return false;
        }
        std::vector<INPUT> inputs;
        for (auto& k : strokes) {
            // Modifiers go down before the key and come up after it in reverse order: {ctrl+a}
            // gives Ctrl down, A down, A up, Ctrl up.
            for (WORD m : k.modifiers) inputs.push_back(KeyInput(m, 0, false));
            inputs.push_back(KeyInput(k.vk, k.ch, false));
            inputs.push_back(KeyInput(k.vk, k.ch, true));
            for (auto it = k.modifiers.rbegin(); it != k.modifiers.rend(); ++it)
                inputs.push_back(KeyInput(*it, 0, true));
        }
        if (!SendInputs(inputs)) {
            if (error) *error = "SendInput failed, error " + std::to_string(GetLastError());
            return false;
        }
        return true;
    }
    // Posted messages: the target's TranslateMessage cannot know our
    // modifier state, so characters go as WM_CHAR and only keys without a
    // character go as WM_KEYDOWN/WM_KEYUP.
    for (auto& k : strokes) {
        // With posted keys, Alt shows in the message kind, WM_SYSKEYDOWN in place of WM_KEYDOWN,
        // and in a bit of lParam.
        bool alt = std::find(k.modifiers.begin(), k.modifiers.end(), VK_MENU) != k.modifiers.end();
        bool ok = true;
        if (k.ch) {
            ok = PostMessageW(hwnd, WM_CHAR, k.ch, 1) != FALSE;
        } else {
            UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
            UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
            ok = PostMessageW(hwnd, down, k.vk, KeyLParam(k.vk, false, alt)) &&
                 PostMessageW(hwnd, up, k.vk, KeyLParam(k.vk, true, alt));
        }
        if (!ok) {
            if (error) *error = "PostMessage failed, error " + std::to_string(GetLastError());
            return false;
        }
    }
    return true;
}

namespace {

// Every event carries its own absolute position: under Wine an event without
// one takes wherever the cursor is when the event is processed, which a
// following move may already have changed.
std::optional<INPUT> MouseAt(HWND hwnd, int x, int y, DWORD flags) {
    POINT p{x, y};
    if (!ClientToScreen(hwnd, &p)) return std::nullopt;
    // Absolute mouse positions are measured against the primary screen unless a flag says
    // otherwise, so its size is the one to scale by.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return std::nullopt;
    // Rounded up so that the system's truncating p = d * size / 65536 gives
    // back exactly p.
    INPUT in{};
    in.type = INPUT_MOUSE;
    // On a 1920-wide screen x 100 becomes 3414, which the system turns back into 100. Rounding
    // down would give 3413 and land on 99. The product is formed in 64 bits so that it cannot
    // overflow.
    in.mi.dx = static_cast<LONG>((static_cast<long long>(p.x) * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((static_cast<long long>(p.y) * 65536 + h - 1) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    return in;
}

}  // namespace

// The posted form takes client coordinates and leaves the real cursor where it is; the other moves
// the cursor itself.
bool MoveMouse(HWND hwnd, int x, int y, InputMethod method) {
    if (method == InputMethod::Messages)
        return PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)) != FALSE;
    if (!BringToFront(hwnd)) return false;
    std::vector<INPUT> inputs;
    if (auto in = MouseAt(hwnd, x, y, 0)) inputs.push_back(*in);
    else return false;
    return SendInputs(inputs);
}

bool Click(HWND hwnd, int x, int y, MouseButton button, InputMethod method) {
    if (method == InputMethod::Messages) {
        UINT down = WM_LBUTTONDOWN, up = WM_LBUTTONUP;
        // A button-down message lists the buttons held, including the one just pressed. By the
        // time of the release it is no longer held, so that message carries 0.
        WPARAM state = MK_LBUTTON;
        if (button == MouseButton::Right) down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, state = MK_RBUTTON;
        if (button == MouseButton::Middle) down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, state = MK_MBUTTON;
        LPARAM pos = MAKELPARAM(x, y);
        return PostMessageW(hwnd, WM_MOUSEMOVE, 0, pos) &&
               PostMessageW(hwnd, down, state, pos) && PostMessageW(hwnd, up, 0, pos);
    }
    if (!BringToFront(hwnd)) return false;
    DWORD down = MOUSEEVENTF_LEFTDOWN, up = MOUSEEVENTF_LEFTUP;
    if (button == MouseButton::Right) down = MOUSEEVENTF_RIGHTDOWN, up = MOUSEEVENTF_RIGHTUP;
    if (button == MouseButton::Middle) down = MOUSEEVENTF_MIDDLEDOWN, up = MOUSEEVENTF_MIDDLEUP;
    std::vector<INPUT> inputs;
    // A plain move comes first, then the press and the release at the same point. The three events
    // are built before sending starts, so a failed position lookup sends nothing.
    for (DWORD flags : {DWORD{0}, down, up}) {
        auto in = MouseAt(hwnd, x, y, flags);
        if (!in) return false;
        inputs.push_back(*in);
    }
    return SendInputs(inputs);
}

namespace {

// What to look for and the match, shared with the enumeration callback. Windows of exclude_pid are
// skipped, which lets a caller ignore a process it already knows.
struct ClassSearch {
    std::string class_name;
    DWORD exclude_pid = 0;
    std::optional<WindowInfo> window;
};

BOOL CALLBACK MatchWindowOfClass(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<ClassSearch*>(param);
    WindowInfo info = Describe(hwnd);
    if (info.visible && info.pid != search->exclude_pid && info.class_name == search->class_name) {
        search->window = info;
        // Returning FALSE ends the enumeration, so the topmost matching window is the one kept.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::optional<WindowInfo> WaitForWindowOfAnyProcess(const std::string& class_name, DWORD exclude_pid,
                                                    DWORD timeout_ms) {
    ClassSearch search{class_name, exclude_pid, std::nullopt};
    WaitUntil(
        [&] {
            // EnumWindows also returns FALSE when the callback stops it, so its result says
            // nothing here and the search record is read instead.
            EnumWindows(MatchWindowOfClass, reinterpret_cast<LPARAM>(&search));
            return search.window.has_value();
        },
        timeout_ms);
    return search.window;
}

// The rights asked for are those the other functions need: ending the process, waiting on it, and
// querying and reading it for ProcessArguments. Without them there is no value.
std::optional<Process> AttachProcess(DWORD pid) {
    HANDLE handle =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (handle == nullptr) return std::nullopt;
    return Process(handle, pid);
}

// 0 means that the snapshot failed or the process is not in it. The parent may have ended already,
// and Windows can give its id to another process.
DWORD ParentProcessId(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    // The size must be set before the first call, which fails without it.
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// module_name is a file name without its folder, compared without regard to case. False also
// covers a process whose modules cannot be listed.
bool ModuleLoaded(DWORD pid, const std::wstring& module_name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry))
        found = _wcsicmp(entry.szModule, module_name.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

// Follows the target's own records: the address of its PEB, from there the process parameters,
// then the command line text. The addresses are valid only in the target, so each step copies
// memory across. The structures have our own pointer size, which the target must share.
std::optional<std::vector<std::wstring>> ProcessArguments(const Process& proc) {
    using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (query == nullptr) return std::nullopt;
    PROCESS_BASIC_INFORMATION basic{};
    // A status of 0 is success for this call, unlike the Win32 functions around it, where 0 is
    // failure.
    if (query(proc.handle(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return std::nullopt;
    PEB peb{};
    SIZE_T got = 0;
    if (!ReadProcessMemory(proc.handle(), basic.PebBaseAddress, &peb, sizeof peb, &got)) return std::nullopt;
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (!ReadProcessMemory(proc.handle(), peb.ProcessParameters, &parameters, sizeof parameters, &got))
        return std::nullopt;
    // Length counts bytes and includes no terminator, so 20 bytes make 10 characters.
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!line.empty() && !ReadProcessMemory(proc.handle(), parameters.CommandLine.Buffer, line.data(),
                                            parameters.CommandLine.Length, &got))
        return std::nullopt;
    int count = 0;
    // Splits by the rules QuoteArg writes for, so a quoted argument comes back whole. The first
    // word is the program name.
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    if (words == nullptr) return std::nullopt;
    std::vector<std::wstring> out(words, words + count);
    // The pointers and the strings share one block, freed in a single call once the words have
    // been copied.
    LocalFree(words);
    return out;
}

}  // namespace vtdriver
