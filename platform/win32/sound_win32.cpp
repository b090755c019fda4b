// DirectSound buffers and the Audio Compression Manager.
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <dsound.h>

#include <cstdlib>
#include <cstring>

#include "platform/sound_api.h"

namespace platform {

namespace {

// The handles of this API are the COM pointers themselves, cast to integers, and 0 stands for
// none. Only the two release functions accept 0; the others call through the pointer at once.
IDirectSound* AsDevice(SoundDeviceHandle device) { return reinterpret_cast<IDirectSound*>(device); }
IDirectSoundBuffer* AsBuffer(SoundBufferHandle buffer) { return reinterpret_cast<IDirectSoundBuffer*>(buffer); }

}  // namespace

// Failure leaves 0 in the handle and returns the bits of the HRESULT, so the caller can report the
// exact error.
uint32_t CreateSoundDevice(SoundDeviceHandle* device) {
    IDirectSound* created = nullptr;
    const HRESULT result = DirectSoundCreate(nullptr, &created, nullptr);
    *device = FAILED(result) ? 0 : reinterpret_cast<SoundDeviceHandle>(created);
    return FAILED(result) ? static_cast<uint32_t>(result) : kDsOk;
}

bool SetSoundCooperativeLevel(SoundDeviceHandle device, uintptr_t window, bool priority) {
    return SUCCEEDED(AsDevice(device)->SetCooperativeLevel(reinterpret_cast<HWND>(window),
                                                           priority ? DSSCL_PRIORITY : DSSCL_NORMAL));
}

void ReleaseSoundDevice(SoundDeviceHandle device) {
    if (device != 0) AsDevice(device)->Release();
}

uint32_t CreateSoundBuffer(SoundDeviceHandle device, const PcmFormat& format, uint32_t bytes,
                           SoundBufferHandle* buffer) {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSec;
    wave.nAvgBytesPerSec = format.avgBytesPerSec;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    wave.cbSize = 0;
    // The structure's own size: the 20-byte form is only right for 32-bit
    // builds, and a 64-bit DirectSound refuses it.
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(DSBUFFERDESC);
    // The flags are fixed at creation and decide which controls the buffer has: setting volume,
    // pan or frequency fails on a buffer made without the matching control flag.
    description.dwFlags = kSoundBufferFlags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer* created = nullptr;
    const HRESULT result = AsDevice(device)->CreateSoundBuffer(&description, &created, nullptr);
    *buffer = FAILED(result) ? 0 : reinterpret_cast<SoundBufferHandle>(created);
    return FAILED(result) ? static_cast<uint32_t>(result) : kDsOk;
}

void ReleaseSoundBuffer(SoundBufferHandle buffer) {
    if (buffer != 0) AsBuffer(buffer)->Release();
}

bool GetSoundBufferCursors(SoundBufferHandle buffer, uint32_t* play, uint32_t* write) {
    DWORD p = 0, w = 0;
    if (FAILED(AsBuffer(buffer)->GetCurrentPosition(&p, &w))) return false;
    *play = p;
    *write = w;
    return true;
}

// The buffer is a ring, so a range that crosses its end comes back from Lock as two pieces. In a
// buffer of 1000 bytes, writing 300 at offset 900 puts 100 at the end and the other 200 at the
// start.
bool WriteSoundBuffer(SoundBufferHandle buffer, uint32_t offset, const uint8_t* data, uint32_t bytes) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(AsBuffer(buffer)->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0))) return false;
    // This clamp and the one below keep the copies within the caller's data, whatever lengths Lock
    // reports.
    if (firstBytes > bytes) firstBytes = bytes;
    std::memcpy(first, data, firstBytes);
    if (second != nullptr) {
        if (secondBytes > bytes - firstBytes) secondBytes = bytes - firstBytes;
        std::memcpy(second, data + firstBytes, secondBytes);
    }
    // Unlock takes the very pointers Lock gave, with the byte counts written. If it fails the
    // result is false although the copies were made.
    return SUCCEEDED(AsBuffer(buffer)->Unlock(first, firstBytes, second, secondBytes));
}

// Succeeds only if the whole stretch from the play cursor lies in one piece. With the cursor at
// 900 of 1000 and 200 bytes asked for, the first piece holds 100, so nothing is copied and the
// answer is false.
bool ReadSoundBufferAtPlayCursor(SoundBufferHandle buffer, uint32_t bytes, uint8_t* out) {
    DWORD play = 0, write = 0;
    if (FAILED(AsBuffer(buffer)->GetCurrentPosition(&play, &write))) return false;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(AsBuffer(buffer)->Lock(play, bytes, &first, &firstBytes, &second, &secondBytes, 0))) return false;
    const bool whole = first != nullptr && firstBytes >= bytes;
    if (whole) std::memcpy(out, first, bytes);
    // Runs whether or not anything was copied, since a locked range must be given back.
    AsBuffer(buffer)->Unlock(first, firstBytes, second, secondBytes);
    return whole;
}

bool PlaySoundBufferLooping(SoundBufferHandle buffer) { return SUCCEEDED(AsBuffer(buffer)->Play(0, 0, DSBPLAY_LOOPING)); }

bool StopSoundBufferPlayback(SoundBufferHandle buffer) { return SUCCEEDED(AsBuffer(buffer)->Stop()); }

// DirectSound counts volume in hundredths of a decibel, from 0 for full down to -10000 for
// silence.
bool SetSoundBufferVolume(SoundBufferHandle buffer, int32_t volume) {
    return SUCCEEDED(AsBuffer(buffer)->SetVolume(volume));
}

// Runs from -10000, left only, through 0 to 10000, right only.
bool SetSoundBufferPan(SoundBufferHandle buffer, int32_t pan) { return SUCCEEDED(AsBuffer(buffer)->SetPan(pan)); }

bool SetSoundBufferFrequency(SoundBufferHandle buffer, uint32_t frequency) {
    return SUCCEEDED(AsBuffer(buffer)->SetFrequency(frequency));
}

void SleepSoundThread(uint32_t ms) { Sleep(ms); }

// Turns audio in another format into PCM in one pass: suggest a format, open a stream, size the
// output, convert, close. A failure undoes what was set up so far and names its step, along with
// the ACM error where there is one. On success out is a calloc block that passes to the caller, to
// be released with free; on failure it stays null and converted is untouched.
AcmOutcome ConvertWithAcm(const uint8_t* sourceFormat, size_t, const uint8_t* data, uint32_t dataBytes,
                          PcmFormat* converted, uint8_t** out, uint32_t* outBytes) {
    *out = nullptr;
    *outBytes = 0;
    auto* source = reinterpret_cast<WAVEFORMATEX*>(const_cast<uint8_t*>(sourceFormat));
    WAVEFORMATEX destination = {};
    destination.wFormatTag = WAVE_FORMAT_PCM;
    // The flag holds the suggestion to the tag set above, PCM; rate, channels and sample size are
    // left to the codec.
    MMRESULT result = acmFormatSuggest(nullptr, source, &destination, sizeof(WAVEFORMATEX),
                                       ACM_FORMATSUGGESTF_WFORMATTAG);
    if (result != MMSYSERR_NOERROR) return {AcmStep::Suggest, result};
    destination.cbSize = 0;
    HACMSTREAM stream = nullptr;
    result = acmStreamOpen(&stream, nullptr, source, &destination, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (result != MMSYSERR_NOERROR) return {AcmStep::Open, result};
    DWORD size = 0;
    result = acmStreamSize(stream, dataBytes, &size, ACM_STREAMSIZEF_SOURCE);
    if (result != MMSYSERR_NOERROR) {
        acmStreamClose(stream, 0);
        return {AcmStep::Size, result};
    }
    // GMEM_FIXED makes the handle the address itself, so the casts below need no GlobalLock.
    HGLOBAL sourceMemory = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(dataBytes) + 1024);
    HGLOBAL destinationMemory = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(size) + 1024);
    auto freeWork = [&] {
        if (sourceMemory != nullptr) GlobalFree(sourceMemory);
        if (destinationMemory != nullptr) GlobalFree(destinationMemory);
    };
    if (sourceMemory == nullptr || destinationMemory == nullptr) {
        freeWork();
        acmStreamClose(stream, 0);
        return {AcmStep::Alloc, 0};
    }
    std::memcpy(sourceMemory, data, dataBytes);
    ACMSTREAMHEADER header = {};
    header.cbStruct = sizeof header;
    header.pbSrc = static_cast<LPBYTE>(sourceMemory);
    header.cbSrcLength = dataBytes;
    header.pbDst = static_cast<LPBYTE>(destinationMemory);
    header.cbDstLength = size + 1024;
    result = acmStreamPrepareHeader(stream, &header, 0);
    if (result != MMSYSERR_NOERROR) {
        freeWork();
        acmStreamClose(stream, 0);
        return {AcmStep::Prepare, result};
    }
    auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size) + 1024));
    if (block == nullptr) {
        acmStreamUnprepareHeader(stream, &header, 0);
        freeWork();
        acmStreamClose(stream, 0);
        return {AcmStep::Result, 0};
    }
    result = acmStreamConvert(stream, &header, 0);
    uint32_t used = 0;
    if (result == MMSYSERR_NOERROR) {
        used = header.cbDstLengthUsed;
        if (used > size + 1024) used = size + 1024;
        std::memcpy(block, destinationMemory, used);
    }
    // The header is unprepared first, while its stream and both buffers still exist.
    acmStreamUnprepareHeader(stream, &header, 0);
    freeWork();
    const MMRESULT closed = acmStreamClose(stream, 0);
    // A failed close also discards the output. If both went wrong, the conversion error is the one
    // reported.
    if (result != MMSYSERR_NOERROR || closed != MMSYSERR_NOERROR) {
        std::free(block);
        return {result != MMSYSERR_NOERROR ? AcmStep::Convert : AcmStep::Close,
                result != MMSYSERR_NOERROR ? result : closed};
    }
    converted->channels = destination.nChannels;
    converted->samplesPerSec = destination.nSamplesPerSec;
    converted->avgBytesPerSec = destination.nAvgBytesPerSec;
    converted->blockAlign = destination.nBlockAlign;
    converted->bitsPerSample = destination.wBitsPerSample;
    *out = block;
    *outBytes = used;
    return {};
}

}  // namespace platform
