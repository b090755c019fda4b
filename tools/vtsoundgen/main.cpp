// vtsoundgen: writes a sound fixture. See README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/common/tool_options.h"
#include "tools/vtsoundgen/sound_fixture_writer.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  vtsoundgen wav|mulaw|alaw|ogg OUT [options]   a tone as WAV (PCM, mu-law,\n"
    "                                                A-law) or Ogg Vorbis\n"
    "  vtsoundgen chained OUT     two short Ogg tones back to back\n"
    "  vtsoundgen garbage OUT     bytes that are not an Ogg file\n"
    "  vtsoundgen --help | --version\n"
    "\n"
    "Options (each takes a value):\n"
    "  --channels N      channels (default 1)\n"
    "  --rate HZ         samples a second (default 8000)\n"
    "  --bits 8|16|24    bits a sample, PCM WAV only (default 16)\n"
    "  --freq HZ         the tone's frequency (default 441)\n"
    "  --then-freq HZ    a second tone for the second half\n"
    "  --amp 0..1        the tone's amplitude (default 0.5)\n"
    "  --ms N            length in milliseconds (default 1000)\n"
    "  --tag N           the WAV format tag written (default 1, PCM)\n"
    "  -h, --help        this text\n"
    "  --version         the tool's version\n"
    "\n"
    "Damage on purpose, for tests:\n"
    "  --damage no-riff|no-wave|no-fmt|no-data|data-beyond|cbsize\n"
    "                    a WAV without that chunk or tag, with data running past\n"
    "                    the end, or with an oversized extra-format size\n";

int Refuse(const std::string& message) { return vttools::RefuseCommandLine("vtsoundgen", message); }

}  // namespace

// The kind and OUT come first, then options as name and value pairs, and the kind itself is judged
// last. The whole file is built in memory before OUT is opened, so a refused command line or a
// failed encoder leaves an existing OUT untouched.
int main(int argc, char** argv) {
    // Help and version are looked for over the whole line before anything else is judged, so
    // --help is answered even behind a bad option or in the place of a value.
    for (int i = 1; i < argc; ++i)
        if (vttools::AnswerHelpOrVersion("vtsoundgen", argv[i], kUsage)) return 0;
    // This stands before the count test so that a lone "--foo" is reported as an unknown option,
    // not as a missing OUT.
    if (argc > 1 && argv[1][0] == '-') return Refuse(std::string("unknown option ") + argv[1]);
    if (argc < 3) return Refuse("a kind and an OUT file are needed");
    const std::string kind = argv[1];
    const std::string out = argv[2];
    soundgen::ToneSpec tone;
    // A negative tag means that none was chosen, and the wav branch then writes 1.
    int tag = -1;
    soundgen::WavDamage damage = soundgen::WavDamage::None;
    // Each turn takes a name and its value, hence the step of two. A repeated option overwrites
    // the earlier one.
    for (int i = 3; i < argc; i += 2) {
        const std::string option = argv[i];
        // An odd argument is left over at the end. rfind with position 0 can match only at the
        // start, so it serves as a prefix test.
        if (i + 1 >= argc) return Refuse(option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown argument " + option);
        const char* value = argv[i + 1];
        // Only --tag is parsed with base 0, so it takes hexadecimal too: 0x11 and 17 give the same
        // tag.
        if (option == "--channels") tone.channels = static_cast<uint16_t>(std::atoi(value));
        else if (option == "--rate") tone.rate = static_cast<uint32_t>(std::atol(value));
        else if (option == "--bits") tone.bits = static_cast<uint16_t>(std::atoi(value));
        else if (option == "--freq") tone.frequency = std::atof(value);
        else if (option == "--amp") tone.amplitude = std::atof(value);
        else if (option == "--then-freq") tone.thenFrequency = std::atof(value);
        else if (option == "--ms") tone.ms = static_cast<uint32_t>(std::atol(value));
        else if (option == "--tag") tag = static_cast<int>(std::strtol(value, nullptr, 0));
        else if (option == "--damage") {
            const std::string d = value;
            if (d == "no-riff") damage = soundgen::WavDamage::NoRiff;
            else if (d == "no-wave") damage = soundgen::WavDamage::NoWave;
            else if (d == "no-fmt") damage = soundgen::WavDamage::NoFmt;
            else if (d == "no-data") damage = soundgen::WavDamage::NoData;
            else if (d == "data-beyond") damage = soundgen::WavDamage::DataBeyondFile;
            else if (d == "cbsize") damage = soundgen::WavDamage::OversizeCbSize;
            else return Refuse("unknown damage " + d);
        } else {
            return Refuse("unknown option " + option);
        }
    }
    std::vector<uint8_t> bytes;
    if (kind == "wav") {
        soundgen::WavFormat f;
        // The tag changes the header alone; the samples stay PCM whatever number is written here.
        f.tag = tag >= 0 ? static_cast<uint16_t>(tag) : 1;
        f.channels = tone.channels;
        f.rate = tone.rate;
        f.bits = tone.bits;
        // Two channels of 16 bits give 2 * 16 / 8 = 4 bytes a frame, and at 8000 Hz 32000 bytes a
        // second. The next line reads blockAlign, so it has to follow.
        f.blockAlign = static_cast<uint16_t>(tone.channels * tone.bits / 8);
        f.avgBytesPerSec = f.blockAlign * tone.rate;
        bytes = soundgen::WavImage(f, soundgen::TonePcm(tone), damage);
    } else if (kind == "mulaw" || kind == "alaw") {
        bytes = soundgen::G711Wav(tone, kind == "mulaw" ? 7 : 6);
    } else if (kind == "ogg") {
        bytes = soundgen::ToneOgg(tone);
    } else if (kind == "chained") {
        // Both links have the full --ms length, so the default makes two seconds. The serial goes
        // up by one because the links of a chain need different ones, and 441 Hz becomes 882 Hz in
        // the second.
        soundgen::ToneSpec second = tone;
        second.serial = tone.serial + 1;
        second.frequency = tone.frequency * 2;
        bytes = soundgen::Chained(soundgen::ToneOgg(tone), soundgen::ToneOgg(second));
    } else if (kind == "garbage") {
        // The bytes run 11, 48, 85 and so on, the same on each run. Neighbours differ by 37 modulo
        // 256, so the "OggS" page mark, with its two equal letters, can't turn up by chance.
        for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
    } else {
        return Refuse("unknown kind " + kind);
    }
    // ToneOgg answers with no bytes when the encoder refuses the channels or rate. The empty test
    // comes first, so WriteFile isn't called and no file is created then.
    if (bytes.empty() || !soundgen::WriteFile(out, bytes)) {
        std::fprintf(stderr, "vtsoundgen: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
