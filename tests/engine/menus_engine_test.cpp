// Menus, the cursor and full screen in a released game, driven by menu
// commands posted to its main window: the popup menu chosen by keys, full
// screen over the whole screen with the picture letterboxed and the cursor
// placed through the presentation, the menu strip in the top band, other
// programs' windows put back, and layer cursors replaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

constexpr DWORD kWaitMs = 10000;

// The state the script writes in the window title. The defaults are what remains when the title
// cannot be read that far: -2 for chosen stays distinct from 0, which a dismissed menu gives.
struct Report {
    int done = -1, full = -1, chosen = -2, mx = 0, my = 0;
};

// Waits while serving this thread's messages: the engine asks our own
// window for its title and places it, and waits for the answers.
bool ServeUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    while (GetTickCount() - start < timeoutMs) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (cond()) return true;
        Sleep(20);
    }
    // One last look, so that a condition met during the final sleep still counts.
    return cond();
}

// Runs one game and talks to it through posted commands and its title. Call Main() first and check
// it for null: Read() and Command() use the window handle it stores.
class MenusGame {
public:
    MenusGame() {
        exe_ = game_.AddExecutable(L"vantor.exe", L"vantor.exe");
        std::filesystem::copy_file(BuildFolder() + L"boot_menus.vpf", game_.path() + L"boot_menus.vpf");
        engine_ = vtdriver::Launch(exe_, game_.path(), L"");
    }
    // This body runs before the members are destroyed, so the process has been killed and waited
    // for by the time its folder object goes.
    ~MenusGame() {
        if (!engine_ || !engine_->running()) return;
        vtdriver::Kill(*engine_);
        vtdriver::WaitExit(*engine_, kWaitMs);
    }
    HWND Main() {
        if (main_ != nullptr) return main_;
        vtdriver::WindowFilter filter;
        filter.class_name = InstanceClassName(exe_);
        auto found = vtdriver::WaitForWindow(*engine_, [&](const vtdriver::WindowInfo& w) {
            // A caption starting with "n" is the script's report, so the window is accepted once
            // the script is running and not merely when it has been created.
            return filter.Matches(w) && w.caption.rfind("n", 0) == 0;
        }, kWaitMs);
        main_ = found ? found->hwnd : nullptr;
        return main_;
    }
    Report Read() {
        char text[256] = {};
        GetWindowTextA(main_, text, sizeof text);
        Report r;
        // sscanf stops at the first part that does not match and leaves the rest at their
        // defaults. "n3 f1 c42 m160,120" fills all five fields; "n3 f1" leaves chosen at -2.
        std::sscanf(text, "n%d f%d c%d m%d,%d", &r.done, &r.full, &r.chosen, &r.mx, &r.my);
        return r;
    }
    // Posts the command and waits until the script has counted it.
    bool Command(int id) {
        // The count is read before posting; read afterwards, it might already include this command
        // and the wait would run out. Posting returns at once, which leaves this thread free to
        // answer the engine's messages. Any rise ends the wait, so send one command at a time.
        const int before = Read().done;
        PostMessageA(main_, WM_COMMAND, static_cast<WPARAM>(id), 0);
        return ServeUntil([&] { return Read().done > before; }, kWaitMs);
    }
    // Null when neither the single look nor the walk through the window list finds the strip. A
    // strip that is found may still be hidden, so callers ask for its visibility themselves.
    HWND Strip() {
        auto found = vtdriver::WaitForWindow(*engine_, [](const vtdriver::WindowInfo& w) {
            return w.class_name == "vtMncl";
        }, 0);
        if (found) return found->hwnd;
        for (const auto& w : vtdriver::ListWindows(*engine_))
            if (w.class_name == "vtMncl") return w.hwnd;
        return nullptr;
    }
    vtdriver::Process& engine() { return *engine_; }

private:
    GameFolder game_;
    std::wstring exe_;
    std::optional<vtdriver::Process> engine_;
    HWND main_ = nullptr;
};

TEST(MenusEngine, APopupMenuIsChosenByKeysAndDismissedByEscape) {
    MenusGame game;
    const HWND main = game.Main();
    ASSERT_NE(main, nullptr) << "the game never reported";
    EXPECT_NE(GetMenu(main), nullptr) << "the window carries its menu bar";
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 320) << "the bar leaves the picture's client size";
    EXPECT_EQ(client.bottom, 240);
    ASSERT_TRUE(vtdriver::BringToFront(main));

    const struct {
        std::vector<WORD> keys;
        int chosen;
    } cases[] = {{{VK_DOWN, VK_DOWN, VK_RETURN}, 42}, {{VK_DOWN, VK_RETURN}, 41}, {{VK_ESCAPE}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Command() does not fit here: the count is expected to rise after the menu has closed,
        // and the keys that close it must be sent in between. The count is therefore taken first,
        // the popup awaited, the keys pressed, and the rise awaited last.
        const int before = game.Read().done;
        PostMessageA(main, WM_COMMAND, 3, 0);
        ASSERT_TRUE(ServeUntil([&] { return PopupShown(game.engine()); }, kWaitMs)) << "no popup menu";
        Sleep(200);
        ASSERT_TRUE(PressKeys(c.keys));
        ASSERT_TRUE(ServeUntil([&] { return game.Read().done > before; }, kWaitMs));
        EXPECT_EQ(game.Read().chosen, c.chosen);
        EXPECT_FALSE(PopupShown(game.engine()));
    }
    EXPECT_FALSE(vtdriver::WaitForDialog(game.engine(), 0));
}

TEST(MenusEngine, FullScreenCoversTheScreenAndLeavingPutsEverythingBack) {
    // A window of another program, visible and titled: its placement is saved.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "menus_engine_test_other";
    RegisterClassA(&wc);
    // Created before the game goes to full screen, so that (50, 60) is the position to be saved.
    // The window belongs to this thread, so the waits below must keep serving its messages.
    HWND other = CreateWindowExA(0, wc.lpszClassName, "other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 200,
                                 100, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(other, nullptr);

    MenusGame game;
    const HWND main = game.Main();
    ASSERT_NE(main, nullptr) << "the game never reported";
    RECT windowed{};
    GetWindowRect(main, &windowed);
    ASSERT_TRUE(vtdriver::BringToFront(main));

    ASSERT_TRUE(game.Command(1));
    // The command being counted does not yet prove that the mode has changed, so the flag is
    // awaited separately.
    ASSERT_TRUE(ServeUntil([&] { return game.Read().full == 1; }, kWaitMs));
    const LONG style = GetWindowLongA(main, GWL_STYLE);
    EXPECT_NE(style & WS_POPUP, 0);
    EXPECT_EQ(style & WS_CAPTION, 0);
    RECT full{};
    GetWindowRect(main, &full);
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.top, 0);
    // These sizes, and the positions below, hold on a screen of 1280 x 1024.
    EXPECT_EQ(full.right, 1280);
    EXPECT_EQ(full.bottom, 1024);
    // Moved away from its saved place, so that finding it at (50, 60) later proves the engine put
    // it back. SWP_NOSIZE makes the zero width and height ignored.
    SetWindowPos(other, nullptr, 400, 420, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The 320 × 240 picture fitted into 1280 × 1024: 1280 × 960, 32 rows down.
    ASSERT_TRUE(game.Command(4));
    POINT cursor{};
    GetCursorPos(&cursor);
    // The picture is scaled by 4, so its centre (160, 120) lands at 640 across and 120 * 4 = 480
    // down, plus the band of (1024 - 960) / 2 = 32 rows.
    EXPECT_EQ(cursor.x, 640);
    EXPECT_EQ(cursor.y, 32 + 480);
    auto shot = vtdriver::CaptureClient(main);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 1280);
    // Row 10 lies in the upper band, rows 0 to 31, and row 1010 below in the lower one, rows 992
    // to 1023.
    EXPECT_EQ(shot->Rgb(640, 10), 0x000000u) << "the band above the picture";
    const uint32_t inside = shot->Rgb(640, 512);
    EXPECT_NEAR(static_cast<int>(inside >> 16), 0x30, 2) << std::hex << inside;
    EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xFF), 0x60, 2) << std::hex << inside;
    EXPECT_NEAR(static_cast<int>(inside & 0xFF), 0xA0, 2) << std::hex << inside;
    EXPECT_EQ(shot->Rgb(640, 1010), 0x000000u) << "the band below";

    // The strip shows while the cursor is in the top band.
    SetCursorPos(640, 5);
    // The strip may not exist yet at the first looks, hence the null test before its visibility is
    // asked.
    ASSERT_TRUE(ServeUntil([&] {
        HWND strip = game.Strip();
        return strip != nullptr && IsWindowVisible(strip);
    }, kWaitMs)) << "the menu strip did not show";
    EXPECT_NE(GetMenu(game.Strip()), nullptr) << "the bar is on the strip";
    SetCursorPos(640, 600);
    // IsWindowVisible is false for a null handle too, so a strip that was destroyed counts as gone
    // just like a hidden one.
    EXPECT_TRUE(ServeUntil([&] { return !IsWindowVisible(game.Strip()); }, kWaitMs)) << "the strip stayed";

    ASSERT_TRUE(game.Command(2));
    ASSERT_TRUE(ServeUntil([&] { return game.Read().full == 0; }, kWaitMs));
    // The result is not checked here: this gives the other window time to move, and the comparison
    // with otherRect below reports a failure.
    ServeUntil([&] {
        RECT r{};
        GetWindowRect(other, &r);
        return r.left == 50;
    }, 3000);
    const LONG back = GetWindowLongA(main, GWL_STYLE);
    EXPECT_EQ(back & WS_POPUP, 0);
    // WS_CAPTION is made of two bits, so the whole mask is compared; a plain non-zero test would
    // pass with a border alone.
    EXPECT_EQ(back & WS_CAPTION, WS_CAPTION);
    RECT after{};
    GetWindowRect(main, &after);
    // The size is compared and the position is not.
    EXPECT_EQ(after.right - after.left, windowed.right - windowed.left);
    EXPECT_EQ(after.bottom - after.top, windowed.bottom - windowed.top);
    RECT otherRect{};
    GetWindowRect(other, &otherRect);
    EXPECT_EQ(otherRect.left, 50) << "the other program's window is put back";
    EXPECT_EQ(otherRect.top, 60);
    EXPECT_NE(GetMenu(main), nullptr) << "the bar is back on the window";
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_FALSE(vtdriver::WaitForDialog(game.engine(), 0));
    // A window can be destroyed only by the thread that created it, which is this one.
    DestroyWindow(other);
}

TEST(MenusEngine, LayerCursorsAreReplacedWithoutLeaking) {
    MenusGame game;
    const HWND main = game.Main();
    ASSERT_NE(main, nullptr) << "the game never reported";
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, game.engine().pid());
    ASSERT_TRUE(game.Command(5));
    // The baseline is taken after the first layer cursor is in place. Two more replacements
    // follow, and if each left its bitmaps behind, the third count would be higher.
    const DWORD first = GetGuiResources(process, GR_GDIOBJECTS);
    ASSERT_TRUE(game.Command(5));
    ASSERT_TRUE(game.Command(5));
    const DWORD third = GetGuiResources(process, GR_GDIOBJECTS);
    // Where the system counts them, the count stays where one cursor left it.
    if (first != 0) {
        // A lower count is accepted as well, since the engine may free other objects meanwhile. A
        // count of 0 means there is nothing to compare, and the check is passed over.
        EXPECT_LE(third, first);
    }
    CloseHandle(process);
    EXPECT_TRUE(game.engine().running());
    EXPECT_FALSE(vtdriver::WaitForDialog(game.engine(), 0));
}

}  // namespace
}  // namespace engine_test
