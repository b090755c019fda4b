// The screen saver's preview window under the real system, hosted by a
// window of this process: Wine shows no pixels of a child window whose parent
// belongs to another process, so the pixels are checked here, in-process,
// and the whole-engine test checks the window itself across processes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/files/appended_package.h"
#include "core/files/paths.h"
#include "core/startup/screen_saver.h"
#include "tests/core/preview_bitmap.h"

namespace {

constexpr uint32_t kProgramBytes = 64;

COLORREF PatternRgb(int x, int y) {
    return RGB(x * 7, y * 12, (x + y) % 2 == 0 ? 0x80 : 0x40);
}

std::vector<uint8_t> PatternBmp(int width, int height) {
    return preview_test::PreviewBitmapFile(width, height, [&](uint64_t row, uint32_t at) -> uint8_t {
        const int x = static_cast<int>(at / 3), y = height - 1 - static_cast<int>(row);
        if (x >= width) return 0;
        const COLORREF c = PatternRgb(x, y);
        const uint8_t bgr[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
        return bgr[at % 3];
    });
}

LRESULT CALLBACK HostProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

class PreviewInHost : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppendedPackageState();
        ResetScreenSaverState();
        EngineInstance = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = HostProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"VantorPreviewTestHost";
        RegisterClassW(&windowClass);
        host_ = CreateWindowExW(WS_EX_TOPMOST, L"VantorPreviewTestHost", L"host",
                                WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 60, 40, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
        ASSERT_NE(host_, nullptr);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        exe_ = std::string(temp) + "vantor_preview_" + std::to_string(GetCurrentProcessId()) + ".scr";
    }
    void TearDown() override {
        if (IsWindow(host_)) DestroyWindow(host_);
        DeleteFileA(exe_.c_str());
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // A screen saver executable whose trailer carries the bitmap.
    void WriteScreenSaver(const std::vector<uint8_t>& bmp) {
        std::vector<uint8_t> file(kProgramBytes, 0x90);
        const char magic[4] = {'V', 'T', 'E', 'R'};
        file.insert(file.end(), magic, magic + 4);
        for (uint32_t v : {static_cast<uint32_t>(16 + bmp.size()), static_cast<uint32_t>(bmp.size()), 0u})
            for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
        file.insert(file.end(), bmp.begin(), bmp.end());
        std::FILE* f = std::fopen(exe_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        std::snprintf(ExePath, kPathBytes, "%s", exe_.c_str());
        PackageOffset = kProgramBytes;
    }

    // Makes the preview in the host and lets it paint.
    HWND ShowPreview() {
        PreviewParentWindow = reinterpret_cast<platform::WindowHandle>(host_);
        EXPECT_EQ(CreateScreenSaverPreview(), 0);
        HWND preview = reinterpret_cast<HWND>(::PreviewWindow);
        const DWORD until = GetTickCount() + 500;
        MSG message;
        while (GetTickCount() < until) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(10);
        }
        return preview;
    }

    // The pattern in the picture's area of the preview, black beyond it.
    static void ExpectPatternOnBlack(HWND preview, int width, int height) {
        HDC dc = GetDC(preview);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (GetPixel(dc, x, y) != PatternRgb(x, y) && wrong++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << GetPixel(dc, x, y)
                                  << " instead of " << PatternRgb(x, y);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(GetPixel(dc, 45, 30), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, width, 0), RGB(0, 0, 0));
        ReleaseDC(preview, dc);
    }

    HWND host_ = nullptr;
    std::string exe_;
};

TEST_F(PreviewInHost, OddWidthPictureIsDrawnRowForRowAndBlackAroundIt) {
    // 33 pixels a row: 99 bytes padded to 100, which a stride of width * 3
    // would shear.
    WriteScreenSaver(PatternBmp(33, 20));
    HWND preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    RECT area{};
    GetWindowRect(preview, &area);
    EXPECT_EQ(area.right - area.left, 60);
    EXPECT_EQ(area.bottom - area.top, 40);
    char name[64] = {};
    GetClassNameA(preview, name, sizeof name);
    EXPECT_STREQ(name, "VANTORScreenSaver");
    GetWindowTextA(preview, name, sizeof name);
    EXPECT_STREQ(name, "VANTORScreenSaver");

    ExpectPatternOnBlack(preview, 33, 20);
}

TEST_F(PreviewInHost, PictureWithAnEditorsLongerHeaderIsDrawnFromItsRows) {
    // A 124-byte header, as common editors write: the rows begin where the
    // file header says, 70 bytes later than behind a 40-byte header.
    WriteScreenSaver(preview_test::WithLongerHeader(PatternBmp(33, 20), 124));
    HWND preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    ExpectPatternOnBlack(preview, 33, 20);
}

TEST_F(PreviewInHost, DamagedPictureLeavesThePreviewBlack) {
    std::vector<uint8_t> damaged = PatternBmp(33, 20);
    damaged[28] = 32;  // 32 bits a pixel over 24-bit rows: rows past the end
    WriteScreenSaver(damaged);
    HWND preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    HDC dc = GetDC(preview);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{32, 19}, std::pair{59, 39}})
        EXPECT_EQ(GetPixel(dc, x, y), RGB(0, 0, 0)) << x << "," << y;
    ReleaseDC(preview, dc);
}

TEST_F(PreviewInHost, ClosingTheHostEndsThePreviewsMessageLoop) {
    WriteScreenSaver(PatternBmp(4, 4));
    HWND preview = ShowPreview();
    ASSERT_NE(preview, nullptr);
    DestroyWindow(host_);
    EXPECT_FALSE(IsWindow(preview));
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no quit message";
}

}  // namespace
