/*
 * Loads, builds and sets mouse cursors and moves the pointer. A cursor built from pixels belongs
 * to the caller, who destroys it once it is no longer in use; the standard ones are shared by the
 * system and must not be destroyed. Pointer moves take desktop coordinates, which ClientToDesktop
 * derives from a window's client coordinates.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/cursor_shape_api.h"

namespace platform {

CursorHandle LoadStandardCursor(uint32_t resource) {
    return reinterpret_cast<CursorHandle>(LoadCursorA(nullptr, MAKEINTRESOURCEA(resource)));
}

// This changes the window class, so other windows of the same class get the cursor too.
void SetClassCursor(WindowHandle window, CursorHandle cursor) {
    SetClassLongPtrA(reinterpret_cast<HWND>(window), GCLP_HCURSOR, static_cast<LONG_PTR>(cursor));
}

void SetCurrentCursor(CursorHandle cursor) { SetCursor(reinterpret_cast<HCURSOR>(cursor)); }

void MoveCursorOnDesktop(int32_t x, int32_t y) { SetCursorPos(x, y); }

bool ClientToDesktop(WindowHandle window, int32_t* x, int32_t* y) {
    POINT p{*x, *y};
    if (!ClientToScreen(reinterpret_cast<HWND>(window), &p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

CursorHandle CreateCursorFromPixels(WindowHandle window, const uint8_t* pixels, int32_t w, int32_t h, int32_t hx,
                                    int32_t hy, CursorBuildFailure* failure) {
    *failure = CursorBuildFailure::None;
    HWND hwnd = reinterpret_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 of pixels is the top row and the rows
    // can be copied in order.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The mask's bits are given, all clear: a bitmap made without bits has
    // undefined contents, and clear bits let the colour's alpha decide.
    const size_t maskRowBytes = ((static_cast<size_t>(w) + 15) / 16) * 2;
    // CreateBitmap wants rows padded to 16 bits: a width of 33 gives (33 + 15) / 16 = 3 words,
    // which is 6 bytes a row.
    std::vector<uint8_t> maskBits(maskRowBytes * static_cast<size_t>(h), 0);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, maskBits.data());
    HCURSOR cursor = nullptr;
    if (colour == nullptr || bits == nullptr || mask == nullptr) {
        *failure = CursorBuildFailure::Bitmap;
    } else {
        const size_t rowBytes = static_cast<size_t>(w) * 4;
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(bits) + rowBytes * y, pixels + rowBytes * y, rowBytes);
        ICONINFO icon{};
        // FALSE asks for a cursor; for an icon the hotspot would be ignored.
        icon.fIcon = FALSE;
        icon.xHotspot = static_cast<DWORD>(hx);
        icon.yHotspot = static_cast<DWORD>(hy);
        icon.hbmMask = mask;
        icon.hbmColor = colour;
        cursor = CreateIconIndirect(&icon);
        if (cursor == nullptr) *failure = CursorBuildFailure::Icon;
    }
    // CreateIconIndirect copies both bitmaps, so ours are freed after success and failure alike.
    if (colour != nullptr) DeleteObject(colour);
    if (mask != nullptr) DeleteObject(mask);
    if (dc != nullptr) ReleaseDC(hwnd, dc);
    return reinterpret_cast<CursorHandle>(cursor);
}

void DestroyPictureCursor(CursorHandle cursor) {
    if (cursor != 0) DestroyIcon(reinterpret_cast<HICON>(cursor));
}

}  // namespace platform
