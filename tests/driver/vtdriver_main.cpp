// vtdriver.exe: the driver library as a sequence of steps on one command
// line, for shell scripts and for use by hand. See Usage() for the syntax.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"

namespace {

using namespace vtdriver;

// Turns a command line into a list of steps and runs them in order against a program it starts.
// Parse checks the words against the table in Specs before anything runs and fills the Step
// records; Runner carries them out one by one and keeps the process and the target window between
// them. A step that cannot go on throws a StepError, which main prints as one error or timeout
// line and turns into the exit code, leaving out the steps after it. Runner reads numbers and
// arguments without checking them again, so Parse has to come first.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeout = 3;

// Goes to stdout when help is asked for and to stderr after a usage error. Scripts read the output
// format given here, so a change to Specs or to a printed line belongs here too.
const char kUsage[] =
    "usage: vtdriver [--timeout MS] [--keep] STEP [;] STEP ...\n"
    "\n"
    "Runs the steps in order and stops at the first that fails. A ';' between\n"
    "steps is allowed and ignored. Every wait ends after MS milliseconds\n"
    "(default 10000) unless the step's own --timeout says otherwise. The\n"
    "started process is killed at the end unless it has exited or --keep.\n"
    "\n"
    "steps:\n"
    "  start EXE [--cwd DIR] [--args STRING]   start the program\n"
    "  wait-window [--class C] [--caption T] [--timeout MS]\n"
    "                       wait for a visible top-level window; it becomes the target\n"
    "  windows              list the process's top-level windows\n"
    "  wait-box [--timeout MS]\n"
    "                       wait for a dialog (class #32770); it becomes the target\n"
    "  boxes                list the visible dialogs\n"
    "  controls             list the target dialog's controls\n"
    "  text ID              the text of the target dialog's control ID\n"
    "  press ID [--click]   press button ID of the target dialog (waits for one);\n"
    "                       --click uses BM_CLICK instead of WM_COMMAND\n"
    "  close                send WM_CLOSE to the target\n"
    "  minimize | restore   as the title bar buttons do; waits for the change\n"
    "  front                bring the target to the foreground\n"
    "  state                visibility, minimised state, foreground of the target\n"
    "  capture FILE.bmp [--method screen|window|print]\n"
    "                       save the target's client area (default: screen)\n"
    "  pixel X Y [--method screen|window|print]\n"
    "                       the colour at client X,Y\n"
    "  keys TEXT [--post]   type TEXT; {Enter} {Esc} {F1} {Left} {Alt+Enter} {{} ...\n"
    "  move X Y [--post]    move the mouse to client X,Y\n"
    "  click X Y [--button left|right|middle] [--post]\n"
    "                       click at client X,Y\n"
    "                       --post: window messages instead of SendInput\n"
    "  sleep MS             wait\n"
    "  wait-exit [--timeout MS]\n"
    "                       wait for the process to end and print its exit code\n"
    "  watch [--timeout MS] until the process ends: print every dialog it shows\n"
    "                       (a dialog's text: its message, else the text of its\n"
    "                       edit and static controls) and press its default\n"
    "                       button, then print the exit code; past MS the\n"
    "                       process is killed (time-out)\n"
    "  waiting-boxes IMAGE [--settle MS]\n"
    "                       dialogs of any program named IMAGE (\"game.exe\") that\n"
    "                       stay up MS milliseconds (default 2000): print each\n"
    "                       and end its process; needs no start\n"
    "  kill                 terminate the process\n"
    "\n"
    "output, one line per result (texts UTF-8, escaped: \\\" \\\\ \\n \\r \\t \\xHH):\n"
    "  started pid=N\n"
    "  window hwnd=0xH class=\"C\" caption=\"T\" visible=0|1 iconic=0|1 client=WxH at=X,Y\n"
    "  box hwnd=0xH caption=\"T\" text=\"T\" text_id=N buttons=\"ID:TEXT,ID:TEXT\"\n"
    "  waiting pid=N hwnd=0xH caption=\"T\" text=\"T\" buttons=\"ID:TEXT,ID:TEXT\"\n"
    "  control id=N class=\"C\" visible=0|1 text=\"T\"\n"
    "  text id=N text=\"T\"\n"
    "  pressed id=N | closed | minimized | restored | front | killed | slept ms=N\n"
    "  state visible=0|1 iconic=0|1 foreground=0|1\n"
    "  capture file=\"F\" size=WxH\n"
    "  pixel x=X y=Y rgb=RRGGBB\n"
    "  keys ok | move x=X y=Y | click x=X y=Y button=B\n"
    "  exit code=N hex=0xHHHHHHHH\n"
    "  error step=S message=\"T\"     (exit code 1)\n"
    "  timeout step=S message=\"T\"   (exit code 3)\n"
    "\n"
    "exit code: 0 all steps succeeded, 1 a step failed, 2 usage error, 3 time-out\n";

// What Parse accepts after a step's name: first the positional words, then any mix of options and
// flags.
struct StepSpec {
    int positional;
    std::vector<std::wstring> options;  // "--name" taking a value
    std::vector<std::wstring> flags;    // "--name" alone
};

// Built on the first call and shared afterwards. A name added here also needs a branch in
// Runner::Run, which passes over a name it does not know without an error.
const std::map<std::wstring, StepSpec>& Specs() {
    static const std::map<std::wstring, StepSpec> specs = {
        {L"start", {1, {L"--cwd", L"--args"}, {}}},
        {L"wait-window", {0, {L"--class", L"--caption", L"--timeout"}, {}}},
        {L"windows", {0, {}, {}}},
        {L"wait-box", {0, {L"--timeout"}, {}}},
        {L"boxes", {0, {}, {}}},
        {L"controls", {0, {}, {}}},
        {L"text", {1, {}, {}}},
        {L"press", {1, {L"--timeout"}, {L"--click"}}},
        {L"close", {0, {}, {}}},
        {L"minimize", {0, {L"--timeout"}, {}}},
        {L"restore", {0, {L"--timeout"}, {}}},
        {L"front", {0, {L"--timeout"}, {}}},
        {L"state", {0, {}, {}}},
        {L"capture", {1, {L"--method"}, {}}},
        {L"pixel", {2, {L"--method"}, {}}},
        {L"keys", {1, {}, {L"--post"}}},
        {L"move", {2, {}, {L"--post"}}},
        {L"click", {2, {L"--button"}, {L"--post"}}},
        {L"sleep", {1, {}, {}}},
        {L"wait-exit", {0, {L"--timeout"}, {}}},
        {L"watch", {0, {L"--timeout"}, {}}},
        {L"waiting-boxes", {1, {L"--settle"}, {}}},
        {L"kill", {0, {}, {}}},
    };
    return specs;
}

struct Step {
    std::wstring name;
    // Holds exactly as many entries as the step's StepSpec asks for, which is why Run may index it
    // without a check.
    std::vector<std::wstring> args;
    std::map<std::wstring, std::wstring> options;  // flags map to L""
    // Tells an option given with an empty value from one left out: --caption "" asks for a window
    // with an empty caption, while no --caption leaves the caption open.
    bool Has(const wchar_t* o) const { return options.count(o) != 0; }
    std::wstring Opt(const wchar_t* o, const std::wstring& def = L"") const {
        auto it = options.find(o);
        return it == options.end() ? def : it->second;
    }
};

// Thrown by Runner and caught in main. The code becomes the exit code and also decides whether the
// line starts with "timeout" or "error".
struct StepError {
    int code;
    std::string message;
};

// Flushed line by line, so a script reading through a pipe sees each result while later steps are
// still running.
void Out(const std::string& line) {
    std::string s = line + "\n";
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

// Appended piecewise: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
std::string Q(const std::string& s) {
    // This constructor takes a count and a character. Escape turns quotes and line breaks inside
    // the text into escapes, so the closing quote is unambiguous and the result stays on one line.
    std::string out(1, '"');
    out += Escape(s);
    out += '"';
    return out;
}

std::string Hex(const void* p) {
    char buf[32];
    // The cast to a 64-bit type lets one format fit both 32-bit and 64-bit builds.
    std::snprintf(buf, sizeof buf, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}

// The whole string must be a number: "12x" stops at the x and gives no value. Base 0 also accepts
// prefixes, so "0x10" is 16 and "010" is 8. A number too large for the type comes back as the
// nearest limit.
std::optional<long long> ParseInt(const std::wstring& s) {
    if (s.empty()) return std::nullopt;
    wchar_t* end = nullptr;
    long long v = std::wcstoll(s.c_str(), &end, 0);
    if (*end) return std::nullopt;
    return v;
}

// Holds what one step leaves for the next: the process from start and the window that later steps
// act on. Steps that need the process fail when start has not run.
class Runner {
public:
    Runner(DWORD timeout, bool keep) : timeout_(timeout), keep_(keep) {}
    // With --keep the record lets go of the process, so that destroying proc_ afterwards does not
    // end it. This also happens after a failed step, because main then returns normally.
    ~Runner() {
        if (keep_) proc_.detach();
    }

    void Run(const Step& s);

private:
    // Without the option, Opt gives an empty string, ParseInt refuses it and the limit for the
    // whole run applies.
    DWORD Timeout(const Step& s) const {
        auto v = ParseInt(s.Opt(L"--timeout"));
        return v ? static_cast<DWORD>(*v) : timeout_;
    }
    void NeedProcess() const {
        if (!proc_.valid()) throw StepError{kExitFailure, "no process: use start first"};
    }
    // The phrase has to fit both sentences: "matching window" gives "process exited before a
    // matching window" and "no matching window appeared".
    static std::string WhyNotFound(WaitOutcome o, const char* what) {
        return o == WaitOutcome::ProcessExited ? std::string("process exited before a ") + what
                                               : std::string("no ") + what + " appeared";
    }
    // Only a wait that ran out counts as a time-out, with exit code 3. A process that ended while
    // it was waited for is a failure, with exit code 1.
    static StepError NotFound(WaitOutcome o, const char* what) {
        return {o == WaitOutcome::TimedOut ? kExitTimeout : kExitFailure, WhyNotFound(o, what)};
    }
    // Uses the remembered window while it exists. Otherwise it waits for a window of the process
    // with an empty filter and remembers it, so a step such as capture can follow start directly.
    HWND Target(DWORD timeout) {
        // The program may have destroyed its window since the last step, so the handle is checked
        // before it is used again.
        if (target_ && IsWindow(target_)) return target_;
        NeedProcess();
        WaitOutcome o{};
        auto w = WaitForWindow(proc_, WindowFilter{}, timeout, &o);
        if (!w) throw NotFound(o, "window");
        target_ = w->hwnd;
        return target_;
    }
    // A live target that is not a dialog is not enough. After wait-window, a press waits for a
    // dialog and makes it the target, so a following state or capture acts on the dialog too.
    HWND Dialog(DWORD timeout) {
        if (target_ && IsWindow(target_) && Describe(target_).class_name == kDialogClass)
            return target_;
        NeedProcess();
        WaitOutcome o{};
        auto d = WaitForDialog(proc_, timeout, &o);
        if (!d) throw NotFound(o, "dialog");
        target_ = d->hwnd();
        return target_;
    }
    static void PrintWindowLine(const WindowInfo& w) {
        Out("window hwnd=" + Hex(w.hwnd) + " class=" + Q(w.class_name) + " caption=" +
            Q(w.caption) + " visible=" + (w.visible ? "1" : "0") + " iconic=" +
            (w.iconic ? "1" : "0") + " client=" + std::to_string(w.client_width) + "x" +
            std::to_string(w.client_height) + " at=" + std::to_string(w.client_origin.x) + "," +
            std::to_string(w.client_origin.y));
    }
    static void PrintBox(const DialogInfo& d) {
        Out("box hwnd=" + Hex(d.hwnd()) + " caption=" + Q(d.caption()) + " text=" +
            Q(d.message) + " text_id=" + std::to_string(d.message_id) + " buttons=" +
            Q(d.ButtonList()));
    }
    // The values can be dereferenced because Parse has already refused a move, click or pixel
    // whose arguments are not numbers.
    std::pair<int, int> Point(const Step& s) const {
        auto x = ParseInt(s.args[0]), y = ParseInt(s.args[1]);
        return {static_cast<int>(*x), static_cast<int>(*y)};
    }

    DWORD timeout_;
    bool keep_;
    Process proc_;
    // Null means that the next step needing a window looks for one. The handle may have gone
    // stale, so Target and Dialog test it first.
    HWND target_ = nullptr;
};

// A branch that fails throws instead of printing, which leaves the form of the error line to main.
// Listing steps that find nothing print nothing and succeed.
void Runner::Run(const Step& s) {
    const std::wstring& n = s.name;
    if (n == L"start") {
        std::string err;
        auto p = Launch(s.args[0], s.Opt(L"--cwd"), s.Opt(L"--args"), &err);
        if (!p) throw StepError{kExitFailure, err};
        proc_ = std::move(*p);
        // The old handle belongs to a window from before this start, and later steps must not act
        // on it.
        target_ = nullptr;
        Out("started pid=" + std::to_string(proc_.pid()));
    } else if (n == L"wait-window") {
        NeedProcess();
        WindowFilter f;
        // Each filter field is set only when its option was given, so that an option left out does
        // not restrict the search.
        if (s.Has(L"--class")) f.class_name = ToUtf8(s.Opt(L"--class"));
        if (s.Has(L"--caption")) f.caption = ToUtf8(s.Opt(L"--caption"));
        WaitOutcome o{};
        auto w = WaitForWindow(proc_, f, Timeout(s), &o);
        if (!w) throw NotFound(o, "matching window");
        target_ = w->hwnd;
        PrintWindowLine(*w);
    } else if (n == L"windows") {
        NeedProcess();
        // Only lists; unlike wait-window, it leaves the target as it is.
        for (auto& w : ListWindows(proc_)) PrintWindowLine(w);
    } else if (n == L"wait-box") {
        NeedProcess();
        WaitOutcome o{};
        auto d = WaitForDialog(proc_, Timeout(s), &o);
        if (!d) throw NotFound(o, "dialog");
        target_ = d->hwnd();
        PrintBox(*d);
    } else if (n == L"boxes") {
        NeedProcess();
        for (auto& d : ListDialogs(proc_)) PrintBox(d);
    } else if (n == L"controls") {
        for (auto& c : DescribeDialog(Dialog(timeout_)).controls)
            Out("control id=" + std::to_string(c.id) + " class=" + Q(c.class_name) +
                " visible=" + (c.visible ? "1" : "0") + " text=" + Q(c.text));
    } else if (n == L"text") {
        int id = static_cast<int>(*ParseInt(s.args[0]));
        auto t = ControlText(Dialog(timeout_), id);
        // A missing control is an error, while a control with empty text prints text="".
        if (!t) throw StepError{kExitFailure, "no control with id " + std::to_string(id)};
        Out("text id=" + std::to_string(id) + " text=" + Q(*t));
    } else if (n == L"press") {
        int id = static_cast<int>(*ParseInt(s.args[0]));
        // The step's --timeout limits the wait for the dialog, which is skipped when the target is
        // already one.
        HWND d = Dialog(Timeout(s));
        if (!PressButton(d, id, s.Has(L"--click") ? PressMethod::Click : PressMethod::Command))
            throw StepError{kExitFailure, "no button with id " + std::to_string(id)};
        target_ = nullptr;  // the dialog is going away
        Out("pressed id=" + std::to_string(id));
    } else if (n == L"close") {
        if (!RequestClose(Target(timeout_))) throw StepError{kExitFailure, "WM_CLOSE not posted"};
        // WM_CLOSE is posted, so the window may still exist when the line is printed. Use
        // wait-exit to learn when the program has ended.
        target_ = nullptr;
        Out("closed");
    } else if (n == L"minimize" || n == L"restore") {
        // Finding the target is limited by the time for the whole run; the step's own --timeout
        // applies to the change of state below.
        HWND h = Target(timeout_);
        bool minimize = n == L"minimize";
        // The return values are not looked at, because the state polled next decides whether the
        // step succeeded.
        minimize ? MinimizeWindow(h) : RestoreWindow(h);
        if (!WaitUntil([&] { return IsMinimized(h) == minimize; }, Timeout(s)))
            throw StepError{kExitTimeout, "window state did not change"};
        Out(minimize ? "minimized" : "restored");
    } else if (n == L"front") {
        if (!BringToFront(Target(timeout_), Timeout(s)))
            throw StepError{kExitTimeout, "window did not come to the foreground"};
        Out("front");
    } else if (n == L"state") {
        HWND h = Target(timeout_);
        Out(std::string("state visible=") + (IsWindowVisible(h) ? "1" : "0") +
            " iconic=" + (IsIconic(h) ? "1" : "0") +
            " foreground=" + (GetForegroundWindow() == h ? "1" : "0"));
    } else if (n == L"capture" || n == L"pixel") {
        CaptureMethod m = CaptureMethod::Screen;
        // Parse lets only screen, window and print through, so a value that matches neither test
        // below is screen.
        std::wstring method = s.Opt(L"--method", L"screen");
        if (method == L"window") m = CaptureMethod::WindowDC;
        else if (method == L"print") m = CaptureMethod::PrintWindow;
        // A pixel step captures the whole client area too, so both steps read the same image and
        // differ only in what they do with it.
        auto img = CaptureClient(Target(timeout_), m);
        if (!img) throw StepError{kExitFailure, "capture failed"};
        if (n == L"capture") {
            if (!WriteBmp(*img, s.args[0])) throw StepError{kExitFailure, "cannot write file"};
            Out("capture file=" + Q(ToUtf8(s.args[0])) + " size=" + std::to_string(img->width) +
                "x" + std::to_string(img->height));
        } else {
            auto [x, y] = Point(s);
            // Rgb is called only for points inside the image. In a 301x187 capture the last one is
            // 300,186.
            if (x < 0 || y < 0 || x >= img->width || y >= img->height)
                throw StepError{kExitFailure, "point outside the client area"};
            char buf[16];
            // Padded to six digits so that a small red value keeps its place: 0x00C0FF prints as
            // 00c0ff.
            std::snprintf(buf, sizeof buf, "%06x", img->Rgb(x, y));
            Out("pixel x=" + std::to_string(x) + " y=" + std::to_string(y) + " rgb=" + buf);
        }
    } else if (n == L"keys") {
        std::string err;
        if (!SendKeys(Target(timeout_), ToUtf8(s.args[0]),
                      s.Has(L"--post") ? InputMethod::Messages : InputMethod::SendInput, &err))
            throw StepError{kExitFailure, err};
        Out("keys ok");
    } else if (n == L"move" || n == L"click") {
        auto [x, y] = Point(s);
        InputMethod im = s.Has(L"--post") ? InputMethod::Messages : InputMethod::SendInput;
        HWND h = Target(timeout_);
        if (n == L"move") {
            if (!MoveMouse(h, x, y, im)) throw StepError{kExitFailure, "mouse move failed"};
            Out("move x=" + std::to_string(x) + " y=" + std::to_string(y));
        } else {
            std::wstring b = s.Opt(L"--button", L"left");
            // Parse has limited the names to three, so the last case stands for left.
            MouseButton mb = b == L"right" ? MouseButton::Right
                             : b == L"middle" ? MouseButton::Middle
                                              : MouseButton::Left;
            if (!Click(h, x, y, mb, im)) throw StepError{kExitFailure, "click failed"};
            Out("click x=" + std::to_string(x) + " y=" + std::to_string(y) + " button=" +
                ToUtf8(b));
        }
    } else if (n == L"sleep") {
        auto ms = *ParseInt(s.args[0]);
        Sleep(static_cast<DWORD>(ms));
        Out("slept ms=" + std::to_string(ms));
    } else if (n == L"wait-exit") {
        NeedProcess();
        ExitResult r = WaitExit(proc_, Timeout(s));
        // The time-out is tested before the general failure, so that a process still running gives
        // exit code 3 and a wait that went wrong gives 1.
        if (r.timed_out()) throw StepError{kExitTimeout, "process still running"};
        if (!r.exited()) throw StepError{kExitFailure, "wait failed"};
        char hex[16];
        // Eight digits make a crash easy to recognise: an access violation prints as 0xc0000005.
        std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(r.code));
        Out("exit code=" + std::to_string(r.code) + " hex=" + hex);
    } else if (n == L"watch") {
        NeedProcess();
        // One limit covers the whole step, counted from here, however many dialogs appear.
        const DWORD limit = Timeout(s);
        const DWORD start = GetTickCount();
        // Dialogs already dealt with. One may stay listed for a while after its button was pressed
        // and would otherwise be printed and pressed again.
        std::vector<HWND> answered;
        while (true) {
            // A closed box's handle may come back for the next box.
            answered.erase(std::remove_if(answered.begin(), answered.end(), [](HWND h) { return !IsWindow(h); }),
                           answered.end());
            for (auto& d : ListDialogs(proc_)) {
                if (std::find(answered.begin(), answered.end(), d.hwnd()) != answered.end()) continue;
                // A box is read once its text is in place.
                Sleep(100);
                // Read again after the pause, because the entry in the list may have been taken
                // before the dialog's text was set.
                DialogInfo full = DescribeDialog(d.hwnd());
                // A dialog of the engine's own (not a message box) holds its
                // text in edit and static controls.
                if (full.message.empty())
                    for (const Control& c : full.controls)
                        if (c.visible && !c.text.empty() && (c.class_name == "Edit" || c.class_name == "Static"))
                            full.message += (full.message.empty() ? "" : "\n") + c.text;
                PrintBox(full);
                const int id = DefaultButton(full);
                // A dialog that has no button to press is asked to close instead. Without one or
                // the other the program would wait on it until the limit.
                if (PressButton(full.hwnd(), id, PressMethod::Command)) Out("pressed id=" + std::to_string(id));
                else if (RequestClose(full.hwnd())) Out("closed");
                // Remembered even if neither way worked, so the dialog is not printed on each
                // round; the time limit then ends the wait.
                answered.push_back(d.hwnd());
            }
            // This wait is also the pause between two looks at the dialogs.
            ExitResult r = WaitExit(proc_, 50);
            // Tested before the limit, so a process that has ended by now is reported with its
            // exit code and not as a time-out.
            if (r.exited()) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(r.code));
                Out("exit code=" + std::to_string(r.code) + " hex=" + hex);
                break;
            }
            // Unsigned subtraction stays right when the tick count wraps to 0. The limit is looked
            // at once a round, so the pauses for dialogs can carry the step somewhat past it.
            if (GetTickCount() - start > limit) {
                // Happens with --keep as well, since that option only concerns the process left at
                // the end of the run.
                Kill(proc_);
                throw StepError{kExitTimeout, "still running after " + std::to_string(limit) + " ms; killed"};
            }
        }
    } else if (n == L"waiting-boxes") {
        const std::string image = ToUtf8(s.args[0]);
        // Has a value in either case: Parse has checked a given one, and the default is a number.
        auto settle = ParseInt(s.Opt(L"--settle", L"2000"));
        auto first = ListDialogsOfImage(image);
        // No dialog is a success without output, and it skips the pause.
        if (first.empty()) return;
        Sleep(static_cast<DWORD>(*settle));
        // The dialogs are listed a second time after the pause, and only a window present in both
        // lists counts as waiting. One that appeared in between is left alone.
        for (auto& [pid, d] : ListDialogsOfImage(image)) {
            bool before = false;
            for (auto& [p, e] : first) before = before || e.hwnd() == d.hwnd();
            if (!before) continue;
            Out("waiting pid=" + std::to_string(pid) + " hwnd=" + Hex(d.hwnd()) + " caption=" + Q(d.caption()) +
                " text=" + Q(d.message) + " buttons=" + Q(d.ButtonList()));
            // Ends the process that owns the dialog, whoever started it. If it cannot be attached
            // to, the loop goes on with the next dialog.
            if (auto p = AttachProcess(pid)) Kill(*p);
        }
    } else if (n == L"kill") {
        NeedProcess();
        if (!Kill(proc_)) throw StepError{kExitFailure, "process did not end"};
        Out("killed");
    }
}

// Checks the whole command line before anything runs, so that a typo late in
// a script does not leave a half-driven program behind.
bool Parse(int argc, wchar_t** argv, DWORD& timeout, bool& keep, std::vector<Step>& steps,
           std::string& error) {
    // Starts behind the program name. Options for the whole run are read only up to the first
    // step; later ones belong to the step before them.
    int i = 1;
    for (; i < argc && argv[i][0] == L'-' && argv[i][1] == L'-'; ++i) {
        std::wstring a = argv[i];
        if (a == L"--keep") {
            keep = true;
        } else if (a == L"--timeout" && i + 1 < argc) {
            auto v = ParseInt(argv[++i]);
            // The comma sets the message and returns false in one statement. A negative number is
            // refused because as a DWORD it would become a very long limit: -1 turns into
            // 4294967295.
            if (!v || *v < 0) return error = "--timeout needs milliseconds", false;
            timeout = static_cast<DWORD>(*v);
        } else {
            return error = "unknown option " + ToUtf8(a), false;
        }
    }
    for (; i < argc; ++i) {
        std::wstring name = argv[i];
        // Accepted wherever a step name may stand, so doubled and trailing separators do no harm.
        if (name == L";") continue;
        auto spec = Specs().find(name);
        if (spec == Specs().end()) return error = "unknown step " + ToUtf8(name), false;
        Step s;
        s.name = name;
        // These words are taken as they are, even with a leading dash. That allows negative
        // coordinates such as move -5 0, and text that starts with "--".
        for (int k = 0; k < spec->second.positional; ++k) {
            if (++i >= argc) return error = ToUtf8(name) + ": missing argument", false;
            s.args.push_back(argv[i]);
        }
        // Looks one word ahead, so i stays on the last word used and the outer loop's increment
        // lands on the next step name.
        while (i + 1 < argc && argv[i + 1][0] == L'-' && argv[i + 1][1] == L'-') {
            std::wstring o = argv[++i];
            auto& sp = spec->second;
            if (std::find(sp.flags.begin(), sp.flags.end(), o) != sp.flags.end()) {
                s.options[o] = L"";
            } else if (std::find(sp.options.begin(), sp.options.end(), o) != sp.options.end()) {
                if (++i >= argc) return error = ToUtf8(name + L" " + o) + ": missing value", false;
                // The value may itself begin with "--", so --args can carry options for the
                // program. If an option is repeated, the last value wins.
                s.options[o] = argv[i];
            } else {
                return error = ToUtf8(name) + ": unknown option " + ToUtf8(o), false;
            }
        }
        // Numbers are checked here rather than when the step runs.
        const bool numeric = name == L"text" || name == L"press" || name == L"pixel" ||
                             name == L"move" || name == L"click" || name == L"sleep";
        // Run dereferences these numbers without a test, so a new step with numeric arguments has
        // to be added to the condition above.
        if (numeric)
            for (auto& a : s.args)
                if (!ParseInt(a)) return error = ToUtf8(name) + ": not a number: " + ToUtf8(a), false;
        if (s.Has(L"--settle") && !ParseInt(s.Opt(L"--settle")))
            return error = ToUtf8(name) + ": --settle needs milliseconds", false;
        if (s.Has(L"--timeout") && !ParseInt(s.Opt(L"--timeout")))
            return error = ToUtf8(name) + ": --timeout needs milliseconds", false;
        if (s.Has(L"--button")) {
            auto b = s.Opt(L"--button");
            if (b != L"left" && b != L"right" && b != L"middle")
                return error = "click: --button is left, right or middle", false;
        }
        if (s.Has(L"--method")) {
            auto m = s.Opt(L"--method");
            if (m != L"screen" && m != L"window" && m != L"print")
                return error = "capture: --method is screen, window or print", false;
        }
        steps.push_back(std::move(s));
    }
    // A command line holding only ';' words ends up here too.
    if (steps.empty()) return error = "no steps", false;
    return true;
}

}  // namespace

// main rather than wmain: the program then builds with or without -municode.
int main() {
    int argc = 0;
    // Splits the command line as UTF-16, so file names and key texts outside the ANSI code page
    // arrive unchanged.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return kExitFailure;
    _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and "\n" as they are
    if (argc >= 2) {
        std::wstring a = argv[1];
        // Recognised only as the first word, and before Parse, which would refuse it.
        if (a == L"--help" || a == L"-h" || a == L"/?") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
    }
    DWORD timeout = 10000;
    bool keep = false;
    std::vector<Step> steps;
    std::string error;
    if (!Parse(argc, argv, timeout, keep, steps, error)) {
        // Nothing has been started at this point, so a usage error leaves no process behind.
        std::fprintf(stderr, "vtdriver: %s\n\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    // Lives until main returns, and its destruction ends or releases the started process. Leaving
    // through exit() would skip that.
    Runner runner(timeout, keep);
    for (auto& s : steps) {
        try {
            runner.Run(s);
        } catch (const StepError& e) {
            Out(std::string(e.code == kExitTimeout ? "timeout" : "error") +
                " step=" + ToUtf8(s.name) + " message=" + Q(e.message));
            // Returning here drops the remaining steps and destroys the runner, so a failed run
            // cleans up like a finished one.
            return e.code;
        }
    }
    return kExitOk;
}
