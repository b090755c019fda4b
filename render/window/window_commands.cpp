/*
 * Carries out the script commands that set up, hide and query the engine's windows. Each command
 * first fetches its arguments and then reads them by parameter number, working on the entry of
 * WindowRecords chosen by parameter 0. The setup command applies its parameters in a fixed order
 * and stops at the first failure, so steps already done stay in force. Effects that cannot be
 * finished on the spot are left in shared flags such as DeviceResetRequest and FrameChangePending.
 * The small window functions wrap platform calls with the flag combinations used here.
 */
#include "render/window/window_commands.h"

#include <algorithm>
#include <cstdio>

#include "core/engine_state.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "core/startup/screen_sizes.h"
#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/files/paths.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "image/layer_image.h"
#include "render/dirty_rect.h"
#include "render/display_modes.h"
#include "render/presentation/present_window.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/variables.h"

// The set flag is kept apart from the pointers because a node that was found may still carry no
// image. Both pointers refer to objects in the layer tree and are not owned here.
uint8_t DragLayerSet = 0;
LayerImage* DragLayerImage = nullptr;
ObjectNode* DragLayerNode = nullptr;
uint8_t FrameChangePending = 0;
// Holds the frame size measured just before the style change that raises FrameChangePending.
int32_t SavedFrameSize[2] = {0, 0};
uint8_t DeviceResetRequest = 0;

namespace {

// The numbers select the argument set to fetch and also the command and parameter names shown in
// reports.
constexpr uint8_t kWindowSetupCommand = 105;
constexpr uint8_t kHideWindowCommand = 106;
constexpr uint8_t kWindowInfoCommand = 107;

// "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。"
constexpr char kEmptySetText[] =
    "\x83\x54\x83\x43\x83\x59\x82\xAA\x20\x30\x78\x30\x20\x82\xCC\x83\x8C\x83\x43\x83\x84\x83\x5A\x83\x62\x83\x67"
    "\x82\xF0\x95\x5C\x8E\xA6\x91\xCE\x8F\xDB\x82\xC9\x8E\x77\x92\xE8\x82\xB7\x82\xE9\x82\xB1\x82\xC6\x82\xCD\x8F"
    "\x6F\x97\x88\x82\xDC\x82\xB9\x82\xF1\x81\x42";

constexpr uint32_t kZOrderFlags = platform::kPosNoActivate | platform::kPosNoOwnerZOrder;

// The state is global, so while the main window is full screen or maximised, size parameters are
// ignored for sub-windows as well.
bool NormalMainWindow() { return FullScreenActive == 0 && MaximisedState == 0; }

// The payload is untyped: callers must pass a node that carries a layer image.
LayerImage* ImageOfNode(const ObjectNode* node) {
    return node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr;
}

// The path of a text parameter resolved against the graphics folder and
// looked up under GraphicsRoot; none after a report.
ObjectNode* FindNamedLayer(int param, int32_t kind, bool* failed) {
    // The failure flag starts out true and is cleared just before the successful return, so each
    // early exit counts as a failure.
    char path[kObjectFolderBytes];
    *failed = true;
    if (ResolveObjectPath(path, sizeof path, ArgText(param), GraphicsFolder, 0) < 0) return nullptr;
    ObjectNode* node = GraphicsRoot != nullptr ? FindObjectByPath(GraphicsRoot, path, kind) : nullptr;
    if (node == nullptr) {
        ReportScriptError(kErrorLayerNotFound, 1, CommandNameOf(kWindowSetupCommand), path);
        return nullptr;
    }
    *failed = false;
    return node;
}

// Returns -1 so that a caller can report and leave in one statement.
int32_t ParameterError(int param, int64_t value) {
    ReportScriptError(kErrorWindowParameter, 1, CommandNameOf(kWindowSetupCommand),
                      ParamNameOf(kWindowSetupCommand, static_cast<uint32_t>(param)), value);
    return -1;
}

// Outer size for a client area of w × h with the window's current styles,
// the top-left kept.
void ResizeClientKeepingCorner(platform::WindowHandle window, int32_t w, int32_t h) {
    platform::WindowRect outer{};
    if (!platform::GetWindowOuterRect(window, &outer)) return;
    // The adjusted rectangle surrounds a client area placed at the origin, so its edges can be
    // negative and only their differences matter: -8 and 648 make an outer width of 656.
    const platform::WindowRect r = platform::AdjustClientRect(w, h, platform::GetWindowStyleBits(window),
                                                              platform::GetWindowExStyleBits(window));
    platform::MoveAndSizeWindow(window, outer.Left, outer.Top, r.Right - r.Left, r.Bottom - r.Top, true);
}

// A set stays marked as shown while any window still shows it: two windows
// may show one set, and two nodes may share one image.
void ForgetShownSet(WindowRecord* record) {
    LayerImage* old = ImageOfNode(record->ShownLayerSet);
    // This record is cleared before the search, or the loop would find the window itself and the
    // old image would stay marked. Images are compared rather than nodes because of the shared
    // case.
    record->ShownLayerSet = nullptr;
    if (old == nullptr) return;
    for (const WindowRecord& other : WindowRecords)
        if (ImageOfNode(other.ShownLayerSet) == old) return;
    old->WindowShown = 0;
}

int32_t CreateSubWindow(WindowRecord* record, int32_t n, int32_t width, int32_t height) {
    record->X = record->Y = 0;
    // Sizes are also 0 when the size parameters were ignored, and the default side applies then
    // too.
    record->LogicalWidth = width > 0 ? width : kSubWindowDefaultSide;
    record->LogicalHeight = height > 0 ? height : kSubWindowDefaultSide;
    const char* title = ArgText(1);
    // A new window needs a title parameter. An empty text is accepted and replaced by a single
    // space.
    if (title == nullptr) {
        ReportScriptError(kErrorWindowTitleMissing, 1, CommandNameOf(kWindowSetupCommand));
        return -1;
    }
    char className[kPathBytes + 16];
    // The window number makes the class name different for each window of this instance.
    std::snprintf(className, sizeof className, "%s_sub_%d", InstanceName, n);
    if (CreateEngineWindow(record, EngineInstance, className, title[0] != '\0' ? title : " ") == 0) return -1;
    if (n > 0) platform::ShowWindowAs(record->Window, platform::kShowCommandShow);
    ResetWindowRecord(record, title[0] != '\0' ? title : " ");
    // Set after creation has succeeded; later setup calls then change this window instead of
    // making it again, and the info command starts to answer for it.
    WindowCreatedFlags[n] = 1;
    return 0;
}

int32_t ShowLayerSet(WindowRecord* record) {
    char path[kObjectFolderBytes];
    if (ResolveObjectPath(path, sizeof path, ArgText(21), GraphicsFolder, 0) < 0) return -1;
    // The old set is let go before the lookup, so a path that resolves but is not found leaves the
    // window without a shown set. A path that cannot be resolved leaves the old one in place.
    ForgetShownSet(record);
    ObjectNode* node = GraphicsRoot != nullptr ? FindObjectByPath(GraphicsRoot, path, kLookupGroup) : nullptr;
    if (node == nullptr) {
        ReportScriptError(kErrorLayerNotFound, 1, CommandNameOf(kWindowSetupCommand), path);
        return -1;
    }
    LayerImage* image = ImageOfNode(node);
    if (image == nullptr || image->Width == 0 || image->Height == 0) {
        ShowMessageBox("", "%s", kEmptySetText);
        // PresentWindow draws nothing while HaltFlag is set.
        HaltFlag = 1;
        return -1;
    }
    record->ShownLayerSet = node;
    image->WindowShown = 1;
    InvalidateLayerRect(node);
    // The full image is marked so that the first present covers the window and not just a part
    // changed earlier.
    MarkWholeImage(image);
    return 0;
}

// 1 is topmost, 0 top, 2 bottom and 3 directly behind the main window; other values merely end the
// topmost state.
void PlaceInZOrder(WindowRecord* record, int64_t value) {
    const platform::WindowHandle window = record->Window;
    if (value == 1) {
        platform::PlaceWindowInZOrder(window, platform::ZPlace::Topmost, 0, kZOrderFlags);
        return;
    }
    // Windows keeps topmost windows in a band of their own, so the window has to leave it before
    // it can be ordered among the normal ones.
    platform::PlaceWindowInZOrder(window, platform::ZPlace::NotTopmost, 0, kZOrderFlags);
    if (value == 0) platform::PlaceWindowInZOrder(window, platform::ZPlace::Top, 0, kZOrderFlags);
    if (value == 2) platform::PlaceWindowInZOrder(window, platform::ZPlace::Bottom, 0, kZOrderFlags);
    if (value == 3) SetWindowZOrder(window, WindowRecords[0].Window);
}

}  // namespace

void MoveWindowTo(platform::WindowHandle window, int32_t x, int32_t y) {
    using namespace platform;
    SetWindowPosition(window, x, y,
                      kPosNoSize | kPosNoZOrder | kPosNoActivate | kPosNoOwnerZOrder | kPosFrameChanged);
}

uint32_t GetWindowStyle(platform::WindowHandle window) { return platform::GetWindowStyleBits(window); }

// Windows caches frame data, so new style bits show properly after a frame-changed call.
// kPosNoZOrder cancels the Top place passed along with it.
void SetWindowStyle(platform::WindowHandle window, uint32_t style) {
    using namespace platform;
    SetWindowStyleBits(window, style);
    PlaceWindowInZOrder(window, ZPlace::Top, 0,
                        kPosNoZOrder | kPosFrameChanged | kPosNoActivate | kPosNoOwnerZOrder);
}

void SetWindowZOrder(platform::WindowHandle window, platform::WindowHandle after) {
    platform::PlaceWindowInZOrder(window, platform::ZPlace::BehindWindow, after, kZOrderFlags);
}

int32_t FlashEngineWindow(platform::WindowHandle window, uint32_t timeoutMs, uint32_t count) {
    return platform::FlashTaskbarButton(window, timeoutMs, count);
}

// Returns -1 if there are no pixels to shape the window from, otherwise the platform's own result.
int32_t SetWindowRegionFromLayer(platform::WindowHandle window, const LayerImage* image) {
    if (image == nullptr || image->CurrentPixels == nullptr || image->Width < 1 || image->Height < 1) return -1;
    return platform::SetWindowRegionFromPixels(window, image->CurrentPixels, image->Width, image->Height);
}

// Returns 0 when done, -1 after a failure, and 1 if the window region could not be set. The order
// of the steps matters: later ones use the handle, sizes and states that earlier ones leave
// behind.
int32_t RunWindowSetupCommand() {
    if (FetchCommandArguments(kWindowSetupCommand) != 0) return -1;
    // Without parameter 0 the command addresses the main window.
    const int64_t n = ArgValue(0, 0);
    if (n < 0 || n >= kWindowCount) return -1;
    WindowRecord* record = &WindowRecords[n];
    // Both the flag and a live handle are needed; with either missing the window is treated as
    // new.
    const bool exists = WindowCreatedFlags[n] == 1 && record->Window != 0;

    // Steps 1 and 2: a client size on the desktop, the aspect kept.
    if (exists && NormalMainWindow() && record->LogicalWidth > 0 && record->LogicalHeight > 0) {
        if (ArgGiven(9)) {
            // A logical size of 640 × 480 and a requested width of 1280 give a height of 960. The
            // width is limited to the desktop and the height follows from it.
            const int32_t cw = static_cast<int32_t>(std::min<int64_t>(ArgValue(9, 0), DesktopMetrics.width));
            const int32_t ch = static_cast<int32_t>(static_cast<int64_t>(record->LogicalHeight) * cw / record->LogicalWidth);
            ResizeClientKeepingCorner(record->Window, cw, ch);
        }
        // If parameters 9 and 10 are both given, this second resize decides the final size.
        if (ArgGiven(10)) {
            const int32_t ch = static_cast<int32_t>(std::min<int64_t>(ArgValue(10, 0), DesktopMetrics.height));
            const int32_t cw = static_cast<int32_t>(static_cast<int64_t>(record->LogicalWidth) * ch / record->LogicalHeight);
            ResizeClientKeepingCorner(record->Window, cw, ch);
        }
    }

    // Steps 3 to 5: the logical size, and the window when it is new.
    int32_t width = 0;
    int32_t height = 0;
    // In the other window states both stay 0, which means no change for an existing window and the
    // default side for a new one.
    if (NormalMainWindow()) {
        width = static_cast<int32_t>(ArgValue(7, 0));
        height = static_cast<int32_t>(ArgValue(8, 0));
    }
    if (exists) {
        // Giving just one of the two sizes keeps the other as recorded.
        const int32_t newWidth = width > 0 ? width : record->LogicalWidth;
        const int32_t newHeight = height > 0 ? height : record->LogicalHeight;
        if (newWidth != record->LogicalWidth || newHeight != record->LogicalHeight) {
            record->LogicalWidth = newWidth;
            record->LogicalHeight = newHeight;
            // InitWindowBitmapInfo is handed nothing but the record, so the new size is stored
            // there first.
            InitWindowBitmapInfo(record);
            if (n == 0) LogicalScreenSize = {newWidth, newHeight};
            // The device's back buffer keeps the size it was made with: the
            // next pass builds it anew at the new size.
            if (n == 0 && GpuDrawingEnabled != 0) DeviceResetRequest = 1;
            if (ResizeWindowScreen(static_cast<int32_t>(n), newWidth, newHeight) != 0) return -1;
            // This replaces a client size set by parameter 9 or 10 earlier in the same call.
            ResizeClientKeepingCorner(record->Window, newWidth, newHeight);
        }
    } else if (CreateSubWindow(record, static_cast<int32_t>(n), width, height) != 0) {
        return -1;
    }
    // Read after the creation step, since a new window has no handle before it.
    const platform::WindowHandle window = record->Window;

    if (const char* title = ArgText(1)) {
        SetWindowRecordTitle(record, title[0] != '\0' ? title : " ");
        platform::SetWindowTitle(window, record->Title);
    }
    if (ArgGiven(2)) record->Alpha = static_cast<int32_t>(ArgValue(2, 0));
    if (ArgGiven(3)) {
        // The value is cut to 8 bits before the comparison, and the platform is called just when
        // it differs from the record.
        const uint8_t visible = static_cast<uint8_t>(ArgValue(3, 0));
        if (visible != record->Visible) {
            record->Visible = visible;
            platform::ShowWindowAs(window, visible >= 1 ? platform::kShowCommandShow : platform::kShowHide);
        }
    }
    if (ArgGiven(4)) {
        record->X = static_cast<int32_t>(ArgValue(4, 0));
        // A move with one coordinate takes the other from the record.
        MoveWindowTo(window, record->X, record->Y);
    }
    if (ArgGiven(5)) {
        record->Y = static_cast<int32_t>(ArgValue(5, 0));
        MoveWindowTo(window, record->X, record->Y);
    }
    if (ArgGiven(6)) {
        const int64_t place = ArgValue(6, 0);
        // The main window cannot be placed behind itself.
        if (n == 0 && place == 3) return ParameterError(6, place);
        PlaceInZOrder(record, place);
    }
    // Parameters 16 and 17 are merely recorded; the maximise box in the window style is switched
    // by parameter 12 below.
    if (ArgGiven(16)) record->MaximizeEnabled = static_cast<uint8_t>(ArgValue(16, 0));
    if (ArgGiven(17)) record->MinimizeEnabled = static_cast<uint8_t>(ArgValue(17, 0));
    if (ArgGiven(18)) {
        // The main window's check is on the whole value: 258 is not mode 2.
        const int64_t mode = ArgValue(18, 0);
        if (n == 0 && (mode < 0 || mode > kCloseQuits)) return ParameterError(18, mode);
        // Sub-windows skip the check, so for them a value of 258 is stored as 2.
        record->CloseMode = static_cast<uint8_t>(mode);
    }
    if (ArgGiven(19))
        FlashEngineWindow(window, static_cast<uint32_t>(ArgValue(20, 0)), static_cast<uint32_t>(ArgValue(19, 0)));
    if (ArgGiven(21) && ShowLayerSet(record) != 0) return -1;
    if (ArgGiven(22)) {
        // An empty text skips the path lookup and passes an empty name to BuildWindowMenu.
        record->MenuName[0] = '\0';
        const char* menu = ArgText(22);
        if (menu[0] != '\0' && ResolveObjectPath(record->MenuName, sizeof record->MenuName, menu, MenuFolder, 0) < 0)
            return -1;
        if (BuildWindowMenu(record->MenuName, window) != 0) return -1;
    }
    if (ArgGiven(23)) {
        bool failed = false;
        ObjectNode* node = FindNamedLayer(23, kLookupLeaf, &failed);
        if (failed) return -1;
        // The region goes to the main window whichever window the command addresses.
        if (SetWindowRegionFromLayer(WindowRecords[0].Window, ImageOfNode(node)) != 0) return 1;
    }
    if (ArgGiven(24)) {
        bool failed = false;
        ObjectNode* node = FindNamedLayer(24, kLookupLeaf, &failed);
        if (failed) return -1;
        // The drag layer is likewise one global setting, not one per window.
        DragLayerImage = ImageOfNode(node);
        DragLayerNode = node;
        DragLayerSet = 1;
    }
    // The style is read, changed in one bit and written back so that the other bits survive. In
    // full screen it is left alone.
    if (ArgGiven(12) && FullScreenActive == 0) {
        const uint32_t style = GetWindowStyle(window);
        SetWindowStyle(window, ArgValue(12, 0) == 1 ? (style | platform::kStyleMaximizeBox)
                                                    : (style & ~platform::kStyleMaximizeBox));
    }
    if (ArgValue(11, 0) == 1) platform::BringWindowToFront(window);
    // SetFullScreenState is reached for the main window alone. A non-zero result marks the full
    // picture, so that it is presented whole in the new state.
    if (ArgGiven(13) && n == 0 && SetFullScreenState(static_cast<uint8_t>(ArgValue(13, 0))) != 0) {
        if (LayerImage* image = ImageOfNode(WindowRecords[0].ShownLayerSet)) MarkWholeImage(image);
    }
    if (ArgGiven(14)) {
        // 1 minimises, 2 minimises and hides, 0 restores; other values do nothing.
        switch (ArgValue(14, 0)) {
        case 1:
            platform::ShowWindowAs(window, platform::kShowMinimize);
            break;
        case 2:
            platform::ShowWindowAs(window, platform::kShowMinimize);
            platform::ShowWindowAs(window, platform::kShowHide);
            break;
        case 0:
            platform::OpenIconicWindow(window);
            RestorePending = 0;
            MaximisedState = 0;
            DeviceResetRequest = 1;
            // The repaint comes after MaximisedState is cleared, because PresentWindow chooses its
            // route and offset by that state.
            RepaintWindow(record);
            break;
        default:
            break;
        }
    }
    // A toggle: the parameter's value is not read, just its presence. MaximisedState may have been
    // cleared a few lines above, and in that case this maximises. The command is posted, so it
    // takes effect when the message is processed.
    if (ArgGiven(15)) platform::PostSystemCommand(window, MaximisedState == 0 ? platform::kSysMaximize
                                                                              : platform::kSysRestore);
    if (ArgGiven(25)) {
        const uint8_t sizable = static_cast<uint8_t>(ArgValue(25, 0));
        if (sizable != MainWindowSizable) {
            // The setting is recorded in full screen too, but the frame is left unchanged there.
            MainWindowSizable = sizable;
            if (FullScreenActive == 0) {
                // The frame has to be measured before the thick-frame bit changes, because the
                // border widths change with it.
                GetFrameSize(window, &SavedFrameSize[0], &SavedFrameSize[1]);
                FrameChangePending = 1;
                const uint32_t style = GetWindowStyle(window);
                SetWindowStyle(window, sizable != 0 ? (style | platform::kStyleThickFrame)
                                                    : (style & ~platform::kStyleThickFrame));
            }
        }
    }
    return 0;
}

int32_t RunHideWindowCommand() {
    if (FetchCommandArguments(kHideWindowCommand) != 0) return -1;
    // Without a window number the command does nothing and succeeds; window 0 is refused with a
    // report.
    if (!ArgGiven(0)) return 0;
    const int64_t n = ArgValue(0, 0);
    if (n == 0) {
        ReportScriptError(kErrorHideMainWindow, 1, CommandNameOf(kHideWindowCommand),
                          ParamNameOf(kHideWindowCommand, 0), n);
        return -1;
    }
    if (n < 0 || n >= kWindowCount) return -1;
    // The record stays visible: the window is hidden but still drawn.
    if (WindowRecords[n].Window != 0) platform::ShowWindowAs(WindowRecords[n].Window, platform::kShowHide);
    return 0;
}

int32_t RunWindowInfoCommand() {
    if (FetchCommandArguments(kWindowInfoCommand) != 0) return -1;
    const int64_t n = ArgValue(0, 0);
    // Parameter 1 names the variable that receives the answer, so its slot is looked up for the
    // variable number and element, not for a value. Slot 0 means there is nowhere to store the
    // result.
    const uint8_t slot = ArgumentSlotById[1];
    if (slot == 0) return 0;
    const uint32_t variable = ArgumentSlots.Variable[slot];
    const int64_t element = ArgumentSlots.Element[slot];
    const VariableRecord* target = FindVariable(variable);
    const bool text = target != nullptr && target->Type == kVarString;
    // An unknown or uncreated window is not an error: the variable gets an empty text or 0,
    // according to its type.
    if (n < 0 || n >= kWindowCount || WindowCreatedFlags[n] != 1) {
        if (text)
            StoreStringElement(variable, element, "");
        else
            StoreNumberElement(variable, element, 0);
        return 0;
    }
    WindowRecord* record = &WindowRecords[n];
    const platform::WindowHandle window = record->Window;
    // Returns 0, the command's success code, so each query can store and leave in one statement.
    auto number = [&](int64_t value) {
        StoreNumberElement(variable, element, value);
        return 0;
    };
    platform::WindowRect outer{};
    platform::WindowRect client{};
    // This point is reached for created windows alone, so parameter 2 answers 1 here and 0 above.
    // If several queries are given, the first one tested wins.
    if (ArgGiven(2)) return number(1);
    if (ArgGiven(3)) return number(record->Alpha);
    if (ArgGiven(4)) return number(record->Visible);
    if (ArgGiven(5)) return number(record->Active);
    if (ArgGiven(6)) {
        // The title is stored in string variables alone; a numeric one keeps its value.
        if (text) StoreStringElement(variable, element, record->Title);
        return 0;
    }
    if (ArgGiven(7)) {
        platform::GetWindowOuterRect(window, &outer);
        // The record takes over the real position as well, so a later setup call that gives just y
        // moves the window from where it now stands.
        record->X = outer.Left;
        return number(outer.Left);
    }
    if (ArgGiven(8)) {
        platform::GetWindowOuterRect(window, &outer);
        record->Y = outer.Top;
        return number(outer.Top);
    }
    // Parameters 10 and 11 give the logical size, 12 and 13 the client area as it really is, which
    // differs when the window is scaled.
    if (ArgGiven(10)) return number(record->LogicalWidth);
    if (ArgGiven(11)) return number(record->LogicalHeight);
    if (ArgGiven(12)) {
        platform::GetWindowClientRect(window, &client);
        return number(client.Right - client.Left);
    }
    if (ArgGiven(13)) {
        platform::GetWindowClientRect(window, &client);
        return number(client.Bottom - client.Top);
    }
    if (ArgGiven(15)) return number(FullScreenActive);
    if (ArgGiven(16)) return number(MaximisedState);
    if (ArgGiven(14)) return number(MonitorNumber);
    if (ArgGiven(17)) return number(platform::IsWindowMinimised(window) ? 1 : 0);
    return 0;
}

// Drops the drag layer pointers without freeing them, as they belong to the layer tree, and
// withdraws the pending requests.
void ResetWindowCommandState() {
    DragLayerSet = 0;
    DragLayerImage = nullptr;
    DragLayerNode = nullptr;
    FrameChangePending = 0;
    SavedFrameSize[0] = SavedFrameSize[1] = 0;
    DeviceResetRequest = 0;
}
