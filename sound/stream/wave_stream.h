// RIFF WAVE streams: PCM played from the file image, any other format
// converted to PCM once through the Audio Compression Manager.
#pragma once

#include <cstdint>

struct SoundStream;

// Where the "fmt " and "data" bodies of a RIFF WAVE image lie.
struct WaveChunks {
    uint32_t fmtOffset = 0;
    uint32_t fmtSize = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;  // cut to what the image holds
};

// Walks the chunks of a RIFF WAVE image from byte 12 up to the end the RIFF
// header gives, never beyond the image; false without a usable "fmt " (14
// bytes at least) and "data" chunk.
bool FindWaveChunks(const uint8_t* image, uint32_t imageSize, WaveChunks* chunks);
// ACM results as sound error codes; 0 for anything it does not name.
int32_t MapAcmResult(uint32_t result);

int32_t OpenWaveStream(SoundStream* stream);
// One half from the PCM data, looping at the loop end.
int32_t CopyPcmWithLoop(SoundStream* stream);
int32_t FillPcmHalf(SoundStream* stream);
int32_t SeekPcmMs(SoundStream* stream, int32_t ms);
