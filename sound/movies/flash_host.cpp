/*
 * Hosts a Flash control in a window of its own, created from the main window, for the script
 * commands that open, close and query it. Opening stores the rectangle and path, then creates the
 * window and the control inside it; closing releases the control, destroys the window and clears
 * the movie state. Everything lives in globals shared by the commands, so there is one movie at a
 * time. The rectangle outlives a close and is forgotten by ResetFlashHostState.
 */
#include "sound/movies/flash_host.h"

#include <cerrno>
#include <cstdlib>

#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/errors/message_box.h"
#include "core/files/paths.h"
#include "core/startup/screen_sizes.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/variables.h"
#include "sound/movies/movie_arguments.h"
#include "sound/movies/window_movie.h"

// In logical screen units; the size is scaled to the presentation when the window is created, so
// queries answer the script's own numbers.
FlashRectangle FlashRect;
// Relative to WorkFolder, which is put in front when the control is created.
std::string FlashPath;
uintptr_t FlashWindow = 0;
uint8_t FlashOpen = 0;
int32_t FlashOption = 0;
int32_t FlashTotalFrames = 0;
platform::FlashControlHandle FlashControl = 0;
int32_t FlashRefCount = 0;
// Stays 0 after a failed load, so the next creation tries again.
uint32_t AtlLoaded = 0;

namespace {

bool FlashRectTaken = false;

// The rectangle starts as the whole logical screen, whose size is known only
// once start-up has made the main window: taken at the first use.
void TakeDefaultFlashRect() {
    if (FlashRectTaken) return;
    FlashRect = FlashRectangle{0, 0, WindowRecords[0].LogicalWidth, WindowRecords[0].LogicalHeight};
    FlashRectTaken = true;
}

// "ATL.DLLが見つかりませんでした。", "ウィンドウを生成できませんでした。" and the
// variable message (Shift-JIS).
constexpr char kAtlMissingText[] =
    "ATL.DLL\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B";
// The literals are split because a hex escape takes in every hex digit that follows: a letter such
// as E or B directly after \x83 would be read as part of the escape.
constexpr char kNoWindowText[] =
    "\x83"
    "E\x83"
    "B\x83\x93\x83h\x83"
    "E\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B";
// The %s receives the name of the queried variable, so the text must keep exactly one such place.
constexpr char kVariableMissingText[] =
    "\x95\xcf\x90\x94 %s \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B\r\n\x83\x8b\x81[\x83g\x82\xcc\x95\xcf\x90\x94\x82\xc9\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xe9\x82\xa9\x81"
    "A\x82\xdc\x82\xbd\x90\xae\x90\x94\x82\xaa\x8ai\x94[\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xe9\x82\xa9\x81"
    "A\r\n\x8am\x94"
    "F\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81"
    "B";

// The control goes before the window that hosts it. Both steps do nothing when there is nothing to
// release, so closing twice does no harm.
void CloseFlash() {
    ReleaseFlashControl();
    DestroyFlashWindow();
    FlashPath.clear();
    FlashOpen = 0;
    FlashOption = 0;
    FlashTotalFrames = 0;
}

}  // namespace

// Returns the movie's frame count. A result of 0 can also mean that ATL or the control could not
// be had, so callers cannot tell failure from an empty count.
int32_t CreateFlashControl(uintptr_t window, const char* path) {
    if (AtlLoaded == 0) {
        if (!platform::LoadAtlHostEntries()) {
            ShowMessageBox(nullptr, kAtlMissingText);
            return 0;
        }
        AtlLoaded = 1;
    }
    platform::InitAtlHost();
    const platform::FlashControlHandle control =
        platform::CreateHostedFlashControl(window, kFlashClassIdText, kFlashInterfaceIdText);
    if (control == 0) return 0;
    FlashControl = control;
    // Counted only for a control that exists, which is what ReleaseFlashControl checks before it
    // releases.
    FlashRefCount += 1;
    int32_t frames = 0;
    platform::PutFlashMovie(control, path);
    platform::GetFlashTotalFrames(control, &frames);
    platform::PlayFlashMovie(control);
    return frames;
}

// Handle and count are cleared together, so a further call finds nothing to release.
void ReleaseFlashControl() {
    if (FlashRefCount > 0 && FlashControl != 0) {
        FlashRefCount -= 1;
        platform::ReleaseHostedFlashControl(FlashControl);
    }
    FlashControl = 0;
    FlashRefCount = 0;
}

void DestroyFlashWindow() {
    if (FlashWindow != 0) platform::DestroyFlashHostWindow(FlashWindow);
    FlashWindow = 0;
}

// A missing control and a failed read both answer 0.
int32_t GetFlashCurrentFrame() {
    int32_t frame = 0;
    if (FlashControl == 0 || !platform::GetFlashFrame(FlashControl, &frame)) return 0;
    return frame;
}

int32_t IsFlashPlaying() {
    bool playing = false;
    return FlashControl != 0 && platform::GetFlashPlaying(FlashControl, &playing) && playing ? 1 : 0;
}

int32_t GetFlashVariable(const char* name) {
    if (FlashControl == 0) return 0;
    std::string text;
    int32_t answer = 0;
    if (platform::GetFlashVariableText(FlashControl, name, &text) && !text.empty()) {
        char* end = nullptr;
        // strtoll reports overflow through errno but does not clear it on success, so an old error
        // would otherwise spoil a good number.
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be a number that fits 32 bits: "12" gives 12, while "12abc" stops
        // early and "3000000000" is too large, so both leave the answer at 0.
        if (end != nullptr && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX)
            answer = static_cast<int32_t>(value);
    }
    // The box reminds the game's author, at every query, that only a root
    // variable holding an integer can be read; an integer found is still
    // answered.
    ShowMessageBox(nullptr, kVariableMissingText, name);
    return answer;
}

// Can be used in two steps: one call stores rectangle and path, a later one with argument 1 set to
// 1 opens the movie from them.
int32_t RunFlashOpenCommand() {
    if (FetchCommandArguments(kCommandFlashOpen) != 0) return -1;
    TakeDefaultFlashRect();
    // Each part of the rectangle is changed on its own; an omitted one keeps its value from
    // earlier commands.
    if (ArgGiven(2)) FlashRect.x = OperatedMovieArg(2, FlashRect.x);
    if (ArgGiven(3)) FlashRect.y = OperatedMovieArg(3, FlashRect.y);
    if (ArgGiven(4)) FlashRect.w = OperatedMovieArg(4, FlashRect.w);
    if (ArgGiven(5)) FlashRect.h = OperatedMovieArg(5, FlashRect.h);
    const int32_t option = static_cast<int32_t>(ArgValue(6, 0));
    const WindowRecord& main = WindowRecords[0];
    if (ArgGiven(0)) {
        char* text = ArgumentSlots.Text[ArgumentSlotById[0]];
        // The name is normalised in place in the argument slot, so the file check, the error
        // message and the stored path all see the same text.
        NormaliseMovieFileName(text);
        // A new file without any rectangle argument goes back to the full logical screen. Giving
        // just one of the four keeps the stored values of the others.
        if (!ArgGiven(2) && !ArgGiven(3) && !ArgGiven(4) && !ArgGiven(5))
            FlashRect = FlashRectangle{0, 0, main.LogicalWidth, main.LogicalHeight};
        // Checked before the path is stored, so a missing file leaves the previous path in place.
        if (!MovieFileOpens(text)) {
            ReportScriptError(kErrorFileMissing, 1, static_cast<const char*>(text));
            return -1;
        }
        FlashPath = text;
        // From here until the next open, queries 6 to 8 answer 0.
        FlashOpen = 0;
    }
    if (ArgValue(1, 0) == 1) {
        // A second open replaces the first: one window, one control.
        if (FlashWindow != 0 || FlashControl != 0) {
            // CloseFlash clears FlashPath, so the path to open is saved around it.
            const std::string path = FlashPath;
            CloseFlash();
            FlashPath = path;
        }
        const int32_t lw = main.LogicalWidth;
        const int32_t lh = main.LogicalHeight;
        const int32_t x = PresentationOffset[0] + FlashRect.x;
        const int32_t y = PresentationOffset[1] + FlashRect.y;
        // Scales the width from logical to presented size: 320 of a logical 640 on a presentation
        // 1280 wide gives 640. The product is 64-bit so it cannot overflow, and a logical width of
        // 0 skips the division.
        const int32_t w = lw != 0 ? static_cast<int32_t>(static_cast<int64_t>(FlashRect.w) * PresentationSize.w / lw)
                                  : FlashRect.w;
        const int32_t h = lh != 0 ? static_cast<int32_t>(static_cast<int64_t>(FlashRect.h) * PresentationSize.h / lh)
                                  : FlashRect.h;
        FlashWindow = platform::CreateFlashHostWindow(main.Window, x, y, w, h);
        // A failed window shows a box but returns 0, so the script goes on with no movie open.
        if (FlashWindow == 0) {
            ShowMessageBox("", kNoWindowText);
            return 0;
        }
        const std::string path = std::string(WorkFolder) + FlashPath;
        FlashTotalFrames = CreateFlashControl(FlashWindow, path.c_str());
        FlashOpen = 1;
        FlashOption = option;
    }
    return 0;
}

int32_t RunFlashCloseCommand() {
    if (FetchCommandArguments(kCommandFlashClose) != 0) return -1;
    CloseFlash();
    return 0;
}

int32_t RunFlashQueryCommand() {
    if (FetchCommandArguments(kCommandFlashQuery) != 0) return -1;
    TakeDefaultFlashRect();
    // Argument 9 names the variable element that takes the answer.
    const auto [variable, element] = MovieResultOf(9);
    int64_t value = 0;
    // The first argument present in this order wins: with 2 and 4 both given, only x is stored.
    // With none of them, the variable stays untouched.
    if (ArgGiven(0)) value = IsFlashPlaying();
    else if (ArgGiven(1)) value = GetFlashVariable(kFlashVariableName);
    else if (ArgGiven(2)) value = FlashRect.x;
    else if (ArgGiven(3)) value = FlashRect.y;
    else if (ArgGiven(4)) value = FlashRect.w;
    else if (ArgGiven(5)) value = FlashRect.h;
    else if (ArgGiven(6)) value = FlashOpen != 0 ? GetFlashCurrentFrame() : 0;
    else if (ArgGiven(7)) value = FlashOpen != 0 ? FlashOption : 0;
    else if (ArgGiven(8)) value = FlashOpen != 0 ? FlashTotalFrames : 0;
    else return 0;
    StoreNumberElement(variable, element, value);
    return 0;
}

// Goes further than a close: the default rectangle is taken again from the main window at the next
// use, and the ATL entries are loaded again.
void ResetFlashHostState() {
    CloseFlash();
    FlashRect = FlashRectangle{};
    FlashRectTaken = false;
    AtlLoaded = 0;
}
