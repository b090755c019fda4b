// Commands 73 to 76: a Theora movie into a layer.
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "image/layer_commands/layer_name.h"
#include "platform/time_api.h"
#include "render/window_records.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/variables.h"
#include "sound/movies/movie_arguments.h"
#include "sound/movies/theora_movie.h"
#include "sound/movies/window_movie.h"

namespace {

constexpr uint32_t kErrorLayerMissing = 101250;
enum PlayParam : int { kLayer = 0, kSuffix = 1, kFile = 2, kWidth = 4, kHeight = 5 };
constexpr int kQueryResult = 5;

}  // namespace

// Arguments, layer and size are settled before the file is opened, so a failure up to that point
// leaves a running movie playing. Without a file the command only updates MovieRect.
int32_t RunOgvPlayCommand() {
    if (FetchCommandArguments(kCommandOgvPlay) != 0) return -1;
    TakeDefaultMovieRect();
    ObjectNode* target = nullptr;
    // A named layer must exist already. With no layer given the target stays null:
    // DecodeMovieFrameToLayer then copies nothing, while the movie's clock still runs.
    if (ArgGiven(kLayer)) {
        char name[kLayerNameBytes] = {};
        BuildLayerName(name, sizeof name, ArgText(kLayer), ArgGiven(kSuffix), ArgValue(kSuffix, 0));
        char path[kObjectFolderBytes] = {};
        const int32_t group = ResolveObjectPath(path, sizeof path, name, GraphicsFolder, 0);
        if (group < 0) return -1;
        target = FindObjectByPath(GraphicsRoot, path, group);
        if (target == nullptr) {
            ReportScriptError(kErrorLayerMissing, 1, CommandNameOf(kCommandOgvPlay), static_cast<const char*>(path));
            return -1;
        }
    }
    if (ArgGiven(kWidth)) MovieRect.w = OperatedMovieArg(kWidth, MovieRect.w);
    if (ArgGiven(kHeight)) MovieRect.h = OperatedMovieArg(kHeight, MovieRect.h);
    if (!ArgGiven(kFile)) return 0;
    char* file = ArgumentSlots.Text[ArgumentSlotById[kFile]];
    NormaliseMovieFileName(file);
    // With neither side given the size falls back to the window's; with only one given, the other
    // keeps its earlier value.
    if (!ArgGiven(kWidth) && !ArgGiven(kHeight)) {
        MovieRect.w = WindowRecords[0].LogicalWidth;
        MovieRect.h = WindowRecords[0].LogicalHeight;
    }
    // Tested before OgvPlaying is cleared, so a name that does not open leaves the current movie
    // alone.
    if (!MovieFileOpens(file)) return 0;

    // A movie that cannot be opened plays nothing: no decode, no clock.
    OgvPlaying = 0;
    OgvLayer = nullptr;
    const int32_t opened = OpenOgvMovie(file);
    // -2 means the error was already reported, so the command fails; the other failures let the
    // script go on without a movie.
    if (opened == -2) return -1;
    if (opened != 0) return 0;
    OgvFrame = 0;
    OgvLayer = target;
    // The clock starts after loading, so the time spent opening the file skips no frames.
    OgvStartTime = platform::QueryTimeMs();
    DecodeMovieFrameToLayer(target);
    OgvPlaying = 1;
    return 0;
}

int32_t RunOgvStopCommand() {
    if (FetchCommandArguments(kCommandOgvStop) != 0) return -1;
    // CloseTheoraMovie leaves the layer and the playing flag as they are, so both are cleared here
    // to keep StepTheoraMovie idle.
    CloseTheoraMovie();
    OgvLayer = nullptr;
    OgvPlaying = 0;
    return 0;
}

int32_t RunOgvQueryCommand() {
    if (FetchCommandArguments(kCommandOgvQuery) != 0) return -1;
    TakeDefaultMovieRect();
    const auto [variable, element] = MovieResultOf(kQueryResult);
    // The ids are tested in rising order and the first one given decides the answer.
    if (ArgGiven(0)) {
        StoreNumberElement(variable, element, OgvPlaying);
    } else if (ArgGiven(1)) {
        StoreNumberElement(variable, element, OgvNowSample());
    } else if (ArgGiven(2)) {
        // Asks the sound's position like id 1, then answers the window
        // movie's height, as scripts have always seen.
        OgvNowSample();
        StoreNumberElement(variable, element, MovieRect.h);
    } else if (ArgGiven(3)) {
        StoreNumberElement(variable, element, MovieVolume);
    } else if (ArgGiven(4)) {
        StoreNumberElement(variable, element, ProbeMpegFile(ArgText(4)));
    }
    return 0;
}

int32_t RunReservedCommand76() { return FetchCommandArguments(kCommandReserved76) != 0 ? -1 : 0; }
