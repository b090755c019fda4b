#include "render/input.h"

#include <cstring>

#include "core/frame_pacer.h"
#include "platform/cursor_pos_api.h"
#include "platform/keyboard_api.h"
#include "platform/time_api.h"
#include "platform/window_api.h"
#include "render/display_modes.h"
#include "render/input/joystick_poll.h"
#include "render/presentation/screen_scale.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/task_runner.h"

uint8_t MouseMoveFlag = 0;
int16_t MouseWheelDelta = 0;
uint8_t ButtonPressLatch[8] = {};
uint8_t KeyPressLatch[256] = {};
int32_t ActiveWindowIndex = -1;
uint8_t KeyboardInputOption = 1;
uint8_t MouseInputOption = 1;
uint8_t JoystickInputOption = 0;
uint8_t CursorAutoHide = 1;
uint32_t CursorIdleTime = 2500;
uint8_t CursorShown = 1;
uint8_t CursorRequest = 0;

namespace {

constexpr uint32_t kButtons[] = {1, 2, 4};
// The mouse keys a press off the window must not start.
constexpr uint32_t kGatedMouseKeys[] = {1, 2, 4, 5, 6, 7};
constexpr uint32_t kWheelAway = 5;
constexpr uint32_t kWheelToward = 6;
constexpr uint32_t kMouseMoved = 7;
// Keyboard keys start after the mouse's slots.
constexpr uintptr_t kFirstKeyboardKey = 8;
// lParam of a key message: the key was already down (a repeat), the key is
// an extended one, and its scan code.
constexpr intptr_t kKeyWasDown = intptr_t{1} << 30;
constexpr intptr_t kExtendedKey = intptr_t{1} << 24;
constexpr uint32_t kRightShiftScanCode = 0x36;
constexpr uint32_t kShift = 16, kControl = 17, kAlt = 18;
constexpr uint32_t kLeftShift = 160, kRightShift = 161, kLeftControl = 162, kRightControl = 163, kLeftAlt = 164,
                   kRightAlt = 165;

// A coordinate scaled from the presented picture's pixels to the logical picture's;
// unscaled while nothing is presented.
int32_t ToLogical(int32_t v, int32_t logical, int32_t presented) {
    return presented != 0 ? static_cast<int32_t>(static_cast<int64_t>(v) * logical / presented) : v;
}

// Where the cursor lies over each window, in the window's logical pixels:
// the drag layer and the scripts read it between frames.
void TrackMousePositions() {
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    const bool known = platform::QueryCursorPosition(&cursorX, &cursorY);
    for (int n = 0; n < kWindowCount; ++n) {
        WindowRecord& record = WindowRecords[n];
        int32_t x = cursorX;
        int32_t y = cursorY;
        if (record.Window == 0 || !known || !platform::DesktopToClient(record.Window, &x, &y)) {
            record.MouseX = record.MouseY = 0;
            record.MouseOutside = record.MouseOffWindow = 1;
            continue;
        }
        const int32_t lw = record.LogicalWidth;
        const int32_t lh = record.LogicalHeight;
        int32_t ox = 0;
        int32_t oy = 0;
        if (n == 0) {
            x = ToLogical(x - PresentationOffset[0], lw, PresentationSize.w);
            y = ToLogical(y - PresentationOffset[1], lh, PresentationSize.h);
            ox = ToLogical(PresentationOffset[0], lw, PresentationSize.w);
            oy = ToLogical(PresentationOffset[1], lh, PresentationSize.h);
        }
        record.MouseX = x;
        record.MouseY = y;
        record.MouseOutside = record.MouseOffWindow = 0;
        if (x < 0 || y < 0 || x >= lw || y >= lh) {
            record.MouseOutside = 1;
            if (x < -ox || y < -oy || x >= ox + lw || y >= oy + lh) record.MouseOffWindow = 1;
        }
    }
}

bool Held(uint32_t key) { return KeyStateTables.State[key] == kKeyHeld; }

void UpdateMouseKeys() {
    uint8_t* down = KeyStateTables.Down;
    if (ActiveWindowIndex >= 0 && ActiveWindowIndex < kWindowCount) {
        if (WindowRecords[ActiveWindowIndex].MouseOffWindow == 0) {
            if (MouseWheelDelta > 0) down[kWheelAway] = kKeyDown;
            if (MouseWheelDelta < 0) down[kWheelToward] = kKeyDown;
            down[kMouseMoved] = MouseMoveFlag;
        } else {
            // Off the window a press is ignored, a key held from before stays held.
            for (uint32_t key : kGatedMouseKeys)
                if (KeyStateTables.Counter[key] <= 0) down[key] = 0;
        }
    }
    for (uint32_t key = 1; key <= kMouseMoved; ++key) RunKeyTransition(key);
}

void UpdateKeyboardKeys() {
    uint8_t any = 0;
    for (uint8_t key : TrackedKeyTable) {
        any |= KeyStateTables.Down[key] & kKeyDown;
        RunKeyTransition(key);
    }
    KeyStateTables.Down[0] = any;
    RunKeyTransition(0);
}

// Hides the cursor over the main window after the idle time; any waking
// activity (or the cursor leaving the window, or the full-screen menu strip)
// shows it again and restarts the idle time.
void UpdateCursorIdle() {
    WindowRecord& main = WindowRecords[0];
    if (CursorAutoHide != 0 && main.CursorIdleTiming == 0) {
        main.CursorIdleTiming = 1;
        main.CursorIdleStart = platform::QueryTimeMs();
    }
    if (main.CursorIdleTiming != 0 && main.CursorIdleStart + CursorIdleTime < FrameNow && CursorShown == 1) {
        CursorRequest = 2;
        CursorShown = 0;
    }
    if (CursorAutoHide == 0) return;
    const bool wake = main.MouseOffWindow == 1 || MenuStripVisible != 0 ||
                      (Held(kMouseMoved) && main.MoveWakesCursor != 0) ||
                      ((Held(1) || Held(2) || Held(4)) && main.ButtonsWakeCursor != 0) ||
                      ((Held(kWheelAway) || Held(kWheelToward)) && main.WheelWakesCursor != 0);
    if (wake) {
        main.CursorIdleTiming = 0;
        RequestCursorVisible();
    }
}

}  // namespace

void RecordButtonPress(uint32_t button) {
    if (button >= sizeof ButtonPressLatch) return;
    KeyStateTables.Down[button] = kKeyDown;
    ButtonPressLatch[button] = kKeyDown;
}

void RecordKeyPress(uintptr_t virtualKey, intptr_t lparam) {
    if (virtualKey < kFirstKeyboardKey || virtualKey >= sizeof KeyPressLatch || (lparam & kKeyWasDown) != 0) return;
    KeyPressLatch[virtualKey] = kKeyDown;
    // The system's state holds the side's own key beside the shared one.
    const bool extended = (lparam & kExtendedKey) != 0;
    if (virtualKey == kShift)
        KeyPressLatch[((lparam >> 16) & 0xFF) == kRightShiftScanCode ? kRightShift : kLeftShift] = kKeyDown;
    if (virtualKey == kControl) KeyPressLatch[extended ? kRightControl : kLeftControl] = kKeyDown;
    if (virtualKey == kAlt) KeyPressLatch[extended ? kRightAlt : kLeftAlt] = kKeyDown;
}

void PollInput() {
    int32_t active = -1;
    for (int n = 0; n < kWindowCount && active < 0; ++n)
        if (WindowRecords[n].Active != 0) active = n;
    ActiveWindowIndex = active;
    if (active < 0) {
        // Nothing of the engine has the focus: every key is released, in the
        // system's state too.
        std::memset(KeyStateTables.Down, 0, sizeof KeyStateTables.Down);
        std::memset(ButtonPressLatch, 0, sizeof ButtonPressLatch);
        std::memset(KeyPressLatch, 0, sizeof KeyPressLatch);
        platform::ClearKeyboardState();
        return;
    }
    platform::ReadKeyboardState(KeyStateTables.Down);
    // The sample follows the message drain, so a press released within it
    // reads as up: the latch keeps it for the frame.
    for (uint32_t button : kButtons) KeyStateTables.Down[button] |= ButtonPressLatch[button];
    for (size_t key = kFirstKeyboardKey; key < sizeof KeyPressLatch; ++key) KeyStateTables.Down[key] |= KeyPressLatch[key];
    TrackMousePositions();
}

void UpdateFrameInput() {
    if (MouseInputOption != 0) UpdateMouseKeys();
    for (uint32_t button : kButtons) ButtonPressLatch[button] = 0;
    MouseMoveFlag = 0;
    MouseWheelDelta = 0;
    if (KeyboardInputOption != 0) UpdateKeyboardKeys();
    std::memset(KeyPressLatch, 0, sizeof KeyPressLatch);
    if (JoystickInputOption != 0) PollJoysticks();

    UpdateCursorIdle();
    ApplyCursorRequest();

    for (WindowRecord& record : WindowRecords)
        if (record.Window != 0 && record.Active != 0 && platform::IsWindowMinimised(record.Window)) record.Active = 0;
    // Last of the frame's input: whether scripts pause for an inactive window.
    UpdateInactivePause();
    // A press on the drag layer's picture drags its window as if by the caption.
    const uint8_t drag = WindowDragRequest;
    if (drag >= 1 && drag <= kWindowCount) {
        const platform::WindowHandle window = WindowRecords[drag - 1].Window;
        if (window != 0) platform::PostCaptionPress(window, WindowDragPosition);
        WindowDragRequest = 0;
    }
}

void RequestCursorVisible() {
    if (CursorShown != 0) return;
    WindowRecords[0].CursorIdleTiming = 0;
    CursorRequest = 1;
    CursorShown = 1;
}

void ApplyCursorRequest() {
    if (CursorRequest == 1) platform::ShowCursorOnce(true);
    if (CursorRequest == 2) platform::ShowCursorOnce(false);
    CursorRequest = 0;
}

void ResetInputState() {
    ResetKeyStateTables();
    MouseMoveFlag = 0;
    MouseWheelDelta = 0;
    std::memset(ButtonPressLatch, 0, sizeof ButtonPressLatch);
    std::memset(KeyPressLatch, 0, sizeof KeyPressLatch);
    std::memset(JoystickConnected, 0, sizeof JoystickConnected);
    ActiveWindowIndex = -1;
    KeyboardInputOption = MouseInputOption = 1;
    JoystickInputOption = 0;
    CursorAutoHide = 1;
    CursorIdleTime = 2500;
    CursorShown = 1;
    CursorRequest = 0;
}
