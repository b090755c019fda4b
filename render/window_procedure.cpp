/*
 * Turns window messages into engine state and decides, message by message, whether the platform's
 * default handling still runs. HandleWindowMessage is the entry point: it passes the larger cases
 * to the On... functions and answers the small ones itself. Much of the outcome is left in global
 * request flags and last-input values instead of being acted on at once. Maximising and restoring
 * span several messages: OnSysCommand saves sizes and sets flags, which the position and size
 * handlers then use. Closing likewise runs from the system command through OnClose to OnDestroy.
 */
#include "render/window_procedure.h"

#include <algorithm>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/files/appended_package.h"
#include "core/object_tree.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "core/frame_loop.h"
#include "core/tray_icon.h"
#include "image/layer_image.h"
#include "platform/cursor_pos_api.h"
#include "platform/dialog_api.h"
#include "render/dirty_rect.h"
#include "render/display_modes.h"
#include "render/input.h"
#include "render/menu_handles.h"
#include "render/presentation/present_window.h"
#include "render/presentation/screen_scale.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "script/task_runner.h"
#include "sound/movies/window_movie.h"

// Holds the low word of the last menu command, or the reset-size id when that entry of the system
// menu is chosen.
int64_t MenuCommandId = 0;
uint32_t LastKeyDown = 0;
// 1 for left, 2 for right and 4 for middle; releasing a button does not clear it here.
uint32_t LastMouseButton = 0;
// Zero means no request; otherwise this is the window's number plus one, so that window 0 can be
// told from none. The minimise, maximise and title double-click requests use the same form.
uint8_t WindowDragRequest = 0;
uint32_t WindowDragPosition = 0;
uint8_t CloseRequest = 0;
uint8_t MinimizeRequest = 0;
uint8_t MaximizeRequest = 0;
uint8_t TitleDoubleClickRequest = 0;
uint8_t CloseConfirmShowing = 0;
// Set by the restore command and consumed at the next position change of the main window.
uint8_t RestorePending = 0;
// Screen width and height, then presentation width and height, as they were before maximising.
int32_t PreMaximizeSizes[4] = {0, 0, 0, 0};
// Left, top, width and height, not four edges.
int32_t MonitorRect[4] = {0, 0, 0, 0};
int32_t MonitorNumber = 0;
uint8_t ScreenSaverBlockOption = 1;
uint8_t PauseTimersOnDragOption = 0;
uint32_t DroppedFileCount = 0;
std::vector<std::string> DroppedFileNames;

namespace {

// "終了します。よろしいですか？"
constexpr char kCloseConfirmText[] =
    "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48";
constexpr uint32_t kTrayIconId = 123;
constexpr uint8_t kMouseDown = 0x80;

// The first field asks for the platform's default handling. Handled turns that off and supplies
// the result to return.
constexpr MessageOutcome Default() { return {true, 0}; }
constexpr MessageOutcome Handled(intptr_t result = 0) { return {false, result}; }

uint32_t LowWord(uintptr_t v) { return static_cast<uint32_t>(v & 0xFFFF); }

LayerImage* SetImageOf(const WindowRecord* record) {
    const ObjectNode* set = record->ShownLayerSet;
    return set != nullptr ? static_cast<LayerImage*>(set->Payload) : nullptr;
}

bool NormalMainWindow() { return FullScreenActive == 0 && MaximisedState == 0; }

// Thick frame added or removed with the client area kept in place: the size
// handling moves the window by half the frame change.
void ChangeSizingBorder(platform::WindowHandle window, bool add) {
    // The old frame must be measured and the flag raised before the style changes, because a size
    // message may arrive during the change and OnSize needs both.
    GetFrameSize(window, &SavedFrameSize[0], &SavedFrameSize[1]);
    FrameChangePending = 1;
    uint32_t style = platform::GetWindowStyleBits(window);
    style = add ? (style | platform::kStyleThickFrame) : (style & ~platform::kStyleThickFrame);
    SetWindowStyle(window, style);
}

// Returns true to swallow the close command. False lets default handling go on, which on Windows
// sends the close message that leads to OnClose.
bool OnSystemClose(WindowRecord* record, platform::WindowHandle window) {
    switch (record->CloseMode) {
    case kCloseRaisesRequest:
        CloseRequest = 1;
        return true;
    case kCloseAsks: {
        CloseConfirmShowing = 1;
        // The frames stop while the box is open, so the request is applied
        // here: a cursor hidden for idleness must not stay hidden over the box.
        RequestCursorVisible();
        ApplyCursorRequest();
        const int answer = platform::ShowOwnedMessageBox(window, ProjectWindowTitle, kCloseConfirmText,
                                                         platform::kBoxYesNo | platform::kBoxIconInformation);
        CloseConfirmShowing = 0;
        // Any answer but yes keeps the window open and leaves HaltFlag untouched.
        if (answer != platform::kAnswerYes) return true;
        HaltFlag = 1;
        return false;
    }
    // The window goes away without HaltFlag being set, so this mode does not ask the engine to
    // stop.
    case kCloseWindowOnly:
        return false;
    default:
        HaltFlag = 1;
        return false;
    }
}

}  // namespace

// Returns true when the command is to be swallowed, false when default handling should carry it
// out.
bool OnSysCommand(WindowRecord* record, platform::WindowHandle window, uintptr_t wparam) {
    const bool main = record->Number == 0;
    // Compared in full before the mask below, which would cut off the low four bits of the id.
    if (main && wparam == platform::kSysMenuResetSize) {
        if (GpuDrawingEnabled != 0) DeviceResetRequest = 1;
        MenuCommandId = platform::kSysMenuResetSize;
        return true;
    }
    const uint8_t own = static_cast<uint8_t>(record->Number + 1);
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // the comparison.
    switch (static_cast<uint32_t>(wparam & 0xFFF0)) {
    case platform::kSysMinimize:
        // The request is recorded even when minimising is disabled and the command itself is
        // swallowed; maximising works the same way.
        MinimizeRequest = own;
        return record->MinimizeEnabled == 0;
    case platform::kSysScreenSave:
        // The screen saver is held back while the option is on, except when ScreenSaverMode is
        // set.
        return ScreenSaverMode == 0 && ScreenSaverBlockOption != 0;
    case platform::kSysClose:
        return OnSystemClose(record, window);
    case platform::kSysMaximize:
        MaximizeRequest = own;
        if (record->MaximizeEnabled == 0) return true;
        // Other windows, and the main window in full screen, are left to default handling without
        // any saved state.
        if (!main || FullScreenActive != 0) return false;
        // A window of fixed size gets the sizing border for as long as it is maximised; the
        // restore command takes it off again.
        if (MainWindowSizable == 0) ChangeSizingBorder(window, true);
        MaximisedState = 1;
        // Saved before default handling enlarges the window, because OnWindowPosChanged then
        // overwrites SavedScreenSize with the maximised client size.
        PreMaximizeSizes[0] = SavedScreenSize.w;
        PreMaximizeSizes[1] = SavedScreenSize.h;
        PreMaximizeSizes[2] = PresentationSize.w;
        PreMaximizeSizes[3] = PresentationSize.h;
        if (GpuDrawingEnabled != 0) DeviceResetRequest = 1;
        return false;
    case platform::kSysRestore:
        // A minimised window coming back is not leaving the maximised state, so its border and
        // saved sizes must stay as they are.
        if (main && !platform::IsWindowMinimised(window) && FullScreenActive == 0) {
            if (MainWindowSizable == 0) ChangeSizingBorder(window, false);
            RestorePending = 1;
        }
        return false;
    default:
        return false;
    }
}

void OnClose(WindowRecord* record) {
    WindowCreatedFlags[record->Number] = -1;
    // On Windows the destroy message arrives while this call is still running, so OnDestroy sees
    // the record before its handle is cleared.
    platform::DestroyEngineWindow(record->Window);
    // Later frames must not paint into, or ask about, a handle that may
    // already name another window.
    record->Window = 0;
    record->Active = 0;
}

void OnDestroy(WindowRecord* record) {
    // The tray icon and the region bitmap go with the main window, whatever its close mode.
    if (record->Number == 0) {
        RemoveTrayIcon();
        platform::DeleteRegionBitmap();
    }
    // Quitting depends on the close mode, not on the window number: a window in the window-only
    // mode leaves the menus and the message loop alone.
    if (record->CloseMode != kCloseWindowOnly) {
        for (platform::MenuHandle& menu : MenuHandleTables[0]) {
            if (menu != 0) platform::DestroyMenuHandle(menu);
            // Cleared so that a later destroy message does not release the same menu twice.
            menu = 0;
        }
        platform::PostQuit(0);
    }
}

// Records the press, then checks whether it hit a pixel of the drag layer that starts a window
// drag. The press is recorded first, so it counts even when no drag layer is set.
void OnLeftButtonDown(WindowRecord* record, uintptr_t, intptr_t lparam) {
    LastMouseButton = 1;
    RecordButtonPress(1);
    const LayerImage* image = DragLayerImage;
    if (DragLayerSet == 0 || image == nullptr || DragLayerNode == nullptr || image->CurrentPixels == nullptr) return;
    const int32_t mx = record->MouseX;
    const int32_t my = record->MouseY;
    if (mx < 0 || my < 0 || mx > image->Width - 1 || my > image->Height - 1) return;
    int64_t left = 0;
    int64_t top = 0;
    // Positions are relative to the parent, so they are added up the chain: a layer at x = 10
    // inside one at x = 30 starts at 40. Nodes without a name or payload add nothing.
    for (const ObjectNode* node = DragLayerNode; node != nullptr; node = node->Parent) {
        const LayerImage* layer = static_cast<const LayerImage*>(node->Payload);
        if (node->Name == nullptr || node->Name[0] == '\0' || layer == nullptr) continue;
        left += layer->X;
        top += layer->Y;
    }
    if (mx < left || my < top || mx >= left + image->Width || my >= top + image->Height) return;
    const int64_t px = mx - left;
    const int64_t py = my - top;
    // Rows follow each other at four bytes a pixel. In an image 200 wide, px = 5 and py = 2 give
    // (2 * 200 + 5) * 4 = byte 1620.
    const uint8_t* pixel = image->CurrentPixels + (py * image->Width + px) * 4;
    // The fourth byte is left out, so a pixel whose first three bytes are zero does not drag,
    // whatever its fourth byte holds.
    const uint32_t colour = pixel[0] + pixel[1] * 256u + pixel[2] * 65536u;
    if (colour > 0) {
        WindowDragRequest = static_cast<uint8_t>(record->Number + 1);
        // The raw message value is kept, with x in the low word and y in the high word.
        WindowDragPosition = static_cast<uint32_t>(lparam);
    }
}

// For the tray icon, lparam carries the mouse message. Messages from the icon that match neither
// branch are still reported as handled.
bool OnTrayNotify(WindowRecord* record, platform::WindowHandle window, uintptr_t wparam, intptr_t lparam) {
    if (record->Number != 0 || wparam != kTrayIconId) return false;
    const uint32_t what = static_cast<uint32_t>(lparam);
    if (what == platform::kMsgLeftButtonDown) {
        platform::BringWindowToFront(window);
        platform::FocusWindow(window);
        RepaintWindow(record);
    } else if (what == platform::kMsgLeftButtonDoubleClick || what == platform::kMsgRightButtonUp) {
        platform::BringWindowToFront(WindowRecords[0].Window);
        platform::FocusWindow(WindowRecords[0].Window);
        if (LayerImage* image = SetImageOf(&WindowRecords[0])) MarkWholeImage(image);
        PopupMenuRequest = 2;
        int32_t x = 0;
        int32_t y = 0;
        platform::QueryCursorPosition(&x, &y);
        // The cursor position is made relative to the presented picture by taking off its offset.
        PopupMenuPosition[0] = x - PresentationOffset[0];
        PopupMenuPosition[1] = y - PresentationOffset[1];
    }
    return true;
}

void OnDropFiles(uintptr_t drop) {
    {
        // Count and names change under one lock, so a reader holding the same lock sees them
        // agree.
        EngineLockGuard lock;
        DroppedFileNames.clear();
        // Files beyond the limit are dropped from the list without notice.
        DroppedFileCount = std::min(platform::DroppedFileTotal(drop), kMaxDroppedFiles);
        DroppedFileNames.resize(DroppedFileCount);
        char name[kDroppedNameBytes];
        for (uint32_t i = 0; i < DroppedFileCount; ++i) {
            platform::DroppedFileName(drop, i, name, kDroppedNameBytes - 1);
            std::string& entry = DroppedFileNames[i];
            entry = name;
            // The trailing backslash marks folders, but an entry that cannot be read gets it too.
            if (platform::IsFolderOrUnreadable(name)) entry += '\\';
        }
    }
    // Called last because it ends the drop, and the names are read through the same handle.
    platform::FinishDrop(drop);
}

// Each case returns Default to let the platform go on with the message, or Handled to stop it
// there. Several handlers change data behind lparam first, and default handling then runs on top
// of that.
MessageOutcome HandleWindowMessage(WindowRecord* record, platform::WindowHandle window, uint32_t message,
                                   uintptr_t wparam, intptr_t lparam) {
    using namespace platform;
    const bool main = record->Number == 0;
    switch (message) {
    case kMsgEraseBackground:
        // Only the letterbox around a scaled picture needs the black brush.
        return main && !NormalMainWindow() ? Default() : Handled(0);
    case kMsgPaint:
        // Default handling follows the repaint because on Windows it validates the update region.
        RepaintWindow(record);
        return Default();
    case kMsgMove:
        OnMove(record);
        return Default();
    case kMsgSizing:
        OnSizing(record, static_cast<uint32_t>(wparam), reinterpret_cast<WindowRect*>(lparam));
        return Default();
    case kMsgGetMinMaxInfo:
        OnGetMinMaxInfo(record, reinterpret_cast<MinMaxInfo*>(lparam));
        return Default();
    case kMsgSize:
        OnSize(record);
        return Default();
    case kMsgWindowPosChanged:
        OnWindowPosChanged(record);
        return Default();
    case kMsgCommand:
        MenuCommandId = LowWord(wparam);
        return Default();
    case kMsgSysCommand:
        return OnSysCommand(record, window, wparam) ? Handled(0) : Default();
    case kMsgActivate:
        // The high word reports the minimised state, so the low word alone is compared.
        record->Active = LowWord(wparam) != kInactive ? 1 : 0;
        if (main) MainWindowActive = record->Active;
        RepaintWindow(record);
        return Default();
    case kMsgActivateApp:
        RepaintWindow(record);
        return Handled(0);
    case kMsgDropFiles:
        OnDropFiles(wparam);
        return Default();
    case kMsgTrayNotify:
        return OnTrayNotify(record, window, wparam, lparam) ? Handled(0) : Default();
    case kMsgKeyDown:
        LastKeyDown = static_cast<uint32_t>(wparam);
        RecordKeyPress(wparam, lparam);
        return Default();
    case kMsgSysKeyDown:
        // System keys are recorded as presses but do not change LastKeyDown.
        RecordKeyPress(wparam, lparam);
        // Neither opens the window menu: games use both as ordinary keys.
        return wparam == kKeyF10 || wparam == kKeyAlt ? Handled(0) : Default();
    case kMsgMouseMove:
        MouseMoveFlag = kMouseDown;
        return Handled(0);
    case kMsgLeftButtonDown:
        OnLeftButtonDown(record, wparam, lparam);
        return Handled(0);
    case kMsgRightButtonDown:
        LastMouseButton = 2;
        RecordButtonPress(2);
        return Handled(0);
    case kMsgMiddleButtonDown:
        LastMouseButton = 4;
        RecordButtonPress(4);
        return Handled(0);
    case kMsgMouseWheel:
        // The high word is signed: 0xFF88 becomes -120, a turn towards the user.
        MouseWheelDelta = static_cast<int16_t>((wparam >> 16) & 0xFFFF);
        return Handled(0);
    case kMsgNcLeftButtonDown:
        // Holding the title bar starts the system's own move loop, so the timers are paused at the
        // press.
        if (wparam == kHitCaption && PauseTimersOnDragOption != 0) PauseTimersWhenInactive();
        return Default();
    // A drag can end with any of these messages. The pause flag makes the first one resume the
    // timers and the later ones do nothing.
    case kMsgNcLeftButtonUp:
    case kMsgLeftButtonUp:
    case kMsgExitSizeMove:
        if (PauseTimersOnDragOption != 0 && InactivePauseFlag != 0) ResumeTimersAfterInactive();
        return Default();
    case kMsgNcLeftButtonDoubleClick:
        // With any other option value, default handling performs the usual title bar action.
        if (TitleDoubleClickOption != 1) return Default();
        if (MaximisedState == 0) TitleDoubleClickRequest = static_cast<uint8_t>(record->Number + 1);
        return Handled(0);
    case kMsgGesture:
        // The decoder entry may be missing, so it is tested before the call. A gesture it accepts
        // is treated as a left press.
        if (OsVersionCode >= 80 && TouchDllEntries.decodeGesture != nullptr &&
            TouchDllEntries.decodeGesture(wparam, lparam) != 0)
            OnLeftButtonDown(record, wparam, lparam);
        return Default();
    case kMsgMciNotify:
    case kMsgMciNotifyOther:
        // Just a successful end stops the movie state; a notification for an aborted or replaced
        // command leaves MoviePlaying set.
        if (MciMovieOpen != 0 && wparam == kMciNotifySuccessful) MoviePlaying = 0;
        return Handled(0);
    case kMsgMovieEvents:
        if (PumpMovieEvents() != 0) MoviePlaying = 0;
        return Default();
    case kMsgClose:
        OnClose(record);
        // OnClose has already destroyed the window, and default handling would try to destroy it
        // again.
        return Handled(0);
    case kMsgDestroy:
        OnDestroy(record);
        return Default();
    default:
        return Default();
    }
}

// The menu strip reports its commands through the same MenuCommandId as the main window. Its close
// command is swallowed, so the strip cannot be closed by itself.
MessageOutcome HandleMenuStripMessage(uint32_t message, uintptr_t wparam) {
    if (message == platform::kMsgCommand) MenuCommandId = LowWord(wparam);
    if (message == platform::kMsgSysCommand && (wparam & 0xFFF0) == platform::kSysClose) return Handled(0);
    return Default();
}

// Restores each global defined above to its starting value; ScreenSaverBlockOption is the one that
// starts at 1.
void ResetWindowProcedureState() {
    MenuCommandId = 0;
    LastKeyDown = LastMouseButton = 0;
    WindowDragRequest = 0;
    WindowDragPosition = 0;
    CloseRequest = MinimizeRequest = MaximizeRequest = TitleDoubleClickRequest = 0;
    CloseConfirmShowing = RestorePending = 0;
    for (int32_t& v : PreMaximizeSizes) v = 0;
    for (int32_t& v : MonitorRect) v = 0;
    MonitorNumber = 0;
    ScreenSaverBlockOption = 1;
    PauseTimersOnDragOption = 0;
    DroppedFileCount = 0;
    DroppedFileNames.clear();
}
