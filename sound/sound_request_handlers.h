// The handlers of the sound requests, one per request code. Until the sound
// commands exist nothing posts them but the start-up's silence loop; each
// answers "served" and changes nothing yet.
#pragma once

#include <cstdint>

#include "sound/audio_request_queue.h"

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
