// Writes the sound fuzzer's seeds: small WAV files of each layout and Ogg
// tones, each behind the four control bytes the fuzzer reads first.
#include <string>
#include <vector>

#include "tools/vtsoundgen/sound_fixture_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    auto put = [&dir](const char* name, uint8_t kind, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> out = {kind, 30, 10, 0x02};
        out.insert(out.end(), body.begin(), body.end());
        soundgen::WriteFile(dir + "/" + name, out);
    };
    soundgen::ToneSpec tone;
    tone.rate = 8000;
    tone.ms = 300;
    tone.bits = 8;
    put("pcm8.wav", 0, soundgen::ToneWav(tone));
    tone.bits = 24;
    tone.channels = 2;
    put("pcm24.wav", 0, soundgen::ToneWav(tone));
    tone.channels = 1;
    put("mulaw.wav", 0, soundgen::G711Wav(tone, 7));
    put("alaw.wav", 0, soundgen::G711Wav(tone, 6));
    put("ogg.ogg", 1, soundgen::ToneOgg(tone));
    return 0;
}
