// Levels, pan, pitch, fades and pausing of sound objects. A level runs from
// 0 to 256 and is scaled by the levels of the named ancestors; pan and pitch
// run from 0 to 512 with 256 as the centre or the unchanged rate.
#pragma once

#include <cstdint>

#include "core/object_tree.h"

struct SoundStream;

// 1 while the focus rule holds the whole tree paused.
extern uint8_t SoundFocusPaused;

// Named nodes scale and pause their children; the nameless root does not.
inline bool HasSoundName(const ObjectNode* node) {
    return node != nullptr && node->Name != nullptr && node->Name[0] != '\0';
}

// DirectSound values in hundredths of a decibel.
int32_t LevelToVolume(int32_t level);
int32_t PanToDirectSound(int32_t pan);
uint32_t PitchToFrequency(int32_t pitch, uint32_t rate);
// A fade's rate in levels per ms x 1024 (difference x 1024 when the time is 0).
int32_t FadeRate(int32_t difference, int32_t fadeTime);

int32_t GetEffectiveVolume(ObjectNode* node);
int32_t ApplySoundLevel(ObjectNode* node, int32_t level);
void ApplyGroupVolume(ObjectNode* first);
void SetBufferVolume(ObjectNode* node, int32_t level);
int32_t SetBufferPan(SoundStream* stream, int32_t pan);
int32_t SetSoundPitch(SoundStream* stream, int32_t pitch);
// The near-silent level 2 (scaled by the parent) a started sound sits at
// before its fade begins, and at the stop.
void SilenceAtStartLevel(ObjectNode* node);

// One fade step for the whole tree below first.
void UpdateSoundFades(ObjectNode* first);

int32_t IsAudibleUpTree(ObjectNode* node);
int32_t IsPausedUpTree(ObjectNode* node);
int32_t PauseSoundStream(ObjectNode* node);
int32_t ResumeSoundStream(ObjectNode* node);
int32_t SetSoundPaused(ObjectNode* node, int32_t pause);
// The walk ends at the first error, which it returns; keepGoing (the focus
// rule, which ignores errors) walks on past failing nodes.
int32_t SetSoundTreePaused(ObjectNode* first, int32_t pause, bool keepGoing = false);
int32_t SetSoundPauseState(ObjectNode* node, int32_t pause);
// For a start: a sound held paused by itself, an ancestor or the focus rule
// is paused again at once instead of playing. 0 or a pause error.
int32_t HoldStartedSoundIfPaused(ObjectNode* node);
