// The window layer under the real user32 and gdi32: an engine window made
// through the engine's own creation, its region from a picture, dropped
// files from a real drop handle, and messages reaching the engine's
// procedure through the window's record.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "image/layer_image.h"
#include "platform/window_api.h"
#include "render/window_procedure.h"
#include "core/startup/screen_sizes.h"
#include "render/window_records.h"
#include "script/system_variables.h"
#include "tests/render/layer_scene.h"

namespace {

class WindowWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWindowProcedureState();
        CreateWindowRecords();
        WindowRecord& main = WindowRecords[0];
        main.LogicalWidth = 320;
        main.LogicalHeight = 240;
        ResetWindowRecord(&main, "window test");
        const std::string className = "vantor_window_test_" + std::to_string(++classCounter_);
        ASSERT_EQ(CreateEngineWindow(&main, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)),
                                     className.c_str(), main.Title),
                  1);
        hwnd_ = reinterpret_cast<HWND>(main.Window);
    }
    void TearDown() override {
        WindowRecords[0].CloseMode = kCloseWindowOnly;  // no quit message for the test's loop
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
        ReleaseWindowScreens();
        CreateWindowRecords();
    }
    HWND hwnd_ = nullptr;
    static int classCounter_;
};
int WindowWin32Test::classCounter_ = 0;

TEST_F(WindowWin32Test, CreatedWindowHasTheLogicalClientAreaAndTheSizeResetItem) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_EQ(platform::WindowRecordOf(WindowRecords[0].Window), &WindowRecords[0]);
    ASSERT_NE(WindowRecords[0].ScreenImage, nullptr);
    EXPECT_EQ(WindowRecords[0].ScreenImage->Width, 320);
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemID(menu, 0), 30001u);
    MENUITEMINFOA separator = {};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    GetMenuItemInfoA(menu, 1, TRUE, &separator);
    EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
}

TEST_F(WindowWin32Test, RegionKeepsEveryPixelButOpaqueBlack) {
    // 4 × 2, the second column black in both rows (alpha ignored).
    const uint32_t pixels[] = {0xFF102030u, 0x00000000u, 0xFF405060u, 0x00FFFFFFu,
                               0x80808080u, 0xFF000000u, 0x00000001u, 0xFF000000u | 0x010000u};
    std::vector<uint8_t> block(sizeof pixels + 4 * 4 + 4, 0);
    std::memcpy(block.data(), pixels, sizeof pixels);
    ASSERT_EQ(platform::SetWindowRegionFromPixels(WindowRecords[0].Window, block.data(), 4, 2), 0);
    // The system joins the four rows' rectangles into two columns; what
    // counts is which pixels the window keeps.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hwnd_, region), ERROR);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PtInRegion(region, x, y) != FALSE, y < 2 && x < 4 && x != 1) << x << "," << y;
    DeleteObject(region);
}

TEST_F(WindowWin32Test, RegionOfManyRunsIsNotCutShort) {
    // A chequerboard row of 4096 runs: far beyond 1999 rectangles.
    const int32_t w = 8192;
    std::vector<uint8_t> block(static_cast<size_t>(w) * 4 * 2 + w * 4 + 4, 0);
    for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = (x % 2 == 0) ? 0xFFFFFFFFu : 0xFF000000u;
        std::memcpy(block.data() + x * 4, &v, 4);
    }
    ASSERT_EQ(platform::SetWindowRegionFromPixels(WindowRecords[0].Window, block.data(), w, 1), 0);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hwnd_, region), ERROR);
    std::vector<uint8_t> data(GetRegionData(region, 0, nullptr));
    GetRegionData(region, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    DeleteObject(region);
    EXPECT_EQ(reinterpret_cast<const RGNDATAHEADER*>(data.data())->nCount, 4096u);
    EXPECT_EQ(reinterpret_cast<const RGNDATAHEADER*>(data.data())->rcBound.right, w - 1);
}

// A drop handle as the shell makes it: DROPFILES and the ANSI names.
HGLOBAL MakeDrop(const std::vector<std::string>& names) {
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& n : names) bytes += n.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char* p = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
    for (const std::string& n : names) {
        std::memcpy(p, n.c_str(), n.size() + 1);
        p += n.size() + 1;
    }
    GlobalUnlock(memory);
    return memory;
}

TEST_F(WindowWin32Test, DroppedFolderGetsItsBackslashThroughTheProcedure) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "vantor_drop_folder";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = std::string(temp) + "vantor_drop_file.txt";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    SendMessageA(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({file, folder})), 0);
    ASSERT_EQ(DroppedFileCount, 2u);
    EXPECT_EQ(DroppedFileNames[0], file);
    EXPECT_EQ(DroppedFileNames[1], folder + "\\");
    // What a script then reads: the count and each name.
    EXPECT_EQ(GetSystemIntVariable(15, 0), 2);
    char name[4096];
    GetSystemStringVariable(14, name, 1);
    EXPECT_EQ(std::string(name), folder + "\\");
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(WindowWin32Test, NestedMessagesKeepTheProcedureBusyUntilTheOuterOneEnds) {
    EXPECT_EQ(WindowProcBusy.load(), 0u);
    // A move inside a size handler: the procedure runs again inside itself.
    SetWindowPos(hwnd_, nullptr, 10, 10, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowProcBusy.load(), 0u) << "every nested call gave its count back";
    SendMessageA(hwnd_, WM_SYSCOMMAND, 30001, 0);
    EXPECT_EQ(MenuCommandId, 30001);
}

}  // namespace

namespace {

// The composed picture reaches the client area the right way up, through
// the paint message as a frame leaves it.
TEST(WindowPresent, PaintCopiesTheComposedPictureTopRowFirst) {
    LayerScene scene(320, 240);
    LayerImage* set = scene.SetImage();
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            const uint32_t pixel = y < 120 ? 0xFFCC3311u : 0xFF1133CCu;
            std::memcpy(set->CurrentPixels + (static_cast<size_t>(y) * 320 + x) * 4, &pixel, 4);
        }
    WindowRecord& main = WindowRecords[0];
    ResetWindowRecord(&main, "present test");
    ASSERT_EQ(CreateEngineWindow(&main, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)),
                                 "vantor_present_test", main.Title),
              1);
    HWND hwnd = reinterpret_cast<HWND>(main.Window);
    LogicalScreenSize = SavedScreenSize = PresentationSize = {320, 240};
    ShowWindow(hwnd, SW_SHOW);
    set->Redraw = 0;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);  // the paint message, through the engine's procedure
    EXPECT_EQ(set->Redraw, 1) << "a painted picture is presented whole again next frame";
    HDC dc = GetDC(hwnd);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0xCC, 0x33, 0x11));
    EXPECT_EQ(GetPixel(dc, 300, 119), RGB(0xCC, 0x33, 0x11));
    EXPECT_EQ(GetPixel(dc, 10, 120), RGB(0x11, 0x33, 0xCC));
    EXPECT_EQ(GetPixel(dc, 319, 239), RGB(0x11, 0x33, 0xCC));
    ReleaseDC(hwnd, dc);
    main.CloseMode = kCloseWindowOnly;
    DestroyWindow(hwnd);
    ReleaseWindowScreens();
}

}  // namespace
