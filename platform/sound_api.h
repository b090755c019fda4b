// DirectSound and the Audio Compression Manager, as the sound thread needs
// them. Device and buffers cross the seam as plain numbers; results are the
// system's own HRESULT and MMRESULT values, so the engine can name them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using SoundDeviceHandle = uintptr_t;  // an IDirectSound, 0 = none
using SoundBufferHandle = uintptr_t;  // an IDirectSoundBuffer, 0 = none

// DirectSoundCreate results the engine tells apart.
inline constexpr uint32_t kDsOk = 0;
inline constexpr uint32_t kDsErrAllocated = 0x8878000A;
inline constexpr uint32_t kDsErrNoDriver = 0x88780078;
inline constexpr uint32_t kErrOutOfMemory = 0x8007000E;
inline constexpr uint32_t kErrInvalidArg = 0x80070057;
inline constexpr uint32_t kErrNoAggregation = 0x80040110;

// The PCM layout of a buffer: WAVEFORMATEX with format tag 1 and no extra bytes.
struct PcmFormat {
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// DirectSoundCreate on the default device; the result, with *device set on success.
uint32_t CreateSoundDevice(SoundDeviceHandle* device);
// IDirectSound::SetCooperativeLevel with DSSCL_PRIORITY (priority) or DSSCL_NORMAL.
bool SetSoundCooperativeLevel(SoundDeviceHandle device, uintptr_t window, bool priority);
void ReleaseSoundDevice(SoundDeviceHandle device);

// IDirectSound::CreateSoundBuffer with DSBCAPS_GETCURRENTPOSITION2 |
// DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
// DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE; the result.
inline constexpr uint32_t kSoundBufferFlags = 0x180E8;
uint32_t CreateSoundBuffer(SoundDeviceHandle device, const PcmFormat& format, uint32_t bytes,
                           SoundBufferHandle* buffer);
void ReleaseSoundBuffer(SoundBufferHandle buffer);
bool GetSoundBufferCursors(SoundBufferHandle buffer, uint32_t* play, uint32_t* write);
// Lock(offset, bytes), the data into the first region and its continuation
// into the second, Unlock.
bool WriteSoundBuffer(SoundBufferHandle buffer, uint32_t offset, const uint8_t* data, uint32_t bytes);
// GetCurrentPosition, Lock(play cursor, bytes), the first region copied
// into out, Unlock: false when a call fails or the first region is shorter
// than bytes (the meters read one sample frame this way).
bool ReadSoundBufferAtPlayCursor(SoundBufferHandle buffer, uint32_t bytes, uint8_t* out);
bool PlaySoundBufferLooping(SoundBufferHandle buffer);
bool StopSoundBufferPlayback(SoundBufferHandle buffer);
// Hundredths of a decibel, -10000..0; pan -10000..10000; frequency in Hz.
bool SetSoundBufferVolume(SoundBufferHandle buffer, int32_t volume);
bool SetSoundBufferPan(SoundBufferHandle buffer, int32_t pan);
bool SetSoundBufferFrequency(SoundBufferHandle buffer, uint32_t frequency);

// The sound thread's own sleep (Sleep), apart from the engine clock's.
void SleepSoundThread(uint32_t ms);

// One conversion of a compressed WAV body to PCM with the Audio Compression
// Manager: acmFormatSuggest (PCM tag), acmStreamOpen (non-real-time),
// acmStreamSize, PrepareHeader, Convert, Unprepare, Close. The step that
// failed and its MMRESULT come back; on success *out holds a std::malloc'ed
// block of *outBytes converted bytes (room for outBytes + 1024).
enum class AcmStep : uint8_t { None, Suggest, Open, Size, Alloc, Prepare, Result, Convert, Unprepare, Close };
struct AcmOutcome {
    AcmStep failed = AcmStep::None;
    uint32_t result = 0;
};
AcmOutcome ConvertWithAcm(const uint8_t* sourceFormat, size_t sourceFormatBytes, const uint8_t* data,
                          uint32_t dataBytes, PcmFormat* converted, uint8_t** out, uint32_t* outBytes);

}  // namespace platform
