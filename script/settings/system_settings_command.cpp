/*
 * Changes engine settings from scripts and answers questions about the script list. The settings
 * command applies just the parameters that are given: plain options first, then the logical screen
 * size, then the game timers under the engine lock. A new logical size goes into the main window's
 * record and the shared size variables before the drawing buffer or the scale is renewed. The info
 * command writes one answer to the variable its result parameter names; two further commands only
 * fetch their arguments.
 */
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/engine_state.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/screen_sizes.h"
#include "core/startup/user_settings.h"
#include "platform/time_api.h"
#include "platform/window_api.h"
#include "render/direct3d/direct3d_device.h"
#include "render/display_modes.h"
#include "render/presentation/screen_scale.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/game_timers.h"
#include "script/settings/settings_commands.h"
#include "script/task_runner.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kCommandSystemSettings = 93;
constexpr uint8_t kCommandScriptFileInfo = 94;
constexpr uint8_t kCommandReserved99 = 99;
constexpr uint8_t kCommandReserved101 = 101;

enum SettingsParam : int {
    kScreenSaverBlock = 0,
    kRunWhileInactive = 1,
    kLogicalWidth = 2,
    kLogicalHeight = 3,
    kFirstTimer = 4,
};

enum InfoParam : int {
    kAskName = 0,
    kAskCount = 1,
    kAskValue = 2,
    kAskEmote = 3,
    kScriptIndex = 4,
    kInfoResult = 5,
};

bool InLogicalRange(int64_t side) { return side >= 1 && side <= kMaxLogicalSide; }

// Windowed and not maximised, the saved and presentation sizes follow the new logical size and the
// buffer is made again. Otherwise SavedScreenSize stays as the size to scale to, so only the scale
// changes and the window is blacked out. Direct3D is reset last, after either branch has set its
// sizes.
void ChangeLogicalSize(int32_t width, int32_t height) {
    WindowRecord& main = WindowRecords[0];
    LogicalScreenSize = {width, height};
    main.LogicalWidth = width;
    main.LogicalHeight = height;
    if (FullScreenActive == 0 && MaximisedState == 0) {
        SavedScreenSize = {width, height};
        PresentationSize = {width, height};
        // The window keeps its size: the picture is scaled through the
        // buffer into the new size.
        ReallocateScreenBuffer(PresentationSize);
    } else {
        ComputeScreenScale(width, height, SavedScreenSize.w, SavedScreenSize.h);
        ClearWindowBlack(&main);
    }
    if (GpuDrawingEnabled != 0) ResetDirect3D();
}

// The script index (1-based) as a position in the list, or -1.
int64_t ScriptPosition() {
    // With 5 scripts, index 3 gives 2, while 0 and 6 give -1.
    const int64_t index = ArgValue(kScriptIndex, 0);
    return index >= 1 && index <= static_cast<int64_t>(ScriptCount) ? index - 1 : -1;
}

}  // namespace

void ClearWindowBlack(WindowRecord* record) {
    record->BitmapHeader.Width = 1;
    record->BitmapHeader.Height = 1;
    platform::PaintClientBlack(record->Window, SavedScreenSize.w, SavedScreenSize.h);
}

int32_t RunSystemSettingsCommand() {
    if (FetchCommandArguments(kCommandSystemSettings) != 0) return -1;
    if (ArgGiven(kScreenSaverBlock)) ScreenSaverBlockOption = static_cast<uint8_t>(ArgValue(kScreenSaverBlock, 0));
    // Ignored unless the main window is active at this moment.
    if (ArgGiven(kRunWhileInactive) && WindowRecords[0].Active == 1)
        RunWhileInactiveOption = static_cast<uint8_t>(ArgValue(kRunWhileInactive, 0));
    // Both sides are needed; one alone changes nothing.
    if (ArgGiven(kLogicalWidth) && ArgGiven(kLogicalHeight)) {
        const int64_t w = ArgValue(kLogicalWidth, 0);
        const int64_t h = ArgValue(kLogicalHeight, 0);
        // A side of 0 leaves the size; one beyond the picture limit would
        // make buffers no frame can fill.
        if (InLogicalRange(w) && InLogicalRange(h)) ChangeLogicalSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    }
    bool anyTimer = false;
    // Looks through the timers first so that the engine lock is taken only when one is given.
    for (int k = 0; k < kGameTimerCount; ++k) anyTimer = anyTimer || ArgGiven(kFirstTimer + k);
    if (anyTimer) {
        EngineLockGuard lock;
        // One reading serves all the timers, so those switched by the same command share the same
        // time.
        const uint32_t now = platform::QueryTimeMs();
        for (int k = 0; k < kGameTimerCount; ++k)
            if (ArgGiven(kFirstTimer + k))
                SetGameTimerRunning(k, static_cast<uint8_t>(ArgValue(kFirstTimer + k, 0)), now);
    }
    return 0;
}

int32_t RunScriptFileInfoCommand() {
    if (FetchCommandArguments(kCommandScriptFileInfo) != 0) return -1;
    uint32_t variable = 0;
    int64_t element = 0;
    if (!AnswerTarget(kInfoResult, &variable, &element)) return 0;
    // The first question given wins, in the order count, value, name, E-mote; with none of them
    // the answer is 0.
    if (ArgGiven(kAskCount)) {
        StoreNumberElement(variable, element, ScriptCount);
    } else if (ArgGiven(kAskValue)) {
        const int64_t at = ScriptPosition();
        StoreNumberElement(variable, element, at >= 0 && ScriptFileValues != nullptr ? ScriptFileValues[at] : 0);
    } else if (ArgGiven(kAskName)) {
        const int64_t at = ScriptPosition();
        const char* name = at >= 0 && ScriptFileNames != nullptr ? ScriptFileNames[at] : nullptr;
        StoreStringElement(variable, element, name != nullptr ? name : "");
    } else if (ArgGiven(kAskEmote)) {
        StoreNumberElement(variable, element, EmoteAvailable != 0 ? 1 : 0);
    } else {
        StoreNumberElement(variable, element, 0);
    }
    return 0;
}

int32_t RunReservedCommand99() { return FetchCommandArguments(kCommandReserved99) != 0 ? -1 : 0; }

int32_t RunReservedCommand101() { return FetchCommandArguments(kCommandReserved101) != 0 ? -1 : 0; }
