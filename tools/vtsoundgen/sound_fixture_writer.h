// Writes the sound files the tests play: RIFF WAVE images (PCM, G.711 and
// foreign tags, whole or damaged on purpose) and Ogg Vorbis tones encoded
// with libvorbisenc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

struct ToneSpec {
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;         // 8, 16 or 24 for PCM
    double frequency = 441.0;   // Hz
    double amplitude = 0.5;     // of full scale
    uint32_t ms = 1000;
    uint32_t serial = 0x56544E44;  // Ogg logical stream; links of a chain differ
    double thenFrequency = 0;      // when set, the second half of the tone is at this frequency
};

// The WAV header's fields, as written (a test may write nonsense on purpose).
struct WavFormat {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint32_t avgBytesPerSec = 8000;
    uint16_t blockAlign = 1;
    uint16_t bits = 8;
    int32_t cbSize = -1;  // -1: a 16-byte fmt chunk without the field
};

enum class WavDamage {
    None,
    NoRiff,         // the first id is not "RIFF"
    NoWave,         // the form type is not "WAVE"
    NoFmt,          // no "fmt " chunk
    NoData,         // no "data" chunk
    DataBeyondFile, // the data chunk claims 1 MB more than the file holds
    OversizeCbSize, // cbSize far beyond the fmt chunk
};

// Interleaved samples of a sine tone (8-bit unsigned, 16/24-bit signed little-endian).
std::vector<uint8_t> TonePcm(const ToneSpec& tone);
std::vector<uint8_t> WavImage(const WavFormat& format, const std::vector<uint8_t>& data,
                              WavDamage damage = WavDamage::None);
// A PCM WAV of the tone.
std::vector<uint8_t> ToneWav(const ToneSpec& tone);
// The tone as 16-bit samples, then G.711-encoded: tag 7 mu-law, tag 6 A-law.
std::vector<uint8_t> G711Wav(const ToneSpec& tone, uint16_t tag);
uint8_t EncodeMuLaw(int16_t sample);
uint8_t EncodeALaw(int16_t sample);

// An Ogg Vorbis tone (quality 0.4), one logical stream.
std::vector<uint8_t> ToneOgg(const ToneSpec& tone);
// Two files one after the other: a chained Ogg.
std::vector<uint8_t> Chained(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace soundgen
