// The state of one sound object, the payload of every node of the sound
// tree, and the stream operations the sound thread runs on it: opening a
// file image, filling one half of its looping DirectSound buffer, seeking,
// and releasing it.
#pragma once

#include <cstdint>

#include "platform/sound_api.h"

struct ObjectNode;

inline constexpr int32_t kSoundFileNameBytes = 261;

// Kinds and PCM sources.
inline constexpr uint8_t kSoundKindOgg = 1;
inline constexpr uint8_t kSoundKindWave = 2;
inline constexpr uint8_t kPcmFromWave = 0;
inline constexpr uint8_t kPcmFromOgg = 1;
inline constexpr uint8_t kPcmFromAcm = 2;

// States.
inline constexpr int8_t kSoundIdle = 0;
inline constexpr int8_t kSoundLoaded = 1;
inline constexpr int8_t kSoundFadingIn = 2;
inline constexpr int8_t kSoundPlaying = 3;
inline constexpr int8_t kSoundFadingOut = 4;

inline constexpr int32_t kSoundChunkBytes = 4096;  // decoder chunk and spill buffer size

// The buffer's format as WAVEFORMATEX holds it (tag 1, extra size 0).
struct SoundFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

struct SoundStream {
    char fileName[kSoundFileNameBytes];
    uint8_t kind;
    uint8_t audible;
    uint8_t pcmSource;
    int8_t state;
    uint8_t paused;
    int32_t playCount;
    int32_t passesDone;
    int32_t loopsLeft;
    int64_t playPosition;
    int64_t length;          // ms
    int32_t startPosition;   // ms
    int32_t loopStart;       // ms
    uint32_t pausedAt;
    int32_t loopEnd;         // ms
    int32_t savedLoopStart;
    int32_t savedLoopEnd;
    int32_t pan;
    int32_t pitch;
    int32_t level;
    int32_t fadeStart;
    int32_t fadeTarget;
    int32_t previousTarget;
    int32_t fadeTime;
    int32_t fadeRate;        // level per ms x 1024
    uint32_t fadeStartTime;
    uint32_t fadeReachedTime;
    uint8_t* fileImage;
    uint8_t* workBuffer;     // half + 4096 bytes
    uint8_t* spillBuffer;    // 4096 bytes
    uint32_t writeOffset;
    uint32_t lastPlayCursor;
    int32_t decodedPosition;
    uint8_t halfWrittenLast;
    int32_t sourcePosition;
    int32_t spillLength;
    int64_t pendingSilence;
    uint64_t bytesPerSecond;
    platform::SoundBufferHandle buffer;
    int32_t readPosition;
    uint32_t fileImageSize;
    uint8_t* pcmData;
    uint32_t pcmDataSize;
    uint32_t bufferBytes;
    SoundFormat format;
    // A converted WAV keeps its RIFF image here, so that a resume after a
    // pause can open it again (the file image then holds the converted PCM).
    uint8_t* riffImage;
    uint32_t riffImageSize;
    // The Ogg decoder of the last fill, kept while the next fill goes on
    // where it stopped: reopening and seeking for every half would cost as
    // much as the decoding itself. Any other open, seek or release drops it.
    void* oggDecoder;
    // The play count as the script last gave it. The end of the last pass
    // spends the play count, and the decoder's loops left stays at its last
    // pass: a start from idle plays this count again, from its first pass.
    int32_t givenPlayCount;
};

// Gives the node a new sound record with its defaults (level, fade target and
// pan at their middle, audible); none for a missing node. Out of memory is
// reported (100010, fatal).
SoundStream* AttachSoundPayload(ObjectNode* node);

// Opens the stream's file image by its kind and creates its buffer; 0 or a
// negative sound error code. Only when sound is on.
int32_t OpenSoundStream(SoundStream* stream);
// Fills the half at the write offset from the decoder.
int32_t FillSoundHalf(SoundStream* stream);
int32_t SeekSound(SoundStream* stream, int32_t ms);
// Stops and releases the buffer and frees the work and spill buffers and the
// file image; start position and loop start return to 0.
void DiscardSoundStream(SoundStream* stream);
// The same, keeping the file image (a pause).
void ReleaseSoundBuffer(SoundStream* stream);
// 1 when it stopped the stream's buffer, 0 without a device or a buffer.
int32_t StopSoundBuffer(SoundStream* stream);

// The record a node of the sound tree carries (none for a missing node).
SoundStream* SoundStreamOf(ObjectNode* node);
// Seeks to the start position (0 when it is not below the loop end) and
// fills the half at offset 0: how a start and a resume begin.
int32_t PrepareFirstHalf(SoundStream* stream);

// Pieces the kinds share.
int32_t CreateStreamBuffer(SoundStream* stream, uint16_t channels, uint32_t rate, uint32_t avgBytesPerSec,
                           uint16_t blockAlign, uint16_t bits);
int32_t WriteSoundBufferHalf(SoundStream* stream);
inline uint32_t SoundHalfBytes(const SoundStream* stream) { return stream->bufferBytes / 2; }
int64_t SoundMsToBytes(const SoundStream* stream, int64_t ms);
int64_t SoundBytesToMs(const SoundStream* stream, int64_t bytes);
