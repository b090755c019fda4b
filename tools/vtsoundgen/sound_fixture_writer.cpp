/*
 * Computes a sine tone frame by frame and builds complete sound files from it in memory; WriteFile
 * alone touches the disk. For WAV, TonePcm lays the samples out as bytes and WavImage puts the
 * headers round them, with G711Wav recoding 16-bit samples in between for the two companded forms.
 * ToneOgg takes the same sample values as floats through libvorbis and libogg instead. The
 * functions share no state: each call returns its own byte vector, and an empty one from ToneOgg
 * means that the encoder setup failed.
 */
#include "tools/vtsoundgen/sound_fixture_writer.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace soundgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shifting puts the low byte first on any host, as RIFF wants. Bits above the sixteenth are
// dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
// Copies exactly four characters and no terminator, so shorter ids need their padding, as in "fmt
// ".
void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The product needs 64 bits: 48000 Hz for 100000 ms is 4800000000 before the division, more than
// 32 bits hold. The division drops part frames, so 11025 Hz for 1 ms gives 11.
uint32_t Frames(const ToneSpec& tone) { return static_cast<uint32_t>(static_cast<uint64_t>(tone.rate) * tone.ms / 1000); }

// The phase counts from the start of the whole tone in both halves. With 8000 frames the second
// frequency begins at frame 4000. A zero rate gives zero frames, so the callers' loops don't get
// as far as dividing by it.
double Sample(const ToneSpec& tone, uint32_t frame) {
    const bool second = tone.thenFrequency > 0 && frame >= Frames(tone) / 2;
    return tone.amplitude * std::sin(2.0 * kPi * (second ? tone.thenFrequency : tone.frequency) * frame / tone.rate);
}

}  // namespace

std::vector<uint8_t> TonePcm(const ToneSpec& tone) {
    std::vector<uint8_t> out;
    const uint32_t frames = Frames(tone);
    for (uint32_t f = 0; f < frames; ++f) {
        const double s = Sample(tone, f);
        for (uint16_t c = 0; c < tone.channels; ++c) {
            if (tone.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so full scale runs from 1 to
                // 255.
                out.push_back(static_cast<uint8_t>(std::lround(128 + s * 127)));
            } else if (tone.bits == 24) {
                const auto v = static_cast<int32_t>(std::lround(s * 8388607));
                out.push_back(static_cast<uint8_t>(v));
                out.push_back(static_cast<uint8_t>(v >> 8));
                out.push_back(static_cast<uint8_t>(v >> 16));
            } else {
                PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
            }
        }
    }
    return out;
}

// The body is built first because the RIFF size must be known before it is written. That size
// leaves out its own eight bytes of id and length: 16000 data bytes with a 16-byte fmt chunk give
// 4 + 24 + 8 + 16000 = 16036, in a file of 16044.
std::vector<uint8_t> WavImage(const WavFormat& f, const std::vector<uint8_t>& data, WavDamage damage) {
    std::vector<uint8_t> body;
    PutId(body, damage == WavDamage::NoWave ? "AVI " : "WAVE");
    if (damage != WavDamage::NoFmt) {
        // The oversize damage needs the field to exist, so it forces the 18-byte form even when
        // cbSize is -1.
        const bool withCb = f.cbSize >= 0 || damage == WavDamage::OversizeCbSize;
        PutId(body, "fmt ");
        PutU32(body, withCb ? 18 : 16);
        PutU16(body, f.tag);
        PutU16(body, f.channels);
        PutU32(body, f.rate);
        PutU32(body, f.avgBytesPerSec);
        PutU16(body, f.blockAlign);
        PutU16(body, f.bits);
        if (withCb) PutU16(body, damage == WavDamage::OversizeCbSize ? 0xFFF0 : static_cast<uint32_t>(f.cbSize));
    }
    if (damage != WavDamage::NoData) {
        PutId(body, "data");
        // Only the claimed size grows: 16000 bytes are announced as 1064576.
        PutU32(body, static_cast<uint32_t>(data.size()) + (damage == WavDamage::DataBeyondFile ? 1u << 20 : 0u));
        body.insert(body.end(), data.begin(), data.end());
        // RIFF chunks start on even offsets, so odd data gets a pad byte. The RIFF size counts it,
        // the data size doesn't.
        if (data.size() % 2 != 0 && damage != WavDamage::DataBeyondFile) body.push_back(0);
    }
    std::vector<uint8_t> out;
    PutId(out, damage == WavDamage::NoRiff ? "RIFX" : "RIFF");
    // The outer size grows by the same amount, so the two headers still agree and only the file
    // falls short.
    PutU32(out, static_cast<uint32_t>(body.size()) + (damage == WavDamage::DataBeyondFile ? 1u << 20 : 0u));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> ToneWav(const ToneSpec& tone) {
    WavFormat f;
    f.tag = 1;
    f.channels = tone.channels;
    f.rate = tone.rate;
    f.blockAlign = static_cast<uint16_t>(tone.channels * tone.bits / 8);
    f.avgBytesPerSec = f.blockAlign * tone.rate;
    f.bits = tone.bits;
    return WavImage(f, TonePcm(tone));
}

uint8_t EncodeMuLaw(int16_t sample) {
    // The clip keeps the biased value at 32767 or less, and the bias keeps it at 132 or more, so
    // the search below finds a leading bit between 0x4000 and 0x80. For 1000, s is 1132, the
    // leading bit 1024 gives exponent 3, the mantissa is 1, and 0x31 inverted is 0xCE.
    constexpr int kBias = 0x84, kClip = 32635;
    int s = sample;
    const int sign = s < 0 ? 0x80 : 0;
    if (s < 0) s = -s;
    if (s > kClip) s = kClip;
    s += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}

uint8_t EncodeALaw(int16_t sample) {
    int s = sample;
    const int sign = s >= 0 ? 0x80 : 0;
    // Negative samples map to -s - 1, so -1 becomes 0 and -32768 becomes 32767, which still fits
    // 15 bits.
    if (s < 0) s = -s - 1;
    if (s > 32767) s = 32767;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    // Exponents 0 and 1 both shift by four, since the lowest segment has no leading bit to drop.
    // For 1000 the exponent is 2 and the mantissa 15, so 0xAF becomes 0xFA after the XOR.
    const int mantissa = exponent == 0 ? (s >> 4) & 0x0F : (s >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>((sign | exponent << 4 | mantissa) ^ 0x55);
}

std::vector<uint8_t> G711Wav(const ToneSpec& tone, uint16_t tag) {
    ToneSpec sixteen = tone;
    sixteen.bits = 16;
    const std::vector<uint8_t> pcm = TonePcm(sixteen);
    std::vector<uint8_t> coded;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        // Undoes PutU16; the cast brings the sign back, so FF FF reads as -1.
        const auto v = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
        coded.push_back(tag == 6 ? EncodeALaw(v) : EncodeMuLaw(v));
    }
    WavFormat f;
    f.tag = tag;
    f.channels = tone.channels;
    f.rate = tone.rate;
    f.blockAlign = tone.channels;
    f.avgBytesPerSec = tone.rate * tone.channels;
    f.bits = 8;
    // Zero, unlike -1, writes the field, so the fmt chunk is 18 bytes long and announces no extra
    // bytes.
    f.cbSize = 0;
    return WavImage(f, coded);
}

std::vector<uint8_t> ToneOgg(const ToneSpec& tone) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, tone.channels, static_cast<long>(tone.rate), 0.4f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "vtsoundgen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(tone.serial));
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // The order is fixed: identification, comment, setup. The flush below closes their last page,
    // because Vorbis audio has to begin on a fresh one.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page page;
    // A page only points into libogg's buffers, which later calls reuse, so its bytes are copied
    // at once.
    auto putPage = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&os, &page) != 0) putPage(page);

    // Moves all that is ready from samples to blocks, packets and pages. pageout holds back a page
    // that isn't full yet, and the flush at the end writes what is left.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) putPage(page);
            }
        }
    };
    const uint32_t frames = Frames(tone);
    constexpr uint32_t kStep = 1024;
    for (uint32_t at = 0; at < frames; at += kStep) {
        // 8000 frames make seven steps of 1024 and a last one of 832.
        const uint32_t n = frames - at < kStep ? frames - at : kStep;
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (uint32_t i = 0; i < n; ++i)
            for (uint16_t c = 0; c < tone.channels; ++c) buffer[c][i] = static_cast<float>(Sample(tone, at + i));
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Zero samples mark the end of the stream, so the encoder gives out its remaining blocks and
    // flags the last packet. The final drain has to follow.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&os, &page) != 0) putPage(page);
    // Cleared in reverse order of setup; info goes last because dsp refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> Chained(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    std::vector<uint8_t> out = first;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace soundgen
