/*
 * Carries sound requests from other threads to the sound thread through parallel arrays that share
 * one slot index. A producer fills the slot at writeIndex under the engine lock and may then poll
 * that slot's done flag without it. The drain runs handlers from readIndex onward and raises the
 * flag once a request is served. InitAudioRequestQueue has to run first: until the ring exists,
 * posting gives -1 and draining does nothing.
 */
#include "sound/audio_request_queue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "platform/process_api.h"
#include "sound/sound_request_handlers.h"
#include "sound/sound_stream.h"

AudioRequestQueueRecord AudioRequestQueue = {};
AudioRequestHandler AudioRequestHandlers[kAudioRequestHandlerSlots] = {};

namespace {

constexpr ErrorCode kErrorQueueFull = 110200;

// Wraps at the end of the ring: slot 1023 is followed by slot 0.
int32_t Next(int32_t index) { return (index + 1) % kAudioRequestSlots; }

bool AllocateRing() {
    AudioRequestQueueRecord& q = AudioRequestQueue;
    q.node = static_cast<ObjectNode**>(std::calloc(kAudioRequestSlots, sizeof(ObjectNode*)));
    q.code = static_cast<uint8_t*>(std::calloc(kAudioRequestSlots, 1));
    q.name = static_cast<char**>(std::calloc(kAudioRequestSlots, sizeof(char*)));
    q.parameter = static_cast<int32_t*>(std::calloc(kAudioRequestSlots, sizeof(int32_t)));
    q.done = new (std::nothrow) std::atomic<uint32_t>[kAudioRequestSlots];
    if (q.node == nullptr || q.code == nullptr || q.name == nullptr || q.parameter == nullptr || q.done == nullptr)
        return false;
    for (int32_t i = 0; i < kAudioRequestSlots; ++i) {
        q.name[i] = static_cast<char*>(std::calloc(kAudioRequestNameBytes, 1));
        if (q.name[i] == nullptr) return false;
        q.done[i] = 0;
    }
    return true;
}

// True while a waiting producer can still expect an answer.
bool SoundThreadServes() {
    if (HaltFlag != 0) return false;
    EngineLockGuard hold;
    return SoundThreadState == 0;
}

}  // namespace

int32_t InitAudioRequestQueue() {
    if (AudioRequestQueue.node == nullptr && !AllocateRing()) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }
    AudioRequestQueue.readIndex = AudioRequestQueue.writeIndex = 0;
    // Starts at 1, so code 0 keeps its null handler and the drain counts it as served.
    for (int32_t code = 1; code < kAudioRequestHandlerSlots; ++code)
        AudioRequestHandlers[code] = kSoundRequestHandlers[code];
    return 0;
}

int32_t PostAudioRequest(ObjectNode* node, uint8_t code, int32_t parameter, const char* name) {
    AudioRequestQueueRecord& q = AudioRequestQueue;
    if (q.node == nullptr) return -1;
    int32_t w;
    {
        EngineLockGuard hold;
        w = q.writeIndex;
        // One slot stays empty so that equal indexes can only mean an empty ring: with readIndex
        // 0, a post at 1023 is refused, leaving 1023 usable slots.
        if (Next(w) == q.readIndex) {
            w = -1;
        } else {
            q.node[w] = node;
            q.code[w] = code;
            q.parameter[w] = parameter;
            q.name[w][0] = '\0';
            if (code == kRequestOpen && name != nullptr) {
                std::strncpy(q.name[w], name, kAudioRequestNameBytes - 1);
                q.name[w][kAudioRequestNameBytes - 1] = '\0';
            }
            // The slot may still hold 1 from its previous use, which would end a new wait at once.
            q.done[w] = 0;
            q.writeIndex = Next(w);
        }
    }
    // Reported outside the lock: the box must not hold up the sound thread.
    if (w < 0) ReportErrorPlain(kErrorQueueFull, 0);
    return w;
}

int32_t DrainAudioRequestQueue() {
    AudioRequestQueueRecord& q = AudioRequestQueue;
    if (q.node == nullptr) return 0;
    while (q.readIndex != q.writeIndex) {
        const int32_t r = q.readIndex;
        if (q.node[r] != nullptr) {
            const uint8_t code = q.code[r];
            AudioRequestHandler handler =
                code < kAudioRequestHandlerSlots ? AudioRequestHandlers[code] : nullptr;
            // A code without a handler is served as nothing to do.
            const int32_t result = handler != nullptr ? handler(r) : 1;
            // On an error or a retry readIndex stays put and done stays 0, so the next drain
            // starts with this same request.
            if (result < 0) return result;
            if (result == 0) return 0;
        }
        q.done[r] = 1;
        q.readIndex = Next(r);
    }
    return 0;
}

int32_t WaitAudioRequest(int32_t slot) {
    if (slot < 0 || slot >= kAudioRequestSlots || AudioRequestQueue.done == nullptr) return -1;
    while (AudioRequestQueue.done[slot].load() == 0) {
        // The flag is read again because the request may have been served between the loop test
        // and the thread check.
        if (!SoundThreadServes()) return AudioRequestQueue.done[slot].load() != 0 ? 0 : -1;
        platform::SleepMs(1);
    }
    return 0;
}

int32_t WaitSoundIdle(const SoundStream* stream) {
    if (stream == nullptr) return -1;
    for (;;) {
        {
            // The lock covers just the state read; it is released before the sleep so the sound
            // thread can reach idle.
            EngineLockGuard hold;
            if (stream->state == kSoundIdle) return 0;
        }
        if (!SoundThreadServes()) return -1;
        platform::SleepMs(1);
    }
}
