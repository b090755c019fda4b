// What the open and play requests do to a sound, for tests that drive
// streams directly: load an image and open it, then start it playing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/object_tree.h"
#include "platform/sound_api.h"
#include "platform/time_api.h"
#include "sound/levels/sound_levels.h"
#include "sound/sound_stream.h"

inline SoundStream* StreamOfNode(ObjectNode* node) { return SoundStreamOf(node); }

inline int32_t LoadSoundImage(ObjectNode* node, const std::vector<uint8_t>& image, uint8_t kind) {
    SoundStream* s = StreamOfNode(node);
    s->fileImage = static_cast<uint8_t*>(std::malloc(image.size() + 1));
    if (!image.empty()) std::memcpy(s->fileImage, image.data(), image.size());
    s->fileImageSize = static_cast<uint32_t>(image.size());
    s->kind = kind;
    s->halfWrittenLast = 1;
    s->pan = s->pitch = 256;
    const int32_t opened = OpenSoundStream(s);
    if (opened == 0) s->state = kSoundLoaded;
    return opened;
}

// Starts a loaded sound at its start position, fading to its fade target
// over its fade time (at once for 0).
inline int32_t StartLoadedSound(ObjectNode* node) {
    SoundStream* s = StreamOfNode(node);
    s->lastPlayCursor = 0;
    s->spillLength = 0;
    s->pendingSilence = 0;
    const int32_t r = PrepareFirstHalf(s);
    if (r != 0) return r;
    SilenceAtStartLevel(node);
    SetBufferPan(s, s->pan);
    SetSoundPitch(s, s->pitch);
    if (s->buffer == 0 || !platform::PlaySoundBufferLooping(s->buffer)) return -120;
    s->fadeStart = 0;
    s->fadeStartTime = platform::QueryTimeMs();
    s->fadeRate = FadeRate(s->fadeTarget, s->fadeTime);
    s->state = kSoundFadingIn;
    return HoldStartedSoundIfPaused(node);
}
