// The engine's windows as a player sees them: sub-windows a script opens,
// queries, hides and closes; what closing does in each close mode; the
// window commands' refusals; the main window's picture on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr DWORD kWaitMs = 10000;

void PostSystemClose(HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

// A packed fixture game started in a fresh folder.
class RunningGame {
public:
    explicit RunningGame(const std::wstring& pack) {
        exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + pack, game_.path() + pack);
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
    }
    // A game still running is ended, and gone before the next test starts
    // one: two engines at once in one prefix would meet at the instance checks.
    ~RunningGame() {
        if (!engine_ || !engine_->running()) return;
        vtdriver::Kill(*engine_);
        vtdriver::WaitExit(*engine_, kWaitMs);
    }
    vtdriver::Process& engine() { return *engine_; }
    bool started() const { return engine_.has_value(); }
    std::string MainClass() const { return InstanceClassName(exe_); }
    std::string SubClass(int n) const { return MainClass() + "_sub_" + std::to_string(n); }
    // A window of the class, shown or not.
    std::optional<vtdriver::WindowInfo> Window(const std::string& className, bool visibleOnly = true) {
        vtdriver::WindowFilter filter;
        filter.class_name = className;
        filter.visible_only = visibleOnly;
        return vtdriver::WaitForWindow(*engine_, filter, kWaitMs);
    }
    std::optional<vtdriver::WindowInfo> WindowTitled(const std::string& className, const std::string& caption) {
        vtdriver::WindowFilter filter;
        filter.class_name = className;
        filter.caption = caption;
        return vtdriver::WaitForWindow(*engine_, filter, kWaitMs);
    }

private:
    GameFolder game_;
    std::wstring exe_;
    std::optional<vtdriver::Process> engine_;
};

TEST(Windows, SubWindowsAreCreatedTitledMovedHiddenAndQueried) {
    RunningGame game(L"boot_sub_windows.vpf");
    ASSERT_TRUE(game.started());
    // The script reports what command 107 answered in the main caption:
    // window 2's client width, whether window 3 exists, window 1's left edge.
    auto main = game.WindowTitled(game.MainClass(), "w128 n0 x10");
    ASSERT_TRUE(main) << "the main window never showed the script's findings";
    EXPECT_EQ(main->client_width, 320);
    EXPECT_EQ(main->client_height, 240);

    auto one = game.Window(game.SubClass(1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->caption, "sub one");
    EXPECT_EQ(one->client_width, 128) << "a sub-window without a size is 128 square";
    EXPECT_EQ(one->client_height, 128);
    RECT outer{};
    GetWindowRect(one->hwnd, &outer);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);

    // Window 2 was hidden, not closed; its empty title became one blank.
    auto two = game.Window(game.SubClass(2), false);
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->visible);
    EXPECT_EQ(two->caption, " ");
    EXPECT_EQ(two->client_width, 128);
    EXPECT_TRUE(game.engine().running());
}

// A client width beyond the desktop is held to the desktop's width, and the
// height follows the picture's aspect.
TEST(Windows, ClientWidthIsHeldToTheDesktop) {
    RunningGame game(L"boot_wide_client.vpf");
    ASSERT_TRUE(game.started());
    const int desktop = GetSystemMetrics(SM_CXSCREEN);
    auto main = vtdriver::WaitForWindow(
        game.engine(), [&](const vtdriver::WindowInfo& w) { return w.class_name == game.MainClass() && w.visible &&
                                                                   w.client_width == desktop; },
        kWaitMs);
    ASSERT_TRUE(main) << "the client never took the desktop's width";
    EXPECT_EQ(main->client_height, desktop * 480 / 640);
}

// Closing in each close mode, as one story: window 1 closes alone (mode 3)
// and the script opens it again; the main window first only raises the
// request (mode 0), then the script switches it to stop at once (mode 2).
TEST(Windows, CloseModes) {
    RunningGame game(L"boot_sub_windows.vpf");
    ASSERT_TRUE(game.started());
    auto main = game.WindowTitled(game.MainClass(), "w128 n0 x10");
    ASSERT_TRUE(main);
    auto one = game.WindowTitled(game.SubClass(1), "sub one");
    ASSERT_TRUE(one);

    PostSystemClose(one->hwnd);
    EXPECT_TRUE(vtdriver::WaitUntil([&] { return !IsWindow(one->hwnd); }, kWaitMs)) << "mode 3 closes the window";
    auto again = game.WindowTitled(game.SubClass(1), "again");
    EXPECT_TRUE(again) << "command 105 opens a closed sub-window again";
    EXPECT_TRUE(game.engine().running());
    EXPECT_TRUE(vtdriver::ListDialogs(game.engine()).empty());

    PostSystemClose(main->hwnd);
    auto asked = game.WindowTitled(game.MainClass(), "close asked");
    ASSERT_TRUE(asked) << "mode 0 sets the close request for the script";
    EXPECT_EQ(asked->hwnd, main->hwnd) << "the window stays";
    EXPECT_TRUE(vtdriver::ListDialogs(game.engine()).empty()) << "mode 0 asks nothing";

    PostSystemClose(main->hwnd);
    vtdriver::ExitResult exit = vtdriver::WaitExit(game.engine(), kWaitMs);
    ASSERT_TRUE(exit.exited()) << "mode 2 stops at once";
    EXPECT_EQ(exit.code, 0u);
}

TEST(Windows, CloseModeOneAsksAndNoKeepsTheGameRunning) {
    if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
    RunningGame game(L"boot_window.vpf");
    ASSERT_TRUE(game.started());
    auto main = game.Window(game.MainClass());
    ASSERT_TRUE(main);
    for (int answer : {IDNO, IDYES}) {
        PostSystemClose(main->hwnd);
        auto box = vtdriver::WaitForDialog(game.engine(), kWaitMs);
        ASSERT_TRUE(box) << "mode 1 asks";
        EXPECT_EQ(box->message, "終了します。よろしいですか？");
        EXPECT_EQ(box->caption(), "vantor window");
        ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), answer));
        if (answer == IDNO) {
            Sleep(300);
            EXPECT_TRUE(game.engine().running()) << "No keeps the game running";
            EXPECT_TRUE(IsWindowVisible(main->hwnd));
        }
    }
    vtdriver::ExitResult exit = vtdriver::WaitExit(game.engine(), kWaitMs);
    ASSERT_TRUE(exit.exited()) << "Yes ends the game";
    EXPECT_EQ(exit.code, 0u);
}

TEST(Windows, RefusedWindowCommandsStopWithTheirError) {
    struct Case {
        const wchar_t* pack;
        const char* message;
    };
    const Case cases[] = {
        {L"boot_zorder_main.vpf", "window: zorder = 3 is not allowed for the main window."},
        {L"boot_untitled_sub.vpf", "window: a new window needs a title."},
        {L"boot_hide_main.vpf", "hidewindow: window = 0: the main window cannot be hidden."},
        // The low byte of 258 is 2, which the main window would take.
        {L"boot_closemode_main.vpf", "window: closemode = 258 is not allowed for the main window."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vtdriver::ToUtf8(c.pack));
        RunningGame game(c.pack);
        ASSERT_TRUE(game.started());
        auto dialog = vtdriver::WaitForDialog(game.engine(), kWaitMs);
        ASSERT_TRUE(dialog) << "no error was shown";
        const std::string text = vtdriver::ControlText(dialog->hwnd(), 1032).value_or("");
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        ASSERT_TRUE(vtdriver::PressButton(dialog->hwnd(), 1034));
        vtdriver::ExitResult exit = vtdriver::WaitExit(game.engine(), kWaitMs);
        ASSERT_TRUE(exit.exited());
        EXPECT_EQ(exit.code, 0u);
    }
}

// The error dialog of a game whose frames run on the engine thread has no
// owner there; it must still come up in front of the main window.
TEST(Windows, EngineThreadErrorDialogComesUpInFront) {
    RunningGame game(L"boot_thread_error.vpf");
    ASSERT_TRUE(game.started());
    auto dialog = vtdriver::WaitForDialog(game.engine(), kWaitMs);
    ASSERT_TRUE(dialog) << "no error was shown";
    EXPECT_NE(GetWindowLongW(dialog->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "the dialog stays on top";
    ASSERT_TRUE(vtdriver::PressButton(dialog->hwnd(), 1034));
    vtdriver::ExitResult exit = vtdriver::WaitExit(game.engine(), kWaitMs);
    ASSERT_TRUE(exit.exited());
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// Red, green, blue and white quadrants of a 320 × 240 picture.
vtdriver::Image QuadrantPicture() {
    vtdriver::Image image;
    image.width = 320;
    image.height = 240;
    image.bgra.resize(320 * 240 * 4);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t rgb = y < 120 ? (x < 160 ? 0xFF0000u : 0x00FF00u) : (x < 160 ? 0x0000FFu : 0xFFFFFFu);
            uint8_t* p = &image.bgra[(static_cast<size_t>(y) * 320 + x) * 4];
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
            p[3] = 0xFF;
        }
    return image;
}

// The threaded bilinear scaler floors its two row halves apart, so a flat
// 255 comes out as 254 on rows that fall between two source rows.
bool NearColour(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((got >> shift) & 0xFF);
        const int b = static_cast<int>((want >> shift) & 0xFF);
        if (a - b > 1 || b - a > 1) return false;
    }
    return true;
}

void ExpectQuadrantCentres(const vtdriver::Image& shot) {
    const int w = shot.width;
    const int h = shot.height;
    EXPECT_PRED2(NearColour, shot.Rgb(w / 4, h / 4), 0xFF0000u);
    EXPECT_PRED2(NearColour, shot.Rgb(w * 3 / 4, h / 4), 0x00FF00u);
    EXPECT_PRED2(NearColour, shot.Rgb(w / 4, h * 3 / 4), 0x0000FFu);
    EXPECT_PRED2(NearColour, shot.Rgb(w * 3 / 4, h * 3 / 4), 0xFFFFFFu);
}

// The picture comes from the game's pack through the layer command and fills
// the main window's layer set.
TEST(Windows, QuadrantPictureIsShownUnscaledAndMaximised) {
    GameFolder game;
    const std::wstring exe = game.AddExecutable(L"vantor.exe", L"vantor.exe");
    std::filesystem::copy_file(BuildFolder() + L"boot_quadrants.vpf", game.path() + L"boot_quadrants.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    auto main = vtdriver::WaitForWindow(*engine, filter, kWaitMs);
    ASSERT_TRUE(main);
    Sleep(500);  // a few frames

    // Unscaled: every pixel exact.
    auto shot = vtdriver::CaptureClient(main->hwnd);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 320);
    ASSERT_EQ(shot->height, 240);
    const vtdriver::Image picture = QuadrantPicture();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(shot->Rgb(x, y), picture.Rgb(x, y)) << x << "," << y;

    // Maximised: the client fills the work area; the quadrants keep their
    // colours at their centres.
    PostMessageW(main->hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ASSERT_TRUE(vtdriver::WaitUntil(
        [&] {
            RECT client{};
            GetClientRect(main->hwnd, &client);
            return client.right >= (work.right - work.left) / 2 && IsZoomed(main->hwnd);
        },
        kWaitMs));
    Sleep(500);
    auto maximised = vtdriver::CaptureClient(main->hwnd);
    ASSERT_TRUE(maximised);
    ExpectQuadrantCentres(*maximised);
    vtdriver::Kill(*engine);
    vtdriver::WaitExit(*engine, kWaitMs);
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// Showing a layer set of no size is refused with a box of its own, and the
// game stops.
TEST(Windows, EmptyLayerSetIsRefusedWithItsBox) {
    if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
    RunningGame game(L"boot_empty_set.vpf");
    ASSERT_TRUE(game.started());
    auto box = vtdriver::WaitForDialog(game.engine(), kWaitMs);
    ASSERT_TRUE(box) << "no box was shown";
    ASSERT_NE(box->caption(), "VANTOR Debug Info.") << vtdriver::ControlText(box->hwnd(), 1032).value_or("");
    EXPECT_EQ(box->message, "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。");
    EXPECT_EQ(box->caption(), "");
    ASSERT_TRUE(vtdriver::PressButton(box->hwnd(), IDOK));
    vtdriver::ExitResult exit = vtdriver::WaitExit(game.engine(), kWaitMs);
    ASSERT_TRUE(exit.exited()) << "the game goes on after the refused set";
    EXPECT_TRUE(vtdriver::ListDialogs(game.engine()).empty());
}

// The main window is cut to a layer's picture: its black pixels are cut out,
// everything beyond the picture too. The striped picture's 19,200 runs are
// far more than a fixed rectangle list of 2,000 would hold.
TEST(Windows, RegionFromALayersPicture) {
    struct Case {
        const wchar_t* pack;
        int width, height;
        int right;  // of the region's bounds: the last column that is not black, plus one
        bool (*black)(int x, int y);
    };
    const Case cases[] = {
        {L"boot_window_region.vpf", 4, 2, 4, [](int x, int) { return x == 1; }},
        {L"boot_striped_region.vpf", 320, 240, 318, [](int x, int) { return x % 4 >= 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vtdriver::ToUtf8(c.pack));
        RunningGame game(c.pack);
        ASSERT_TRUE(game.started());
        auto main = game.WindowTitled(game.MainClass(), "shaped");
        ASSERT_TRUE(main) << "the script never reached the region";
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(main->hwnd, region), ERROR) << "the window has no region";
        RECT box{};
        GetRgnBox(region, &box);
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(box.right, c.right);
        EXPECT_EQ(box.bottom, c.height);
        int wrong = 0;
        for (int y = 0; y <= c.height; ++y)
            for (int x = 0; x <= c.width; ++x) {
                const bool inside = y < c.height && x < c.width && !c.black(x, y);
                if ((PtInRegion(region, x, y) != 0) != inside && ++wrong <= 5) ADD_FAILURE() << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
        DeleteObject(region);
        EXPECT_TRUE(game.engine().running());
    }
}

// A sub-window made topmost and then sent to the bottom loses its topmost
// state and ends below every other window.
TEST(Windows, SubWindowSentToTheBottom) {
    RunningGame game(L"boot_zorder_bottom.vpf");
    ASSERT_TRUE(game.started());
    auto sub = game.WindowTitled(game.SubClass(1), "bottom");
    ASSERT_TRUE(sub) << "the script never reached the second window command";
    auto main = game.Window(game.MainClass());
    ASSERT_TRUE(main);
    EXPECT_EQ(GetWindowLongW(sub->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "still topmost";
    EXPECT_EQ(GetWindow(sub->hwnd, GW_HWNDNEXT), nullptr) << "a window lies below it";
    bool mainAbove = false;
    for (HWND w = GetWindow(sub->hwnd, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV))
        if (w == main->hwnd) mainAbove = true;
    EXPECT_TRUE(mainAbove) << "the main window is not above it";
    EXPECT_TRUE(game.engine().running());
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// A mouse event at a desktop point, as the hardware would send it.
bool SendMouseAt(POINT screen, DWORD flags) {
    INPUT in = MouseInputAt(screen, flags);
    return SendInput(1, &in, sizeof in) == 1;
}

// A press on the drag layer's black pixels starts nothing; on any other
// colour the window follows the mouse as if its caption were held.
TEST(Windows, DragLayerMovesTheWindowFromItsColouredPixels) {
    RunningGame game(L"boot_drag_layer.vpf");
    ASSERT_TRUE(game.started());
    auto main = game.WindowTitled(game.MainClass(), "drag");
    ASSERT_TRUE(main) << "the script never reached the drag layer";
    struct Case {
        int x;
        bool moves;
        const char* colour;
    };
    const Case cases[] = {{80, false, "black"}, {240, true, "red"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        RECT before{};
        GetWindowRect(main->hwnd, &before);
        POINT press{c.x, 120};
        ClientToScreen(main->hwnd, &press);
        ASSERT_TRUE(vtdriver::MoveMouse(main->hwnd, c.x, 120));
        Sleep(300);  // the engine reads the cursor between frames
        ASSERT_TRUE(SendMouseAt(press, MOUSEEVENTF_LEFTDOWN));
        Sleep(500);  // a frame hands the drag to the system while the button is held
        const POINT to{press.x + 60, press.y + 40};
        ASSERT_TRUE(SendMouseAt(to, 0));
        Sleep(300);
        ASSERT_TRUE(SendMouseAt(to, MOUSEEVENTF_LEFTUP));
        if (c.moves) {
            EXPECT_TRUE(vtdriver::WaitUntil(
                [&] {
                    RECT now{};
                    GetWindowRect(main->hwnd, &now);
                    return now.left == before.left + 60 && now.top == before.top + 40;
                },
                kWaitMs))
                << "the window did not follow the mouse";
        } else {
            Sleep(500);
            RECT after{};
            GetWindowRect(main->hwnd, &after);
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.top, before.top);
        }
    }
    EXPECT_TRUE(game.engine().running());
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// The main window's title holds the game's report: blank-separated fields.
bool TitleHas(HWND window, const std::vector<std::string>& fields, std::string* title) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    *title = text;
    const std::string padded = " " + *title + " ";
    for (const std::string& field : fields)
        if (padded.find(" " + field + " ") == std::string::npos) return false;
    return true;
}

bool HasStyle(HWND window, LONG style) { return (GetWindowLongW(window, GWL_STYLE) & style) != 0; }

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// The window command's settings on windows that exist, step by step: the
// test posts a menu command id, the game's script runs that step's window
// command, and every frame the title reports what the window information
// command answers (n a alpha, n v visible, n c active, n m minimised, n w
// logical size, n k client size of windows 0 and 1; x maximised). Each step
// is checked there and on the windows themselves.
TEST(Windows, WindowSettingsOnExistingWindowsAsThePlayerSeesThem) {
    RunningGame game(L"boot_window_ids.vpf");
    ASSERT_TRUE(game.started());
    auto main = vtdriver::WaitForWindow(
        game.engine(),
        [&](const vtdriver::WindowInfo& w) { return w.class_name == game.MainClass() && w.caption.rfind("s0 ", 0) == 0; },
        kWaitMs);
    auto one = game.WindowTitled(game.SubClass(1), "one");
    ASSERT_TRUE(main) << "the game never reported";
    ASSERT_TRUE(one);
    const HWND m = main->hwnd;
    const HWND s = one->hwnd;
    std::string first;
    EXPECT_TRUE(TitleHas(m, {"0a256", "0v1", "0m0", "0w320,240", "0k320,240", "1a256", "1v1", "1m0", "1w128,128",
                             "1k128,128", "x0"}, &first))
        << first;
    // The client sizes before the step.
    SIZE mainBefore{};
    SIZE subBefore{};
    auto unchanged = [](HWND window, SIZE before) {
        EXPECT_TRUE(vtdriver::WaitUntil(
            [&] { return ClientSize(window).cx == before.cx && ClientSize(window).cy == before.cy; }, kWaitMs))
            << ClientSize(window).cx << "x" << ClientSize(window).cy;
    };
    auto picture = [&](int width, int height) {
        ASSERT_TRUE(vtdriver::WaitUntil([&] { return ClientSize(m).cx == width && ClientSize(m).cy == height; },
                                        kWaitMs));
        Sleep(300);  // a few frames
        auto shot = vtdriver::CaptureClient(m);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->width, width);
        ExpectQuadrantCentres(*shot);
    };
    struct Step {
        int id;
        std::vector<std::string> fields;
        std::function<void()> check;
    };
    const Step steps[] = {
        // The main window's logical size: its client follows, the picture
        // is scaled into it.
        {1, {"0w400,300", "0k400,300"}, [&] { picture(400, 300); }},
        {2, {"1w200,100", "1k200,100"}, [&] {
             EXPECT_EQ(ClientSize(s).cx, 200);
             EXPECT_EQ(ClientSize(s).cy, 100);
         }},
        {3, {"1a77", "0a256"}, [] {}},
        {4, {"1v0"}, [&] { EXPECT_FALSE(IsWindowVisible(s)); }},
        {5, {"1v1"}, [&] { EXPECT_TRUE(IsWindowVisible(s)); }},
        {6, {"1c1"}, [&] { EXPECT_EQ(GetForegroundWindow(), s); }},
        {7, {"1m1", "0m0"}, [&] { EXPECT_TRUE(IsIconic(s)); }},
        {8, {"1m0"}, [&] {
             EXPECT_FALSE(IsIconic(s));
             EXPECT_EQ(ClientSize(s).cx, 200);
         }},
        // Minimised and hidden: nothing of it is left on the screen.
        {9, {"1m1"}, [&] {
             EXPECT_TRUE(IsIconic(s));
             EXPECT_FALSE(IsWindowVisible(s));
         }},
        {10, {"1m0"}, [&] { EXPECT_FALSE(IsIconic(s)); }},
        // Maximised: the client fills the work area, the picture with it.
        {11, {"x1"}, [&] {
             EXPECT_TRUE(IsZoomed(m));
             RECT work{};
             SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
             EXPECT_GT(ClientSize(m).cx, 400);
             EXPECT_LE(ClientSize(m).cx, work.right - work.left);
             Sleep(300);
             auto shot = vtdriver::CaptureClient(m);
             ASSERT_TRUE(shot);
             ExpectQuadrantCentres(*shot);
         }},
        // Restored. The client comes back within the sizing border's width
        // of its old size (the border taken away on the way back is left in
        // it), and the picture fills it.
        {12, {"x0"}, [&] {
             EXPECT_FALSE(IsZoomed(m));
             EXPECT_NEAR(ClientSize(m).cx, 400, 8);
             EXPECT_NEAR(ClientSize(m).cy, 300, 8);
             picture(ClientSize(m).cx, ClientSize(m).cy);
         }},
        // Flashing the taskbar button changes nothing a test can see here;
        // the game goes on.
        {13, {"s13"}, [] {}},
        // The sizing border comes and goes; the client stays as it was.
        {14, {"s14"}, [&] {
             EXPECT_TRUE(HasStyle(m, WS_THICKFRAME));
             unchanged(m, mainBefore);
         }},
        {15, {"s15"}, [&] {
             EXPECT_FALSE(HasStyle(m, WS_THICKFRAME));
             unchanged(m, mainBefore);
         }},
        // A sub-window named by the command gets the border itself.
        {16, {"1k200,100"}, [&] {
             EXPECT_TRUE(HasStyle(s, WS_THICKFRAME));
             EXPECT_FALSE(HasStyle(m, WS_THICKFRAME));
             unchanged(s, subBefore);
         }},
        {17, {"0m1"}, [&] { EXPECT_TRUE(IsIconic(m)); }},
        // Restored, the picture is painted again at once.
        {18, {"0m0"}, [&] {
             EXPECT_FALSE(IsIconic(m));
             picture(mainBefore.cx, mainBefore.cy);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        mainBefore = step.id == 18 ? mainBefore : ClientSize(m);
        subBefore = ClientSize(s);
        PostMessageW(m, WM_COMMAND, static_cast<WPARAM>(step.id), 0);
        std::vector<std::string> fields = step.fields;
        fields.push_back("s" + std::to_string(step.id));
        std::string title;
        ASSERT_TRUE(vtdriver::WaitUntil([&] { return TitleHas(m, fields, &title); }, kWaitMs))
            << "the game reported " << title;
        step.check();
        ASSERT_TRUE(game.engine().running());
    }
    EXPECT_TRUE(vtdriver::ListDialogs(game.engine()).empty());
}

}  // namespace
}  // namespace engine_test
