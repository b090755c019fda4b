/*
 * Stands in for the movie graph, MCI and Flash host calls, writing what was asked as lines of one
 * log and answering from the same record. Record links the two: it logs a call and then decides
 * its success from the test's failAt. The Flash control's answers come from switches and values of
 * their own instead, and calls that only poll for a state leave no line.
 */
#include "tests/fakes/fake_movies.h"

#include <cstdio>

#include "platform/flash_api.h"
#include "platform/movie_api.h"

namespace fake {

MovieCalls& Movies() {
    static MovieCalls calls;
    return calls;
}

void ResetMovies() { Movies() = MovieCalls{}; }

}  // namespace fake

namespace {

// The line is logged before the result is decided, so a failing call still shows. With failAt
// "Run", RenderMovieFile succeeds while RunMovieGraph logs "Run" and returns false. An empty name
// marks a call failAt cannot fail; without that check it would equal the default empty failAt and
// fail.
bool Record(const std::string& line, const char* name) {
    fake::Movies().log.push_back(line);
    return name[0] == '\0' || fake::Movies().failAt != name;
}

std::string Rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    char text[96];
    std::snprintf(text, sizeof text, "%d %d %d %d", x, y, w, h);
    return text;
}

}  // namespace

namespace platform {

bool CreateMovieGraph() {
    // Set before the result is known, so a graph whose creation fails still counts as held until
    // ReleaseMovieGraph.
    fake::Movies().graphHeld = true;
    return Record("CreateGraph", "CreateGraph");
}
bool RenderMovieFile(const char* path) { return Record(std::string("RenderFile ") + path, "RenderFile"); }
bool SetMovieGraphOwner(WindowHandle, uint32_t style) {
    return Record("Owner " + std::to_string(style), "Owner");
}
bool SetMovieGraphWindowPosition(int32_t x, int32_t y, int32_t w, int32_t h) {
    return Record("WindowPosition " + Rect(x, y, w, h), "WindowPosition");
}
bool ShowMovieGraphWindow() { return Record("Show", "Show"); }
bool SetMovieGraphNotifyWindow(WindowHandle, uint32_t message) {
    return Record("Notify " + std::to_string(message), "Notify");
}
bool SetMovieGraphVolume(int32_t v) { return Record("Volume " + std::to_string(v), "Volume"); }
bool RunMovieGraph() { return Record("Run", "Run"); }
void StopMovieGraph() { Record("Stop", ""); }
// True for as long as a graph is held, even with no event left; the -1 of TakeMovieGraphEvent
// marks the empty list.
bool MovieGraphHasEvents() { return fake::Movies().graphHeld; }
int32_t TakeMovieGraphEvent() {
    auto& events = fake::Movies().events;
    if (events.empty()) return -1;
    const int32_t e = events.front();
    events.erase(events.begin());
    return e;
}
void ReleaseMovieGraph() {
    fake::Movies().graphHeld = false;
    Record("Release", "");
}

bool OpenMciMovie(WindowHandle, const char* path, uint32_t style) {
    return Record(std::string("MciOpen ") + path + " " + std::to_string(style), "MciOpen");
}
bool PutMciMovieDestination(int32_t x, int32_t y, int32_t w, int32_t h) {
    return Record("MciPut " + Rect(x, y, w, h), "MciPut");
}
bool PlayMciMovieNotify(WindowHandle) { return Record("MciPlay", "MciPlay"); }
WindowHandle GetMciMovieWindow() { return fake::Movies().mciWindow; }
void SendMciMovieString(const char* command) { Record(std::string("MciString ") + command, ""); }

// Record comes first so that the attempt is logged even when atlPresent is false.
bool LoadAtlHostEntries() { return Record("LoadAtl", "") && fake::Movies().atlPresent; }
bool InitAtlHost() {
    Record("AtlAxWinInit", "");
    return false;  // as in a multithreaded apartment
}
FlashControlHandle CreateHostedFlashControl(WindowHandle window, const char* classId, const char*) {
    Record("CreateControl " + std::to_string(window) + " " + classId, "");
    // A refused creation is logged but not counted, so controlsHeld returns to 0 once each control
    // made is released.
    if (!fake::Movies().controlRegistered) return 0;
    ++fake::Movies().controlsHeld;
    // Every control gets this same handle; only controlsHeld tells how many there are.
    return 0x7000;
}
bool PutFlashMovie(FlashControlHandle, const char* path) { return Record(std::string("Movie ") + path, ""); }
bool GetFlashTotalFrames(FlashControlHandle, int32_t* frames) {
    *frames = fake::Movies().totalFrames;
    return Record("TotalFrames", "");
}
bool PlayFlashMovie(FlashControlHandle) { return Record("Play", ""); }
bool GetFlashPlaying(FlashControlHandle, bool* playing) {
    *playing = fake::Movies().playing;
    return true;
}
bool GetFlashFrame(FlashControlHandle, int32_t* frame) {
    *frame = fake::Movies().currentFrame;
    return true;
}
bool GetFlashVariableText(FlashControlHandle, const char* name, std::string* text) {
    Record(std::string("GetVariable ") + name, "");
    *text = fake::Movies().variableText;
    // The text is handed out even when this answer is false.
    return fake::Movies().variableOk;
}
void ReleaseHostedFlashControl(FlashControlHandle) {
    // One release too many takes the count below zero, where a test can see it.
    --fake::Movies().controlsHeld;
    Record("ReleaseControl", "");
}
WindowHandle CreateFlashHostWindow(WindowHandle, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!Record("CreateWindow " + Rect(x, y, w, h), "CreateWindow")) return 0;
    return fake::Movies().nextWindow++;
}
void DestroyFlashHostWindow(WindowHandle window) { Record("DestroyWindow " + std::to_string(window), ""); }

}  // namespace platform
