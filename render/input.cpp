#include "render/input.h"

#include "platform/cursor_pos_api.h"
#include "platform/window_api.h"
#include "render/presentation/screen_scale.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/task_runner.h"

uint8_t MouseMoveFlag = 0;
int16_t MouseWheelDelta = 0;
uint8_t KeyDownBytes[256] = {};

namespace {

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

}  // namespace

// The keyboard and joystick state arrive with the input subsystem; the frame
// order already calls these at their places.
void PollInput() { TrackMousePositions(); }

void UpdateFrameInput() {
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

uint8_t CursorVisibleRequest = 0;
void RequestCursorVisible() { CursorVisibleRequest = 1; }
