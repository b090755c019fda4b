// Writes the Ogg Theora movies the tests and the demo play: every frame one
// flat colour from a list, with an optional Vorbis sine tone beside it.
// Frame k shows colour (k / hold) mod the list's length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moviegen {

struct MovieSpec {
    int32_t width = 64;       // picture size; the coded frame is rounded up to 16
    int32_t height = 48;
    int32_t frames = 45;
    int32_t fps = 30;
    std::vector<uint32_t> colours = {0xFF0000};  // 0xRRGGBB
    int32_t hold = 1;         // frames each colour lasts before the next
    double toneHz = 0;        // 0: no sound track
    int32_t toneRate = 44100;
    double toneAmplitude = 0.5;
};

// Y'CbCr (BT.601, video range) of an RGB colour, as the writer codes it.
void RgbToYCbCr(uint32_t rgb, int* y, int* cb, int* cr);

// The file's bytes; empty when the encoder refused the settings.
std::vector<uint8_t> WriteTheoraMovie(const MovieSpec& spec);
bool WriteTheoraMovieFile(const MovieSpec& spec, const std::string& path);

}  // namespace moviegen
