// Recording stand-ins of the window-movie and Flash-host platform calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct MovieCalls {
    std::vector<std::string> log;       // one line per call, e.g. "RenderFile a.ogv"
    std::string failAt;                 // the call that fails ("RenderFile", "Run", "MciOpen", ...)
    std::vector<int32_t> events;        // events the graph hands out, in order
    uintptr_t mciWindow = 0;            // what MCI_STATUS answers for the window
    bool graphHeld = false;
    // Flash host.
    bool atlPresent = true;
    bool controlRegistered = true;
    int32_t totalFrames = 0;
    int32_t currentFrame = 0;
    bool playing = false;
    bool variableOk = false;
    std::string variableText;
    uintptr_t nextWindow = 0x5000;
    int32_t controlsHeld = 0;
};

MovieCalls& Movies();
void ResetMovies();

}  // namespace fake
