/*
 * Plays a movie file in a child window through one of two back ends, a DirectShow graph or an MCI
 * device, chosen by MovieUsesDirectShow. The commands store their arguments in MovieRect,
 * MoviePath and MovieVolume, and StartMovie converts these to the back end's own scales when play
 * is asked for. Starting a movie first releases the one that the same back end holds. GraphHeld
 * guards the graph calls, while MciMovieOpen tells whether an MCI movie was started.
 * PumpMovieEvents notices the end of a DirectShow movie and releases its graph.
 */
#include "sound/movies/window_movie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/sjis.h"
#include "core/startup/screen_sizes.h"
#include "core/startup/user_settings.h"
#include "platform/file_api.h"
#include "platform/movie_api.h"
#include "platform/window_messages.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "sound/movies/movie_arguments.h"
#include "script/variables.h"

MovieRectangle MovieRect;
std::string MoviePath;
int32_t MovieVolume = 256;
uint8_t MoviePlaying = 0;
uint8_t MciMovieOpen = 0;
uintptr_t MciMovieWindow = 0;
uint8_t MovieUsesDirectShow = 1;

namespace {

constexpr char kMciAlias[] = "vtmcimovie";
// True from just before a graph is built until it is released, so a half-built graph is released
// too.
bool GraphHeld = false;
// Makes the window-sized default a one-time step, so later commands keep the rectangle a script
// has set.
bool MovieRectTaken = false;

int32_t LogicalWidth() { return WindowRecords[0].LogicalWidth; }
int32_t LogicalHeight() { return WindowRecords[0].LogicalHeight; }


// The DirectShow movie's place in the window: the offset plus the scaled
// position, sizes scaled in integers.
MovieRectangle DirectShowPlacement(const MovieRectangle& r) {
    const int32_t lw = LogicalWidth();
    const int32_t lh = LogicalHeight();
    // A logical size of 0 gives a factor of 1 instead of a division by zero. With a logical width
    // of 800 shown at 1600 and an offset of 20, x = 10 lands at 40 and a width of 400 becomes 800.
    const double fx = lw != 0 ? static_cast<double>(PresentationSize.w) / lw : 1.0;
    const double fy = lh != 0 ? static_cast<double>(PresentationSize.h) / lh : 1.0;
    MovieRectangle out;
    out.x = static_cast<int32_t>(PresentationOffset[0] + r.x * fx);
    out.y = static_cast<int32_t>(PresentationOffset[1] + r.y * fy);
    // The product is taken in 64 bits, as two large sizes could overflow 32.
    out.w = lw != 0 ? static_cast<int32_t>(static_cast<int64_t>(r.w) * PresentationSize.w / lw) : r.w;
    out.h = lh != 0 ? static_cast<int32_t>(static_cast<int64_t>(r.h) * PresentationSize.h / lh) : r.h;
    return out;
}

// 0, or -1 after a (not fatal) report: the task's turn ends there.
int32_t StartMovie() {
    const uintptr_t window = WindowRecords[0].Window;
    if (MovieUsesDirectShow != 0) {
        const MovieRectangle p = DirectShowPlacement(MovieRect);
        const int32_t result = PlayMovieDirectShow(window, MoviePath.c_str(), p.x, p.y, p.w, p.h, MovieVolume);
        if (result == 0) {
            MoviePlaying = 1;
            return 0;
        }
        // -1 stands for an empty path, for which no graph was built; any other failure comes from
        // a graph that has already been released again.
        ReportScriptErrorPlain(result == -1 ? kErrorMovieNoPath : kErrorMoviePlayFailed, 0);
        return -1;
    }
    const MovieRectangle p = MciMoviePlacement(MovieRect);
    MciMovieOpen = static_cast<uint8_t>(PlayMciMovie(window, MoviePath.c_str(), p.x, p.y, p.w, p.h));
    SetMciMovieVolume(MovieVolume);
    // Only a movie that opened can end: a failed open must not leave
    // scripts waiting for an end that never comes.
    MoviePlaying = MciMovieOpen;
    return 0;
}

}  // namespace

// The commands that read or change MovieRect call this first, so an operator such as an addition
// starts from the window's size and not from zeros.
void TakeDefaultMovieRect() {
    if (MovieRectTaken) return;
    MovieRect = MovieRectangle{0, 0, LogicalWidth(), LogicalHeight()};
    MovieRectTaken = true;
}

// Only tests that the file opens; its content is not looked at.
bool MovieFileOpens(const char* path) {
    const platform::FileHandle file = platform::OpenFileForReading(path);
    if (file == 0) return false;
    platform::CloseOpenFile(file);
    return true;
}

// The MCI movie's place: in cover mode the picture is refitted into the
// window and centred; otherwise the presentation's size and offset.
MovieRectangle MciMoviePlacement(const MovieRectangle& r) {
    const int32_t lw = LogicalWidth();
    const int32_t lh = LogicalHeight();
    int32_t pw = PresentationSize.w;
    int32_t ph = PresentationSize.h;
    int32_t ox = PresentationOffset[0];
    int32_t oy = PresentationOffset[1];
    if (ScreenScaleMode == 2) {
        const SizeI32 s = SavedScreenSize;
        // Compares the screen's height with the height the picture would have at full screen
        // width. For 800×600 on 1920×1080 that is 1440, so the height limits: 1440×1080, with 240
        // pixels free on each side. On 1000×1000 it is 750, so the width limits: 1000×750, with
        // 125 pixels above and below.
        if (s.h <= static_cast<double>(s.w) * lh / std::max(lw, 1)) {
            pw = lh != 0 ? static_cast<int32_t>(static_cast<int64_t>(s.h) * lw / lh) : s.h;
            ph = s.h;
        } else {
            pw = s.w;
            ph = lw != 0 ? static_cast<int32_t>(static_cast<int64_t>(s.w) * lh / lw) : s.w;
        }
        ox = (s.w - pw) / 2;
        oy = (s.h - ph) / 2;
    }
    MovieRectangle out;
    out.x = ox + r.x;
    out.y = oy + r.y;
    out.w = lw != 0 ? static_cast<int32_t>(static_cast<int64_t>(r.w) * pw / lw) : r.w;
    out.h = lh != 0 ? static_cast<int32_t>(static_cast<int64_t>(r.h) * ph / lh) : r.h;
    return out;
}

// Edits the text in place. In Shift-JIS the second byte of a two-byte character can have the value
// of an ASCII letter, so a plain byte-wise lowering would damage such names.
void NormaliseMovieFileName(char* text) {
    LowerAsciiSjis(text);
    ReplaceByteSjis(text, '/', '\\');
}

// DirectShow takes hundredths of a decibel from -10000 (silence) to 0 (full). 256 gives 0, 128
// gives -1204 and 1 gives -9632; anything above 256 is held at 0. Zero and below are answered
// first because they have no logarithm.
int32_t MovieVolumeToDirectShow(int32_t volume) {
    if (volume <= 0) return -10000;
    const double db = std::trunc(4000.0 * std::log10(volume / 256.0));
    return static_cast<int32_t>(std::clamp(db, -10000.0, 0.0));
}

// Maps 256 to 1000, MCI's full volume; 128 gives 500 and 100 gives 390, rounded down. Nothing is
// clamped here.
int32_t MovieVolumeToMci(int32_t volume) { return volume * 1000 / 256; }

// Null becomes an empty path, which PlayMovieDirectShow answers with -1.
void SetMoviePath(const char* path) { MoviePath = path != nullptr ? path : ""; }

int32_t PlayMovieDirectShow(uintptr_t window, const char* path, int32_t x, int32_t y, int32_t w, int32_t h,
                            int32_t volume) {
    // Tested before the release, so an empty path leaves a movie that is already held untouched.
    if (path == nullptr || path[0] == '\0') return -1;
    ReleaseMovieDirectShow();
    // Set before the graph is built, because SetMovieWindowRect in the chain below and the release
    // after a failure both do nothing without it.
    GraphHeld = true;
    // The chain stops at the first step that fails. Running the graph comes last, once owner,
    // place, notification and volume are set.
    const bool ok = platform::CreateMovieGraph() && platform::RenderMovieFile(path) &&
                    platform::SetMovieGraphOwner(window, platform::kMovieWindowStyle) &&
                    SetMovieWindowRect(x, y, w, h) == 0 && platform::ShowMovieGraphWindow() &&
                    platform::SetMovieGraphNotifyWindow(window, platform::kMsgMovieEvents) &&
                    platform::SetMovieGraphVolume(MovieVolumeToDirectShow(volume)) && platform::RunMovieGraph();
    if (ok) return 0;
    // A half-built graph would keep its window over the game.
    ReleaseMovieDirectShow();
    return -2;
}

void ReleaseMovieDirectShow() {
    if (!GraphHeld) return;
    platform::ReleaseMovieGraph();
    GraphHeld = false;
}

// The graph stays held after a stop; only ReleaseMovieDirectShow lets it go.
void StopMovieDirectShow() {
    if (GraphHeld) platform::StopMovieGraph();
}

int32_t SetMovieWindowRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!GraphHeld) return -1;
    return platform::SetMovieGraphWindowPosition(x, y, w, h) ? 0 : -1;
}

void SetMovieVolume(int32_t volume) {
    if (GraphHeld) platform::SetMovieGraphVolume(MovieVolumeToDirectShow(volume));
}

// Answers 1 once when the movie has ended and 0 otherwise. MoviePlaying is not changed here.
int32_t PumpMovieEvents() {
    if (!GraphHeld || !platform::MovieGraphHasEvents()) return 0;
    for (;;) {
        const int32_t event = platform::TakeMovieGraphEvent();
        // A negative event means the queue is empty. Events other than the three below are taken
        // and dropped, so they do not pile up.
        if (event < 0) return 0;
        // An error abort has stopped the graph as surely as its end.
        if (event == platform::kMovieEventComplete || event == platform::kMovieEventUserAbort ||
            event == platform::kMovieEventErrorAbort) {
            ReleaseMovieDirectShow();
            return 1;
        }
    }
}

int32_t PlayMciMovie(uintptr_t window, const char* path, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The alias is a single fixed name, so the earlier movie is closed before the next is opened.
    CloseMciMovie();
    if (!platform::OpenMciMovie(window, path, platform::kMovieWindowStyle)) return 0;
    platform::PutMciMovieDestination(x, y, w, h);
    // A device that opened but will not play is closed again, so an answer of 0 leaves nothing
    // open.
    if (!platform::PlayMciMovieNotify(window)) {
        CloseMciMovie();
        return 0;
    }
    MciMovieWindow = platform::GetMciMovieWindow();
    return 1;
}

// Sent without checking whether a movie is open, and the answers are not looked at. MciMovieOpen
// is left to the callers: StartMovie overwrites it and RunMovieStopCommand clears it.
void CloseMciMovie() {
    char text[64];
    std::snprintf(text, sizeof text, "stop %s", kMciAlias);
    platform::SendMciMovieString(text);
    std::snprintf(text, sizeof text, "close %s", kMciAlias);
    platform::SendMciMovieString(text);
    MciMovieWindow = 0;
}

void StopMciMovie() {
    char text[64];
    std::snprintf(text, sizeof text, "stop %s", kMciAlias);
    platform::SendMciMovieString(text);
}

void SetMciMovieVolume(int32_t volume) {
    char text[96];
    std::snprintf(text, sizeof text, "setaudio %s volume to %d", kMciAlias, MovieVolumeToMci(volume));
    platform::SendMciMovieString(text);
}

void SetMciMovieRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    // PlayMciMovie places its picture directly and not through here, because the flag is set only
    // after it returns.
    if (MciMovieOpen != 0) platform::PutMciMovieDestination(x, y, w, h);
}

// Looks for an MPEG pack header, 00 00 01 BA, and tells the version from the top bits of the next
// byte: 0010 is MPEG-1, so 0x21 gives 1; 01 is MPEG-2, so 0x44 gives 2. Anything else, or fewer
// than five bytes, gives 255.
int32_t ClassifyMpegHead(const uint8_t* head, size_t length) {
    if (length < 5) return 255;
    if (head[0] != 0x00 || head[1] != 0x00 || head[2] != 0x01 || head[3] != 0xBA) return 255;
    if ((head[4] & 0xF0) == 0x20) return 1;
    if ((head[4] & 0xC0) == 0x40) return 2;
    return 255;
}

// The name is taken relative to WorkFolder. 0 means the file did not open, while 255 means it
// opened but is not recognised.
int32_t ProbeMpegFile(const char* name) {
    std::string path = std::string(WorkFolder) + (name != nullptr ? name : "");
    NormaliseMovieFileName(path.data());
    const platform::FileHandle file = platform::OpenFileForReading(path.c_str());
    if (file == 0) return 0;
    uint8_t head[5];
    size_t got = 0;
    // Short reads are taken up to the five bytes the test needs.
    while (got < sizeof head) {
        const size_t n = platform::ReadOpenFile(file, head + got, sizeof head - got);
        if (n == 0) break;
        got += n;
    }
    platform::CloseOpenFile(file);
    return ClassifyMpegHead(head, got);
}

// The order matters: rectangle, file and volume are settled before play, so one command can set
// them all and start the movie with them.
int32_t RunMovieCommand() {
    if (FetchCommandArguments(kCommandMovie) != 0) return -1;
    TakeDefaultMovieRect();
    if (ArgGiven(2)) MovieRect.x = OperatedMovieArg(2, MovieRect.x);
    if (ArgGiven(3)) MovieRect.y = OperatedMovieArg(3, MovieRect.y);
    if (ArgGiven(4)) MovieRect.w = OperatedMovieArg(4, MovieRect.w);
    if (ArgGiven(5)) MovieRect.h = OperatedMovieArg(5, MovieRect.h);
    if (ArgGiven(0)) {
        char* text = ArgumentSlots.Text[ArgumentSlotById[0]];
        NormaliseMovieFileName(text);
        // A new file without any rectangle argument fills the window, whatever rectangle was set
        // before.
        if (!ArgGiven(2) && !ArgGiven(3) && !ArgGiven(4) && !ArgGiven(5))
            MovieRect = MovieRectangle{0, 0, LogicalWidth(), LogicalHeight()};
        // Ends the whole command: volume and play arguments given with a file that does not open
        // are ignored.
        if (!MovieFileOpens(text)) return 0;
        SetMoviePath(text);
        MoviePlaying = 0;
    }
    if (ArgGiven(6)) {
        // Kept even when no movie is running, since StartMovie passes it on to the next one.
        MovieVolume = static_cast<int32_t>(ArgValue(6, 256));
        if (MovieUsesDirectShow != 0)
            SetMovieVolume(MovieVolume);
        else
            SetMciMovieVolume(MovieVolume);
    }
    if (ArgGiven(1)) {
        const int64_t play = ArgValue(1, 0);
        // Values other than 1 and 0 change nothing. Playing again after a stop opens MoviePath
        // anew, so the movie starts from its beginning.
        if (play == 1) {
            if (StartMovie() != 0) return -1;
        } else if (play == 0) {
            if (MovieUsesDirectShow != 0)
                StopMovieDirectShow();
            else
                StopMciMovie();
            MoviePlaying = 0;
        }
    }
    return 0;
}

// Goes further than play = 0: the movie is released, and path and volume return to their defaults.
// MovieRect is kept.
int32_t RunMovieStopCommand() {
    if (FetchCommandArguments(kCommandMovieStop) != 0) return -1;
    if (MovieUsesDirectShow != 0)
        ReleaseMovieDirectShow();
    else
        CloseMciMovie();
    MoviePath.clear();
    MoviePlaying = 0;
    MovieVolume = 256;
    MciMovieOpen = 0;
    return 0;
}

int32_t RunMovieQueryCommand() {
    if (FetchCommandArguments(kCommandMovieQuery) != 0) return -1;
    TakeDefaultMovieRect();
    const auto [variable, element] = MovieResultOf(7);
    // The index is the parameter's id. The lowest id given decides the answer, and the file probe
    // of id 6 runs only when none of these is given.
    const int64_t values[] = {MoviePlaying, MovieRect.x, MovieRect.y, MovieRect.w, MovieRect.h, MovieVolume};
    for (int id = 0; id <= 5; ++id) {
        if (ArgGiven(id)) {
            StoreNumberElement(variable, element, values[id]);
            return 0;
        }
    }
    if (ArgGiven(6)) StoreNumberElement(variable, element, ProbeMpegFile(ArgText(6)));
    return 0;
}

void ResetWindowMovieState() {
    ReleaseMovieDirectShow();
    MovieRect = MovieRectangle{};
    // Lets the next command take the window's size as the default again.
    MovieRectTaken = false;
    MoviePath.clear();
    MovieVolume = 256;
    MoviePlaying = 0;
    MciMovieOpen = 0;
    MciMovieWindow = 0;
}
