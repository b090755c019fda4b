/*
 * Keeps sound buffers as plain memory in one static state that the platform calls and the test
 * helpers share. CreateSoundBuffer files a record under a new handle; later calls look it up
 * through FakeBuffer, log what was asked and answer by the flags a test has set. Nothing here
 * moves a cursor with time: a test calls AdvanceFakeBuffer for that. Releasing only marks the
 * record, so it can still be inspected until ResetFakeSound drops it. ConvertWithAcm works apart
 * from the buffers and decodes G.711 data into a fresh block.
 */
#include "tests/fakes/fake_direct_sound.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

FakeDirectSound& FakeSound() {
    static FakeDirectSound state;
    return state;
}

void ResetFakeSound() { FakeSound() = FakeDirectSound{}; }

// An unknown handle, or one dropped by a reset, makes at() throw std::out_of_range rather than
// create an empty buffer.
FakeSoundBuffer& FakeBuffer(uintptr_t handle) { return FakeSound().buffers.at(handle); }

FakeSoundBuffer* LastFakeBuffer() {
    FakeDirectSound& s = FakeSound();
    // Map nodes stay in place while others are added, so the pointer holds until the next reset.
    return s.bufferOrder.empty() ? nullptr : &s.buffers.at(s.bufferOrder.back());
}

void AdvanceFakeBuffer(uintptr_t handle, uint32_t bytes, std::vector<uint8_t>* heard) {
    FakeSoundBuffer& b = FakeBuffer(handle);
    // Going byte by byte lets the cursor wrap in mid-run: in a buffer of 8 bytes, 5 steps from 6
    // end at 3. A buffer of no bytes ends the loop before the remainder by zero.
    for (uint32_t i = 0; i < bytes && b.bytes != 0; ++i) {
        if (heard != nullptr) heard->push_back(b.data[b.playCursor]);
        b.playCursor = (b.playCursor + 1) % b.bytes;
    }
}

int16_t DecodeMuLaw(uint8_t value) {
    // Mu-law bytes are stored inverted. 0xFF becomes 0 and gives 0x84 - 0x84 = 0; 0x00 becomes
    // 0xFF and gives ((120 + 132) << 7) - 132 = 32124, returned negative.
    value = static_cast<uint8_t>(~value);
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 7;
    const int mantissa = value & 0x0F;
    int sample = ((mantissa << 3) + 0x84) << exponent;
    sample -= 0x84;
    return static_cast<int16_t>(sign != 0 ? -sample : sample);
}

int16_t DecodeALaw(uint8_t value) {
    // A set sign bit means positive here, the reverse of mu-law. 0xD5 becomes 0x80 and gives 8;
    // 0xAA becomes 0xFF and gives (240 + 264) << 6 = 32256.
    value ^= 0x55;
    const int sign = value & 0x80;
    const int exponent = (value >> 4) & 7;
    int sample = (value & 0x0F) << 4;
    sample = exponent == 0 ? sample + 8 : ((sample + 0x108) << (exponent - 1));
    return static_cast<int16_t>(sign != 0 ? sample : -sample);
}

namespace platform {

namespace {
// Outside the state, so a reset does not restart it and a handle kept from an earlier test cannot
// match a new buffer.
uintptr_t nextBuffer = 0x5000;
constexpr SoundDeviceHandle kFakeDevice = 0xD5;
}  // namespace

uint32_t CreateSoundDevice(SoundDeviceHandle* device) {
    FakeSound().deviceCalls.push_back("create");
    *device = FakeSound().createResult == kDsOk ? kFakeDevice : 0;
    return FakeSound().createResult;
}

bool SetSoundCooperativeLevel(SoundDeviceHandle, uintptr_t, bool priority) {
    FakeSound().deviceCalls.push_back(priority ? "priority" : "normal");
    return !FakeSound().cooperativeFails;
}

void ReleaseSoundDevice(SoundDeviceHandle) { FakeSound().deviceCalls.push_back("release"); }

uint32_t CreateSoundBuffer(SoundDeviceHandle, const PcmFormat& format, uint32_t bytes, SoundBufferHandle* buffer) {
    *buffer = 0;
    // A refused creation leaves the handle 0 and adds no record, so bufferOrder lists only buffers
    // that exist.
    if (FakeSound().bufferResult != kDsOk) return FakeSound().bufferResult;
    FakeSoundBuffer b;
    b.format = format;
    b.bytes = bytes;
    b.data.assign(bytes, 0xEE);  // never written yet: a byte no decoder makes by chance
    const uintptr_t handle = nextBuffer++;
    // Moved, not copied: a buffer of a second of sound is megabytes.
    FakeSound().buffers[handle] = std::move(b);
    FakeSound().bufferOrder.push_back(handle);
    *buffer = handle;
    return kDsOk;
}

void ReleaseSoundBuffer(SoundBufferHandle buffer) { FakeBuffer(buffer).released = true; }

bool GetSoundBufferCursors(SoundBufferHandle buffer, uint32_t* play, uint32_t* write) {
    FakeSoundBuffer& b = FakeBuffer(buffer);
    // On failure both outputs stay as they were. Otherwise the write cursor wraps too: 1000 bytes,
    // play at 950 and a lead of 100 give 50.
    if (b.cursorFails || b.released) return false;
    *play = b.playCursor;
    *write = b.bytes != 0 ? (b.playCursor + b.writeLead) % b.bytes : 0;
    return true;
}

bool WriteSoundBuffer(SoundBufferHandle buffer, uint32_t offset, const uint8_t* data, uint32_t bytes) {
    FakeSoundBuffer& b = FakeBuffer(buffer);
    if (b.writeFails || b.released || offset >= b.bytes || bytes > b.bytes) return false;
    // What does not fit before the end goes to the start: 30 bytes at offset 80 of 100 put 20 at
    // the end and 10 at the front.
    const uint32_t first = std::min(bytes, b.bytes - offset);
    std::memcpy(b.data.data() + offset, data, first);
    std::memcpy(b.data.data(), data + first, bytes - first);
    b.writes.emplace_back(offset, bytes);
    return true;
}

bool ReadSoundBufferAtPlayCursor(SoundBufferHandle buffer, uint32_t bytes, uint8_t* out) {
    FakeSoundBuffer& b = FakeBuffer(buffer);
    if (b.cursorFails || b.lockFails || b.released || bytes > b.bytes) return false;
    // The first region ends at the buffer's end, as DirectSound's does.
    uint32_t first = std::min(bytes, b.bytes - b.playCursor);
    // The cut is held at zero, as the unsigned subtraction would wrap. A request that does not fit
    // in this one region fails instead of being read in two pieces.
    first = first > b.firstRegionCut ? first - b.firstRegionCut : 0;
    if (first < bytes) return false;
    std::memcpy(out, b.data.data() + b.playCursor, bytes);
    return true;
}

bool PlaySoundBufferLooping(SoundBufferHandle buffer) {
    FakeSoundBuffer& b = FakeBuffer(buffer);
    // Counted before the refusal, so plays holds attempts, not successes.
    ++b.plays;
    if (b.playFails || FakeSound().playFails) return false;
    b.playing = true;
    return true;
}

bool StopSoundBufferPlayback(SoundBufferHandle buffer) {
    FakeSoundBuffer& b = FakeBuffer(buffer);
    ++b.stops;
    b.playing = false;
    return true;
}

bool SetSoundBufferVolume(SoundBufferHandle buffer, int32_t volume) {
    FakeBuffer(buffer).volumes.push_back(volume);
    return true;
}

bool SetSoundBufferPan(SoundBufferHandle buffer, int32_t pan) {
    FakeBuffer(buffer).pans.push_back(pan);
    return true;
}

bool SetSoundBufferFrequency(SoundBufferHandle buffer, uint32_t frequency) {
    FakeBuffer(buffer).frequencies.push_back(frequency);
    return true;
}

void SleepSoundThread(uint32_t ms) {
    FakeSound().threadSleeps.push_back(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

AcmOutcome ConvertWithAcm(const uint8_t* sourceFormat, size_t, const uint8_t* data, uint32_t dataBytes,
                          PcmFormat* converted, uint8_t** out, uint32_t* outBytes) {
    FakeDirectSound& s = FakeSound();
    const uint16_t tag = static_cast<uint16_t>(sourceFormat[0] | sourceFormat[1] << 8);
    if (s.acmFailStep != AcmStep::None) return {s.acmFailStep, s.acmFailResult};
    if (tag != 6 && tag != 7) return {AcmStep::Suggest, 512};
    const uint16_t channels = static_cast<uint16_t>(sourceFormat[2] | sourceFormat[3] << 8);
    uint32_t rate = 0;
    std::memcpy(&rate, sourceFormat + 4, 4);
    const uint16_t align = static_cast<uint16_t>(sourceFormat[12] | sourceFormat[13] << 8);
    // The G.711 codec takes one byte per channel, mono or stereo only.
    if (channels < 1 || channels > 2 || align != channels) return {AcmStep::Open, 512};
    // Each source byte becomes one 16-bit sample, low byte first. The block passes to the caller
    // through out and, coming from calloc, must be given back with free.
    auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(dataBytes) * 2 + 1024));
    for (uint32_t i = 0; i < dataBytes; ++i) {
        const int16_t v = tag == 7 ? DecodeMuLaw(data[i]) : DecodeALaw(data[i]);
        block[2 * i] = static_cast<uint8_t>(v);
        block[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    ++s.conversions;
    *converted = PcmFormat{channels, rate, rate * channels * 2u, static_cast<uint16_t>(channels * 2), 16};
    *out = block;
    *outBytes = dataBytes * 2;
    return {};
}

}  // namespace platform
