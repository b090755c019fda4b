// The sound requests as the sound thread serves them, inside its pass under
// EngineLock: opening a file into a stream, starting, fading, pausing and
// changing sounds. An answer of 0 leaves the request at the head of the ring
// for the next pass (a sound that first had to stop); a negative answer is a
// sound error code that ends the thread with its box.
#include "sound/sound_request_handlers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/files/resource_locator.h"
#include "core/object_tree.h"
#include "platform/sound_api.h"
#include "platform/time_api.h"
#include "sound/levels/sound_levels.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"

namespace {

constexpr int32_t kErrorImageHeld = -1010;
constexpr int32_t kErrorFileNotOpened = -1020;
constexpr int32_t kErrorNoBuffer = -1;
constexpr int32_t kErrorPlayFromIdle = -110;
constexpr int32_t kErrorPlay = -120;

ObjectNode* NodeOf(int32_t slot) { return AudioRequestQueue.node[slot]; }
int32_t ParameterOf(int32_t slot) { return AudioRequestQueue.parameter[slot]; }

// A leaf goes silent at once; a group re-applies its children's levels.
void Silence(ObjectNode* node) {
    if (DirectSoundDevice == 0) return;
    if (node->Group != 0)
        ApplyGroupVolume(node->FirstChild);
    else
        SetBufferVolume(node, 0);
}

// Fills the first half at the start position and starts the buffer, the
// level rising from 0 to the fade target over the fade time.
int32_t StartStream(ObjectNode* node, SoundStream* s, int32_t fadeTime, int32_t playError) {
    int32_t result = PrepareFirstHalf(s);
    if (result != 0) return result;
    Silence(node);
    SetBufferPan(s, s->pan);
    // A sound restarted after a fade-out gets a new buffer: the pitch it was
    // given must not fall back to the file's own rate.
    SetSoundPitch(s, s->pitch);
    if (DirectSoundDevice != 0) {
        if (s->buffer == 0) return kErrorNoBuffer;
        if (!platform::PlaySoundBufferLooping(s->buffer)) return playError;
    }
    s->fadeStart = 0;
    s->fadeTime = fadeTime;
    s->fadeRate = FadeRate(s->fadeTarget, fadeTime);
    s->state = kSoundFadingIn;
    // A sound paused by itself, an ancestor or the focus rule must not be
    // heard: it keeps its place and waits for the resume.
    result = HoldStartedSoundIfPaused(node);
    return result < 0 ? result : 1;
}

// A start from an idle or a loaded sound: nothing played yet, the fade's
// clock from now.
void ResetForStart(SoundStream* s, uint32_t now) {
    s->lastPlayCursor = 0;
    s->spillLength = 0;
    s->pendingSilence = 0;
    s->fadeStartTime = now;
    s->fadeReachedTime = 0;
}

}  // namespace

int32_t LoadSoundData(SoundStream* stream, int64_t priority) {
    if (stream->fileImage != nullptr) return kErrorImageHeld;
    if (priority == kSilenceLoopPriority) {
        auto* image = static_cast<uint8_t*>(std::calloc(1, kSilenceImageBytes + 1));
        if (image == nullptr) return kErrorFileNotOpened;
        BuildSilenceImage(image);
        stream->fileImage = image;
        stream->fileImageSize = kSilenceImageBytes;
        stream->kind = kSoundKindWave;
        return OpenSoundStream(stream);
    }
    // The name as the command resolved it: no second extension search.
    ResourceFile record;
    if (LocateResourceFile(&record, stream->fileName, 0) <= 0) return kErrorFileNotOpened;
    if (LoadResourceData(&record, stream->fileName) != 0) {
        FreeResourceData(&record);
        return kErrorFileNotOpened;
    }
    stream->fileImage = record.data;
    stream->fileImageSize = record.size;
    return OpenSoundStream(stream);
}

int32_t SoundReqOpen(int32_t slot) {
    ObjectNode* node = NodeOf(slot);
    SoundStream* s = SoundStreamOf(node);
    if (s == nullptr) return 1;
    if (s->state != kSoundIdle) {
        Silence(node);
        DiscardSoundStream(s);
        s->state = kSoundIdle;
        return 0;
    }
    std::strncpy(s->fileName, AudioRequestQueue.name[slot], kSoundFileNameBytes - 1);
    s->fileName[kSoundFileNameBytes - 1] = '\0';
    s->loopsLeft = 0;
    s->halfWrittenLast = 1;
    s->pan = s->pitch = 256;
    s->startPosition = s->loopStart = s->loopEnd = 0;
    s->playPosition = 0;
    s->savedLoopStart = s->savedLoopEnd = 0;
    // A pause stamp left from the sound's former file would shift the new
    // file's fades and make its resume open buffers it still holds.
    s->pausedAt = 0;
    const int32_t result = LoadSoundData(s, node->Priority);
    if (result < 0) return result;
    s->state = kSoundLoaded;
    return 1;
}

int32_t SoundReqPlay(int32_t slot) {
    ObjectNode* node = NodeOf(slot);
    SoundStream* s = SoundStreamOf(node);
    if (s == nullptr) return 1;
    const int32_t fadeTime = ParameterOf(slot);
    const uint32_t now = platform::QueryTimeMs();
    switch (s->state) {
    case kSoundIdle: {
        if (s->fileName[0] == '\0') return 1;
        s->halfWrittenLast = 1;
        s->startPosition = 0;
        s->playPosition = 0;
        // A sound that ended, or was faded out, plays its count afresh: the
        // tracker and the decoder must agree, or the decoder's silence after
        // its last pass would play on and never end.
        s->playCount = s->loopsLeft = s->givenPlayCount;
        s->passesDone = 0;
        ResetForStart(s, now);
        const int32_t result = LoadSoundData(s, node->Priority);
        if (result < 0) return result;
        return StartStream(node, s, fadeTime, kErrorPlayFromIdle);
    }
    case kSoundLoaded:
        ResetForStart(s, now);
        return StartStream(node, s, fadeTime, kErrorPlay);
    case kSoundFadingIn:
    case kSoundPlaying: {
        // Toward the new fade target from where the level stands now.
        const int32_t from = s->state == kSoundFadingIn ? s->previousTarget : s->level;
        s->fadeStartTime = now;
        s->fadeReachedTime = 0;
        s->fadeStart = s->level;
        s->fadeTime = fadeTime;
        s->fadeRate = FadeRate(s->fadeTarget - from, fadeTime);
        s->state = kSoundFadingIn;
        return 1;
    }
    case kSoundFadingOut:
        // Starts again from its start position in the next pass, fading in
        // to the level the fade-out began from.
        std::swap(s->fadeStart, s->fadeTarget);
        Silence(node);
        DiscardSoundStream(s);
        s->state = kSoundIdle;
        return 0;
    default:
        return 0;
    }
}

int32_t SoundReqPause(int32_t slot) {
    ObjectNode* node = NodeOf(slot);
    SoundStream* s = SoundStreamOf(node);
    if (s == nullptr) return 1;
    const int32_t parameter = ParameterOf(slot);
    s->paused = static_cast<uint8_t>(parameter);
    const int32_t result = SetSoundPauseState(node, parameter);
    return result < 0 ? result : 1;
}

int32_t SoundReqFadeOut(int32_t slot) {
    SoundStream* s = SoundStreamOf(NodeOf(slot));
    if (s == nullptr || s->state < kSoundFadingIn || s->state > kSoundFadingOut) return 1;
    const int32_t fadeTime = ParameterOf(slot);
    const int32_t from = s->state == kSoundFadingIn ? s->previousTarget : s->level;
    s->fadeTime = fadeTime;
    s->fadeStartTime = platform::QueryTimeMs();
    s->fadeReachedTime = 0;
    s->fadeStart = s->level;
    s->fadeTarget = 0;
    s->fadeRate = FadeRate(-from, fadeTime);
    s->state = kSoundFadingOut;
    return 1;
}

int32_t SoundReqSetVolume(int32_t slot) {
    ObjectNode* node = NodeOf(slot);
    SoundStream* s = SoundStreamOf(node);
    if (s == nullptr) return 1;
    const int32_t level = ParameterOf(slot);
    s->level = s->fadeTarget = s->previousTarget = level;
    ApplySoundLevel(node, level);
    return 1;
}

int32_t SoundReqSetFadeTarget(int32_t slot) {
    SoundStream* s = SoundStreamOf(NodeOf(slot));
    if (s == nullptr) return 1;
    s->previousTarget = s->fadeTarget;
    s->fadeTarget = ParameterOf(slot);
    return 1;
}

namespace {

// The stream of a request that only applies to a sound with a file.
SoundStream* OpenedStream(int32_t slot) {
    SoundStream* s = SoundStreamOf(NodeOf(slot));
    return s != nullptr && s->state != kSoundIdle ? s : nullptr;
}

// A position inside the sound: a negative one counts as its start.
int32_t PositionWithin(const SoundStream* s, int32_t ms) { return ms >= 0 && ms < s->length ? ms : 0; }

}  // namespace

int32_t SoundReqSetLoopCount(int32_t slot) {
    if (SoundStream* s = OpenedStream(slot)) s->loopsLeft = ParameterOf(slot);
    return 1;
}

int32_t SoundReqSetLoopEnd(int32_t slot) {
    if (SoundStream* s = OpenedStream(slot)) {
        const int32_t ms = ParameterOf(slot);
        s->loopEnd = ms > s->length ? static_cast<int32_t>(s->length) : (ms < 0 ? 0 : ms);
    }
    return 1;
}

int32_t SoundReqSetStartPos(int32_t slot) {
    if (SoundStream* s = OpenedStream(slot)) s->startPosition = PositionWithin(s, ParameterOf(slot));
    return 1;
}

int32_t SoundReqSetLoopStart(int32_t slot) {
    if (SoundStream* s = OpenedStream(slot)) s->loopStart = PositionWithin(s, ParameterOf(slot));
    return 1;
}

int32_t SoundReqSetPan(int32_t slot) {
    if (SoundStream* s = OpenedStream(slot)) {
        s->pan = ParameterOf(slot);
        SetBufferPan(s, s->pan);
    }
    return 1;
}

int32_t SoundReqSetPitch(int32_t slot) {
    if (SoundStream* s = OpenedStream(slot)) {
        s->pitch = ParameterOf(slot);
        SetSoundPitch(s, s->pitch);
    }
    return 1;
}

int32_t SoundReqNoOp(int32_t) { return 1; }

int32_t SoundReqUnload(int32_t slot) {
    ObjectNode* node = NodeOf(slot);
    SoundStream* s = SoundStreamOf(node);
    if (s == nullptr || s->state == kSoundIdle) return 1;
    s->fileName[0] = '\0';
    Silence(node);
    DiscardSoundStream(s);
    s->state = kSoundIdle;
    return 1;
}

const AudioRequestHandler kSoundRequestHandlers[kAudioRequestHandlerSlots] = {
    nullptr,
    SoundReqOpen,
    SoundReqPlay,
    SoundReqPause,
    SoundReqFadeOut,
    SoundReqSetVolume,
    SoundReqSetFadeTarget,
    SoundReqSetLoopCount,
    SoundReqSetLoopEnd,
    SoundReqSetStartPos,
    SoundReqSetLoopStart,
    SoundReqSetPan,
    SoundReqSetPitch,
    SoundReqNoOp,
    SoundReqUnload,
};
