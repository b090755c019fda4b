// The handlers of the sound requests, one per request code, run by the sound
// thread under EngineLock. Each answers > 0 served, 0 serve again in the next
// pass (the sound first had to stop), or a negative sound error code.
#pragma once

#include <cstdint>

#include "sound/audio_request_queue.h"

struct SoundStream;

// Reads the stream's file (its resolved name, from a loose file, the
// compiler output or a pack) into its file image and opens it; a node of
// the silence loop's priority gets the silence image whatever its name.
// 0, -1010 when an image is already held, -1020 when the file cannot be
// found or read, or the open's error.
int32_t LoadSoundData(SoundStream* stream, int64_t priority);

int32_t SoundReqOpen(int32_t slot);
int32_t SoundReqPlay(int32_t slot);
int32_t SoundReqPause(int32_t slot);
int32_t SoundReqFadeOut(int32_t slot);
int32_t SoundReqSetVolume(int32_t slot);
int32_t SoundReqSetFadeTarget(int32_t slot);
int32_t SoundReqSetLoopCount(int32_t slot);
int32_t SoundReqSetLoopEnd(int32_t slot);
int32_t SoundReqSetStartPos(int32_t slot);
int32_t SoundReqSetLoopStart(int32_t slot);
int32_t SoundReqSetPan(int32_t slot);
int32_t SoundReqSetPitch(int32_t slot);
int32_t SoundReqNoOp(int32_t slot);
int32_t SoundReqUnload(int32_t slot);

// Slot 0 is empty; slots 1..14 in code order.
extern const AudioRequestHandler kSoundRequestHandlers[kAudioRequestHandlerSlots];
