/*
 * Gives the movie command tests their surroundings: a fake TheoraLib.dll that decodes with the
 * native decoder, generated movies on the fake disk, short error texts and a main window of known
 * size. SetUp adds the movie commands' lines to the project's command list, and
 * InstallCommandHandlers puts the engine's own handlers on the same ten numbers. A test then calls
 * OfferTheoraLib and WriteMovie before its script opens a movie, and reads the outcome back
 * through Pixel or BoxTexts. The library's sound functions share two counters, which SetUp zeroes
 * and of which TearDown checks the handle count.
 */
#include "tests/sound/movies/movie_script_fixture.h"

#include <algorithm>
#include <fstream>

#include "core/compiled_data/compiled_data_command_table.h"
#include "core/errors/error_texts.h"
#include "core/files/paths.h"
#include "core/startup/screen_sizes.h"
#include "image/layer_image.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "sound/movies/flash_host.h"
#include "sound/movies/theora_movie.h"
#include "sound/movies/window_movie.h"
#include "standins/theoralib/theora_video.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/fake_movies.h"
#include "tests/fakes/recording_message_box.h"
#include "tools/vtmoviegen/movie_fixture_writer.h"

namespace {

// The library's entry points over the native decoder; its sound half plays
// nothing and tells a position that the tests set.
int32_t AudioPosition = 0;
// Raised by WCreate and lowered by WFree, so a value other than 0 at the end means a handle was
// kept or freed twice.
int AudioHandles = 0;

void* MCreate() { return CreateTheoraVideo(); }
void MFree(void* v) { FreeTheoraVideo(static_cast<TheoraVideo*>(v)); }
// The unnamed byte pointer is accepted for the signature's sake and not passed on to the native
// loader.
int32_t MLoad(void* v, void* image, TheoraReadFn read, TheoraSizeFn size, uint8_t*, TheoraRowFn row,
              TheoraResizeFn resize, void* ctx) {
    return LoadTheoraVideo(static_cast<TheoraVideo*>(v), image, read, size, row, resize, ctx);
}
int32_t MDecode(void* v, int32_t frame) { return DecodeTheoraFrame(static_cast<TheoraVideo*>(v), frame); }
int32_t MSetVReverse(void* v, int32_t on) {
    static_cast<TheoraVideo*>(v)->topDown = on;
    return 0;
}
// Answers 0 until a movie is loaded.
int32_t MTotal(void* v) {
    auto* video = static_cast<TheoraVideo*>(v);
    return video->loaded ? static_cast<int32_t>(video->frames.size()) : 0;
}
// The handle is the address of AudioPosition, which is what WNow reads through it. All handles
// therefore tell the same position.
void* WCreate() {
    ++AudioHandles;
    return &AudioPosition;
}
void WFree(void*) { --AudioHandles; }
int32_t WLoad(void*, void*, TheoraReadFn, TheoraSizeFn) { return 0; }
int32_t WNow(void* a) { return *static_cast<int32_t*>(a); }
// Put under the library names that have no function of their own here, so looking them up
// succeeds.
int32_t Unused() { return 0; }

// Only stores the address under a common type; the caller must cast it back to the function's real
// signature before calling.
template <typename Fn>
platform::LibraryEntry AsEntry(Fn fn) {
    return reinterpret_cast<platform::LibraryEntry>(fn);
}

// The movie commands' lines of the engine's own command list.
std::string MovieCommandLines() {
    std::ifstream in(VT_COMMAND_LIST_FILE);
    std::string line, lines;
    while (std::getline(in, line)) {
        // The space after each number keeps "22 " from matching a line that starts with 220, and
        // rfind at position 0 accepts it only at the start of the line.
        for (const char* number : {"22 ", "23 ", "24 ", "70 ", "71 ", "72 ", "73 ", "74 ", "75 ", "76 "})
            if (line.rfind(number, 0) == 0) lines += line + "\n";
    }
    return lines;
}

}  // namespace

void MovieScripts::SetUp() {
    LayerScripts::SetUp();
    ResetFakeLibraries();
    fake::ResetMovies();
    AudioPosition = 0;
    AudioHandles = 0;
    // Added after the base SetUp so that the lines extend the command list already there.
    sources["proj/cmds.txt"] += MovieCommandLines();
    std::strcpy(WorkFolder, kGame);
    // Reports show as "#code|args".
    static const ErrorTextEntry texts[] = {{101140, "#101140"}, {101250, "#101250|%s|%s"}, {101510, "#101510"},
                                           {101520, "#101520"}, {104060, "#104060|%s"}, {901040, "#901040|%s"}};
    SetProjectErrorTexts(texts, std::size(texts));
}

void MovieScripts::InstallCommandHandlers() {
    LayerScripts::InstallCommandHandlers();
    // Must name the same numbers as MovieCommandLines: a command needs both its line in the list
    // and its handler here.
    for (uint8_t command : {22, 23, 24, 70, 71, 72, 73, 74, 75, 76})
        CommandHandlerTable[command] = EngineCommandHandlers[command].handler;
}

void MovieScripts::TearDown() {
    // The three resets come before the count, so that handles still held by open movies are
    // released and only real leaks remain.
    ResetTheoraMovieState();
    ResetWindowMovieState();
    ResetFlashHostState();
    EXPECT_EQ(AudioHandles, 0) << "every sound handle is freed";
    WorkFolder[0] = '\0';
    LayerScripts::TearDown();
}

void MovieScripts::OfferTheoraLib(const std::vector<std::string>& missing) {
    FakeLibrary library;
    const std::pair<const char*, platform::LibraryEntry> entries[] = {
        {"theoralib_m_create", AsEntry(MCreate)},   {"theoralib_m_free", AsEntry(MFree)},
        {"theoralib_m_load", AsEntry(MLoad)},       {"theoralib_m_decodeframe", AsEntry(MDecode)},
        {"theoralib_m_setvrevers", AsEntry(MSetVReverse)}, {"theoralib_m_totalframe", AsEntry(MTotal)},
        {"theoralib_w_create", AsEntry(WCreate)},   {"theoralib_w_free", AsEntry(WFree)},
        {"theoralib_w_load", AsEntry(WLoad)},       {"theoralib_w_nowsample", AsEntry(WNow)},
    };
    // The order decides: every name first gets Unused, the real functions then replace some, and
    // the names in `missing` are erased last. With "theoralib_m_load" in `missing`, the name is
    // given Unused, then MLoad, and finally removed.
    for (const char* name : kTheoraLibEntryNames) library.names[name] = AsEntry(Unused);
    for (const auto& [name, entry] : entries) library.names[name] = entry;
    for (const std::string& name : missing) library.names.erase(name);
    FakeLibs().available["TheoraLib.dll"] = library;
}

void MovieScripts::WriteMovie(const std::string& name, int width, int height, int frames,
                              const std::vector<uint32_t>& colours) {
    moviegen::MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    spec.colours = colours;
    const std::vector<uint8_t> bytes = moviegen::WriteTheoraMovie(spec);
    WriteFakeDiskFile(std::string(kGame) + name, std::string(bytes.begin(), bytes.end()));
}

// Sends the colour through the same YCbCr conversion as a movie frame, so a test can compare
// pixels exactly despite the rounding.
uint32_t MovieScripts::DecodedColour(uint32_t rgb) {
    int y, cb, cr;
    moviegen::RgbToYCbCr(rgb, &y, &cb, &cr);
    uint8_t bgra[4];
    ConvertYCbCrPixel(y, cb, cr, bgra);
    return static_cast<uint32_t>(bgra[3]) << 24 | bgra[2] << 16 | bgra[1] << 8 | bgra[0];
}

std::vector<std::string> MovieScripts::BoxTexts() {
    std::vector<std::string> texts;
    for (const RecordedBox& box : RecordedBoxes()) texts.push_back(box.text);
    return texts;
}

// The result is 0xAARRGGBB from bytes stored as B, G, R, A. At width 640, the point x=3, y=2
// starts at byte (2 * 640 + 3) * 4 = 5132. x and y must lie inside the image; a layer without
// pixels gives 0, as a fully transparent black pixel does.
uint32_t MovieScripts::Pixel(const char* layer, int x, int y) {
    LayerImage* image = ImageAt(layer);
    if (image == nullptr || image->CurrentPixels == nullptr) return 0;
    const uint8_t* p = image->CurrentPixels + (static_cast<size_t>(y) * image->Width + x) * 4;
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

void MovieScripts::ShowMainWindowDoubled(int32_t offsetX, int32_t offsetY) {
    WindowRecords[0].LogicalWidth = 640;
    WindowRecords[0].LogicalHeight = 480;
    WindowRecords[0].Window = 0x1234;
    // Twice the logical 640x480, so a scaled size is easy to tell from an unscaled one.
    PresentationSize = {1280, 960};
    SavedScreenSize = {1280, 960};
    PresentationOffset[0] = offsetX;
    PresentationOffset[1] = offsetY;
}

void MovieScripts::AddFilledLayer(const char* path, int64_t priority, int width, int height, uint32_t argb) {
    scene_->AddLayer(path, 0, priority, width, height, 0, 0, 1, 0);
    LayerImage* image = ImageAt(path);
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < width * height; ++i) {
        uint8_t* p = image->OwnPixels + static_cast<size_t>(i) * 4;
        // Written in the order Pixel reads: 0x80FF4020 is stored as 20 40 FF 80.
        p[0] = argb & 0xFF;
        p[1] = (argb >> 8) & 0xFF;
        p[2] = (argb >> 16) & 0xFF;
        p[3] = argb >> 24;
    }
    // Pixel reads CurrentPixels, so the filled buffer has to be made the current one.
    image->CurrentPixels = image->OwnPixels;
}
