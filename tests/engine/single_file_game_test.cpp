// Single-file games and screen savers made by our packager from the engine
// executable and a pack: they run from the pack inside the executable, and a
// screen saver answers its switches, drawing its preview into a window of
// another program (this test hosts that window and reads its pixels).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/core/preview_bitmap.h"
#include "tests/engine/engine_fixture.h"
#include "tools/vtbundle/exe_bundle.h"

namespace engine_test {
namespace {

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The colour the preview shows at (x, y): steps large enough that a row
// read from the wrong place shows.
uint32_t PatternRgb(int x, int y) {
    return static_cast<uint32_t>((x * 7) << 16 | (y * 12) << 8 | ((x + y) % 2 == 0 ? 0x80 : 0x40));
}

// A 24-bit bottom-up BMP of the pattern.
std::vector<uint8_t> PatternBmp(int width, int height) {
    return preview_test::PreviewBitmapFile(width, height, [&](uint64_t row, uint32_t at) -> uint8_t {
        const int x = static_cast<int>(at / 3), y = height - 1 - static_cast<int>(row);
        if (x >= width) return 0;  // row padding
        return static_cast<uint8_t>(PatternRgb(x, y) >> (8 * (at % 3)));
    });
}

// The engine with the window game's pack (and a preview) appended, written
// into the folder under `name`.
std::wstring AddBundledGame(GameFolder& game, const std::wstring& name, const std::vector<uint8_t>& preview = {}) {
    const std::wstring exe = game.AddExecutable(L"vantor.exe", name);
    std::vector<uint8_t> bundled;
    std::string error;
    EXPECT_TRUE(BundleExecutable(ReadBytes(exe), preview, ReadBytes(BuildFolder() + L"boot_window.vpf"), &bundled,
                                 &error))
        << error;
    WriteBytes(exe, bundled);
    return exe;
}

// Damages a bundled screen saver's preview after the packager, which
// refuses such a picture: its header then claims 32 bits a pixel over rows
// of 24, so its rows would run past its end.
void DamagePreviewDepth(const std::wstring& exe) {
    std::vector<uint8_t> bytes = ReadBytes(exe);
    uint32_t at = 0, size = 0;
    std::string error;
    ASSERT_TRUE(FindPeResourceData(bytes, "VT_RES", 201, &at, &size, &error)) << error;
    const uint32_t programEnd = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
    const size_t depth = size_t{programEnd} + 16 + 28;
    ASSERT_LT(depth, bytes.size());
    ASSERT_EQ(bytes[depth], 24);
    bytes[depth] = 32;
    WriteBytes(exe, bytes);
}

vtdriver::WindowFilter MainWindowOf(const std::wstring& exe) {
    vtdriver::WindowFilter filter;
    filter.class_name = InstanceClassName(exe);
    return filter;
}

void CloseAndExpectExit(const vtdriver::Process& engine, HWND window) {
    vtdriver::RequestClose(window);
    vtdriver::ExitResult exit = vtdriver::WaitExit(engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

TEST(SingleFileGame, RunsFromItsOwnPackAndIgnoresALooseOne) {
    GameFolder game;
    const std::wstring exe = AddBundledGame(game, L"game.exe");
    // This pack's game stops at once: it must not be the one that runs.
    std::filesystem::copy_file(BuildFolder() + L"boot_stop.vpf", game.path() + L"boot_stop.vpf");
    auto engine = vtdriver::Launch(exe, game.path(), L"");
    ASSERT_TRUE(engine);
    auto window = vtdriver::WaitForWindow(*engine, MainWindowOf(exe), kStartTimeoutMs);
    ASSERT_TRUE(window) << "no main window";
    EXPECT_EQ(window->caption, "vantor window");
    Sleep(500);
    EXPECT_TRUE(engine->running());
    CloseAndExpectExit(*engine, window->hwnd);
}

TEST(SingleFileGame, TwoRenamedCopiesRunSideBySide) {
    GameFolder game;
    const std::wstring first = AddBundledGame(game, L"first.exe");
    const std::wstring second = AddBundledGame(game, L"second.exe");
    auto one = vtdriver::Launch(first, game.path(), L"");
    ASSERT_TRUE(one);
    auto firstWindow = vtdriver::WaitForWindow(*one, MainWindowOf(first), kStartTimeoutMs);
    ASSERT_TRUE(firstWindow);
    auto two = vtdriver::Launch(second, game.path(), L"");
    ASSERT_TRUE(two);
    auto secondWindow = vtdriver::WaitForWindow(*two, MainWindowOf(second), kStartTimeoutMs);
    ASSERT_TRUE(secondWindow) << "the second copy did not start beside the first";
    EXPECT_TRUE(one->running());
    CloseAndExpectExit(*two, secondWindow->hwnd);
    CloseAndExpectExit(*one, firstWindow->hwnd);
}

TEST(ScreenSaver, VersionBoxWithoutArgumentsOrForConfiguration) {
    for (const wchar_t* args : {L"", L"/c:123", L"-C"}) {
        SCOPED_TRACE(vtdriver::ToUtf8(args));
        GameFolder game;
        const std::wstring exe = AddBundledGame(game, L"saver.scr", PatternBmp(4, 4));
        auto engine = vtdriver::Launch(exe, game.path(), args);
        ASSERT_TRUE(engine);
        auto box = vtdriver::WaitForDialog(*engine, kStartTimeoutMs);
        ASSERT_TRUE(box) << "no version box";
        if (GetACP() == 932) {
            EXPECT_EQ(box->caption(), "情報");
            EXPECT_EQ(box->message, "スクリーンセーバー\n\nVersion 1.00") << vtdriver::Escape(box->message);
        }
        ExpectOnlyDialogsVisible(*engine);
        PressOkAndExpectCleanExit(*engine, box->hwnd());
    }
}

TEST(ScreenSaver, PasswordSwitchEndsAtOnce) {
    GameFolder game;
    const std::wstring exe = AddBundledGame(game, L"saver.scr", PatternBmp(4, 4));
    auto engine = vtdriver::Launch(exe, game.path(), L"/a 5");
    ASSERT_TRUE(engine);
    vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
    ASSERT_TRUE(exit.exited());
    EXPECT_EQ(exit.code, 0u);
}

TEST(ScreenSaver, SaverSwitchRunsTheGameOverTheDesktop) {
    GameFolder game;
    const std::wstring exe = AddBundledGame(game, L"saver.scr", PatternBmp(4, 4));
    auto engine = vtdriver::Launch(exe, game.path(), L"/s");
    ASSERT_TRUE(engine);
    auto window = vtdriver::WaitForWindow(*engine, MainWindowOf(exe), kStartTimeoutMs);
    ASSERT_TRUE(window) << "the game did not start";
    // The window game asks for 640 x 480; a screen saver takes the desktop.
    EXPECT_NE(window->client_width, 640);
    EXPECT_LE(window->client_width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_TRUE(vtdriver::ListDialogs(*engine).empty());
    CloseAndExpectExit(*engine, window->hwnd);
}

// The settings dialog's preview box, played by a window of this program on
// a thread of its own.
class PreviewHost {
public:
    PreviewHost() {
        thread_ = std::thread([this] { Run(); });
        while (window_.load() == nullptr && !failed_.load()) Sleep(5);
    }
    ~PreviewHost() {
        if (HWND w = window_.load()) PostMessageW(w, WM_CLOSE, 0, 0);
        thread_.join();
    }
    HWND window() const { return window_.load(); }
    void Close() { PostMessageW(window_.load(), WM_CLOSE, 0, 0); }

private:
    static LRESULT CALLBACK Procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
    }
    void Run() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"VantorPreviewHost";
        RegisterClassW(&windowClass);
        HWND w = CreateWindowExW(WS_EX_TOPMOST, L"VantorPreviewHost", L"preview host",
                                 WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100,
                                 60, 40, nullptr, nullptr, windowClass.hInstance, nullptr);
        if (w == nullptr) {
            failed_ = true;
            return;
        }
        window_ = w;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        window_ = nullptr;
    }

    std::thread thread_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> failed_{false};
};

TEST(ScreenSaver, EngineCarriesIconTenThousandOneForItsPreviewClass) {
    HMODULE engine = LoadLibraryExW((BuildFolder() + L"vantor.exe").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(FindResourceW(engine, MAKEINTRESOURCEW(10001), MAKEINTRESOURCEW(14)), nullptr)  // RT_GROUP_ICON
        << "no icon group 10001";
    HANDLE icon = LoadImageW(engine, MAKEINTRESOURCEW(10001), IMAGE_ICON, 32, 32, 0);
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
    FreeLibrary(engine);
}

// The preview window the engine made inside the host, or nullptr.
HWND WaitForPreview(HWND host) {
    HWND preview = nullptr;
    vtdriver::WaitUntil(
        [&] { return (preview = FindWindowExA(host, nullptr, "VANTORScreenSaver", "VANTORScreenSaver")) != nullptr; },
        kStartTimeoutMs);
    return preview;
}

// Wine draws no pixels of a child window whose parent belongs to another
// process (the screen, the window's DC and PrintWindow all give the host's
// own background), so the pixels are checked in-process by the platform
// test of the preview; here the window and its life across processes.
TEST(ScreenSaver, PreviewLivesInTheHostUntilTheHostCloses) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged picture" : "good picture");
        GameFolder game;
        const std::wstring exe = AddBundledGame(game, L"saver.scr", PatternBmp(33, 20));
        if (damaged) DamagePreviewDepth(exe);
        PreviewHost host;
        ASSERT_NE(host.window(), nullptr);
        auto engine = vtdriver::Launch(
            exe, game.path(), L"/p " + std::to_wstring(reinterpret_cast<uintptr_t>(host.window())));
        ASSERT_TRUE(engine);
        HWND child = WaitForPreview(host.window());
        ASSERT_NE(child, nullptr) << "no preview window in the host";
        RECT area{};
        GetWindowRect(child, &area);
        EXPECT_EQ(area.right - area.left, 60) << "the host's width";
        EXPECT_EQ(area.bottom - area.top, 40) << "the host's height";
        DWORD owner = 0;
        GetWindowThreadProcessId(child, &owner);
        EXPECT_EQ(owner, engine->pid());
        // Wine gives every GUI process its input method's window; nothing else.
        for (const vtdriver::WindowInfo& w : vtdriver::ListWindows(*engine))
            if (w.class_name != "IME") ADD_FAILURE() << "a window of the engine: " << w.class_name;
        Sleep(300);
        EXPECT_TRUE(engine->running());

        host.Close();
        vtdriver::ExitResult exit = vtdriver::WaitExit(*engine, kStartTimeoutMs);
        ASSERT_TRUE(exit.exited()) << "the preview did not end with its host";
        EXPECT_EQ(exit.code, 0u);
    }
}

}  // namespace
}  // namespace engine_test
