/*
 * Wraps window, message, monitor, drop and painting calls so that the engine can work with integer
 * handles and its own structs. RegisterEngineWindowClass comes first, then CreateNativeWindow,
 * which ties a WindowRecord to the window through its user data. One of the message loops then
 * dispatches to EngineWindowProc, which finds that record, lets HandleWindowMessage decide and
 * falls back to the default handling when asked. The bitmap behind a shaped window is shared
 * state, held until it is replaced or DeleteRegionBitmap is called.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "core/engine_state.h"
#include "platform/window_api.h"
#include "render/window_procedure.h"
#include "render/window_records.h"

namespace platform {

// The engine's own constants reach Win32 and come back from it as plain numbers, with no
// translation, so a value that differs must stop the build here.
static_assert(kMsgPaint == WM_PAINT && kMsgSysCommand == WM_SYSCOMMAND && kMsgDropFiles == WM_DROPFILES);
static_assert(kMsgGetMinMaxInfo == WM_GETMINMAXINFO && kMsgSizing == WM_SIZING && kMsgGesture == 0x0119);
static_assert(kMsgTrayNotify == WM_USER + 10 && kMsgMovieEvents == WM_APP + 1 && kMsgMciNotify == MM_MCINOTIFY);
static_assert(kSysClose == SC_CLOSE && kSysMaximize == SC_MAXIMIZE && kSysRestore == SC_RESTORE);
static_assert(kSysMinimize == SC_MINIMIZE && kSysScreenSave == SC_SCREENSAVE);
static_assert(kStyleThickFrame == WS_THICKFRAME && kStyleMaximizeBox == WS_MAXIMIZEBOX);
static_assert(kStylePopup == WS_POPUP && kStyleCaption == WS_CAPTION && kExStyleToolWindow == WS_EX_TOOLWINDOW);
static_assert(kEdgeBottomRight == WMSZ_BOTTOMRIGHT && kEdgeTopLeft == WMSZ_TOPLEFT);
static_assert(kPosFrameChanged == SWP_FRAMECHANGED && kPosNoOwnerZOrder == SWP_NOOWNERZORDER);
// Only the sizes are compared. Swapping two fields of equal width would still compile, so the
// field order must be kept by hand.
static_assert(sizeof(WindowRect) == sizeof(RECT) && sizeof(MinMaxInfo) == sizeof(MINMAXINFO));
static_assert(sizeof(WindowBitmapHeader) == sizeof(BITMAPINFOHEADER));

namespace {

constexpr int kIconResource = 10001;

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// Counts nested calls too (a modal box inside a handler dispatches again), so
// the engine thread never takes a frame while any handler is still running.
struct WindowProcScope {
    WindowProcScope() { WindowProcBusy.fetch_add(1); }
    ~WindowProcScope() { WindowProcBusy.fetch_sub(1); }
};

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Without a record the message gets default handling. This covers messages sent during
    // CreateWindowExA and those that follow WM_DESTROY.
    if (record == nullptr) return DefWindowProcA(window, message, wparam, lparam);
    WindowProcScope busy;
    const MessageOutcome outcome =
        HandleWindowMessage(record, reinterpret_cast<WindowHandle>(window), message, wparam, lparam);
    // The slot is cleared after the handler has seen WM_DESTROY, so later messages such as
    // WM_NCDESTROY no longer reach the record.
    if (message == WM_DESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    // The default handling runs before busy is destroyed, so a modal move or size loop inside it
    // still counts as a running handler.
    return outcome.UseDefault ? DefWindowProcA(window, message, wparam, lparam) : outcome.Result;
}

// Bitmap of the latest region shape, owned here. It outlives the call that made it, even one that
// fails later on.
HBITMAP RegionBitmap = nullptr;

// The after handle matters only for BehindWindow; the other places ignore it.
HWND ZPlaceHandle(ZPlace place, WindowHandle after) {
    switch (place) {
    case ZPlace::Top: return HWND_TOP;
    case ZPlace::Bottom: return HWND_BOTTOM;
    case ZPlace::Topmost: return HWND_TOPMOST;
    case ZPlace::NotTopmost: return HWND_NOTOPMOST;
    case ZPlace::BehindWindow: return AsHwnd(after);
    }
    return HWND_TOP;
}

// Rectangles of the runs of one row that are not opaque black.
void AppendRowRuns(const uint32_t* row, int32_t width, int32_t y, std::vector<RECT>& rects) {
    // For a row of black, red, red, black, red the runs are 1 to 3 and 4 to 5. The right and
    // bottom edges are exclusive, as GDI regions expect, so each rectangle is one pixel high.
    int32_t x = 0;
    while (x < width) {
        while (x < width && row[x] == 0xFF000000u) ++x;
        if (x >= width) break;
        const int32_t first = x;
        while (x < width && row[x] != 0xFF000000u) ++x;
        rects.push_back(RECT{first, y, x, y + 1});
    }
}

}  // namespace

WindowHandle FindTopLevelWindow(const char* className) {
    return reinterpret_cast<WindowHandle>(FindWindowA(className, nullptr));
}

bool IsWindowMinimised(WindowHandle window) { return IsIconic(AsHwnd(window)) != FALSE; }

void RestoreWindow(WindowHandle window) { ShowWindow(AsHwnd(window), SW_RESTORE); }

void BringWindowToFront(WindowHandle window) { SetForegroundWindow(AsHwnd(window)); }

bool RegisterEngineWindowClass(uintptr_t instance, const char* className) {
    HINSTANCE module = reinterpret_cast<HINSTANCE>(instance);
    WNDCLASSA windowClass = {};
    // The whole client is invalidated when its width or height changes, not just the newly
    // uncovered part.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = EngineWindowProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconA(module, MAKEINTRESOURCEA(kIconResource));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className;
    // Registering the same name twice for one module fails and gives false.
    return RegisterClassA(&windowClass) != 0;
}

WindowHandle CreateNativeWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                                int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t instance,
                                void* record) {
    HWND window = CreateWindowExA(exStyle, className, title, style, x, y, width, height, nullptr, nullptr,
                                  reinterpret_cast<HINSTANCE>(instance), nullptr);
    if (window == nullptr) return 0;
    // The window only borrows the record: nothing here frees it, so it must stay alive until
    // WM_DESTROY has been handled. Messages sent while the window was being created have already
    // passed without it.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    return reinterpret_cast<WindowHandle>(window);
}

void* WindowRecordOf(WindowHandle window) {
    return reinterpret_cast<void*>(GetWindowLongPtrA(AsHwnd(window), GWLP_USERDATA));
}

bool QueryWorkArea(WindowRect* area) {
    RECT r;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return false;
    *area = {r.left, r.top, r.right, r.bottom};
    return true;
}

// Turns a client size into the outer rectangle around a client placed at 0,0, so left and top are
// usually negative. With 8-pixel borders and a 31-pixel top, 640 by 480 becomes -8, -31, 648, 488.
// No menu bar is allowed for.
WindowRect AdjustClientRect(int32_t width, int32_t height, uint32_t style, uint32_t exStyle) {
    RECT r = {0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return {r.left, r.top, r.right, r.bottom};
}

void InsertSystemMenuItem(WindowHandle window, uint32_t id, const char* text) {
    HMENU menu = GetSystemMenu(AsHwnd(window), FALSE);
    if (menu == nullptr) return;
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // Both inserts go to position 0, so the later one ends on top: the new item, then the
    // separator, then the old entries.
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, id, text);
    DrawMenuBar(AsHwnd(window));
}

void PlaceWindowInZOrder(WindowHandle window, ZPlace place, WindowHandle after, uint32_t flags) {
    // The zero position and size are ignored because of the two flags added here, whatever the
    // caller passes.
    SetWindowPos(AsHwnd(window), ZPlaceHandle(place, after), 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE);
}

void AcceptDroppedFiles(WindowHandle window) { DragAcceptFiles(AsHwnd(window), TRUE); }

void SetArrowCursor() { SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512))); }

uint32_t GetWindowStyleBits(WindowHandle window) {
    return static_cast<uint32_t>(GetWindowLongA(AsHwnd(window), GWL_STYLE));
}

uint32_t GetWindowExStyleBits(WindowHandle window) {
    return static_cast<uint32_t>(GetWindowLongA(AsHwnd(window), GWL_EXSTYLE));
}

// Windows caches frame data, so a changed border or caption shows fully only after a SetWindowPos
// call with kPosFrameChanged, which SetWindowPosition can carry in its flags.
void SetWindowStyleBits(WindowHandle window, uint32_t style) {
    SetWindowLongA(AsHwnd(window), GWL_STYLE, static_cast<LONG>(style));
}

void SetWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t flags) {
    // SWP_NOZORDER makes the null insert-after handle meaningless, so the window keeps its place
    // in the stack.
    SetWindowPos(AsHwnd(window), nullptr, x, y, 0, 0, flags | SWP_NOSIZE | SWP_NOZORDER);
}

void MoveAndSizeWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    MoveWindow(AsHwnd(window), x, y, width, height, repaint ? TRUE : FALSE);
}

void ShowWindowAs(WindowHandle window, int showCommand) { ShowWindow(AsHwnd(window), showCommand); }

void SetWindowTitle(WindowHandle window, const char* title) {
    // The message is sent, not posted: title need only live until this returns, but a call from
    // another thread waits until the window's thread handles it.
    SendMessageA(AsHwnd(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
}

bool GetWindowOuterRect(WindowHandle window, WindowRect* rect) {
    RECT r;
    if (!GetWindowRect(AsHwnd(window), &r)) return false;
    *rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

bool GetWindowClientRect(WindowHandle window, WindowRect* rect) {
    RECT r;
    if (!GetClientRect(AsHwnd(window), &r)) return false;
    *rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

bool WindowVisible(WindowHandle window) { return IsWindowVisible(AsHwnd(window)) != FALSE; }

void FocusWindow(WindowHandle window) { SetFocus(AsHwnd(window)); }

void OpenIconicWindow(WindowHandle window) { OpenIcon(AsHwnd(window)); }

// Returns -1 if the entry cannot be found and 0 once it has been called. The result of the call is
// not passed on, since FlashWindowEx reports the window's earlier active state and not success.
int32_t FlashTaskbarButton(WindowHandle window, uint32_t timeoutMs, uint32_t count) {
    using FlashEntry = BOOL(WINAPI*)(PFLASHWINFO);
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (user32 == nullptr) return -1;
    const auto flash = reinterpret_cast<FlashEntry>(reinterpret_cast<void*>(GetProcAddress(user32, "FlashWindowEx")));
    if (flash == nullptr) {
        FreeLibrary(user32);
        return -1;
    }
    FLASHWINFO info = {};
    info.cbSize = sizeof info;
    info.hwnd = AsHwnd(window);
    // Flashes only the taskbar button, not the caption. A dwTimeout of 0 selects the default
    // cursor blink rate.
    info.dwFlags = FLASHW_TRAY;
    info.uCount = count;
    info.dwTimeout = timeoutMs;
    flash(&info);
    FreeLibrary(user32);
    return 0;
}

void PostSystemCommand(WindowHandle window, uint32_t command) {
    PostMessageA(AsHwnd(window), WM_SYSCOMMAND, command, 0);
}

// Default handling of this message starts dragging the window as if the caption were held. The
// position holds screen coordinates, x in the low word and y in the high word.
void PostCaptionPress(WindowHandle window, uint32_t position) {
    PostMessageA(AsHwnd(window), WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(position));
}

bool DesktopToClient(WindowHandle window, int32_t* x, int32_t* y) {
    POINT point{*x, *y};
    // On failure x and y keep their desktop values.
    if (!ScreenToClient(AsHwnd(window), &point)) return false;
    *x = point.x;
    *y = point.y;
    return true;
}

void PostQuit(int32_t code) { PostQuitMessage(code); }

intptr_t DefaultWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return DefWindowProcA(AsHwnd(window), message, wparam, lparam);
}

void DeleteRegionBitmap() {
    if (RegionBitmap != nullptr) DeleteObject(RegionBitmap);
    // Clearing the handle makes a repeated call harmless.
    RegionBitmap = nullptr;
}

// Shapes the window so that black pixels are cut out and the others remain. The pixels are copied
// into a bitmap, read back row by row, turned into runs and joined into one region. It needs width
// * height * 4 readable bytes and returns 0 on success or -1 on failure.
int32_t SetWindowRegionFromPixels(WindowHandle window, const uint8_t* pixels, int32_t width, int32_t height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the source rows can be copied in order.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    DeleteRegionBitmap();
    void* bits = nullptr;
    RegionBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (RegionBitmap == nullptr || bits == nullptr) return -1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* out = static_cast<uint32_t*>(bits);
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, pixels + i * 4, 4);
        // The top byte is forced on, so black with any alpha becomes 0xFF000000, the one value
        // AppendRowRuns leaves out.
        out[i] = v | 0xFF000000u;
    }
    // GDI may batch its work, so it is flushed between direct writes to the bits and GDI's own
    // reading of them.
    GdiFlush();

    // The rows are read back one at a time as a bottom-up bitmap, top row
    // first. The rectangle list grows as needed: a shape of many runs keeps
    // all of them instead of silently keeping the old region.
    std::vector<uint32_t> row(static_cast<size_t>(width));
    std::vector<RECT> rects;
    BITMAPINFO rowInfo = info;
    rowInfo.bmiHeader.biHeight = height;
    HDC dc = GetDC(nullptr);
    for (int32_t y = 0; y < height; ++y) {
        if (GetDIBits(dc, RegionBitmap, static_cast<UINT>(height - 1 - y), 1, row.data(), &rowInfo, DIB_RGB_COLORS) != 1)
            std::memset(row.data(), 0, row.size() * 4);
        AppendRowRuns(row.data(), width, y, rects);
    }
    ReleaseDC(nullptr, dc);

    // ExtCreateRegion expects one block, the header followed directly by the rectangles. Ten runs
    // take 32 + 10 * 16 = 192 bytes.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(rects.size());
    header->nRgnSize = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    header->rcBound = RECT{0, 0, width, height};
    if (!rects.empty()) std::memcpy(data.data() + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
    HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    if (region == nullptr) return -1;
    // On success the system owns the region, and it must not be used or deleted here again. Only a
    // refused one is still ours to delete.
    if (SetWindowRgn(AsHwnd(window), region, TRUE) == 0) {
        DeleteObject(region);
        return -1;
    }
    return 0;
}

void CopyPictureToWindow(WindowHandle window, const void* header, const uint8_t* pixels, const PictureCopy& copy,
                         bool colorOnColor) {
    HDC dc = GetDC(AsHwnd(window));
    if (dc == nullptr) return;
    // This mode drops surplus rows and columns when shrinking, where the default mode combines
    // their bits and distorts colours.
    if (colorOnColor) SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, copy.DestinationX, copy.DestinationY, copy.DestinationWidth, copy.DestinationHeight,
                  copy.SourceX, copy.SourceY, copy.SourceWidth, copy.SourceHeight, pixels,
                  static_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(AsHwnd(window), dc);
}

bool QueryMonitorAt(int32_t x, int32_t y, WindowRect* rect, char* deviceName, size_t deviceNameBytes) {
    // A point outside every monitor yields the nearest one, so a window lying off screen still
    // gets a rectangle.
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXA info = {};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return false;
    *rect = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    if (deviceNameBytes > 0) {
        std::strncpy(deviceName, info.szDevice, deviceNameBytes - 1);
        // strncpy writes no ending zero when the name fills the space, so it is added here.
        deviceName[deviceNameBytes - 1] = '\0';
    }
    return true;
}

int32_t DisplayDeviceIndex(const char* deviceName) {
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof device;
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
        if (std::strcmp(device.DeviceName, deviceName) == 0) return static_cast<int32_t>(i);
        device.cb = sizeof device;
    }
    // Index 0 is also the answer when no name matches, so callers cannot tell that from the first
    // device.
    return 0;
}

// The index 0xFFFFFFFF asks for the number of files instead of a name.
uint32_t DroppedFileTotal(uintptr_t drop) { return DragQueryFileA(reinterpret_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0); }

void DroppedFileName(uintptr_t drop, uint32_t i, char* out, size_t bytes) {
    if (bytes == 0) return;
    out[0] = '\0';
    const UINT n = DragQueryFileA(reinterpret_cast<HDROP>(drop), i, out, static_cast<UINT>(bytes));
    // The returned length leaves out the ending zero. With 260 bytes and a 12-character name the
    // zero goes to out[12]; a length at or past the buffer size is held to its last byte.
    out[n < bytes ? n : bytes - 1] = '\0';
}

// A path whose attributes cannot be read, such as a missing file, counts as true as well.
bool IsFolderOrUnreadable(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Frees the drop's memory, so the count and names must be read before this.
void FinishDrop(uintptr_t drop) { DragFinish(reinterpret_cast<HDROP>(drop)); }

void ShowEngineWindow(WindowHandle window, int showCommand) {
    // A start command of SW_HIDE is replaced, so the window does not begin hidden.
    ShowWindow(AsHwnd(window), showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
    // Sends any pending WM_PAINT straight away instead of leaving it until the queue is empty.
    UpdateWindow(AsHwnd(window));
}

void PostCloseMessage(WindowHandle window) { PostMessageA(AsHwnd(window), WM_CLOSE, 0, 0); }

// Must run on the thread that created the window; PostCloseMessage can be used from others.
void DestroyEngineWindow(WindowHandle window) { DestroyWindow(AsHwnd(window)); }

void PaintClientBlack(WindowHandle window, int32_t width, int32_t height) {
    // One zero pixel stretched over the client: no buffer of the window's size.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint32_t black = 0;
    HDC dc = GetDC(AsHwnd(window));
    if (dc == nullptr) return;
    StretchDIBits(dc, 0, 0, width, height, 0, 0, 1, 1, &black, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(AsHwnd(window), dc);
}

// FALSE skips the background erase, so the old picture stays until the next paint instead of
// flashing black.
void InvalidateClient(WindowHandle window) { InvalidateRect(AsHwnd(window), nullptr, FALSE); }

bool MessageWaiting() {
    MSG message;
    // The message stays in the queue. Peeking also delivers messages sent by other threads, so
    // EngineWindowProc may run inside this call.
    return PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

bool DispatchNextMessage() {
    MSG message;
    // Blocks until a message arrives. WM_QUIT gives 0 and an error gives -1, and both end the
    // caller's loop.
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

DesktopSize QueryDesktopSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Empties the queue without blocking. WM_QUIT is removed when it is found, so false is reported
// once for it and the caller must act on it then.
bool PumpWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

}  // namespace platform
