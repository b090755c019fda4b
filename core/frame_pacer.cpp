#include "core/frame_pacer.h"

#include "core/engine_state.h"
#include "core/startup/helper_libraries.h"
#include "render/emote_players.h"
#include "platform/process_api.h"
#include "platform/time_api.h"

int32_t FrameRate = 60;
int32_t FrameSkipEnabled = 1;
uint32_t FrameClockMark = 0;
uint16_t FrameFraction = 0;
uint32_t FrameNow = 0;
uint32_t FpsFrames = 0;
uint32_t FpsDraws = 0;
uint32_t FpsSecondStart = 0;
uint32_t FpsResult[2] = {0, 0};

namespace {

// E-mote players animate by the time that passed: a player with time
// waiting is advanced by it first, then every player in use is given this
// frame's time (a pause of over ten seconds counts as one frame).
void AccumulateEmoteTime(uint32_t elapsed) {
    for (EmotePlayerSlot& slot : EmotePlayerSlots) {
        if (slot.Image == nullptr || slot.AccumulatedMs == 0.0f) continue;
        AdvanceEmotePlayer(&slot);
        slot.AccumulatedMs = 0.0f;
    }
    const float frameTime = static_cast<float>(elapsed);
    for (EmotePlayerSlot& slot : EmotePlayerSlots)
        if (slot.Image != nullptr) slot.AccumulatedMs = frameTime > 10000.0f ? 16.0f : frameTime;
}

}  // namespace

uint8_t WaitForNextFrame() {
    // The period in 1/65536 ms keeps rates that do not divide 1000 exact on average.
    const uint32_t period = 65536000u / static_cast<uint32_t>(FrameRate);
    uint32_t now = platform::QueryTimeMs();
    FrameNow = now;
    const uint32_t sum = static_cast<uint32_t>(FrameFraction) + period;
    const uint32_t ms = sum >> 16;
    FrameFraction = static_cast<uint16_t>(sum & 0xFFFF);
    const uint32_t elapsed = now - FrameClockMark;

    if (EmoteAvailable != 0) AccumulateEmoteTime(elapsed);

    InPacingSleep.store(1);

    uint8_t skip = 0;
    if (elapsed < ms) {
        platform::SleepMs(ms - elapsed);
        FrameClockMark += ms;
        FrameNow = platform::QueryTimeMs();
    } else {
        uint32_t lateness = elapsed - ms;
        if (lateness >= kScheduleRestartMs) lateness = 0;
        skip = (lateness >= 3 * ms && (FrameSkipEnabled & 1) != 0) ? 1 : 0;
        FrameClockMark = now - lateness;
    }

    // The main thread dispatches window messages only while this flag is set.
    // Clearing it before looking at WindowProcBusy means a window procedure
    // that the main thread starts from now on sees it clear and backs off,
    // while one already running is waited for: never both at once.
    InPacingSleep.store(0);
    if (EngineThreadMode != 0) {
        while (WindowProcBusy.load() > 0) platform::SleepMs(0);
    }

    if (FpsSecondStart / 1000 != FrameNow / 1000) {
        FpsResult[0] = FpsFrames;
        FpsResult[1] = FpsDraws;
        FpsDraws = 0;
        FpsFrames = 0;
        FpsSecondStart = FrameNow;
    }
    ++FpsFrames;
    return skip;
}

void CountFrame() { ++FpsDraws; }

void SetFrameRate(int32_t framesPerSecond) {
    if (framesPerSecond >= 1) FrameRate = framesPerSecond;
    FpsResult[0] = FpsFrames;
    FpsResult[1] = FpsDraws;
    FpsFrames = 0;
    FpsDraws = 0;
    FpsSecondStart = platform::QueryTimeMs();
}

void ResetFrameClock() { FrameClockMark = platform::QueryTimeMs(); }

void ResetFrameStatistics() {
    FpsFrames = 0;
    FpsDraws = 0;
    FpsSecondStart = platform::QueryTimeMs();
}

void ResetFramePacerState() {
    FrameRate = 60;
    FrameSkipEnabled = 1;
    FrameClockMark = 0;
    FrameFraction = 0;
    FrameNow = 0;
    FpsFrames = FpsDraws = FpsSecondStart = 0;
    FpsResult[0] = FpsResult[1] = 0;
}
