// A recording DirectSound and Audio Compression Manager for native tests:
// every buffer keeps its bytes, its settings and the calls made on it, and a
// test moves its play cursor, hearing what the cursor passes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sound_api.h"

struct FakeSoundBuffer {
    platform::PcmFormat format;
    uint32_t bytes = 0;
    std::vector<uint8_t> data;
    uint32_t playCursor = 0;
    uint32_t writeLead = 0;  // the write cursor runs this far ahead of the play cursor
    bool playing = false;
    bool released = false;
    std::vector<int32_t> volumes;
    std::vector<int32_t> pans;
    std::vector<uint32_t> frequencies;
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // offset, bytes
    int plays = 0;
    int stops = 0;
    bool cursorFails = false;
    bool writeFails = false;
    bool playFails = false;
    bool lockFails = false;       // the meters' Lock
    uint32_t firstRegionCut = 0;  // the meters' Lock gives this many bytes less in its first region
};

struct FakeDirectSound {
    uint32_t createResult = platform::kDsOk;
    bool cooperativeFails = false;
    uint32_t bufferResult = platform::kDsOk;
    bool playFails = false;  // every buffer refuses Play
    std::vector<std::string> deviceCalls;  // "create", "priority", "normal", "release"
    std::map<uintptr_t, FakeSoundBuffer> buffers;
    std::vector<uintptr_t> bufferOrder;  // handles in order of creation
    // The conversion: tags 6 (A-law) and 7 (mu-law) decode to 16-bit PCM;
    // any other tag cannot be suggested (ACMERR_NOTPOSSIBLE).
    platform::AcmStep acmFailStep = platform::AcmStep::None;
    uint32_t acmFailResult = 0;
    int conversions = 0;
    // The sound thread's sleeps (real sleeps, apart from the test clock).
    std::vector<uint32_t> threadSleeps;
};

FakeDirectSound& FakeSound();
void ResetFakeSound();
FakeSoundBuffer& FakeBuffer(uintptr_t handle);
// The buffer created last; nullptr when none.
FakeSoundBuffer* LastFakeBuffer();
// Moves the play cursor forward, appending the bytes it passes to heard.
void AdvanceFakeBuffer(uintptr_t handle, uint32_t bytes, std::vector<uint8_t>* heard);
// G.711 decoders, as the system's codec decodes.
int16_t DecodeMuLaw(uint8_t value);
int16_t DecodeALaw(uint8_t value);
