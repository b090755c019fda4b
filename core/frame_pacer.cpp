#include "core/frame_pacer.h"

#include "core/engine_state.h"
#include "core/startup/helper_libraries.h"
#include "render/direct3d/emote_players.h"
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

// The schedule stays in whole milliseconds of the multimedia timer; the
// moment the current mark stands for is also kept on the performance
// counter, so that the wait ends on it instead of on a timer tick. It
// belongs to the mark it was taken with: a mark set anywhere else is met
// with a fresh one.
uint64_t PreciseMarkUs = 0;
uint32_t PreciseMarkOf = 0;
bool PreciseMarkValid = false;

void SetPreciseMark(uint64_t us) {
    PreciseMarkUs = us;
    PreciseMarkOf = FrameClockMark;
    PreciseMarkValid = true;
}

// E-mote players animate by the time that passed: a player with time
// waiting is advanced by it first, then every player in use is given this
// frame's time (a pause of over ten seconds counts as one frame).
void AccumulateEmoteTime(uint32_t elapsed) {
    for (EmotePlayerSlot& slot : EmotePlayerSlots) {
        if (slot.Image == nullptr || slot.AccumulatedMs == 0.0f) continue;
        AdvanceEmotePlayer(static_cast<LayerImage*>(slot.Image), slot.AccumulatedMs);
        slot.AccumulatedMs = 0.0f;
    }
    const float frameTime = static_cast<float>(elapsed);
    for (EmotePlayerSlot& slot : EmotePlayerSlots)
        if (slot.Image != nullptr) slot.AccumulatedMs = frameTime > 10000.0f ? 16.0f : frameTime;
}

}  // namespace

// Sleep wakes up to a millisecond late, so it only covers the time up to the
// last half to one and a half milliseconds; the rest is spent polling the
// counter with the processor kept. Giving the processor away while polling
// (a yield) let a busy machine keep it for a whole time slice, well past the
// moment; polling from earlier on (or for longer after late wakes) did not
// start frames closer to their moments on a busy machine.
void WaitUntilPreciseUs(uint64_t deadline) {
    const uint64_t t = platform::QueryPreciseTimeUs();
    if (deadline > t + 1500) platform::SleepMs(static_cast<uint32_t>((deadline - t - 500) / 1000));
    while (platform::QueryPreciseTimeUs() < deadline) platform::PauseProcessor();
}

PreciseWaitMethod FramePacerWait = WaitUntilPreciseUs;

uint8_t WaitForNextFrame() {
    // The period in 1/65536 ms keeps rates that do not divide 1000 exact on average.
    const uint32_t period = 65536000u / static_cast<uint32_t>(FrameRate);
    uint32_t now = platform::QueryTimeMs();
    const uint64_t nowUs = platform::QueryPreciseTimeUs();
    FrameNow = now;
    const uint32_t sum = static_cast<uint32_t>(FrameFraction) + period;
    const uint32_t ms = sum >> 16;
    FrameFraction = static_cast<uint16_t>(sum & 0xFFFF);
    const uint32_t elapsed = now - FrameClockMark;

    if (EmoteAvailable != 0) AccumulateEmoteTime(elapsed);

    InPacingSleep.store(1);

    uint8_t skip = 0;
    if (elapsed < ms) {
        if (!PreciseMarkValid || PreciseMarkOf != FrameClockMark) SetPreciseMark(nowUs - uint64_t{elapsed} * 1000u);
        // The timer's now lies within a millisecond before the true time, so
        // the frame is due between (ms - elapsed - 1) and (ms - elapsed) ms
        // from here; the counter's moment is held to that window, which also
        // keeps a slow drift between the two clocks from ever adding up.
        const uint64_t remaining = uint64_t{ms - elapsed} * 1000u;
        uint64_t deadline = PreciseMarkUs + uint64_t{ms} * 1000u;
        if (deadline < nowUs + remaining - 1000u) deadline = nowUs + remaining - 1000u;
        if (deadline > nowUs + remaining) deadline = nowUs + remaining;
        FramePacerWait(deadline);
        FrameClockMark += ms;
        SetPreciseMark(deadline);
        FrameNow = platform::QueryTimeMs();
    } else {
        uint32_t lateness = elapsed - ms;
        if (lateness >= kScheduleRestartMs) lateness = 0;
        skip = (lateness >= 3 * ms && (FrameSkipEnabled & 1) != 0) ? 1 : 0;
        FrameClockMark = now - lateness;
        SetPreciseMark(nowUs - uint64_t{lateness} * 1000u);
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

void ResetFrameClock() {
    FrameClockMark = platform::QueryTimeMs();
    SetPreciseMark(platform::QueryPreciseTimeUs());
}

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
    PreciseMarkUs = 0;
    PreciseMarkOf = 0;
    PreciseMarkValid = false;
    FpsFrames = FpsDraws = FpsSecondStart = 0;
    FpsResult[0] = FpsResult[1] = 0;
}
