// Placeholders: the requests are served without effect until the handlers
// that open, play and change sounds are built.
#include "sound/sound_request_handlers.h"

int32_t SoundReqOpen(int32_t) { return 1; }
int32_t SoundReqPlay(int32_t) { return 1; }
int32_t SoundReqPause(int32_t) { return 1; }
int32_t SoundReqFadeOut(int32_t) { return 1; }
int32_t SoundReqSetVolume(int32_t) { return 1; }
int32_t SoundReqSetFadeTarget(int32_t) { return 1; }
int32_t SoundReqSetLoopCount(int32_t) { return 1; }
int32_t SoundReqSetLoopEnd(int32_t) { return 1; }
int32_t SoundReqSetStartPos(int32_t) { return 1; }
int32_t SoundReqSetLoopStart(int32_t) { return 1; }
int32_t SoundReqSetPan(int32_t) { return 1; }
int32_t SoundReqSetPitch(int32_t) { return 1; }
int32_t SoundReqNoOp(int32_t) { return 1; }
int32_t SoundReqUnload(int32_t) { return 1; }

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
