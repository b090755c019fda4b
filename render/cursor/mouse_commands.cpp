/*
 * Carries out two script commands, one for the input switches and one for the cursor's mode, idle
 * time, wake flags, position and shape. Each fetches its arguments first and then applies the
 * given ones in order, so an omitted setting keeps its value. Visibility is passed on through the
 * shared CursorRequest and CursorShown, and the rest goes to window record 0 and the system
 * cursor. A layer's picture becomes a cursor by a path of its own, which keeps the handle so that
 * the next layer cursor can destroy it.
 */
#include "render/cursor/mouse_commands.h"

#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "image/layer_image.h"
#include "platform/cursor_pos_api.h"
#include "render/input.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "script/arguments.h"

// Owned by UseLayerCursor. Choosing a standard shape leaves the handle here; it is destroyed when
// the next layer cursor takes its place.
platform::CursorHandle LayerCursor = 0;

namespace {

constexpr uint8_t kMouseSettingCommand = 49;
constexpr uint8_t kMouseCommand = 69;

// "CURSOR CreateDIBSection エラー", "CURSOR CreateIconIndirect エラー"
constexpr char kBitmapFailedText[] = "CURSOR CreateDIBSection \x83\x47\x83\x89\x81\x5B";
constexpr char kCursorFailedText[] = "CURSOR CreateIconIndirect \x83\x47\x83\x89\x81\x5B";

// Makes no system call itself; it records the request and the new visibility together, so that the
// two agree.
void HideCursorNow() {
    CursorRequest = 2;
    CursorShown = 0;
}

// Mode 0 hides the cursor, 1 lets it hide by itself and 2 keeps it shown. Any other value changes
// nothing.
void ApplyCursorMode(int64_t mode) {
    WindowRecord& main = WindowRecords[0];
    if (mode == 0) {
        if (CursorShown == 1) HideCursorNow();
        main.CursorIdleTiming = 0;
        CursorAutoHide = 0;
    } else if (mode == 1) {
        // Visibility is requested only when the cursor is hidden and no idle timing runs;
        // otherwise mode 1 just turns the automatic hiding on.
        if (main.CursorIdleTiming == 0 && CursorShown == 0) RequestCursorVisible();
        CursorAutoHide = 1;
    } else if (mode == 2) {
        RequestCursorVisible();
        main.CursorIdleTiming = 0;
        CursorAutoHide = 0;
    }
}

// A logical coordinate of the main picture in client pixels: scaled by the
// presentation and shifted by its offset.
int32_t LogicalToClient(int64_t logical, int32_t presented, int32_t logicalSide, int32_t offset) {
    // A picture without a size cannot be scaled, so the coordinate is only shifted. Otherwise 640
    // of 1280 logical pixels, presented 1920 wide with offset 10, gives 640 * 1920 / 1280 + 10 =
    // 970; the product is 64 bits wide.
    if (logicalSide == 0) return static_cast<int32_t>(logical) + offset;
    return static_cast<int32_t>(logical * presented / logicalSide) + offset;
}

void MoveCursorToLogical(bool horizontal, int64_t value) {
    WindowRecord& main = WindowRecords[0];
    if (main.Window == 0) return;
    int32_t x = 0;
    int32_t y = 0;
    // The present position supplies the axis that is not being set, so moving x keeps y and the
    // reverse. When it cannot be read, the recorded mouse position stays unchanged too.
    if (!platform::QueryCursorPosition(&x, &y) || !platform::DesktopToClient(main.Window, &x, &y)) return;
    if (horizontal) {
        // The record takes the logical value as the script gave it; only the system cursor gets
        // the scaled one.
        main.MouseX = static_cast<int32_t>(value);
        x = LogicalToClient(value, PresentationSize.w, main.LogicalWidth, PresentationOffset[0]);
    } else {
        main.MouseY = static_cast<int32_t>(value);
        y = LogicalToClient(value, PresentationSize.h, main.LogicalHeight, PresentationOffset[1]);
    }
    if (platform::ClientToDesktop(main.Window, &x, &y)) platform::MoveCursorOnDesktop(x, y);
}

// The class cursor is what the system restores when the mouse moves over the window, while the
// current cursor changes the picture at once. Both are set so that the new shape shows immediately
// and stays.
void UseClassCursor(platform::CursorHandle cursor) {
    platform::SetClassCursor(WindowRecords[0].Window, cursor);
    platform::SetCurrentCursor(cursor);
}

int32_t ApplyLayerCursor(int32_t hx, int32_t hy) {
    char path[kObjectFolderBytes];
    const int32_t group = ResolveObjectPath(path, sizeof path, ArgText(10), GraphicsFolder, 0);
    // Only a path that cannot be resolved fails the command. A layer that is not found, or one
    // that yields no cursor, still returns 0 and leaves the old cursor in use.
    if (group < 0) return -1;
    const ObjectNode* node =
        GraphicsRoot != nullptr ? FindObjectByPath(GraphicsRoot, path, group == 1 ? kLookupGroup : kLookupLeaf)
                                : nullptr;
    UseLayerCursor(node, hx, hy);
    return 0;
}

}  // namespace

bool UseLayerCursor(const ObjectNode* layer, int32_t hx, int32_t hy) {
    const auto* image = layer != nullptr ? static_cast<const LayerImage*>(layer->Payload) : nullptr;
    if (image == nullptr) return false;
    // The new cursor is made before the old one goes: a failed creation
    // leaves the class with the cursor it shows, never a destroyed one.
    const platform::CursorHandle cursor =
        CreateCursorFromLayer(WindowRecords[0].Window, layer, image->Width, image->Height, hx, hy);
    if (cursor == 0) return false;
    UseClassCursor(cursor);
    // The old cursor goes only after the class and the current cursor have both moved to the new
    // one, so neither refers to a destroyed handle.
    platform::DestroyPictureCursor(LayerCursor);
    LayerCursor = cursor;
    return true;
}

uint32_t StandardCursorResource(int64_t shape) {
    // Indexed by shape - 1, so the order of the entries is the script's numbering: shape 1 is the
    // first, 13 the last. An entry inserted in the middle would renumber the shapes after it.
    static constexpr uint32_t kShapes[] = {
        platform::kCursorIBeam,   platform::kCursorWait,     platform::kCursorCross,       platform::kCursorUpArrow,
        platform::kCursorSizeNwse, platform::kCursorSizeNesw, platform::kCursorSizeWe,      platform::kCursorSizeNs,
        platform::kCursorSizeAll, platform::kCursorNo,       platform::kCursorHand,        platform::kCursorAppStarting,
        platform::kCursorHelp};
    if (shape >= 1 && shape <= 13) return kShapes[shape - 1];
    return platform::kCursorArrow;
}

platform::CursorHandle CreateCursorFromLayer(platform::WindowHandle window, const ObjectNode* layer, int32_t w,
                                             int32_t h, int32_t hx, int32_t hy) {
    if (layer == nullptr) return 0;
    const auto* image = static_cast<const LayerImage*>(layer->Payload);
    if (image == nullptr || image->CurrentPixels == nullptr || w <= 0 || h <= 0) return 0;
    // Tells the two refusals apart, as each has its own message; a handle is passed on only while
    // this stays None.
    platform::CursorBuildFailure failure = platform::CursorBuildFailure::None;
    const platform::CursorHandle cursor =
        platform::CreateCursorFromPixels(window, image->CurrentPixels, w, h, hx, hy, &failure);
    if (failure == platform::CursorBuildFailure::Bitmap) ShowMessageBoxText(nullptr, kBitmapFailedText);
    if (failure == platform::CursorBuildFailure::Icon) ShowMessageBoxText(nullptr, kCursorFailedText);
    return failure == platform::CursorBuildFailure::None ? cursor : 0;
}

int32_t RunMouseSettingCommand() {
    if (FetchCommandArguments(kMouseSettingCommand) != 0) return -1;
    if (ArgGiven(0)) KeyboardInputOption = static_cast<uint8_t>(ArgValue(0, 0));
    if (ArgGiven(1)) JoystickInputOption = static_cast<uint8_t>(ArgValue(1, 0));
    if (ArgGiven(2)) {
        // A value with a high half set is neither on nor off: it is stored
        // without showing or hiding the cursor.
        const int64_t value = ArgValue(2, 0);
        // Only a change of the option acts on the cursor: 1 to 0 hides it, 0 to 1 shows it. Both
        // tests need the old option, so the new value is stored after them.
        if (MouseInputOption == 1 && value == 0) HideCursorNow();
        if (MouseInputOption == 0 && value == 1) {
            CursorRequest = 1;
            CursorShown = 1;
        }
        MouseInputOption = static_cast<uint8_t>(value);
    }
    return 0;
}

int32_t RunMouseCommand() {
    if (FetchCommandArguments(kMouseCommand) != 0) return -1;
    WindowRecord& main = WindowRecords[0];
    if (ArgGiven(0)) ApplyCursorMode(ArgValue(0, 0));
    if (ArgGiven(1)) CursorIdleTime = static_cast<uint32_t>(ArgValue(1, 0));
    if (ArgGiven(2)) main.MoveWakesCursor = static_cast<uint8_t>(ArgValue(2, 0));
    if (ArgGiven(3)) main.ButtonsWakeCursor = static_cast<uint8_t>(ArgValue(3, 0));
    if (ArgGiven(4)) main.WheelWakesCursor = static_cast<uint8_t>(ArgValue(4, 0));
    if (ArgGiven(5)) MoveCursorToLogical(true, ArgValue(5, 0));
    if (ArgGiven(6)) MoveCursorToLogical(false, ArgValue(6, 0));
    if (ArgGiven(7)) {
        const platform::CursorHandle cursor = platform::LoadStandardCursor(StandardCursorResource(ArgValue(7, 0)));
        if (cursor != 0) platform::SetClassCursor(main.Window, cursor);
        platform::SetCurrentCursor(cursor);
    }
    // The hot spot keeps the low 16 bits of each argument: 65541 becomes 5 and -1 becomes 65535.
    const int32_t hx = static_cast<int32_t>(ArgValue(8, 0) & 0xFFFF);
    const int32_t hy = static_cast<int32_t>(ArgValue(9, 0) & 0xFFFF);
    if (ArgGiven(10) && ApplyLayerCursor(hx, hy) != 0) return -1;
    return 0;
}

// Forgets the handle without destroying the cursor.
void ResetMouseCommandState() { LayerCursor = 0; }
