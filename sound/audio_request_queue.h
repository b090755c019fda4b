// The ring through which every other thread asks the sound thread for
// something: 1024 slots guarded by EngineLock, served in order at the start
// of each sound pass.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct ObjectNode;
struct SoundStream;

inline constexpr int32_t kAudioRequestSlots = 1024;
// Room for a resolved file name as long as the stream's own (260 bytes).
inline constexpr size_t kAudioRequestNameBytes = 261;

enum AudioRequestCode : uint8_t {
    kRequestOpen = 1,
    kRequestPlay = 2,
    kRequestPause = 3,
    kRequestFadeOut = 4,
    kRequestSetVolume = 5,
    kRequestSetFadeTarget = 6,
    kRequestSetLoopCount = 7,
    kRequestSetLoopEnd = 8,
    kRequestSetStartPos = 9,
    kRequestSetLoopStart = 10,
    kRequestSetPan = 11,
    kRequestSetPitch = 12,
    kRequestNoOp = 13,
    kRequestUnload = 14,
};
inline constexpr int32_t kAudioRequestHandlerSlots = 15;

struct AudioRequestQueueRecord {
    int32_t readIndex;
    int32_t writeIndex;
    ObjectNode** node;
    uint8_t* code;
    char** name;
    int32_t* parameter;
    std::atomic<uint32_t>* done;  // read by waiting producers without the lock
};
extern AudioRequestQueueRecord AudioRequestQueue;

// A handler takes the slot and answers > 0 served, 0 serve again next pass
// (everything behind it waits), < 0 a sound error code.
using AudioRequestHandler = int32_t (*)(int32_t slot);
extern AudioRequestHandler AudioRequestHandlers[kAudioRequestHandlerSlots];

// Allocates the ring once (later calls only empty it) and fills the handler
// table; -1 with error 100010 when memory runs out.
int32_t InitAudioRequestQueue();
// Posts one request under EngineLock; the slot, or -1 when the ring was full
// (error 110200, not fatal): a dropped request must not be waited for.
int32_t PostAudioRequest(ObjectNode* node, uint8_t code, int32_t parameter, const char* name = nullptr);
// Serves the ring (sound thread, EngineLock held): 0, or a handler's error.
int32_t DrainAudioRequestQueue();
// Sleeps 1 ms at a time until the request was served: 0; -1 when the slot
// was dropped, the engine is stopping or the sound thread no longer runs.
int32_t WaitAudioRequest(int32_t slot);
// The same until the stream is idle (state 0).
int32_t WaitSoundIdle(const SoundStream* stream);
