/*
 * Shows a screen saver preview as a child window as large as the parent it is given.
 * CreatePreviewWindow stores two callbacks in file-level variables: the create handler runs when
 * the window is made, the picture source at each repaint. The variables are shared by every window
 * of the class, so a second call replaces the callbacks of the first. RunMessageLoopUntilQuit then
 * delivers the messages, and destroying the window ends it through WM_QUIT.
 */
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/screen_saver_api.h"

namespace platform {

namespace {

constexpr const char* kPreviewClassName = "VANTORScreenSaver";
constexpr int kPreviewIconId = 10001;

PreviewCreateHandler createHandler = nullptr;
PreviewPictureSource pictureSource = nullptr;

void PaintPreview(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const PreviewPicture picture = pictureSource != nullptr ? pictureSource() : PreviewPicture{};
    if (dc != nullptr && picture.header != nullptr) {
        BITMAPINFO info{};
        std::memcpy(&info.bmiHeader, picture.header, sizeof info.bmiHeader);
        // The drawing call reads as much header as its first field claims:
        // never more than this copy holds.
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        // The height may be negative, as bitmaps mark rows stored top-down that way. The drawing
        // call gets a positive count, so -120 gives 120 rows.
        const int rows = std::abs(picture.height);
        StretchDIBits(dc, 0, 0, picture.width, rows, 0, 0, picture.width, rows, picture.pixels, &info,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    // EndPaint validates the region, so the preview is drawn once per
    // invalidation rather than continuously.
    EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK ScreenSaverPreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (createHandler != nullptr) createHandler();
        return 0;
    case WM_PAINT:
        PaintPreview(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

WindowHandle CreatePreviewWindow(uintptr_t instance, WindowHandle parent, PreviewCreateHandler onCreate,
                                 PreviewPictureSource picture) {
    // Set before the window exists, because CreateWindowExA sends WM_CREATE before it returns.
    createHandler = onCreate;
    pictureSource = picture;
    HINSTANCE module = reinterpret_cast<HINSTANCE>(instance);
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
    windowClass.lpfnWndProc = ScreenSaverPreviewWndProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconA(module, MAKEINTRESOURCEA(kPreviewIconId));
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kPreviewClassName;
    // A class that is already registered is no failure, so a second call in the same process can
    // go on.
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    RECT area{};
    HWND parentWindow = reinterpret_cast<HWND>(parent);
    GetWindowRect(parentWindow, &area);
    HWND window = CreateWindowExA(0, kPreviewClassName, kPreviewClassName,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  area.right - area.left, area.bottom - area.top, parentWindow, nullptr, module,
                                  nullptr);
    return reinterpret_cast<WindowHandle>(window);
}

void RunMessageLoopUntilQuit() {
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop
    // on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace platform
