// Streams on the fake DirectSound: what the buffer plays, to the byte, for
// each format, across spills, loops, seeks and leading silence; the damaged
// files and their error codes.
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <string>

#include "sound/stream/ogg_stream.h"
#include "sound/stream/wave_stream.h"
#include "tests/core/cp932_text.h"
#include "tests/sound/sound_test_support.h"
#include "tools/vtsoundgen/sound_fixture_writer.h"

namespace {

using soundgen::ToneSpec;
using soundgen::WavDamage;
using soundgen::WavFormat;

// A byte pattern no two frames repeat soon: shifts and cuts show at once.
std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    // The factor 7 alone would repeat every 256 bytes; the slow term i / 251 shifts each round.
    // Byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1.
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return out;
}

// Builds a consistent header, such as 2 x 24 / 8 = 6 bytes a frame and 6 x 22050 = 132300 bytes a
// second. The damage tests then change single fields, and the derived ones keep their old values.
WavFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    WavFormat f;
    f.channels = channels;
    f.rate = rate;
    f.bits = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * rate;
    return f;
}

// Decodes the whole file in one run with vorbisfile, without the halves, spills and loops of the
// stream code, so it can serve as the expected result. It shares only the memory callbacks with
// that code. A file that does not open gives an empty result, which the caller has to check.
std::vector<uint8_t> ReferenceOggDecode(const std::vector<uint8_t>& ogg) {
    SoundStream s = {};
    // The stream only borrows the image for reading and never frees it here, so casting away const
    // does no harm.
    s.fileImage = const_cast<uint8_t*>(ogg.data());
    s.fileImageSize = static_cast<uint32_t>(ogg.size());
    ov_callbacks callbacks = {OggMemRead, [](void* d, ogg_int64_t o, int w) { return OggMemSeek(d, o, w); },
                              OggMemClose, OggMemTell};
    OggVorbis_File file;
    std::vector<uint8_t> out;
    if (ov_open_callbacks(&s, &file, nullptr, 0, callbacks) != 0) return out;
    char chunk[4096];
    int section = 0;
    // The arguments 0, 2, 1 ask for little-endian signed 16-bit samples. ov_read returns 0 at the
    // end and a negative number on an error, so both end the loop.
    long n;
    while ((n = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &section)) > 0) out.insert(out.end(), chunk, chunk + n);
    ov_clear(&file);
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes the bytes from the first offset up to but not including the second. Nothing is checked, so
// both must lie within the vector, in order.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to));
}

using SoundStreams = SoundTest;

TEST_F(SoundStreams, EachFormatPlaysItsSourceExactly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        uint8_t kind;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> mono8 = Pattern(8000 * 2);
    // The 400 extra bytes make the sound end inside a millisecond: 176800 bytes last 1002.3 ms, so
    // 1002 ms or 176752 bytes are played and the last 48 are not.
    const std::vector<uint8_t> stereo16 = Pattern(44100 * 4 + 400);
    const std::vector<uint8_t> stereo24 = Pattern(22050 * 6 * 2);
    const std::vector<uint8_t> six16 = Pattern(8000 * 12);
    ToneSpec tone;
    tone.rate = 8000;
    tone.ms = 1500;
    const std::vector<uint8_t> mulaw = soundgen::G711Wav(tone, 7);
    std::vector<uint8_t> mulawPcm;
    // The offset 46 is the 12-byte RIFF header, the 8-byte fmt chunk header with its 18 bytes, and
    // the 8-byte data chunk header.
    for (size_t i = 46; i < mulaw.size(); ++i) {  // the coded samples behind the 18-byte fmt header
        const int16_t v = DecodeMuLaw(mulaw[i]);
        // Low byte first, as 16-bit samples lie in the buffer.
        mulawPcm.push_back(static_cast<uint8_t>(v));
        mulawPcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    ToneSpec oggTone;
    oggTone.channels = 2;
    oggTone.rate = 44100;
    oggTone.ms = 1500;
    const std::vector<uint8_t> ogg = soundgen::ToneOgg(oggTone);
    const Case cases[] = {
        {"8 kHz 8-bit mono", soundgen::WavImage(Pcm(1, 8000, 8), mono8), kSoundKindWave, mono8},
        {"44.1 kHz 16-bit stereo", soundgen::WavImage(Pcm(2, 44100, 16), stereo16), kSoundKindWave, stereo16},
        {"22.05 kHz 24-bit stereo", soundgen::WavImage(Pcm(2, 22050, 24), stereo24), kSoundKindWave, stereo24},
        {"8 kHz 16-bit six channels", soundgen::WavImage(Pcm(6, 8000, 16), six16), kSoundKindWave, six16},
        {"mu-law", mulaw, kSoundKindWave, mulawPcm},
        {"Ogg stereo", ogg, kSoundKindOgg, ReferenceOggDecode(ogg)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectNode* node = AddSound((std::string("S0/") + c.name[0]).c_str());
        ASSERT_EQ(Load(node, c.image, c.kind), 0);
        SoundStream* s = Stream(node);
        // One pass to the loop end and then stop; 0 would loop without end.
        s->loopsLeft = 1;
        s->playCount = 1;
        ASSERT_EQ(Start(node), 0);
        ASSERT_FALSE(c.expected.empty());
        // The loop end is a whole ms: the bytes of a last partial ms are not played.
        const int64_t played = SoundMsToBytes(s, s->loopEnd) / s->format.blockAlign * s->format.blockAlign;
        ASSERT_LE(static_cast<size_t>(played), c.expected.size());
        // Bounds what may be missing: less than one millisecond of bytes, plus 12 for the largest
        // frame here, six channels of 16 bits. Without it a sound that was cut far too short would
        // still match its expected start.
        ASSERT_GT(played, static_cast<int64_t>(c.expected.size()) - static_cast<int64_t>(s->bytesPerSecond / 1000) - 12);
        const std::vector<uint8_t> expected = Slice(c.expected, 0, static_cast<size_t>(played));
        const std::vector<uint8_t> heard = Hear(node, static_cast<uint32_t>(expected.size()));
        ASSERT_EQ(heard.size(), expected.size());
        EXPECT_TRUE(heard == expected) << "first difference at "
                                       << std::mismatch(heard.begin(), heard.end(), expected.begin()).first -
                                              heard.begin()
                                       << " of " << heard.size();
        // Gives up the image and buffers, so that the next case loads into an empty stream.
        Drop(s);
    }
}

TEST_F(SoundStreams, LengthAndFormatOfEachKind) {
    ObjectNode* node = AddSound("S0/len");
    // 1.5 s exactly, and 1234 bytes at 8000 bytes a second: 154 ms, not whole seconds.
    ASSERT_EQ(Load(node, soundgen::WavImage(Pcm(1, 8000, 8), Pattern(1234)), kSoundKindWave), 0);
    // 1234 / 8 = 154.25, cut to whole milliseconds.
    EXPECT_EQ(Stream(node)->length, 154);
    EXPECT_EQ(Stream(node)->loopEnd, 154);
    EXPECT_EQ(Stream(node)->pcmSource, kPcmFromWave);
    Drop(Stream(node));
    ToneSpec tone;
    tone.rate = 8000;
    tone.ms = 1500;
    ASSERT_EQ(Load(node, soundgen::G711Wav(tone, 7), kSoundKindWave), 0);
    // The 12000 coded bytes become 24000 bytes at 16000 a second, which is 1500 ms. Measuring the
    // coded size against the converted rate would give 750.
    EXPECT_EQ(Stream(node)->length, 1500) << "from the converted size";
    EXPECT_EQ(Stream(node)->pcmSource, kPcmFromAcm);
    EXPECT_EQ(Stream(node)->format.bitsPerSample, 16);
    EXPECT_EQ(FakeSound().conversions, 1);
    Drop(Stream(node));
    ASSERT_EQ(Load(node, soundgen::ToneOgg(tone), kSoundKindOgg), 0);
    EXPECT_EQ(Stream(node)->length, 1500);
    EXPECT_EQ(Stream(node)->pcmSource, kPcmFromOgg);
    EXPECT_EQ(Stream(node)->bytesPerSecond, 16000u);
    const FakeSoundBuffer* b = LastFakeBuffer();
    // The buffer holds one second of sound, here 8000 frames of 2 bytes, and is filled one half at
    // a time.
    EXPECT_EQ(b->bytes, 16000u);
    EXPECT_EQ(b->format.bitsPerSample, 16);
}

TEST_F(SoundStreams, LoopRegionPlaysItsPassesThenSilenceAndTheTrackerEndsIt) {
    const std::vector<uint8_t> data = Pattern(8000);  // 1 s at 8 kHz 8-bit mono
    ObjectNode* node = AddSound("S0/loop");
    ASSERT_EQ(Load(node, soundgen::WavImage(Pcm(1, 8000, 8), data), kSoundKindWave), 0);
    SoundStream* s = Stream(node);
    // At 8 bytes a millisecond the region from 250 to 750 ms is bytes 2000 to 6000.
    s->loopStart = 250;
    s->loopEnd = 750;
    // The count includes the first pass, which runs from the start of the sound to the loop end:
    // 6000 + 4000 + 4000 = 14000 bytes in all.
    s->loopsLeft = 3;
    s->playCount = 3;
    ASSERT_EQ(Start(node), 0);
    // Kept because the end of the sound clears the handle in the stream.
    const uintptr_t buffer = s->buffer;
    const std::vector<uint8_t> expected =
        Concat({Slice(data, 0, 6000), Slice(data, 2000, 6000), Slice(data, 2000, 6000)});
    const std::vector<uint8_t> heard = Hear(node, 20000, 500);
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_TRUE(Slice(heard, 0, expected.size()) == expected);
    EXPECT_EQ(s->state, kSoundIdle) << "ended after its third pass";
    EXPECT_TRUE(FakeBuffer(buffer).released);
    EXPECT_EQ(s->buffer, 0u);
    // Silence in unsigned 8-bit samples is the midpoint 0x80; zeros would be heard as a click.
    for (size_t i = expected.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0x80) << "8-bit silence at " << i;
}

TEST_F(SoundStreams, TwentyFourBitStereoLoopsWithoutShifting) {
    const std::vector<uint8_t> data = Pattern(6 * 8000);  // 1 s at 8 kHz
    ObjectNode* node = AddSound("S0/l24");
    ASSERT_EQ(Load(node, soundgen::WavImage(Pcm(2, 8000, 24), data), kSoundKindWave), 0);
    SoundStream* s = Stream(node);
    // One millisecond is 48 bytes, so the region is bytes 4800 to 43200, both on a 6-byte frame.
    s->loopStart = 100;
    s->loopEnd = 900;
    ASSERT_EQ(Start(node), 0);
    const std::vector<uint8_t> loop = Slice(data, 4800, 43200);
    // Four passes, because a slip adds up: sizes such as 4096 are no multiple of 6, and a cut
    // inside a frame would shift every sample behind it.
    const std::vector<uint8_t> expected = Concat({Slice(data, 0, 43200), loop, loop, loop});
    const std::vector<uint8_t> heard = Hear(node, static_cast<uint32_t>(expected.size()));
    EXPECT_TRUE(heard == expected);
}

TEST_F(SoundStreams, SpillCarriesDecodedBytesIntoTheNextHalf) {
    // 4000-byte halves read in 4096-byte chunks: every half spills.
    const std::vector<uint8_t> data = Pattern(8000 * 3);
    ObjectNode* node = AddSound("S0/spill");
    ASSERT_EQ(Load(node, soundgen::WavImage(Pcm(1, 8000, 8), data), kSoundKindWave), 0);
    ASSERT_EQ(SoundHalfBytes(Stream(node)), 4000u);
    Stream(node)->loopsLeft = 1;
    ASSERT_EQ(Start(node), 0);
    // 4096 read less 4000 used leaves 96. The next half begins with these and needs 3904 more, so
    // another full chunk would leave 192 and the amount carried grows from half to half.
    EXPECT_EQ(Stream(node)->spillLength, 96);
    // The 24000 bytes span six halves, so a spill lost, doubled or out of order in any of them
    // shows up.
    EXPECT_TRUE(Hear(node, 24000, 1000) == data);
}

TEST_F(SoundStreams, NegativeStartGivesWholeFramesOfLeadingSilence) {
    struct Case {
        WavFormat format;
        uint32_t silence;
        uint8_t silent;
    };
    const Case cases[] = {
        {Pcm(1, 8000, 8), 4000, 0x80},
        {Pcm(2, 44100, 16), 88200, 0x00},
        {Pcm(2, 11025, 24), 33072, 0x00},  // 33075 rounded down to 6-byte frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.bits);
        const std::vector<uint8_t> data = Pattern(c.format.blockAlign * c.format.rate);
        ObjectNode* node = AddSound("S0/lead");
        ASSERT_EQ(Load(node, soundgen::WavImage(c.format, data), kSoundKindWave), 0);
        SoundStream* s = Stream(node);
        // Checks the figures of the seek by itself before the sound is started from the same
        // position.
        ASSERT_EQ(SeekSound(s, -500), 0);
        EXPECT_EQ(s->pendingSilence, c.silence);
        // The position keeps the exact distance, -33075 for the 24-bit case, while the silence is
        // cut to 33072 bytes, 5512 whole frames.
        EXPECT_EQ(s->decodedPosition, -static_cast<int64_t>(c.format.blockAlign * c.format.rate / 2));
        // Drops what the seek left behind, so the silence heard below comes from the start
        // position alone.
        s->pendingSilence = 0;
        s->startPosition = -500;
        s->loopsLeft = 1;
        ASSERT_EQ(Start(node), 0);
        const std::vector<uint8_t> heard = Hear(node, c.silence + 1000);
        for (uint32_t i = 0; i < c.silence; ++i) ASSERT_EQ(heard[i], c.silent) << i;
        // The first frame of the file must follow the silence directly; a partial frame of silence
        // would shift everything behind it.
        const std::vector<uint8_t> start = Slice(heard, c.silence, c.silence + 1000);
        EXPECT_TRUE(start == Slice(data, 0, 1000))
            << "at " << std::mismatch(start.begin(), start.end(), data.begin()).first - start.begin();
        Drop(s);
    }
}

TEST_F(SoundStreams, SeekAtOrPastTheEndLandsTenMsBeforeIt) {
    ObjectNode* node = AddSound("S0/seek");
    ASSERT_EQ(Load(node, soundgen::WavImage(Pcm(1, 8000, 8), Pattern(8000)), kSoundKindWave), 0);
    for (int32_t t : {1000, 5000}) {
        ASSERT_EQ(SeekSound(Stream(node), t), 0);
        // The sound lasts 1000 ms, so both targets land at 990 ms, which is 990 x 8 = 7920 bytes.
        EXPECT_EQ(Stream(node)->sourcePosition, 7920);
    }
    ToneSpec tone;
    tone.rate = 8000;
    ObjectNode* ogg = AddSound("S0/seekogg");
    ASSERT_EQ(Load(ogg, soundgen::ToneOgg(tone), kSoundKindOgg), 0);
    ASSERT_EQ(SeekSound(Stream(ogg), 1000), 0);
    // For Ogg the source position counts frames and the decoded position counts bytes, so 7920
    // frames of 2 bytes give 15840.
    EXPECT_EQ(Stream(ogg)->sourcePosition, 7920);
    EXPECT_EQ(Stream(ogg)->decodedPosition, 15840);
}

TEST_F(SoundStreams, OddSecondsRewriteEveryByteOfTheBuffer) {
    ObjectNode* node = AddSound("S0/odd");
    ASSERT_EQ(Load(node, soundgen::WavImage(Pcm(1, 11025, 8), Pattern(11025 * 3)), kSoundKindWave), 0);
    SoundStream* s = Stream(node);
    // An odd second is rounded down to an even size so that the buffer splits into two halves of
    // 5512 bytes, while the byte rate stays exact for the time arithmetic.
    EXPECT_EQ(s->bufferBytes, 11024u);
    EXPECT_EQ(s->bytesPerSecond, 11025u);
    ASSERT_EQ(Start(node), 0);
    // Two full turns of the buffer, so both halves have been refilled after the start.
    Hear(node, 11024 * 2);
    std::vector<bool> written(s->bufferBytes, false);
    // Marks each write, wrapping at the end of the buffer. A byte left out would keep its old
    // content and be heard again on every turn.
    for (auto [offset, bytes] : FakeBuffer(s->buffer).writes)
        for (uint32_t i = 0; i < bytes; ++i) written[(offset + i) % s->bufferBytes] = true;
    for (size_t i = 0; i < written.size(); ++i) ASSERT_TRUE(written[i]) << "a byte never written: " << i;
}

// A fill that jumps back to the loop start without gaining a byte would never complete its half.
// Each case gives it such a region, the last one through 1 ms of 16-bit mono at 8000 Hz, which is
// 16 bytes.
TEST_F(SoundStreams, EmptyLoopsEndInsteadOfSpinning) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        uint8_t kind;
        int32_t loopEnd;
    };
    ToneSpec tone;
    tone.rate = 8000;
    const Case cases[] = {
        {"loop end 0", soundgen::WavImage(Pcm(1, 8000, 8), Pattern(8000)), kSoundKindWave, 0},
        {"0 ms sound", soundgen::WavImage(Pcm(1, 8000, 8), {}), kSoundKindWave, 0},
        {"Ogg region under 32 bytes", soundgen::ToneOgg(tone), kSoundKindOgg, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectNode* node = AddSound("S0/empty");
        ASSERT_EQ(Load(node, c.image, c.kind), 0);
        SoundStream* s = Stream(node);
        // Set after the load, which puts the loop end at the length of the sound.
        s->loopEnd = c.loopEnd;
        s->loopsLeft = 0;  // endless
        ASSERT_EQ(Start(node), 0) << "the fill returns";
        Hear(node, 40000);
        EXPECT_EQ(s->state, kSoundIdle) << "the tracker ended it";
        EXPECT_EQ(HaltFlag, 0);
        Drop(s);
    }
}

TEST_F(SoundStreams, TruncatedDataChunkNeverReadsBeyondTheImage) {
    const std::vector<uint8_t> data = Pattern(3000);
    std::vector<uint8_t> image = soundgen::WavImage(Pcm(1, 8000, 8), data, WavDamage::DataBeyondFile);
    ObjectNode* node = AddSound("S0/cut");
    // AddressSanitizer guards the malloc'ed image: one byte more would fault.
    ASSERT_EQ(Load(node, image, kSoundKindWave), 0);
    // The chunk claims more than the file holds, so the size is cut to the 3000 bytes present, and
    // the length follows from that: 3000 / 8 = 375 ms.
    EXPECT_EQ(Stream(node)->pcmDataSize, 3000u);
    EXPECT_EQ(Stream(node)->length, 375);
    Stream(node)->loopsLeft = 1;
    ASSERT_EQ(Start(node), 0);
    const std::vector<uint8_t> heard = Hear(node, 8000);
    EXPECT_TRUE(Slice(heard, 0, 3000) == data);
}

TEST_F(SoundStreams, FindWaveChunksStaysInsideTheImage) {
    const std::vector<uint8_t> good = soundgen::WavImage(Pcm(1, 8000, 8), Pattern(10));
    WaveChunks chunks;
    ASSERT_TRUE(FindWaveChunks(good.data(), static_cast<uint32_t>(good.size()), &chunks));
    // 12 bytes of RIFF header and 8 of chunk header lead to 20; the 16-byte format and another
    // chunk header lead to the data at 44.
    EXPECT_EQ(chunks.fmtOffset, 20u);
    EXPECT_EQ(chunks.dataOffset, 44u);
    EXPECT_EQ(chunks.dataSize, 10u);
    // Tries the file cut at every length. The search may fail or succeed, but a chunk it reports
    // must end within the bytes that are left.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
        WaveChunks c;
        if (FindWaveChunks(part.data(), static_cast<uint32_t>(part.size()), &c)) {
            EXPECT_LE(c.dataOffset + c.dataSize, cut);
        }
    }
    // A chunk that claims 4 GB before the fmt chunk: the walk ends, it does not wrap.
    std::vector<uint8_t> huge = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF};
    // The JUNK chunk's content starts at 20, and in 32 bits 20 + 0xFFFFFFFF wraps to 19, back
    // inside these 48 bytes, where a walk could go round for ever.
    huge.resize(48, 0);
    EXPECT_FALSE(FindWaveChunks(huge.data(), static_cast<uint32_t>(huge.size()), &chunks));
    ObjectNode* node = AddSound("S0/huge");
    EXPECT_EQ(Load(node, huge, kSoundKindWave), -10060);
    std::vector<uint8_t> shortFmt = good;
    // Byte 16 is the low byte of the fmt chunk's size, after the 12-byte header and the chunk
    // name.
    shortFmt[16] = 12;  // a fmt chunk under 14 bytes
    EXPECT_FALSE(FindWaveChunks(shortFmt.data(), static_cast<uint32_t>(shortFmt.size()), &chunks));
}

TEST_F(SoundStreams, DamagedFilesGiveTheirCodes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        uint8_t kind;
        int32_t code;
    };
    const std::vector<uint8_t> data = Pattern(800);
    ToneSpec tone;
    tone.rate = 8000;
    tone.ms = 300;
    ToneSpec second = tone;
    // The logical streams of a chained Ogg file are told apart by their serial numbers, so the
    // second part needs its own.
    second.serial += 1;
    WavFormat unknown = Pcm(1, 8000, 8);
    unknown.tag = 0x1234;
    WavFormat alignZero = Pcm(1, 8000, 8);
    // One field is spoilt at a time, so a code can be traced to it. A block align or a rate of 0
    // would otherwise end up as a divisor, and both give the same code.
    alignZero.blockAlign = 0;
    WavFormat rateZero = Pcm(1, 8000, 8);
    rateZero.rate = 0;
    WavFormat tooFast = Pcm(2, 4000000, 16);  // no buffer could play it
    const Case cases[] = {
        {"garbage .ogg", Pattern(4096), kSoundKindOgg, -1030},
        {"chained Ogg", soundgen::Chained(soundgen::ToneOgg(tone), soundgen::ToneOgg(second)), kSoundKindOgg, -1045},
        {"empty image", {}, kSoundKindWave, -10030},
        {"no RIFF", soundgen::WavImage(Pcm(1, 8000, 8), data, WavDamage::NoRiff), kSoundKindWave, -10040},
        {"no WAVE", soundgen::WavImage(Pcm(1, 8000, 8), data, WavDamage::NoWave), kSoundKindWave, -10050},
        {"no fmt", soundgen::WavImage(Pcm(1, 8000, 8), data, WavDamage::NoFmt), kSoundKindWave, -10060},
        {"no data", soundgen::WavImage(Pcm(1, 8000, 8), data, WavDamage::NoData), kSoundKindWave, -10080},
        {"block align 0", soundgen::WavImage(alignZero, data), kSoundKindWave, -10090},
        {"rate 0", soundgen::WavImage(rateZero, data), kSoundKindWave, -10090},
        {"unknown tag", soundgen::WavImage(unknown, data), kSoundKindWave, -10200},
        {"rate beyond DirectSound's", soundgen::WavImage(tooFast, data), kSoundKindWave, -1120},
    };
    for (const Case& c : cases) {
        ObjectNode* node = AddSound("S0/bad");
        EXPECT_EQ(Load(node, c.image, c.kind), c.code) << c.name;
        Drop(Stream(node));
    }
}

TEST_F(SoundStreams, OversizeCbSizeIsCutToTheChunk) {
    WavFormat f = Pcm(1, 8000, 8);
    // Tag 7 is mu-law, which goes through the ACM conversion, where the extra bytes counted by
    // cbSize belong to the source format.
    f.tag = 7;
    ObjectNode* node = AddSound("S0/cb");
    // The load succeeds: a claim larger than the chunk is no error but is limited to the bytes
    // that are there.
    ASSERT_EQ(Load(node, soundgen::WavImage(f, Pattern(800), WavDamage::OversizeCbSize), kSoundKindWave), 0);
    EXPECT_EQ(FakeSound().conversions, 1);
}

TEST_F(SoundStreams, AcmFailuresMapToTheirCodes) {
    struct Case {
        platform::AcmStep step;
        uint32_t result;
        int32_t code;
    };
    // The code depends on the result as well as on the step: a failing conversion gives -10340 for
    // 11, but the general -10310 for 99. The Alloc and Result steps fail without an error number,
    // hence their 0.
    const Case cases[] = {
        {platform::AcmStep::Open, 512, -10310},   {platform::AcmStep::Size, 10, -10320},
        {platform::AcmStep::Prepare, 5, -10330},  {platform::AcmStep::Convert, 11, -10340},
        {platform::AcmStep::Close, 7, -10350},    {platform::AcmStep::Alloc, 0, -10210},
        {platform::AcmStep::Result, 0, -10220},   {platform::AcmStep::Suggest, 512, -10200},
        {platform::AcmStep::Convert, 99, -10310},
    };
    ToneSpec tone;
    for (const Case& c : cases) {
        // The fault has to be set before the load, since the whole conversion runs inside it.
        FakeSound().acmFailStep = c.step;
        FakeSound().acmFailResult = c.result;
        ObjectNode* node = AddSound("S0/acm");
        EXPECT_EQ(Load(node, soundgen::G711Wav(tone, 7), kSoundKindWave), c.code) << c.result;
        Drop(Stream(node));
    }
}

TEST_F(SoundStreams, BufferFailures) {
    const std::vector<uint8_t> image = soundgen::WavImage(Pcm(1, 8000, 8), Pattern(800));
    ObjectNode* node = AddSound("S0/buf");
    FakeSound().bufferResult = 0x80070057;
    EXPECT_EQ(Load(node, image, kSoundKindWave), -1120);
    FakeSound().bufferResult = 0;
    // Reopening a stream that still holds its buffers.
    EXPECT_EQ(OpenSoundStream(Stream(node)), -1060);
    Drop(Stream(node));
    ASSERT_EQ(Load(node, image, kSoundKindWave), 0);
    // The load itself succeeds and only a later write to the buffer fails, so the error must come
    // back from the fill.
    FakeBuffer(Stream(node)->buffer).writeFails = true;
    EXPECT_EQ(FillSoundHalf(Stream(node)), -3030);
}

TEST_F(SoundStreams, OggMemorySeekRefusesTargetsOutsideTheImage) {
    uint8_t image[100] = {};
    SoundStream s = {};
    s.fileImage = image;
    s.fileImageSize = 100;
    EXPECT_EQ(OggMemSeek(&s, 40, SEEK_SET), 0);
    // The position is 40 after the first seek, so this would land at -1. The position must stay as
    // it was after a refusal.
    EXPECT_EQ(OggMemSeek(&s, -41, SEEK_CUR), -1);
    EXPECT_EQ(OggMemSeek(&s, 1, SEEK_END), -1);
    EXPECT_EQ(OggMemSeek(&s, -100, SEEK_END), 0);
    EXPECT_EQ(OggMemSeek(&s, 0, 7), -1);
    // The valid seek from the end led to 0, and the refused one after it has not moved the
    // position.
    EXPECT_EQ(OggMemTell(&s), 0);
    uint8_t out[200];
    s.readPosition = 90;
    // Only 10 bytes are left from 90 to 100, so a request for 200 is cut short; the next read
    // returns 0, which vorbisfile takes as the end of the file.
    EXPECT_EQ(OggMemRead(out, 1, 200, &s), 10u);
    EXPECT_EQ(OggMemRead(out, 1, 200, &s), 0u);
    // The image here is a local array, so closing must leave its memory alone; the stream's owner
    // frees it, not the decoder.
    EXPECT_EQ(OggMemClose(&s), 1);
}

}  // namespace
