/*
 * Keeps playing sounds supplied with data from a loop that sleeps, then does one pass with the
 * engine lock held. A pass settles the focus pause, serves queued requests and steps the fades,
 * then walks the object tree twice: first to move each running stream's position on by what the
 * device has played, then to refill the buffer half that has come free. The first negative code
 * cuts the pass short, is shown in a box, sets HaltFlag and ends the loop. The streams are
 * discarded after the loop, before SoundThreadState turns 1.
 */
#include "sound/sound_thread.h"

#include "core/engine_state.h"
#include "core/object_tree.h"
#include "platform/dialog_api.h"
#include "platform/sound_api.h"
#include "script/task_runner.h"
#include "sound/audio_request_queue.h"
#include "sound/levels/sound_levels.h"
#include "sound/sound_messages.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"

namespace {

constexpr uint32_t kBusySleepMs = 3;
constexpr uint32_t kIdleSleepMs = 20;
constexpr size_t kSoundMessageBytes = 1024;

bool IsStarted(const SoundStream* stream) {
    return stream != nullptr && stream->state >= kSoundFadingIn && stream->state <= kSoundFadingOut;
}

// A stream paused through an ancestor or left paused while muted holds no
// buffer either: only its paused-at stamp tells.
bool IsRunning(const SoundStream* stream) {
    return IsStarted(stream) && stream->paused == 0 && SoundFocusPaused == 0 && stream->pausedAt == 0;
}

// The stop: every started sound drops to its start level and becomes idle.
void SilenceOnHalt(ObjectNode* node, SoundStream* stream) {
    if (stream == nullptr || stream->state <= 0) return;
    SilenceAtStartLevel(node);
    stream->state = kSoundIdle;
}

// Adds the bytes played since the last pass to playPosition. The play cursor runs in a circle, so
// a cursor that went back has wrapped: with a 1000-byte buffer, a last cursor of 900 and a new one
// of 100, -800 + 1000 gives 200 bytes. This holds only while passes come less than one whole
// buffer apart.
int32_t TrackOne(SoundStream* stream) {
    if (stream->buffer == 0) return -310;
    uint32_t play = 0, write = 0;
    if (!platform::GetSoundBufferCursors(stream->buffer, &play, &write)) return -320;
    int64_t played = static_cast<int64_t>(play) - stream->lastPlayCursor;
    if (play < stream->lastPlayCursor) played += stream->bufferBytes;
    stream->lastPlayCursor = play;
    const int64_t pos = stream->playPosition + played;
    // DecodeHalfWithLoop wraps ahead of what is heard, so the loop bounds it saved at that wrap
    // count until the play position reaches their end.
    const bool saved = stream->savedLoopEnd != 0;
    const int64_t loopEnd = saved ? stream->savedLoopEnd : stream->loopEnd;
    const int64_t loopStart = saved ? stream->savedLoopStart : stream->loopStart;
    if (SoundBytesToMs(stream, pos) < loopEnd) {
        stream->playPosition = pos;
        return 0;
    }
    stream->savedLoopEnd = stream->savedLoopStart = 0;
    // With playCount 3, the ends met at passesDone 0 and 1 start another pass and the one at 2
    // ends the sound.
    if (stream->passesDone + 1 == stream->playCount) {
        stream->playCount = 0;
        stream->passesDone = 0;
        stream->playPosition = 0;
        DiscardSoundStream(stream);
        stream->state = kSoundIdle;
    } else {
        ++stream->passesDone;
        stream->playPosition = SoundMsToBytes(stream, loopStart);
    }
    return 0;
}

// halfWrittenLast names the half filled last; the other is filled once the write cursor has moved
// into that one. With halves of 500 bytes, half 1 filled last and the write cursor at 120, the
// bytes from 500 on are written; halfWrittenLast 2 then holds off further fills until the cursor
// is past 500.
int32_t RefillOne(SoundStream* stream) {
    if (stream->buffer == 0) return -330;
    uint32_t play = 0, write = 0;
    if (!platform::GetSoundBufferCursors(stream->buffer, &play, &write)) return -340;
    const uint32_t half = SoundHalfBytes(stream);
    if (stream->halfWrittenLast == 1 && write < half) {
        stream->writeOffset = half;
        stream->halfWrittenLast = 2;
        return FillSoundHalf(stream);
    }
    if (stream->halfWrittenLast == 2 && write > half) {
        stream->writeOffset = 0;
        stream->halfWrittenLast = 1;
        return FillSoundHalf(stream);
    }
    return 0;
}

// Visits a node, its children (a group), then its siblings; only errors of
// the top-level chain end the walk.
template <typename Work>
int32_t WalkStreams(ObjectNode* first, Work work) {
    for (ObjectNode* node = first; node != nullptr; node = node->NextSibling) {
        SoundStream* stream = SoundStreamOf(node);
        if (HaltFlag != 0) {
            SilenceOnHalt(node, stream);
        } else if (IsRunning(stream)) {
            const int32_t result = work(stream);
            if (result != 0) return result;
        }
        if (node->Group != 0) WalkStreams(node->FirstChild, work);
    }
    return 0;
}

void ReleaseSoundSubtree(ObjectNode* first) {
    for (ObjectNode* node = first; node != nullptr; node = node->NextSibling) {
        if (SoundStream* stream = SoundStreamOf(node)) DiscardSoundStream(stream);
        if (node->Group != 0) ReleaseSoundSubtree(node->FirstChild);
    }
}

// 1 go on, 0 the stop was seen, negative a sound error.
int32_t PassUnderLock() {
    EngineLockGuard hold;
    if (SoundRoot == nullptr) return 1;
    ApplySoundFocusRule();
    int32_t result = DrainAudioRequestQueue();
    ObjectNode* first = SoundRoot->FirstChild;
    if (result == 0) {
        UpdateSoundFades(first);
        result = TrackSoundPositions(first);
    }
    // Refilling comes after tracking, so a sound that just played its last pass is already idle
    // and gets no new data.
    if (result == 0) result = RefillSoundStreams(first);
    if (result != 0) return result;
    return HaltFlag == 0 ? 1 : 0;
}

bool RunPassBody() {
    const int32_t result = PassUnderLock();
    if (result >= 0) return result == 1;
    // The box is shown outside the lock, so producers are not held up behind it.
    ReportSoundError(result);
    return false;
}

}  // namespace

void ReportSoundError(int32_t code) {
    char text[kSoundMessageBytes];
    FormatSoundErrorMessage(code, text, sizeof text);
    platform::ShowMessageBoxRaw(kSoundDebugCaption, text, platform::kBoxOk);
    HaltFlag = 1;
}

void ApplySoundFocusRule() {
    if (SoundRoot == nullptr) return;
    ObjectNode* first = SoundRoot->FirstChild;
    const uint8_t inactivePause = InactivePauseFlag;
    const uint8_t active = MainWindowActive;
    int32_t pause = -1;
    if (RunWhileInactiveOption == 0) {
        // This case does not test SoundFocusPaused, so the tree is paused again on every pass
        // while the flag is 1; the others act only on a change.
        if (inactivePause == 1) {
            pause = 1;
        } else if (active == 0 && SoundFocusPaused == 0) {
            pause = 1;
        } else if (inactivePause == 0 && active == 1 && SoundFocusPaused == 1) {
            pause = 0;
        }
    } else {
        if (inactivePause == 1 && SoundFocusPaused == 0) {
            pause = 1;
        } else if (inactivePause == 0 && SoundFocusPaused == 1) {
            pause = 0;
        }
    }
    if (pause < 0) return;
    SoundFocusPaused = static_cast<uint8_t>(pause);
    // The rule ignores errors, so one failing sound must not leave the rest paused.
    SetSoundTreePaused(first, pause, true);
}

int32_t TrackSoundPositions(ObjectNode* first) { return WalkStreams(first, TrackOne); }

int32_t RefillSoundStreams(ObjectNode* first) { return WalkStreams(first, RefillOne); }

void ReleaseAllSoundStreams() {
    {
        EngineLockGuard hold;
        platform::SleepSoundThread(20);
    }
    if (SoundRoot != nullptr) ReleaseSoundSubtree(SoundRoot->FirstChild);
}

bool RunSoundPassForTest() { return RunPassBody(); }

bool SoundThreadLoop() {
    const AudioRequestQueueRecord& q = AudioRequestQueue;
    // The indexes are read without the lock because they only choose the sleep: a value read too
    // early costs a sleep of 20 ms instead of 3 ms before the request is served.
    platform::SleepSoundThread(q.readIndex != q.writeIndex ? kBusySleepMs : kIdleSleepMs);
    return RunPassBody();
}

uint32_t SoundThreadMain(void*) {
    {
        EngineLockGuard hold;
        SoundThreadState = 0;
    }
    while (SoundThreadLoop()) {
    }
    ReleaseAllSoundStreams();
    {
        EngineLockGuard hold;
        // Set after the streams have been discarded, so a reader that sees 1 knows the thread is
        // done with them.
        SoundThreadState = 1;
    }
    return 0;
}
