// Movies in released games under Wine: a Theora movie decoded by our
// TheoraLib.dll into a layer (its colours on screen, its tone in the ALSA
// capture, the library gone once it has ended), a window movie through
// Wine's DirectShow (its child window where the script put it, its end,
// and a file it cannot play), and the hosted Flash control with our
// stand-in control registered for the test and without it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/sound/win32/capture_analysis.h"

namespace engine_test {
namespace {

constexpr DWORD kGameTimeoutMs = 60000;
constexpr int kReportControl = 1032;  // the error dialog's report text

struct Game {
    GameFolder folder;
    std::optional<vtdriver::Process> engine;
    HWND main = nullptr;

    // The engine and the pack, with the files named copied beside them.
    void Start(const wchar_t* pack, const std::vector<const wchar_t*>& files, bool theoraLib = true) {
        const std::wstring exe = folder.AddExecutable(L"vantor.exe", L"vantor.exe");
        if (theoraLib) std::filesystem::copy_file(BuildFolder() + L"TheoraLib.dll", folder.path() + L"TheoraLib.dll");
        std::filesystem::copy_file(BuildFolder() + pack, folder.path() + L"game.vpf");
        for (const wchar_t* file : files) std::filesystem::copy_file(BuildFolder() + file, folder.path() + file);
        engine = vtdriver::Launch(exe, folder.path(), L"");
        ASSERT_TRUE(engine);
    }
    // The main window once its title is the text given.
    bool WaitForTitle(const std::string& title, DWORD timeoutMs = 20000) {
        vtdriver::WindowFilter filter;
        filter.caption = title;
        const std::optional<vtdriver::WindowInfo> w = vtdriver::WaitForWindow(*engine, filter, timeoutMs);
        if (w) main = w->hwnd;
        return w.has_value();
    }
    // The next box with a text, once its text is there: a message box's, or
    // the error dialog's report (its control 1032); the box before it must
    // have gone first.
    std::optional<vtdriver::DialogInfo> NextBox(DWORD timeoutMs = 20000) {
        std::optional<vtdriver::DialogInfo> found;
        vtdriver::WaitUntil(
            [&] {
                for (vtdriver::DialogInfo d : vtdriver::ListDialogs(*engine)) {
                    if (d.window.hwnd == lastBox_) continue;
                    if (d.message.empty()) d.message = vtdriver::ControlText(d.hwnd(), kReportControl).value_or("");
                    if (d.message.empty()) continue;
                    found = d;
                    return true;
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    // Answers a box with its default button and waits until it has gone.
    void Answer(const vtdriver::DialogInfo& box) {
        lastBox_ = box.window.hwnd;
        vtdriver::PressButton(box.window.hwnd, vtdriver::DefaultButton(box));
        vtdriver::WaitUntil([&] { return !IsWindow(box.window.hwnd); }, 5000);
    }
    // The two boxes a movie start shows as it makes its frame buffer: 1 x 1,
    // then the picture's size.
    void AnswerFrameBufferBoxes(int width, int height) {
        for (const std::string& want : {std::string("メモリ確保します. OGV_SX = 1, OGV_SY = 1"),
                                       "メモリ確保します. OGV_SX = " + std::to_string(width) +
                                           ", OGV_SY = " + std::to_string(height)}) {
            const std::optional<vtdriver::DialogInfo> box = NextBox();
            ASSERT_TRUE(box) << want;
            EXPECT_EQ(box->message, want);
            Answer(*box);
        }
    }
    std::string Title() const {
        for (const vtdriver::WindowInfo& w : vtdriver::ListWindows(*engine))
            if (w.visible && w.class_name != vtdriver::kDialogClass) return w.caption;
        return "";
    }
    void ExpectCleanEnd() {
        const vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kGameTimeoutMs);
        if (!exit.exited()) ReportOpenDialogs(*engine);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
    }
    HWND lastBox_ = nullptr;
    ~Game() {
        if (engine && !vtdriver::WaitExit(*engine, 0).exited()) {
            ReportOpenDialogs(*engine);
            vtdriver::Kill(*engine);
        }
    }
};

// Each channel of a screen pixel within `tolerance` of the expected colour.
bool Near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(d) > tolerance) return false;
    }
    return true;
}

// The colour a flat frame of pure red or blue comes back as: BT.601 video
// range, coded and decoded.
constexpr uint32_t kMovieRed = 0xFF0000;
constexpr uint32_t kMovieBlue = 0x0000FF;
constexpr int kCodingTolerance = 3;

TEST(MovieEngine, ATheoraMoviePlaysIntoItsLayerAndEndsWithTheLibraryUnloaded) {
    const char* capturePath = std::getenv("VANTOR_SOUND_CAPTURE");
    const std::string capture = capturePath != nullptr ? std::string("Z:") + capturePath : "";
    if (!capture.empty()) std::remove(capture.c_str());

    Game game;
    game.Start(L"boot_theora_movie.vpf", {L"movie.ogv"});
    game.AnswerFrameBufferBoxes(64, 48);
    ASSERT_TRUE(game.WaitForTitle("first")) << game.Title();
    std::optional<vtdriver::Image> shot = vtdriver::CaptureClient(game.main);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(vtdriver::ModuleLoaded(game.engine->pid(), L"TheoraLib.dll")) << "loaded while the movie plays";
    // The layer m.2 at (8, 8), 64 x 48: red inside, the black picture around.
    EXPECT_TRUE(Near(shot->Rgb(8, 8), kMovieRed, kCodingTolerance)) << std::hex << shot->Rgb(8, 8);
    EXPECT_TRUE(Near(shot->Rgb(71, 55), kMovieRed, kCodingTolerance)) << std::hex << shot->Rgb(71, 55);
    EXPECT_FALSE(Near(shot->Rgb(72, 56), kMovieRed, 64)) << "outside the layer";

    ASSERT_TRUE(game.WaitForTitle("second")) << game.Title();
    shot = vtdriver::CaptureClient(game.main);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(Near(shot->Rgb(40, 30), kMovieBlue, kCodingTolerance)) << std::hex << shot->Rgb(40, 30);

    ASSERT_TRUE(game.WaitForTitle("ended")) << game.Title();
    EXPECT_FALSE(vtdriver::ModuleLoaded(game.engine->pid(), L"TheoraLib.dll")) << "unloaded at the movie's end";
    shot = vtdriver::CaptureClient(game.main);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(Near(shot->Rgb(40, 30), kMovieBlue, kCodingTolerance)) << "the last frame stays";
    game.ExpectCleanEnd();

    if (capture.empty()) GTEST_SKIP() << "no ALSA capture configured: the tone is not checked";
    const capture::Capture c = capture::ReadCapture(capture);
    const size_t from = capture::Onset(c, 0);
    ASSERT_LT(from + capture::kCaptureRate / 2, c.left.size()) << "the movie's tone was not heard";
    // The capture runs faster than the wall clock: its length is not the
    // movie's, but its pitch is.
    const size_t skip = capture::kCaptureRate / 10;
    EXPECT_NEAR(capture::Frequency(c.left, from + skip, capture::kCaptureRate / 4), 441.0, 3.0);
    EXPECT_NEAR(capture::Frequency(c.right, from + skip, capture::kCaptureRate / 4), 441.0, 3.0);
}

TEST(MovieEngine, WithoutTheLibraryTheMovieShowsTheBoxAndTheGameGoesOn) {
    Game game;
    game.Start(L"boot_theora_movie.vpf", {L"movie.ogv"}, false);
    const std::optional<vtdriver::DialogInfo> box = game.NextBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message, "DLLの読み込みに失敗しました。");
    game.Answer(*box);
    // The script's check that the movie plays fails, naming itself.
    const std::optional<vtdriver::DialogInfo> report = game.NextBox();
    ASSERT_TRUE(report);
    EXPECT_NE(report->message.find("playing at the start 0"), std::string::npos) << report->message;
    game.Answer(*report);
    game.ExpectCleanEnd();
}

// The child window of the main window that is not the engine's own.
std::optional<RECT> MovieChildRect(HWND main) {
    std::optional<RECT> found;
    struct Search {
        HWND main;
        std::optional<RECT>* found;
    } search{main, &found};
    EnumChildWindows(
        main,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(child) || GetParent(child) != s->main) return TRUE;
            RECT r;
            GetWindowRect(child, &r);
            MapWindowPoints(HWND_DESKTOP, s->main, reinterpret_cast<POINT*>(&r), 2);
            *s->found = r;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return found;
}

TEST(MovieEngine, AWindowMoviePlaysAtItsRectangleEndsAndABadFileIsReported) {
    Game game;
    game.Start(L"boot_window_movie.vpf", {L"clip.ogv", L"bad.ogv"});
    ASSERT_TRUE(game.WaitForTitle("playing", 30000)) << "Wine's DirectShow needs gstreamer1.0-plugins-base and -good; "
                                                     << game.Title();
    const std::optional<RECT> r = MovieChildRect(game.main);
    ASSERT_TRUE(r) << "no movie window over the picture";
    EXPECT_EQ(r->left, 20);
    EXPECT_EQ(r->top, 10);
    EXPECT_EQ(r->right - r->left, 64);
    EXPECT_EQ(r->bottom - r->top, 48);
    ASSERT_TRUE(game.WaitForTitle("ended", 30000)) << game.Title();
    EXPECT_FALSE(MovieChildRect(game.main)) << "the ended graph took its window along";

    const std::optional<vtdriver::DialogInfo> box = game.NextBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->message.find("The movie cannot be played."), std::string::npos) << box->message;
    game.Answer(*box);
    ASSERT_TRUE(game.WaitForTitle("bad 0")) << "not fatal, and not playing";
    EXPECT_FALSE(MovieChildRect(game.main)) << "no half-built graph's window stays";
    game.ExpectCleanEnd();
}

TEST(MovieEngine, AMovieGivenOnlyAPositionCoversTheRestOfTheLogicalScreen) {
    Game game;
    game.Start(L"boot_window_movie_rect.vpf", {L"clip.ogv"});
    ASSERT_TRUE(game.WaitForTitle("rect 160 120 1", 30000)) << "the rectangle starts as the logical screen; "
                                                            << game.Title();
    const std::optional<RECT> r = MovieChildRect(game.main);
    ASSERT_TRUE(r) << "no movie window over the picture";
    EXPECT_EQ(r->left, 20);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->right - r->left, 160);
    EXPECT_EQ(r->bottom - r->top, 120);
    ASSERT_TRUE(game.WaitForTitle("ended", 30000)) << game.Title();
    game.ExpectCleanEnd();
}

// Our stand-in control, registered in the test prefix while a test runs.
class FlashRegistration {
public:
    FlashRegistration() {
        const std::wstring dll = BuildFolder() + L"vtflash.dll";
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != 0) return;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                       static_cast<DWORD>((dll.size() + 1) * sizeof(wchar_t)));
        const wchar_t both[] = L"Both";
        RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(both), sizeof both);
        RegCloseKey(key);
        registered_ = true;
    }
    ~FlashRegistration() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey); }
    bool registered() const { return registered_; }

private:
    static constexpr wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\{d27cdb6e-ae6d-11cf-96b8-444553540000}";
    static constexpr wchar_t kKey[] =
        L"Software\\Classes\\CLSID\\{d27cdb6e-ae6d-11cf-96b8-444553540000}\\InprocServer32";
    bool registered_ = false;
};

std::optional<RECT> FlashWindowRect(HWND main) {
    HWND child = FindWindowExA(main, nullptr, nullptr, "vt_fls");
    if (child == nullptr) return std::nullopt;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string ReadLog(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MovieEngine, TheFlashControlIsHostedInItsWindowAndAnswersTheQueries) {
    FlashRegistration registration;
    ASSERT_TRUE(registration.registered());
    Game game;
    const std::wstring log = game.folder.path() + L"vtflash.log";
    SetEnvironmentVariableW(L"VTFLASH_LOG", log.c_str());
    game.Start(L"boot_flash_host.vpf", {L"intro.swf"});
    SetEnvironmentVariableW(L"VTFLASH_LOG", nullptr);
    // The variable query reminds the author in a box each time; the
    // integer the variable holds is still answered.
    const std::optional<vtdriver::DialogInfo> box = game.NextBox();
    ASSERT_TRUE(box);
    EXPECT_NE(box->message.find("変数 vantorx が見つかりませんでした。"), std::string::npos) << box->message;
    game.Answer(*box);
    ASSERT_TRUE(game.WaitForTitle("b0 f42 p1 c7 o5 v1234")) << game.Title();
    const std::optional<RECT> r = FlashWindowRect(game.main);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->left, 10);
    EXPECT_EQ(r->top, 20);
    EXPECT_EQ(r->right - r->left, 80);
    EXPECT_EQ(r->bottom - r->top, 60);
    ASSERT_TRUE(game.WaitForTitle("closed 0")) << game.Title();
    EXPECT_FALSE(FlashWindowRect(game.main)) << "the window goes with the close";
    game.ExpectCleanEnd();
    const std::string calls = ReadLog(log);
    for (const char* call : {"Created", "SetClientSite", "TotalFrames", "Play", "Playing", "CurrentFrame",
                             "GetVariable vantorx", "Destroyed"})
        EXPECT_NE(calls.find(call), std::string::npos) << call << " in\n" << calls;
    const size_t movie = calls.find("Movie ");
    ASSERT_NE(movie, std::string::npos) << calls;
    std::string line = calls.substr(movie, calls.find('\n', movie) - movie);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string tail = "\\intro.swf";
    EXPECT_TRUE(line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        << "the work folder and the movie named: " << line;
    EXPECT_LT(movie, calls.find("\nPlay")) << calls;
}

TEST(MovieEngine, WithoutTheControlTheFlashWindowOpensAndTheQueriesAnswerZero) {
    Game game;
    game.Start(L"boot_flash_host.vpf", {L"intro.swf"});
    ASSERT_TRUE(game.WaitForTitle("b0 f0 p0 c0 o5 v0")) << game.Title();
    EXPECT_TRUE(FlashWindowRect(game.main));
    ASSERT_TRUE(game.WaitForTitle("closed 0")) << game.Title();
    game.ExpectCleanEnd();
}

}  // namespace
}  // namespace engine_test
