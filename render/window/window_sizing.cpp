// The window procedure's size and place handling: the main window keeps the
// logical aspect ratio while it is sized, the presentation follows its
// client size, and the monitor it stands on is tracked.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/startup/helper_libraries.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "render/direct3d/emote_players.h"
#include "render/display_modes.h"
#include "render/presentation/screen_scale.h"
#include "platform/menu_api.h"
#include "render/window/window_commands.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "sound/movies/flash_host.h"
#include "sound/movies/window_movie.h"

namespace {

// Any client size would do here, because the probe size is subtracted again and just the
// difference is used.
constexpr int32_t kFrameProbeWidth = 320;
constexpr int32_t kFrameProbeHeight = 240;

bool NormalMainWindow() { return FullScreenActive == 0 && MaximisedState == 0; }

// A logical height of zero gives the ratio 1.0 instead of a division by zero.
double Aspect(const WindowRecord* record) {
    return record->LogicalHeight != 0 ? static_cast<double>(record->LogicalWidth) / record->LogicalHeight : 1.0;
}

double ScaleOf(int32_t target, int32_t logical) { return logical != 0 ? static_cast<double>(target) / logical : 1.0; }

}  // namespace

// Measures the frame by asking for the outer rectangle around a 320x240 client and taking the
// client off again. An outer size of 336x279 gives a frame of 16x39, and a menu bar 20 pixels high
// makes that 16x59. The style is a parameter, so a frame can be measured for a style the window
// does not have yet.
void GetFrameSizeForStyle(platform::WindowHandle window, int32_t* width, int32_t* height, uint32_t style) {
    const platform::WindowRect r = platform::AdjustClientRect(kFrameProbeWidth, kFrameProbeHeight, style,
                                                              platform::GetWindowExStyleBits(window));
    *width = r.Right - r.Left - kFrameProbeWidth;
    // A menu bar is part of the frame: the client area is what is below it.
    *height = r.Bottom - r.Top - kFrameProbeHeight + platform::WindowMenuBarHeight(window);
}

void GetFrameSize(platform::WindowHandle window, int32_t* width, int32_t* height) {
    GetFrameSizeForStyle(window, width, height, platform::GetWindowStyleBits(window));
}

// Finds the monitor under the centre of the main window and stores its rectangle, size and number.
// The old number is read first, because the last step compares it with the new one.
void OnMove(WindowRecord* record) {
    if (record->Number != 0) return;
    const int32_t oldNumber = MonitorNumber;
    platform::WindowRect window{};
    char device[64] = {};
    platform::WindowRect monitor{};
    const bool placed = record->Window != 0 && platform::GetWindowOuterRect(record->Window, &window);
    const bool known = placed && platform::QueryMonitorAt(window.Left + (window.Right - window.Left) / 2,
                                                          window.Top + (window.Bottom - window.Top) / 2, &monitor,
                                                          device, sizeof device);
    // The window has a place but no monitor answered for it. Its own corner becomes the origin,
    // and the zero sizes mark the desktop as unknown.
    if (placed && !known) {
        MonitorRect[0] = window.Left;
        MonitorRect[1] = window.Top;
        MonitorRect[2] = MonitorRect[3] = 0;
        DesktopMetrics.width = DesktopMetrics.height = 0;
        MonitorNumber = 0;
    } else if (!placed || device[0] == '\0') {
        // Without a window place or a device name, MonitorRect keeps its earlier values and the
        // desktop size is taken from them.
        MonitorNumber = 0;
        DesktopMetrics.width = MonitorRect[2];
        DesktopMetrics.height = MonitorRect[3];
    } else {
        // Edges are turned into origin and size: a monitor spanning 1920 to 3840 is stored as left
        // 1920, width 1920.
        MonitorRect[0] = monitor.Left;
        MonitorRect[1] = monitor.Top;
        MonitorRect[2] = monitor.Right - monitor.Left;
        MonitorRect[3] = monitor.Bottom - monitor.Top;
        DesktopMetrics.width = MonitorRect[2];
        DesktopMetrics.height = MonitorRect[3];
        MonitorNumber = platform::DisplayDeviceIndex(device);
    }
    // Moving about on one monitor costs no reset. In full screen or while maximised, a changed
    // number does not request one either.
    if (MonitorNumber != oldNumber && GpuDrawingEnabled != 0 && NormalMainWindow()) DeviceResetRequest = 1;
}

// Edits the proposed outer rectangle in place while the user drags an edge. The frame is taken off
// first, since the ratio applies to the client area.
void OnSizing(WindowRecord* record, uint32_t edge, platform::WindowRect* rect) {
    if (record->Number != 0 || rect == nullptr) return;
    int32_t fw = 0;
    int32_t fh = 0;
    GetFrameSize(record->Window, &fw, &fh);
    const double a = Aspect(record);
    const int32_t cw = rect->Right - rect->Left - fw;
    const int32_t ch = rect->Bottom - rect->Top - fh;
    // dx is the width change that would fit the current height, and dy the height change that
    // would fit the current width. For a logical 800x600 and a client of 1000x600, dx is 800 -
    // 1000 = -200 and dy is 750 - 600 = 150.
    const int32_t dx = static_cast<int32_t>(ch * a + 0.5) - cw;
    const int32_t dy = static_cast<int32_t>(cw / a + 0.5) - ch;
    using namespace platform;
    switch (edge) {
    case kEdgeLeft:
    case kEdgeRight:
        // A dragged side keeps the width the user chose and the bottom edge follows; a dragged top
        // or bottom keeps the height and the right edge follows.
        rect->Bottom += dy;
        break;
    case kEdgeTop:
    case kEdgeBottom:
        rect->Right += dx;
        break;
    case kEdgeTopLeft:
        // At a corner the rectangle grows and does not shrink: with dx below 1 the width is kept
        // and the height follows, otherwise the width follows. The edges moved are those of the
        // dragged corner, so the opposite corner stays in place.
        if (dx < 1) rect->Top -= dy; else rect->Left -= dx;
        break;
    case kEdgeTopRight:
        if (dx < 1) rect->Top -= dy; else rect->Right += dx;
        break;
    case kEdgeBottomLeft:
        if (dx < 1) rect->Bottom += dy; else rect->Left -= dx;
        break;
    case kEdgeBottomRight:
        if (dx < 1) rect->Bottom += dy; else rect->Right += dx;
        break;
    default:
        break;
    }
}

// Sets the smallest and largest outer size the user can drag to. It leaves the given limits alone
// for other windows, outside the normal state and while the presentation size is still zero.
void OnGetMinMaxInfo(WindowRecord* record, platform::MinMaxInfo* info) {
    if (record->Number != 0 || info == nullptr || !NormalMainWindow()) return;
    if (PresentationSize.w == 0 && PresentationSize.h == 0) return;
    float a = record->LogicalHeight > 0 ? static_cast<float>(record->LogicalWidth) / record->LogicalHeight : 1.0f;
    if (a == 0.0f) a = 1.0f;
    // Tries the full desktop width first and falls back to the full height when the picture would
    // be too tall. A logical 800x600 on 1920x1080 would need 1440 rows, so it becomes 1440x1080.
    int32_t mw = DesktopMetrics.width;
    int32_t mh = static_cast<int32_t>(mw / a);
    if (mw / a > DesktopMetrics.height) {
        mw = static_cast<int32_t>(DesktopMetrics.height * a);
        mh = DesktopMetrics.height;
    }
    int32_t fw = 0;
    int32_t fh = 0;
    GetFrameSize(record->Window, &fw, &fh);
    if (fw < 0 || fh < 0) return;
    // The minimum height is a quarter of the shorter logical side: 800x600 gives 150, so the
    // smallest client is 200x150 before the frame is added.
    const int32_t q = std::min(record->LogicalWidth, record->LogicalHeight) / 4;
    info->MinTrackSize = {static_cast<int32_t>(q * a + fw), q + fh};
    // The picture fitted to the desktop, each side on its own: a portrait
    // picture's height is its longer side.
    info->MaxTrackSize = {mw + fw, mh + fh};
    // The buffer is requested at the outer maximum, frame included, whereas OnSize requests it at
    // PresentationSize.
    ReallocateScreenBuffer({info->MaxTrackSize.X, info->MaxTrackSize.Y});
}

// Either accepts the new size of the normal main window after correcting its ratio, or puts a
// window back to the size already stored for it. Both paths of the main window then move the Flash
// and movie windows along.
void OnSize(WindowRecord* record) {
    platform::WindowRect r{};
    if (record->Window == 0 || !platform::GetWindowOuterRect(record->Window, &r)) return;
    int32_t fw = 0;
    int32_t fh = 0;
    GetFrameSize(record->Window, &fw, &fh);
    const bool main = record->Number == 0;
    if (FrameChangePending == 0 && main && NormalMainWindow()) {
        const double a = Aspect(record);
        // The client is capped at the desktop and then reduced on its longer side, unlike the
        // growing corners in OnSizing. For a logical 800x600, a client of 1000x600 becomes 800x600
        // and one of 700x600 becomes 700x525.
        int32_t cw = std::min(r.Right - r.Left - fw, DesktopMetrics.width);
        int32_t ch = std::min(r.Bottom - r.Top - fh, DesktopMetrics.height);
        const double ratio = ch != 0 ? static_cast<double>(cw) / ch : 1.0;
        if (ratio <= a) {
            ch = static_cast<int32_t>(cw / a + 0.5);
            if (ch > 0) platform::MoveAndSizeWindow(record->Window, r.Left, r.Top, fw + cw, fh + ch, true);
        } else {
            cw = static_cast<int32_t>(ch * a + 0.5);
            if (cw > 0) platform::MoveAndSizeWindow(record->Window, r.Left, r.Top, fw + cw, fh + ch, true);
        }
        // Both sizes are set alike here, so PlaceOverPicture finds no border to centre within. A
        // side of zero or less leaves the stored value as it was.
        if (cw > 0) SavedScreenSize.w = PresentationSize.w = cw;
        if (ch > 0) SavedScreenSize.h = PresentationSize.h = ch;
        ReallocateScreenBuffer(PresentationSize);
        const double sx = ScaleOf(cw, record->LogicalWidth);
        const double sy = ScaleOf(ch, record->LogicalHeight);
        PlaceFlashWindow(sx, sy);
        PlaceMovieWindow(sx, sy);
    } else {
        int32_t left = r.Left;
        int32_t top = r.Top;
        if (FrameChangePending != 0) {
            // Cleared before the window is moved, so that a size message caused by that move does
            // not shift it a second time.
            FrameChangePending = 0;
            // Half the frame difference goes to each side. If the frame width falls from 16 to 6,
            // the window moves right by 5, and the client's left edge stays where it was.
            left += (SavedFrameSize[0] - fw) / 2;
            top += (SavedFrameSize[1] - fh) / 2;
        }
        if (main) {
            platform::MoveAndSizeWindow(record->Window, left, top, SavedScreenSize.w + fw, SavedScreenSize.h + fh,
                                        true);
            const double sx = ScaleOf(SavedScreenSize.w, record->LogicalWidth);
            const double sy = ScaleOf(SavedScreenSize.h, record->LogicalHeight);
            PlaceFlashWindow(sx, sy);
            PlaceMovieWindow(sx, sy);
        } else {
            // Other windows are held at their logical size, whatever size the message brought.
            platform::MoveAndSizeWindow(record->Window, left, top, record->LogicalWidth + fw,
                                        record->LogicalHeight + fh, true);
        }
    }
    // The E-mote drawing set-up follows the size.
    if (EmoteAvailable != 0) ResetEmoteTransforms();
}

// Keeps the stored sizes in step with maximising and restoring. On Windows, default handling of
// this message sends the size message, so OnSize then works with the values set here.
void OnWindowPosChanged(WindowRecord* record) {
    if (FullScreenActive != 0 || record->Number != 0) return;
    if (RestorePending != 0) {
        RestorePending = 0;
        MaximisedState = 0;
        // The first pair is the screen size and the second the presentation size, in the order
        // OnSysCommand saved them.
        SavedScreenSize = {PreMaximizeSizes[0], PreMaximizeSizes[1]};
        PresentationSize = {PreMaximizeSizes[2], PreMaximizeSizes[3]};
        for (int32_t& v : PreMaximizeSizes) v = 0;
        ReallocateScreenBuffer(PresentationSize);
        return;
    }
    if (MaximisedState == 0) return;
    platform::WindowRect client{};
    if (!platform::GetWindowClientRect(record->Window, &client)) return;
    const int32_t cw = client.Right - client.Left;
    const int32_t ch = client.Bottom - client.Top;
    // Position changes that leave the client size alone need no new scale.
    if (cw == SavedScreenSize.w && ch == SavedScreenSize.h) return;
    SavedScreenSize = {cw, ch};
    ComputeScreenScale(record->LogicalWidth, record->LogicalHeight, cw, ch);
}

namespace {

// A rectangle in logical pixels over the presented picture: the position
// scaled from the picture's centred place, the size scaled in integers.
platform::WindowRect PlaceOverPicture(int32_t x, int32_t y, int32_t w, int32_t h, double sx, double sy) {
    const WindowRecord& main = WindowRecords[0];
    const int32_t lw = main.LogicalWidth;
    const int32_t lh = main.LogicalHeight;
    // The offset is half the border around the picture. With a screen 1920 wide, a picture 1440
    // wide and sx 1.8, x = 100 lands at 240 + 180 = 420.
    const int32_t left = static_cast<int32_t>((SavedScreenSize.w - PresentationSize.w) / 2 + x * sx);
    const int32_t top = static_cast<int32_t>((SavedScreenSize.h - PresentationSize.h) / 2 + y * sy);
    // The product is formed in 64 bits so that it cannot overflow before the division. A width of
    // 200 in a logical 800, shown 1440 wide, becomes 360.
    const int32_t width = lw != 0 ? static_cast<int32_t>(static_cast<int64_t>(w) * PresentationSize.w / lw) : w;
    const int32_t height = lh != 0 ? static_cast<int32_t>(static_cast<int64_t>(h) * PresentationSize.h / lh) : h;
    return {left, top, left + width, top + height};
}

}  // namespace

// sx and sy scale just the position; the size comes from PresentationSize, which must therefore be
// up to date before the call.
void PlaceFlashWindow(double sx, double sy) {
    if (FlashWindow == 0) return;
    const platform::WindowRect r = PlaceOverPicture(FlashRect.x, FlashRect.y, FlashRect.w, FlashRect.h, sx, sy);
    platform::MoveAndSizeWindow(FlashWindow, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, true);
}

void PlaceMovieWindow(double sx, double sy) {
    if (MoviePlaying == 0) return;
    if (MovieUsesDirectShow != 0) {
        const platform::WindowRect r = PlaceOverPicture(MovieRect.x, MovieRect.y, MovieRect.w, MovieRect.h, sx, sy);
        SetMovieWindowRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        return;
    }
    // This path takes its rectangle from MciMoviePlacement, so sx and sy play no part in it.
    const MovieRectangle p = MciMoviePlacement(MovieRect);
    // Only the device's own window is moved; where the driver cannot tell
    // it, the destination rectangle alone follows.
    if (MciMovieWindow != 0) platform::MoveAndSizeWindow(MciMovieWindow, p.x, p.y, p.w, p.h, true);
    SetMciMovieRect(p.x, p.y, p.w, p.h);
}
