// The sound half: the movie's Vorbis track decoded whole at load and played
// once through waveOut from that moment on.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/movies/theora_lib_abi.h"

struct TheoraAudio {
    std::vector<int16_t> pcm;  // interleaved
    int32_t channels = 0;
    int32_t rate = 0;
    void* device = nullptr;    // HWAVEOUT
    void* header = nullptr;    // WAVEHDR
};

TheoraAudio* CreateTheoraAudio();
void FreeTheoraAudio(TheoraAudio* audio);
// 1 a Vorbis track was found and started, 0 none (the movie is silent).
int32_t LoadTheoraAudio(TheoraAudio* audio, void* image, TheoraReadFn read, TheoraSizeFn size);
// Samples per channel played so far; 0 without sound.
int32_t TheoraAudioPosition(const TheoraAudio* audio);
