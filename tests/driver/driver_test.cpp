// The driver against the sample app, under Wine: what the driver reports
// must be what the sample really showed, and no wait may hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "driver_sample_app.h"

namespace {

using namespace vtdriver;

// Starts the sample program in the mode a test names, drives it through the driver library and
// compares the findings with constants the sample shares. The sample answers in two ways: through
// its exit code, which for a dialog depends on the button pressed, and through a log file whose
// path is on its command line and which LogGets polls. The parameterised suites are tables whose
// cases each start a fresh process, owned by a Process object that lives as long as the test. The
// last group runs vtdriver.exe itself, with its output sent to a file, and matches the lines
// against patterns in order.
constexpr DWORD kTimeout = 10000;

// Since C++20 a u8 literal is made of char8_t and does not convert to std::string. Its bytes are
// UTF-8 already, so the cast changes the type and nothing else.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// `pattern` may hold '*' for any run of characters.
bool Glob(const char* pattern, const char* text) {
    // The end of the pattern matches only the end of the text, so a match covers the whole line
    // and not just its beginning.
    if (*pattern == '\0') return *text == '\0';
    // The star first stands for nothing, then takes one character and is tried again. With "6:*,7"
    // against "6:Yes,7" it takes "Yes" before the comma fits.
    if (*pattern == '*')
        return Glob(pattern + 1, text) || (*text && Glob(pattern, text + 1));
    // At the end of the text '\0' differs from the pattern's character, so the recursion stops
    // before reading past the terminator.
    return *text == *pattern && Glob(pattern + 1, text + 1);
}

// The result keeps its trailing separator, so a file name can be appended directly. Without a
// separator in the path, npos + 1 wraps to 0 and the result is empty.
std::wstring ExeDir() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring path(buf, n);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring SamplePath() { return ExeDir() + L"driver_sample_app.exe"; }

// The process id keeps two test runs at the same time apart, the stem keeps the files of one test
// apart. A leftover of the same name is deleted because LogGets would take an old "ready" line for
// a new one.
std::wstring TempFile(const std::wstring& stem) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + L"vtdriver-" + stem + L"-" +
                        std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(path.c_str());
    return path;
}

// A temporary file name, the file removed when the test ends. Declared
// before the Process that writes it, so the process is gone first.
class ScopedFile {
public:
    explicit ScopedFile(const std::wstring& stem) : path_(TempFile(stem)) {}
    ~ScopedFile() { DeleteFileW(path_.c_str()); }
    // A copy would delete the file in its destructor while the original still uses it.
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    // Lets the object stand where a path is expected, as in LogGets(log, ...). String
    // concatenation does not consider this conversion, so such callers use path().
    operator const std::wstring&() const { return path_; }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// ASSERT_ macros need a function returning void, so a failed launch is recorded with EXPECT_TRUE
// and the caller gets an empty Process to carry on with.
Process StartSample(const std::wstring& args) {
    std::string err;
    auto p = Launch(SamplePath(), ExeDir(), args, &err);
    EXPECT_TRUE(p.has_value()) << err;
    return p ? std::move(*p) : Process();
}

// A file that cannot be opened reads as empty, which lets LogGets poll before the sample has
// created its log. Binary mode keeps every byte, which the BMP test depends on.
std::string ReadFile(const std::wstring& path) {
    std::string all;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    std::fclose(f);
    return all;
}

// The file is read in binary, so the '\r' of a Windows line end is still there and is removed
// here. A line still being written comes back as its first part.
std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, so a wanted "char 6" is not found in "char 66".
bool Contains(const std::vector<std::string>& lines, const std::string& want) {
    for (auto& l : lines)
        if (l == want) return true;
    return false;
}

// Waits until every wanted line is in the log; on failure the log is shown.
::testing::AssertionResult LogGets(const std::wstring& path, const std::vector<std::string>& want) {
    // The file is read afresh on each poll. Order, repeats and extra lines do not matter: the
    // check passes once each wanted line is present somewhere.
    bool ok = WaitUntil(
        [&] {
            auto lines = ReadLines(path);
            for (auto& w : want)
                if (!Contains(lines, w)) return false;
            return true;
        },
        kTimeout);
    if (ok) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure() << "log lacks some of:";
    for (auto& w : want) r << " [" << w << "]";
    r << "; log is:";
    // The log is read once more for the message, so it may already show lines that came after the
    // last poll.
    for (auto& l : ReadLines(path)) r << " [" << l << "]";
    return r;
}

// The caption a message box gets when none is given: the system's own word
// for "Error", in the language of the running system.
std::string DefaultErrorCaption() {
    // LoadStringW returns the length without the terminator, or 0 when the string is not found.
    // The caption is then "", which NullCaptionIsNotEmpty reports.
    wchar_t buf[64] = {};
    int n = LoadStringW(GetModuleHandleW(L"user32.dll"), 2, buf, 64);
    return ToUtf8(std::wstring(buf, n > 0 ? n : 0));
}

// Keeps the order of the dialog's buttons, so comparing the result also checks the order: Yes, No,
// Cancel must give 6, 7, 2.
std::vector<int> ButtonIds(const DialogInfo& d) {
    std::vector<int> ids;
    for (auto& b : d.buttons) ids.push_back(b.id);
    return ids;
}

// ---------------------------------------------------------------- boxes

struct BoxCase {
    // Becomes the last part of the test name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    // The sample's command line, which selects what it shows.
    const wchar_t* mode;
    std::string caption;  // "" means an empty caption
    std::string text;
    std::vector<int> buttons;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

// Besides comparing the snapshot, the test presses the last expected button and wants its id as
// exit code. For MultiLine that is IDCANCEL, so the code must be 2; this ties the reported ids to
// the buttons of the live box.
TEST_P(MessageBoxTest, ReportsCaptionTextAndButtonsAsShown) {
    const BoxCase& c = GetParam();
    Process p = StartSample(c.mode);
    WaitOutcome outcome{};
    auto box = WaitForDialog(p, kTimeout, &outcome);
    // The box is dereferenced below, so the test has to stop here without one. The outcome tells a
    // time-out from a process that ended early.
    ASSERT_TRUE(box) << "outcome " << static_cast<int>(outcome);
    EXPECT_EQ(box->caption(), c.caption);
    EXPECT_EQ(box->message, c.text);
    // The vtdriver.exe tests see the same id for a message box, printed as text_id=65535.
    EXPECT_EQ(box->message_id, kMessageStaticId);
    EXPECT_EQ(ButtonIds(*box), c.buttons);
    EXPECT_EQ(box->window.class_name, kDialogClass);
    ASSERT_TRUE(PressButton(box->hwnd(), c.buttons.back()));
    ExitResult r = WaitExit(p, kTimeout);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.code, static_cast<DWORD>(c.buttons.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTest,
    ::testing::Values(
        BoxCase{"NullCaption", L"box-null", DefaultErrorCaption(), sample::kBoxText, {IDOK}},
        BoxCase{"EmptyCaption", L"box-empty", "", sample::kBoxText, {IDOK}},
        BoxCase{"MultiLine", L"box-yesnocancel", sample::kQuestionCaption,
                sample::kMultiLineText, {IDYES, IDNO, IDCANCEL}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Box, NullCaptionIsNotEmpty) {
    // Guards the table above: were the default caption "" the two cases
    // could not tell NULL from "".
    EXPECT_NE(DefaultErrorCaption(), "");
}

TEST(Box, JapaneseTextRoundTripsThroughCodePage932) {
    // The sample hands Shift-JIS bytes to an ANSI call, and the system decodes them with its own
    // code page. Under another code page they become other characters, so the test is skipped
    // rather than failed.
    if (GetACP() != 932)
        GTEST_SKIP() << "needs ANSI code page 932 (run Wine with LOCPATH holding a "
                        "ja_JP.UTF-8 locale and LC_ALL=ja_JP.UTF-8); ACP is "
                     << GetACP();
    Process p = StartSample(L"box-ja");
    auto box = WaitForDialog(p, kTimeout);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption(), U8(u8"エラー"));
    EXPECT_EQ(box->message, U8(u8"Windows95/NT3.5/NT4 では起動できません。"));
    // The ANSI caption must give back the very bytes the sample passed, which shows that nothing
    // was lost on the way to Unicode and back.
    EXPECT_EQ(box->window.caption_ansi, sample::kJapaneseCaptionSjis);
    ASSERT_TRUE(PressButton(box->hwnd(), IDOK));
    ExitResult r = WaitExit(p, kTimeout);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.code, static_cast<DWORD>(IDOK));
}

TEST(Dialog, CustomDialogControlsAreReadById) {
    Process p = StartSample(L"dialog");
    auto d = WaitForDialog(p, kTimeout);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->caption(), ToUtf8(sample::kDialogCaption));
    // The text is read in two ways: here from the snapshot WaitForDialog returned, and next by
    // asking for the control of the dialog window by its id.
    EXPECT_EQ(d->ControlText(sample::kDialogEditId), ToUtf8(sample::kDialogMessage));
    EXPECT_EQ(ControlText(d->hwnd(), sample::kDialogEditId), ToUtf8(sample::kDialogMessage));
    EXPECT_EQ(d->message_id, -1) << "no static holds a message in this dialog";
    // The list joins id:text pairs with commas, here "1:OK,1034:Copy details".
    EXPECT_EQ(d->ButtonList(), "1:OK," + std::to_string(sample::kDialogActionId) + ":" +
                                   ToUtf8(sample::kDialogActionText));
    // An id without a control gives no value at all, which keeps a missing control apart from one
    // with empty text.
    EXPECT_FALSE(d->ControlText(4242).has_value());
}

struct PressCase {
    const char* name;
    const wchar_t* mode;
    int button;
    PressMethod method;
    // Kept apart from the button because the sample's own dialog maps ids to codes: action button
    // 1034 ends the process with 34.
    DWORD exit_code;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class PressTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressTest, PressedButtonDecidesTheExitCode) {
    const PressCase& c = GetParam();
    Process p = StartSample(c.mode);
    auto d = WaitForDialog(p, kTimeout);
    ASSERT_TRUE(d);
    // BM_CLICK may have no effect on a button whose dialog is not active, so the dialog is brought
    // to the front first. The Command rows go without this step.
    if (c.method == PressMethod::Click) {
        ASSERT_TRUE(BringToFront(d->hwnd()));
    }
    ASSERT_TRUE(PressButton(d->hwnd(), c.button, c.method));
    ExitResult r = WaitExit(p, kTimeout);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.code, c.exit_code);
}

// The message box rows expect the button id itself as exit code. CustomAction is the row where the
// two differ, so it shows that the dialog's own handler ran.
INSTANTIATE_TEST_SUITE_P(
    Buttons, PressTest,
    ::testing::Values(
        PressCase{"Yes", L"box-yesnocancel", IDYES, PressMethod::Command, IDYES},
        PressCase{"No", L"box-yesnocancel", IDNO, PressMethod::Command, IDNO},
        PressCase{"Cancel", L"box-yesnocancel", IDCANCEL, PressMethod::Command, IDCANCEL},
        PressCase{"NoByClick", L"box-yesnocancel", IDNO, PressMethod::Click, IDNO},
        PressCase{"CustomAction", L"dialog", sample::kDialogActionId, PressMethod::Command, 34},
        PressCase{"CustomOk", L"dialog", IDOK, PressMethod::Click, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The box-null mode shows a box with OK only, so pressing IDNO has to return false and leave both
// the box and the process as they were.
TEST(Dialog, PressingAMissingButtonFails) {
    Process p = StartSample(L"box-null");
    auto d = WaitForDialog(p, kTimeout);
    ASSERT_TRUE(d);
    EXPECT_FALSE(PressButton(d->hwnd(), IDNO));
    auto is_box = [](const WindowInfo& w) { return w.class_name == kDialogClass; };
    // This wait is expected to run out and costs its full time in each passing run, hence 300 ms
    // and not kTimeout.
    EXPECT_FALSE(WaitForNoWindow(p, is_box, 300)) << "the box must still be shown";
    // A limit of 0 asks for the present state: the process must still be running.
    EXPECT_TRUE(WaitExit(p, 0).timed_out());
    ASSERT_TRUE(PressButton(d->hwnd(), IDOK));
    EXPECT_TRUE(WaitForNoWindow(p, is_box, kTimeout));
}

// ---------------------------------------------------------------- windows

constexpr int kWidth = 301;   // odd sizes put the quadrant borders off-centre
constexpr int kHeight = 187;

// The log path is quoted because the temporary directory may contain spaces. The sizes come before
// it, as in: window 301 187 "path".
std::wstring WindowArgs(const wchar_t* mode, const std::wstring& log) {
    return std::wstring(mode) + L" " + std::to_wstring(kWidth) + L" " +
           std::to_wstring(kHeight) + L" \"" + log + L"\"";
}

// Filtering by class keeps other top-level windows of the process from being taken for the
// sample's own.
std::optional<WindowInfo> WaitForSampleWindow(const Process& p) {
    WindowFilter f;
    f.class_name = ToUtf8(sample::kWindowClass);
    return WaitForWindow(p, f, kTimeout);
}

unsigned ExpectedRgb(int x, int y) {
    // Bit 0 stands for the right half and bit 1 for the lower half, which matches the order of
    // kQuadrantRgb. The halves of 301 and 187 round down to 150 and 93, so pixel 149,93 has index
    // 2 and pixel 150,93 has index 3.
    int q = (x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0);
    return sample::kQuadrantRgb[q];
}

::testing::AssertionResult ShowsQuadrants(const Image& img) {
    // The size is checked first; otherwise an image that was cut off could pass on the pixels it
    // has.
    if (img.width != kWidth || img.height != kHeight)
        return ::testing::AssertionFailure() << "size " << img.width << "x" << img.height;
    // The increment is reached only for a pixel that differs, so this counts all of them while the
    // text is written just for the first.
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.Rgb(x, y) != ExpectedRgb(x, y) && wrong++ == 0)
                first << std::hex << "at " << std::dec << x << "," << y << " got " << std::hex
                      << img.Rgb(x, y) << " want " << ExpectedRgb(x, y);
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, first " << first.str();
}

struct CaptureCase {
    const char* name;
    const wchar_t* mode;
    CaptureMethod method;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class CaptureTest : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureTest, CapturedPixelsEqualThePaintedQuadrants) {
    const CaptureCase& c = GetParam();
    const ScopedFile log(L"capture");
    Process p = StartSample(WindowArgs(c.mode, log));
    auto w = WaitForSampleWindow(p);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->caption, ToUtf8(sample::kWindowCaption));
    // The size on the sample's command line is that of the client area, without frame and caption,
    // and a capture must have the same size.
    EXPECT_EQ(w->client_width, kWidth);
    EXPECT_EQ(w->client_height, kHeight);
    // The window can be found before the sample has logged "ready", so the capture waits for that
    // line.
    ASSERT_TRUE(LogGets(log, {"ready"}));
    // The first frames may not be on screen yet; a correct capture must come
    // soon, and once it does it must be exact to the last pixel.
    std::optional<Image> img;
    // The result is ignored on purpose: img keeps the last attempt, and the checks below then
    // report its first wrong pixel instead of a bare time-out.
    WaitUntil(
        [&] {
            img = CaptureClient(w->hwnd, c.method);
            return img && ShowsQuadrants(*img);
        },
        3000);
    ASSERT_TRUE(img);
    EXPECT_TRUE(ShowsQuadrants(*img));
}

// Both drawing modes are paired with both capture methods, since a way of reading pixels that
// works for one kind of drawing need not work for the other.
INSTANTIATE_TEST_SUITE_P(
    Pixels, CaptureTest,
    ::testing::Values(CaptureCase{"GdiScreen", L"window", CaptureMethod::Screen},
                      CaptureCase{"GdiWindowDC", L"window", CaptureMethod::WindowDC},
                      CaptureCase{"D3dScreen", L"d3d", CaptureMethod::Screen},
                      CaptureCase{"D3dWindowDC", L"d3d", CaptureMethod::WindowDC}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Capture, ScreenCaptureOfACoveredWindowBringsItToTheFront) {
    const ScopedFile log(L"covered");
    const ScopedFile cover_log(L"cover");
    Process p = StartSample(WindowArgs(L"window", log));
    auto w = WaitForSampleWindow(p);
    ASSERT_TRUE(w);
    // The second sample is 400 by 300, larger than the 301 by 187 of the first. WindowArgs always
    // writes the first size, so this command line is put together by hand.
    Process cover = StartSample(L"window 400 300 \"" + cover_log.path() + L"\"");
    // Both samples use the same window class; it is the process passed in that makes this find the
    // second window.
    auto cw = WaitForSampleWindow(cover);
    ASSERT_TRUE(cw);
    ASSERT_TRUE(BringToFront(cw->hwnd));
    // The first capture raises the window; on a busy machine its repaint may
    // land after the driver's short pause, so a later capture may be needed.
    std::optional<Image> img;
    WaitUntil(
        [&] {
            img = CaptureClient(w->hwnd, CaptureMethod::Screen);
            return img && ShowsQuadrants(*img);
        },
        3000);
    ASSERT_TRUE(img);
    EXPECT_TRUE(ShowsQuadrants(*img));
}

TEST(Capture, BmpFileHoldsTheImage) {
    Image img;
    img.width = 3;
    img.height = 2;
    // The colour bytes count upwards, so a byte in the wrong place shows. The second row begins
    // with 10, which must come first in the file, and the alpha bytes of 255 must be gone.
    img.bgra = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    const ScopedFile path(L"bmp");
    ASSERT_TRUE(WriteBmp(img, path));
    const std::string file = ReadFile(path);
    const std::vector<unsigned char> bytes(file.begin(), file.end());
    // 54-byte header, rows bottom-up, 3 bytes a pixel, each row padded to 4.
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    const std::vector<unsigned char> rows(bytes.begin() + 54, bytes.end());
    EXPECT_EQ(rows, (std::vector<unsigned char>{10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0,
                                                1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

// ---------------------------------------------------------------- input

struct InputCase {
    const char* name;
    InputMethod method;
    // Log lines that must appear, in any order; other lines are allowed.
    std::vector<std::string> expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputTest, KeysAndClicksReachTheWindow) {
    const InputCase& c = GetParam();
    const ScopedFile log(L"input");
    Process p = StartSample(WindowArgs(L"window", log));
    auto w = WaitForSampleWindow(p);
    ASSERT_TRUE(w);
    // Input sent before the sample is ready might not be logged, so the keys wait for this line.
    ASSERT_TRUE(LogGets(log, {"ready"}));
    std::string err;
    // The capital B makes the SendInput row expect a Shift press, vk=16, between the two letters.
    ASSERT_TRUE(SendKeys(w->hwnd, "aB{Enter}", c.method, &err)) << err;
    ASSERT_TRUE(Click(w->hwnd, 10, 20, MouseButton::Left, c.method));
    // The last client pixel is 300,186. This click goes to 299,184, close to the far corner, where
    // an error in the offset or the scale would show.
    ASSERT_TRUE(Click(w->hwnd, kWidth - 2, kHeight - 3, MouseButton::Right, c.method));
    // The messages are handled by another process after the calls return, so the log is polled.
    EXPECT_TRUE(LogGets(log, c.expected));
}

// For "aB{Enter}" the SendInput row expects key presses and the characters made from them: 65
// gives char 97, and 16 with 66 gives char 66. The posted row expects just the characters for the
// two letters and a key press and release for Enter.
INSTANTIATE_TEST_SUITE_P(
    Input, InputTest,
    ::testing::Values(
        InputCase{"SendInput",
                  InputMethod::SendInput,
                  {"keydown vk=65", "char 97", "keydown vk=16", "keydown vk=66", "char 66",
                   "keydown vk=13", "char 13", "lbutton x=10 y=20",
                   "rbutton x=" + std::to_string(kWidth - 2) + " y=" + std::to_string(kHeight - 3)}},
        InputCase{"PostedMessages",
                  InputMethod::Messages,
                  {"char 97", "char 66", "keydown vk=13", "keyup vk=13", "lbutton x=10 y=20",
                   "rbutton x=" + std::to_string(kWidth - 2) + " y=" + std::to_string(kHeight - 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The three strings have an unclosed brace, an unknown key name and a modifier without a key.
// There is no window, so the refusal and its message must come from reading the string.
TEST(Input, MalformedKeyStringsAreRefused) {
    for (const char* keys : {"{Enter", "{NoSuchKey}", "{Ctrl+}"}) {
        std::string err;
        EXPECT_FALSE(SendKeys(nullptr, keys, InputMethod::Messages, &err)) << keys;
        EXPECT_FALSE(err.empty()) << keys;
    }
}

TEST(Window, MinimizeRestoreAndClose) {
    const ScopedFile log(L"state");
    Process p = StartSample(WindowArgs(L"window", log));
    auto w = WaitForSampleWindow(p);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->visible);
    EXPECT_FALSE(w->iconic);
    ASSERT_TRUE(MinimizeWindow(w->hwnd));
    EXPECT_TRUE(WaitUntil([&] { return IsMinimized(w->hwnd); }, kTimeout));
    // Describe takes a new snapshot; w still holds the values from before the window was
    // minimised.
    EXPECT_TRUE(Describe(w->hwnd).iconic);
    ASSERT_TRUE(RestoreWindow(w->hwnd));
    EXPECT_TRUE(WaitUntil([&] { return !IsMinimized(w->hwnd); }, kTimeout));
    // The sample logs the size it has after the restore, so this also checks that the window came
    // back at 301x187.
    const std::string restored =
        "restored " + std::to_string(kWidth) + "x" + std::to_string(kHeight);
    EXPECT_TRUE(LogGets(log, {"minimized", restored}));
    ASSERT_TRUE(RequestClose(w->hwnd));
    ExitResult r = WaitExit(p, kTimeout);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.code, 0u);
    EXPECT_TRUE(LogGets(log, {"destroyed"}));
}

// ---------------------------------------------------------------- processes

class ExitCodeTest : public ::testing::TestWithParam<int> {};

TEST_P(ExitCodeTest, ExitCodeIsCollected) {
    Process p = StartSample(L"exit " + std::to_wstring(GetParam()));
    ExitResult r = WaitExit(p, kTimeout);
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.code, static_cast<DWORD>(GetParam()));
}

// A Windows exit code has 32 bits. The value 1234 would come back as 210 if only the low byte were
// kept.
INSTANTIATE_TEST_SUITE_P(Codes, ExitCodeTest, ::testing::Values(0, 1, 7, 255, 1234));

// An unhandled exception ends a Windows process with the exception code as its exit code, so a
// crash must be reported as an exit and not as a failed wait.
TEST(Process, CrashIsANonZeroExit) {
    Process p = StartSample(L"crash");
    ExitResult r = WaitExit(p, kTimeout);
    ASSERT_TRUE(r.exited());
    EXPECT_NE(r.code, 0u);
    EXPECT_EQ(r.code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

TEST(Process, WaitingForAWindowThatNeverComesTimesOut) {
    Process p = StartSample(L"hang");
    const ULONGLONG start = GetTickCount64();
    WaitOutcome outcome{};
    EXPECT_FALSE(WaitForWindow(p, WindowFilter{}, 500, &outcome));
    EXPECT_EQ(outcome, WaitOutcome::TimedOut);
    EXPECT_FALSE(WaitForDialog(p, 300, &outcome));
    EXPECT_EQ(outcome, WaitOutcome::TimedOut);
    EXPECT_TRUE(WaitExit(p, 300).timed_out());
    // The three waits add up to 1100 ms. The bound leaves room for a slow machine and still
    // catches a wait that ignores its own limit.
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_TRUE(Kill(p));
    // After Kill the same call that timed out above must report an exit.
    EXPECT_TRUE(WaitExit(p, kTimeout).exited());
}

TEST(Process, WaitingForAWindowStopsWhenTheProcessExits) {
    Process p = StartSample(L"exit 3");
    const ULONGLONG start = GetTickCount64();
    WaitOutcome outcome{};
    EXPECT_FALSE(WaitForWindow(p, WindowFilter{}, kTimeout, &outcome));
    EXPECT_EQ(outcome, WaitOutcome::ProcessExited);
    // Half of kTimeout is 5000 ms, so a wait that ran to its full limit in spite of the exit would
    // fail here.
    EXPECT_LT(GetTickCount64() - start, kTimeout / 2);
}

TEST(Process, LaunchOfAMissingProgramFails) {
    std::string err;
    EXPECT_FALSE(Launch(ExeDir() + L"no-such-program.exe", L"", L"", &err));
    EXPECT_FALSE(err.empty());
}

TEST(Process, DroppedRecordEndsTheProcess) {
    HANDLE h = nullptr;
    {
        Process p = StartSample(L"hang");
        // A handle of the test's own is needed because p is gone when the process is checked.
        // SYNCHRONIZE is the right that waiting on it requires.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), p.handle(), GetCurrentProcess(), &h,
                                    SYNCHRONIZE, FALSE, 0));
    }
    // A process handle is signalled once the process has ended, so this succeeds only if leaving
    // the block above ended it.
    EXPECT_EQ(WaitForSingleObject(h, kTimeout), WAIT_OBJECT_0);
    CloseHandle(h);
}

// ---------------------------------------------------------------- text

TEST(Text, EscapeKeepsOneLine) {
    struct Case {
        std::string in, out;
    };
    // Line breaks, tabs, quotes and backslashes get a short escape and other control bytes become
    // \xHH. UTF-8 bytes from 0x80 up pass unchanged, so Japanese text stays readable.
    for (const Case& c : std::vector<Case>{
             {"plain", "plain"},
             {"a\nb\r\n\tc", "a\\nb\\r\\n\\tc"},
             {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
             {std::string("\x01\x7f", 2), "\\x01\\x7f"},
             {U8(u8"エラー"), U8(u8"エラー")},
         })
        EXPECT_EQ(Escape(c.in), c.out) << c.in;
}

// ---------------------------------------------------------------- vtdriver.exe

struct CliResult {
    // Stays at this value when the program could not be started or did not end in time; no case in
    // the table expects it.
    DWORD code = 0xFFFFFFFF;
    std::vector<std::string> lines;
};

CliResult RunCli(const std::wstring& args) {
    CliResult res;
    const ScopedFile out(L"cli");
    // TRUE makes the file handle inheritable. Together with the TRUE passed to CreateProcessW it
    // lets the child write to the file.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE file = CreateFileW(out.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return res;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // Both streams use one handle and therefore one file position, so error text is added to the
    // output instead of overwriting it.
    si.hStdOutput = si.hStdError = file;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring exe = ExeDir() + L"vtdriver.exe";
    // CreateProcessW may write into its command line, so it gets the buffer of a string and not a
    // literal.
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                       &pi)) {
        CloseHandle(pi.hThread);
        Process p(pi.hProcess, pi.dwProcessId);
        // One command line can hold several steps with a wait each, so it gets three times the
        // limit of a single wait.
        ExitResult r = WaitExit(p, 3 * kTimeout);
        if (r.exited()) res.code = r.code;
    }
    CloseHandle(file);
    res.lines = ReadLines(out);
    return res;
}

struct CliCase {
    const char* name;
    std::wstring args;  // "@" stands for the quoted sample app path
    DWORD code;
    std::vector<std::string> lines;  // each must be a line of the output, in order
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTest, StepsPrintOneResultPerLine) {
    const CliCase& c = GetParam();
    std::wstring args = c.args;
    // The sample path holds no '@', so replacing left to right terminates.
    for (size_t at; (at = args.find(L'@')) != std::wstring::npos;)
        args.replace(at, 1, L"\"" + SamplePath() + L"\"");
    CliResult r = RunCli(args);
    EXPECT_EQ(r.code, c.code);
    // Each search starts just after the previous match, which enforces the order while other lines
    // may lie between. A missing line leaves the position alone, so the patterns after it are
    // still checked.
    size_t next = 0;
    for (auto& want : c.lines) {
        auto it = std::find_if(r.lines.begin() + std::min(next, r.lines.size()), r.lines.end(),
                               [&](const std::string& l) { return Glob(want.c_str(), l.c_str()); });
        EXPECT_NE(it, r.lines.end()) << "missing line: " << want;
        if (it != r.lines.end()) next = it - r.lines.begin() + 1;
    }
    // Shows the full output once when anything above failed.
    if (HasFailure())
        for (auto& l : r.lines) ADD_FAILURE() << "output: " << l;
}

// The rows cover exit codes 0 to 3. Steps are written with and without ';', as both are accepted.
// In BoxAndAnswer, press 7 is IDNO and comes back as the sample's exit code; watch presses the
// default button, Yes, and so ends with 6. Pixel 300,186 is the last one of a 301x187 client area
// and has the fourth quadrant colour. The usage rows list no lines, so only their exit code is
// checked.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliTest,
    ::testing::Values(
        CliCase{"BoxAndAnswer",
                L"--timeout 10000 start @ --args box-yesnocancel ; wait-box ; press 7 ; wait-exit",
                0,
                {"started pid=*",
                 "box hwnd=0x* caption=\"Question\" text=\"First line\\nSecond "
                 "\\\"quoted\\\" line\" text_id=65535 buttons=\"6:*,7:*,2:*\"",
                 "pressed id=7", "exit code=7 hex=0x00000007"}},
        CliCase{"WindowStateAndPixel",
                L"start @ --args \"window 301 187 nul\" wait-window --class VtDriverSample "
                L"pixel 0 0 pixel 300 186 capture nul minimize restore close wait-exit",
                0,
                {"window hwnd=0x* class=\"VtDriverSample\" caption=\"Driver sample\" visible=1 "
                 "iconic=0 client=301x187 at=*",
                 "pixel x=0 y=0 rgb=c01020", "pixel x=300 y=186 rgb=f0e070",
                 "capture file=\"nul\" size=301x187", "minimized",
                 "restored", "closed", "exit code=0 hex=0x00000000"}},
        CliCase{"TimeOut",
                L"--timeout 300 start @ --args hang wait-window",
                3,
                {"timeout step=wait-window message=\"no matching window appeared\""}},
        CliCase{"ExitBeforeWindow",
                L"start @ --args \"exit 5\" wait-window",
                1,
                {"error step=wait-window message=\"process exited before a matching window\""}},
        // A game run to its end: every box reported and answered, never waited on.
        CliCase{"WatchAnswersEveryBox",
                L"--timeout 10000 start @ --args box-yesnocancel ; watch",
                0,
                {"box hwnd=0x* caption=\"Question\" text=\"First line\\nSecond *\" text_id=65535 "
                 "buttons=\"6:*,7:*,2:*\"",
                 "pressed id=6", "exit code=6 hex=0x00000006"}},
        CliCase{"WatchReadsADialogsOwnText",
                L"start @ --args dialog ; watch",
                0,
                {"box hwnd=0x* caption=\"Sample dialog\" text=\"Something went wrong.\\r\\nSee the log.\" "
                 "text_id=-1 buttons=\"1:OK,*\"",
                 "pressed id=1", "exit code=1 hex=0x00000001"}},
        CliCase{"WatchEndsAProgramThatRunsOn",
                L"start @ --args hang ; watch --timeout 500",
                3,
                {"timeout step=watch message=\"still running after 500 ms; killed\""}},
        CliCase{"WaitingBoxesAreReportedAndEnded",
                L"start @ --args box-ja ; wait-box ; waiting-boxes driver_sample_app.exe --settle 300 ; wait-exit",
                0,
                {"waiting pid=* hwnd=0x* caption=\"\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\" "
                 "text=\"Windows95/NT3.5/NT4 *\" buttons=\"1:*\"",
                 "exit code=57005 hex=0x0000dead"}},
        CliCase{"UnknownStep", L"start @ frobnicate", 2, {}},
        CliCase{"MissingArgument", L"start @ press", 2, {}},
        CliCase{"NotANumber", L"start @ click 1 x", 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
