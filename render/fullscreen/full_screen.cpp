/*
 * Switches the main window between windowed and full-screen display and runs the menu strip shown
 * in full screen. SetFullScreenState leads to EnterFullScreen, which measures the monitor, saves
 * the current sizes, picks a mode and strips the window frame before ChangeToFullScreenMode
 * switches the display. Leaving, or a failed switch, puts the saved sizes back and goes through
 * RestoreWindowedDisplay. The steps share MonitorRect and the size globals, so their order
 * matters: sizes are saved before they are overwritten and put back before the screen buffer is
 * reallocated.
 */
#include "render/fullscreen/full_screen.h"

#include <cstring>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "image/layer_image.h"
#include "platform/cursor_pos_api.h"
#include "platform/cursor_shape_api.h"
#include "render/display_modes.h"
#include "render/menu_handles.h"
#include "render/menus/menu_bar.h"
#include "render/presentation/screen_scale.h"
#include "render/window/window_commands.h"
#include "render/window_procedure.h"
#include "render/window_records.h"

// Element 0 keeps SavedScreenSize and element 1 PresentationSize while full screen is on; both are
// zeroed once taken back.
SizeI32 FullScreenSavedSizes[2] = {};

namespace {

constexpr size_t kDeviceNameBytes = 64;
// The style bits taken off on entering full screen and put back on leaving.
constexpr uint32_t kWindowedFrame = platform::kStyleCaption | platform::kStyleSysMenu | platform::kStyleThickFrame |
                                    platform::kStyleMinimizeBox;

// "PC環境が %d x %d 解像度でのフルスクリーンに対応していません。"
constexpr char kNoModeText[] =
    "\x50\x43\x8a\xc2\x8b\xab\x82\xaa\x20\x25\x64\x20\x78\x20\x25\x64\x20\x89\xf0\x91\x9c\x93\x78\x82\xc5\x82\xcc"
    "\x83\x74\x83\x8b\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82"
    "\xdc\x82\xb9\x82\xf1\x81\x42";

// MonitorRect holds left, top, width and height, not edges: a 1920 x 1080 monitor starting at
// (1920, 0) gives (2880, 540).
void CursorToMonitorCentre() {
    platform::MoveCursorOnDesktop(MonitorRect[0] + MonitorRect[2] / 2, MonitorRect[1] + MonitorRect[3] / 2);
}

// FindWindowMonitor leaves the caller's name empty when it fails; null then stands for the current
// display.
const char* DeviceOrCurrent(const char* device) { return device != nullptr && device[0] != '\0' ? device : nullptr; }

}  // namespace

SizeI32 FindFullScreenMode(const char* device, SizeI32 logical, SizeI32 monitor, int32_t depth) {
    // The aspect ratio in thousandths, truncated: 1920 x 1080 and 1280 x 720 both give 1777 and
    // match, while 1366 x 768 gives 1778 and does not.
    const int64_t ratio = monitor.h != 0 ? static_cast<int64_t>(monitor.w) * 1000 / monitor.h : 0;
    SizeI32 best{0x7FFFFFFF, 0x7FFFFFFF};
    platform::DisplayMode mode{};
    for (uint32_t i = 0; i < 10000 && platform::EnumDisplayMode(DeviceOrCurrent(device), i, &mode); ++i) {
        if (ratio <= 0 || mode.Height <= 0) continue;
        if (static_cast<int64_t>(mode.Width) * 1000 / mode.Height != ratio) continue;
        if (mode.Width < logical.w || mode.Height < logical.h || mode.BitsPerPixel != depth) continue;
        // Keeps the smallest mode that still holds the logical size: for 800 x 600 on a 1920 x
        // 1080 monitor, 1280 x 720 beats 1920 x 1080 in whichever order they are listed.
        if (mode.Width < best.w && mode.Height < best.h) best = {mode.Width, mode.Height};
    }
    // The untouched start value means no mode fitted, and the monitor's own size is used.
    return best.w == 0x7FFFFFFF ? monitor : best;
}

// Returns the display device's index, or 0 on failure; name is written only on success.
// MonitorRect is filled as a side effect, even if the device lookup afterwards fails.
int32_t FindWindowMonitor(platform::WindowHandle window, char* name, size_t bytes) {
    platform::WindowRect rect{};
    if (window == 0 || !platform::GetWindowOuterRect(window, &rect)) return 0;
    char device[kDeviceNameBytes] = {};
    platform::WindowRect monitor{};
    // The window's middle decides: one spanning x 1800 to 2200 has its middle at 2000, so it
    // belongs to a monitor that starts at 1920.
    if (!platform::QueryMonitorAt(rect.Left + (rect.Right - rect.Left) / 2, rect.Top + (rect.Bottom - rect.Top) / 2,
                                  &monitor, device, sizeof device)) {
        MonitorRect[0] = rect.Left;
        MonitorRect[1] = rect.Top;
        MonitorRect[2] = MonitorRect[3] = 0;
        return 0;
    }
    if (device[0] == '\0') return 0;
    MonitorRect[0] = monitor.Left;
    MonitorRect[1] = monitor.Top;
    MonitorRect[2] = monitor.Right - monitor.Left;
    MonitorRect[3] = monitor.Bottom - monitor.Top;
    int32_t index = 0;
    if (!platform::FindDisplayDevice(device, &index)) return 0;
    if (bytes > 0) {
        std::strncpy(name, device, bytes - 1);
        // strncpy adds no terminator when the name fills the buffer.
        name[bytes - 1] = '\0';
    }
    return index;
}

void RefreshWindowFrame(platform::WindowHandle window) {
    using namespace platform;
    PlaceWindowInZOrder(window, ZPlace::Top, 0, kPosNoSize | kPosNoMove | kPosNoZOrder | kPosNoOwnerZOrder);
}

int32_t EnterFullScreen(WindowRecord* record) {
    const platform::WindowHandle window = record->Window;
    // Without a display device of the monitor's name the current display is
    // searched and switched.
    char device[kDeviceNameBytes] = {};
    FindWindowMonitor(window, device, sizeof device);
    DesktopMetrics.width = MonitorRect[2];
    DesktopMetrics.height = MonitorRect[3];
    platform::SaveOtherWindowPlacements();
    // Saved before SavedScreenSize is replaced below; both the way back and a failed switch read
    // these.
    FullScreenSavedSizes[0] = SavedScreenSize;
    FullScreenSavedSizes[1] = PresentationSize;
    platform::SetWindowMenuBar(window, 0);
    const SizeI32 monitor{MonitorRect[2], MonitorRect[3]};
    // With FullScreenModeChange at 0 the monitor's present size is the target; otherwise a smaller
    // mode of the same shape may be chosen.
    SavedScreenSize = FullScreenModeChange == 0
                          ? monitor
                          : FindFullScreenMode(device, LogicalScreenSize, monitor, FullScreenDepth);
    ComputeScreenScale(LogicalScreenSize.w, LogicalScreenSize.h, SavedScreenSize.w, SavedScreenSize.h);
    SetWindowStyle(window, (GetWindowStyle(window) | platform::kStylePopup) & ~kWindowedFrame);
    // On failure the window has already been put back, so the placement steps are skipped. The
    // result is 0 either way; FullScreenActive tells whether the switch held.
    if (ChangeToFullScreenMode(record, device) != 0) return 0;
    MoveWindowTo(window, MonitorRect[0], MonitorRect[1]);
    RefreshWindowFrame(window);
    CursorToMonitorCentre();
    BuildWindowMenu(record->MenuName, window);
    return 0;
}

int32_t ChangeToFullScreenMode(WindowRecord* record, const char* device) {
    if (GpuDrawingEnabled != 0) DeviceResetRequest = 1;
    platform::DisplayMode mode{};
    bool matched = false;
    for (uint32_t i = 0; platform::EnumDisplayMode(DeviceOrCurrent(device), i, &mode); ++i) {
        // Size and depth must match exactly, and the first such mode listed is taken.
        if (mode.Width == SavedScreenSize.w && mode.Height == SavedScreenSize.h && mode.BitsPerPixel == FullScreenDepth) {
            matched = true;
            break;
        }
    }
    if (matched && platform::ChangeDisplayMode(DeviceOrCurrent(device), mode)) return 0;
    // Kept for the message box, since SavedScreenSize is overwritten before it is shown.
    const SizeI32 target = SavedScreenSize;
    if (GpuDrawingEnabled != 0) DeviceResetRequest = 0;
    FullScreenActive = 0;
    // The window goes back with the sizes it had: the full-screen target
    // would otherwise stay as the windowed picture's size.
    SavedScreenSize = FullScreenSavedSizes[0];
    PresentationSize = FullScreenSavedSizes[1];
    FullScreenSavedSizes[0] = FullScreenSavedSizes[1] = {};
    ReallocateScreenBuffer(PresentationSize);
    RestoreWindowedDisplay(record);
    // No listed mode of that size and depth names the resolution to the user; a listed mode the
    // system refused gives the error report instead.
    if (!matched)
        ShowMessageBox("", kNoModeText, target.w, target.h);
    else
        ReportErrorPlain(kErrorDisplayChangeRefused, 0);
    return -1;
}

int32_t LeaveFullScreen(WindowRecord* record) {
    // The strip gives up the menu bar before RestoreWindowedDisplay builds it on the main window.
    platform::SetWindowMenuBar(MenuStripWindow, 0);
    PresentationSize = FullScreenSavedSizes[1];
    SavedScreenSize = FullScreenSavedSizes[0];
    FullScreenSavedSizes[0] = FullScreenSavedSizes[1] = {};
    RestoreWindowedDisplay(record);
    if (GpuDrawingEnabled != 0) DeviceResetRequest = 1;
    ReallocateScreenBuffer(PresentationSize);
    // MonitorNumber is put back after OnMove, so nothing OnMove stores there lasts.
    const int32_t number = MonitorNumber;
    OnMove(record);
    MonitorNumber = number;
    CursorToMonitorCentre();
    return 0;
}

int32_t RestoreWindowedDisplay(WindowRecord* record) {
    const platform::WindowHandle window = record->Window;
    platform::RestoreRegistryDisplayMode();
    // With HaltFlag set, the style and menu bar stay as they are, but the display mode and the
    // other windows' placements are still restored.
    if (HaltFlag == 0) {
        uint32_t style = (GetWindowStyle(window) | kWindowedFrame) & ~platform::kStylePopup;
        if (MainWindowSizable == 0) style &= ~platform::kStyleThickFrame;
        SetWindowStyle(window, style);
    }
    platform::RestoreOtherWindowPlacements();
    // Centres the logical size in the work area before restoring: 800 x 600 in a 1920 x 1040 area
    // goes to (560, 220).
    if (MaximisedState == 1) {
        platform::WindowRect area{};
        int32_t x = 0;
        int32_t y = 0;
        if (platform::QueryWorkArea(&area)) {
            x = (area.Left + area.Right) / 2 - LogicalScreenSize.w / 2;
            y = (area.Top + area.Bottom) / 2 - LogicalScreenSize.h / 2;
        }
        MoveWindowTo(window, x, y);
        platform::PostSystemCommand(window, platform::kSysRestore);
    }
    // The bar goes back to the window even while the full-screen state is
    // still set (it is cleared once leaving is done).
    if (HaltFlag == 0) BuildMenuBarOn(record->MenuName, window);
    return 0;
}

int32_t LeaveFullScreen() { return LeaveFullScreen(&WindowRecords[0]); }

int32_t SetFullScreenState(uint8_t state) {
    // Anything but 1 asks for the window: leaving a full screen that is not
    // on would bring back sizes that were never saved.
    const uint8_t on = state == 1 ? 1 : 0;
    if (on == FullScreenActive) return 0;
    if (on == 1) {
        // Set before entering, because a failed switch clears it again; setting it afterwards
        // would claim a full screen that is not there. The result is 1 even then.
        FullScreenActive = 1;
        EnterFullScreen(&WindowRecords[0]);
        return 1;
    }
    LeaveFullScreen(&WindowRecords[0]);
    FullScreenActive = 0;
    // Cleared only after leaving, since RestoreWindowedDisplay reads it to decide whether to
    // centre the window.
    MaximisedState = 0;
    return 1;
}

// Needs the main window's handle and logical width in WindowRecords[0] first.
void CreateMenuStripWindow() {
    MenuBarHeight = platform::SystemMenuBarHeight();
    MenuStripWindow =
        platform::CreateMenuStrip(EngineInstance, WindowRecords[0].Window, WindowRecords[0].LogicalWidth, MenuBarHeight);
}

void UpdateFullScreenMenuStrip() {
    if (FullScreenActive == 0) {
        if (MenuStripVisible != 0 && MenuStripWindow != 0) platform::ShowWindowAs(MenuStripWindow, platform::kShowHide);
        MenuStripVisible = 0;
        return;
    }
    WindowRecord& main = WindowRecords[0];
    // The picture's mouse position follows the cursor over the strip too, so
    // it is the real cursor's row that takes the strip away again.
    int32_t x = 0;
    int32_t y = 0;
    // Example: with a strip 20 high and the picture scaled by 2, client row 30 is logical row 15.
    // MouseY alone would show the strip, but y = 30 keeps it hidden.
    const bool known = platform::QueryCursorPosition(&x, &y) && platform::DesktopToClient(main.Window, &x, &y);
    // A scaled picture's top logical rows reach below the strip: there the
    // strip would be shown and taken away again in every frame.
    if (main.MouseY < MenuBarHeight && (!known || y < MenuBarHeight) && MenuStripVisible == 0 &&
        MenuHandleTables[0][0] != 0 && MenuStripWindow != 0) {
        platform::ShowWindowAs(MenuStripWindow, platform::kShowCommandShow);
        MenuStripVisible = 1;
    }
    // When the cursor position cannot be read, a visible strip stays.
    if (!known || y < MenuBarHeight || MenuStripVisible == 0) return;
    platform::ShowWindowAs(MenuStripWindow, platform::kShowHide);
    MenuStripVisible = 0;
    // The strip covered part of the picture: all of it is composed again.
    if (main.ShownLayerSet != nullptr) {
        if (auto* image = static_cast<LayerImage*>(main.ShownLayerSet->Payload)) {
            image->DirtyRectangle = DirtyRect{0, 0, static_cast<int64_t>(image->Width) - 1,
                                              static_cast<int64_t>(image->Height) - 1};
            image->DirtyValid = 1;
            image->FullUpdate = 1;
            image->Redraw = 1;
        }
    }
}

// Forgets the saved sizes without applying them.
void ResetFullScreenState() { FullScreenSavedSizes[0] = FullScreenSavedSizes[1] = {}; }
