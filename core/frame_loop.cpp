#include "core/frame_loop.h"

#include "core/engine_state.h"
#include "core/frame_pacer.h"
#include "render/compositor.h"
#include "core/startup/helper_libraries.h"
#include "core/object_tree.h"
#include "image/layer_image.h"
#include "platform/menu_api.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/dirty_rect.h"
#include "render/display_modes.h"
#include "render/direct3d/emote_players.h"
#include "render/menu_handles.h"
#include "render/input.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/task_runner.h"
#include "sound/movies/theora_movie.h"
#include "sound/movies/window_movie.h"

int64_t FrameCounter = 0;
int64_t TaskPassCounter = 0;
int64_t RerunPassFlag = 0;
uint8_t SkipDraw = 0;
uint8_t SkipNext = 0;
uint8_t FirstFrameDone = 0;
uint8_t ForceDrawDuringMovie = 0;
uint8_t PopupMenuRequest = 0;
int32_t PopupMenuPosition[2] = {0, 0};

namespace {

// Window movies draw themselves; the layers are not drawn under them unless
// a script forces it.
bool DrawingGateOpen() {
    if (SkipDraw != 0) return false;
    if (ForceDrawDuringMovie != 0) return true;
    return MovieUsesDirectShow != 0 ? MoviePlaying == 0 : MciMovieOpen == 0;
}

// The choice comes back to the main window as a menu command; a menu
// dismissed without a choice still sends one, with item id 0.
void ShowRequestedPopupMenu() {
    const uint8_t table = PopupMenuRequest;
    const platform::MenuHandle menu = table < kMenuTableCount ? MenuHandleTables[table][0] : 0;
    const platform::WindowHandle owner = WindowRecords[0].Window;
    const uint32_t item = platform::TrackPopupSubmenu(menu, PopupMenuPosition[0], PopupMenuPosition[1], owner);
    PopupMenuRequest = 0;
    platform::PostMenuCommand(owner, item);
}

}  // namespace

uint8_t RunFrame() {
    ++FrameCounter;
    if (CloseConfirmShowing != 0) return 0;
    if (HaltFlag != 0) return 1;

    StepTheoraMovie();
    UpdateFrameInput();

    do {
        RerunPassFlag = 0;
        ++TaskPassCounter;
        int32_t result = RunScriptTasks();
        HaltFlag = static_cast<uint8_t>(HaltFlag | static_cast<uint8_t>(result));
        if (HaltFlag != 0) return 1;
    } while (RerunPassFlag != 0);

    if (DrawingGateOpen()) {
        for (WindowRecord& window : WindowRecords)
            if (RenderWindow(&window) != 0) return 1;
    }

    if (FirstFrameDone == 0) {
        FirstFrameDone = 1;
        WindowRecord& main = WindowRecords[0];
        // The main window's visible byte is the project's show-at-start byte.
        if (main.Visible == 1 && main.Window != 0) platform::ShowEngineWindow(main.Window, platform::kShowCommandShow);
    }

    SkipNext = WaitForNextFrame();
    if (EmoteAvailable != 0 && IsAnyEmoteBusy()) GpuRedrawRequest = 1;
    UpdateFullScreenMenuStrip();

    // Asked again: a window movie may have started or ended while the
    // pacer slept.
    if (DrawingGateOpen()) {
        for (WindowRecord& window : WindowRecords)
            if (PresentSoftwareFrame(&window) != 0) return 1;
        CountFrame();
        ResetDirtyRects(GraphicsRoot != nullptr ? GraphicsRoot->FirstChild : nullptr);
    }

    if (PopupMenuRequest != 0) ShowRequestedPopupMenu();

    SkipDraw = SkipNext;
    return HaltFlag;
}

uint8_t PresentSoftwareFrame(WindowRecord* window) {
    if (window->Window == 0) return HaltFlag;
    // A hidden window, one without a layer set or screen image, or one whose
    // layer set is hidden shows black.
    const ObjectNode* set = window->ShownLayerSet;
    const LayerImage* image = set != nullptr ? static_cast<const LayerImage*>(set->Payload) : nullptr;
    if (window->Visible == 0 || image == nullptr || window->ScreenImage == nullptr || image->Visible == 0) {
        window->Drawn = 0;
        // The width rounded down to a multiple of 4, plus 4, covers the client.
        const int32_t width = (window->LogicalWidth & ~3) + 4;
        platform::PaintClientBlack(window->Window, width, window->LogicalHeight);
        return HaltFlag;
    }
    // A recomposed picture reaches the screen through the paint message.
    if (image->Redraw != 0) {
        window->Drawn = 1;
        platform::InvalidateClient(window->Window);
    }
    return HaltFlag;
}

void ResetFrameLoopState() {
    FrameCounter = TaskPassCounter = RerunPassFlag = 0;
    SkipDraw = SkipNext = FirstFrameDone = ForceDrawDuringMovie = 0;
    PopupMenuRequest = 0;
    PopupMenuPosition[0] = PopupMenuPosition[1] = 0;
}
