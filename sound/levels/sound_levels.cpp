/*
 * Turns levels, pan and pitch into DirectSound buffer settings and moves fades forward. A leaf's
 * volume is its own level multiplied by the effective levels of its named ancestors in steps of
 * 1/256, so a change to a group is pushed down to everything below it. UpdateSoundFades walks the
 * tree and hands each fading stream to FadeStep, which derives the level from the elapsed time,
 * applies it, and on arrival either marks the sound as playing or discards its stream.
 */
#include "sound/levels/sound_levels.h"

#include <cmath>

#include "core/object_tree.h"
#include "platform/time_api.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"

uint8_t SoundFocusPaused = 0;

namespace {

// 4000 x log10(value / 256) in hundredths of a decibel, -10000..0.
int32_t LogCurve(int32_t value) {
    // The logarithm has no value at 0, so silence is answered directly with the lowest volume.
    if (value <= 0) return -10000;
    // Level 256 gives 0 and level 128 gives log10(0.5) x 4000 = -1204 after truncation.
    double v = std::trunc(std::log10(value * 0.00390625) * 40.0 * 100.0);
    // Inputs above 256 would come out positive, but a DirectSound buffer can only be attenuated.
    if (v > 0) v = 0;
    if (v < -10000) v = -10000;
    return static_cast<int32_t>(v);
}

// The level a leaf plays at: scaled by its parent's effective level unless
// the parent is the nameless root.
int32_t ScaledByParent(ObjectNode* node, int32_t level) {
    // With a named parent at effective level 128, a level of 128 becomes 128 x 128 >> 8 = 64.
    if (!HasSoundName(node->Parent)) return level;
    return static_cast<int32_t>(static_cast<int64_t>(level) * GetEffectiveVolume(node->Parent) >> 8);
}

void FadeStep(ObjectNode* node, SoundStream* stream, uint32_t now) {
    if (stream->paused != 0 || SoundFocusPaused != 0) {
        // Frozen: the fade clock moves with the time, so the fade resumes
        // where it stood. A pause that has not been stamped starts now.
        if (stream->pausedAt != 0) stream->fadeStartTime += now - stream->pausedAt;
        // Stamped again at every frozen step, so the next step adds just the time passed since
        // this one.
        stream->pausedAt = now;
        return;
    }
    // The unsigned difference survives a wrap of the millisecond clock. Read as signed, it is
    // negative while the start time still lies ahead, and a fade-in then waits at the near-silent
    // level.
    const int32_t e = static_cast<int32_t>(now - stream->fadeStartTime);
    if (stream->state == kSoundFadingIn && e < 0) {
        SilenceAtStartLevel(node);
    } else {
        int32_t level;
        if (stream->fadeRate == 0 && stream->fadeTarget != stream->fadeStart) {
            // A rate too small for the integer arithmetic (or none at all)
            // would never arrive: interpolate exactly instead; without a
            // fade time the target is reached at once.
            level = stream->fadeTime > 0
                        ? static_cast<int32_t>(stream->fadeStart +
                                               static_cast<int64_t>(stream->fadeTarget - stream->fadeStart) * e /
                                                   stream->fadeTime)
                        : stream->fadeTarget;
        } else {
            // The rate is scaled by 1024: a fade from 0 to 256 in 1000 ms has rate 262, so after
            // 500 ms the level is 131000 / 1024 = 127. The product is formed unsigned so that an
            // overflow wraps.
            level = stream->fadeStart + static_cast<int32_t>(static_cast<int32_t>(static_cast<uint32_t>(e) *
                                                                                  static_cast<uint32_t>(stream->fadeRate)) /
                                                             1024);
        }
        // A zero rate carries no sign, so the direction then comes from the two end levels.
        const bool falling = stream->fadeRate < 0 || (stream->fadeRate == 0 && stream->fadeTarget < stream->fadeStart);
        // Clamps an overshoot between two steps to the target. Equal start and target count as
        // rising and arrive at the first step.
        if ((falling && level <= stream->fadeTarget) || (!falling && level >= stream->fadeTarget)) {
            level = stream->fadeTarget;
            // Zero means "not reached", so a clock reading of 0 is stored as 1.
            stream->fadeReachedTime = now != 0 ? now : 1;
        }
        ApplySoundLevel(node, level);
        stream->level = level;
    }
    if (stream->fadeReachedTime != 0) {
        stream->fadeReachedTime = 0;
        if (stream->state == kSoundFadingIn) {
            stream->state = kSoundPlaying;
        } else {
            // A finished fade-out ends the sound: level and fade fields go back to their
            // full-level values and the state to idle before the stream is discarded.
            stream->level = 256;
            stream->fadeStart = 0;
            stream->fadeTarget = 256;
            stream->previousTarget = 256;
            stream->state = kSoundIdle;
            DiscardSoundStream(stream);
        }
    }
}

}  // namespace

int32_t LevelToVolume(int32_t level) { return LogCurve(level); }

// 0 gives -10000 (left), 256 gives 0 and 512 gives 10000 (right); 384 mirrors level 128 and gives
// 1204. Values out of range are taken as the centre.
int32_t PanToDirectSound(int32_t pan) {
    if (pan < 0 || pan > 512) pan = 256;
    if (pan <= 256) return LogCurve(pan);
    return -LogCurve(512 - pan);
}

// Pitch 0 halves the rate and 512 raises it by half: 384 at 44100 Hz adds 128 x 22050 / 256 =
// 11025, giving 55125.
uint32_t PitchToFrequency(int32_t pitch, uint32_t rate) {
    if (pitch < 0 || pitch > 512) pitch = 256;
    const int64_t r = rate;
    return static_cast<uint32_t>(r + ((pitch - 256) * (r / 2)) / 256);
}

// A slow fade can truncate to 0, such as 1 level over 2000 ms (1024 / 2000); FadeStep then
// interpolates from the end levels instead.
int32_t FadeRate(int32_t difference, int32_t fadeTime) {
    const int64_t scaled = static_cast<int64_t>(difference) * 1024;
    return static_cast<int32_t>(fadeTime != 0 ? scaled / fadeTime : scaled);
}

// Multiplies up the tree until a nameless parent. One ancestor that is not audible, or has no
// stream, makes the whole product 0.
int32_t GetEffectiveVolume(ObjectNode* node) {
    SoundStream* stream = SoundStreamOf(node);
    if (stream == nullptr) return 0;
    const int32_t own = stream->audible == 1 ? stream->level : 0;
    if (!HasSoundName(node->Parent)) return own;
    return static_cast<int32_t>(static_cast<int64_t>(own) * GetEffectiveVolume(node->Parent) >> 8);
}

void SetBufferVolume(ObjectNode* node, int32_t level) {
    SoundStream* stream = SoundStreamOf(node);
    if (stream == nullptr || stream->buffer == 0) return;
    platform::SetSoundBufferVolume(stream->buffer, LogCurve(level));
}

// Returns 0 without a device or node. A result of 1 does not promise that a buffer was there to
// set.
int32_t ApplySoundLevel(ObjectNode* node, int32_t level) {
    if (DirectSoundDevice == 0 || node == nullptr) return 0;
    if (node->Group != 0) {
        ApplyGroupVolume(node->FirstChild);
    } else {
        SetBufferVolume(node, ScaledByParent(node, level));
    }
    return 1;
}

// Each node's product is worked out afresh from its ancestors, so nested groups need no level
// passed down.
void ApplyGroupVolume(ObjectNode* first) {
    for (ObjectNode* node = first; node != nullptr; node = node->NextSibling) {
        SetBufferVolume(node, GetEffectiveVolume(node));
        if (node->Group != 0) ApplyGroupVolume(node->FirstChild);
    }
}

// Changes the buffer volume but not the stored level, so later steps still calculate from the real
// one.
void SilenceAtStartLevel(ObjectNode* node) {
    if (DirectSoundDevice == 0 || node == nullptr) return;
    if (node->Group != 0) {
        ApplyGroupVolume(node->FirstChild);
    } else {
        SetBufferVolume(node, ScaledByParent(node, 2));
    }
}

int32_t SetBufferPan(SoundStream* stream, int32_t pan) {
    if (DirectSoundDevice == 0 || stream == nullptr || stream->buffer == 0) return 0;
    platform::SetSoundBufferPan(stream->buffer, PanToDirectSound(pan));
    return 1;
}

int32_t SetSoundPitch(SoundStream* stream, int32_t pitch) {
    if (stream != nullptr && stream->buffer != 0)
        platform::SetSoundBufferFrequency(stream->buffer, PitchToFrequency(pitch, stream->format.samplesPerSec));
    return 1;
}

// A node's own fade is stepped before its children are visited.
void UpdateSoundFades(ObjectNode* first) {
    const uint32_t now = platform::QueryTimeMs();
    for (ObjectNode* node = first; node != nullptr; node = node->NextSibling) {
        SoundStream* stream = SoundStreamOf(node);
        if (stream != nullptr && (stream->state == kSoundFadingIn || stream->state == kSoundFadingOut))
            FadeStep(node, stream, now);
        if (node->Group != 0) UpdateSoundFades(node->FirstChild);
    }
}
