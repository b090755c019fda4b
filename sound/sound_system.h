// The sound system's start-up and release: DirectSound, then the sound
// thread with its request queue and the silent loop that keeps a buffer
// playing for the whole run.
#pragma once

#include <cstdint>

#include "platform/sound_api.h"

struct ObjectNode;
struct SoundStream;

// The one IDirectSound, 0 when none.
extern platform::SoundDeviceHandle DirectSoundDevice;

inline constexpr int64_t kSilenceLoopPriority = 999999999;
inline constexpr uint32_t kSilenceImageBytes = 4044;

// 1 when DirectSound is ready, 0 when it is not (its box has been shown).
int32_t InitDirectSound();
void ReleaseDirectSound();
// The queue, the thread, then (sound on) the silence loop; 0 or -1.
int32_t StartSoundSystem();
int32_t StartSoundThread();
int32_t StartSilenceLoop();
// Writes the 4044-byte silent RIFF WAVE image the "ROOT" sound plays.
void BuildSilenceImage(uint8_t* out);
