/*
 * Plays a movie's sound by decoding its Vorbis stream completely to 16-bit samples and handing
 * them to waveOut as one buffer. Loading collects the packets, decodes them, opens the device and
 * queues the buffer, after which the system plays without further calls from here. The sample
 * vector is therefore shared with the device and has to stay unchanged until freeing has stopped
 * playback. A non-null device marks a started track, and both loading and the position query
 * depend on it.
 */
#include "standins/theoralib/theora_audio.h"

#include <windows.h>
#include <mmsystem.h>

#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>

#include "standins/theoralib/ogg_packets.h"

namespace {

// The identification header opens with the type byte 1 and the six letters "vorbis", hence the
// minimum of 7 bytes. The size test comes first so that a short packet is not read past its end.
bool IsVorbisHeader(const OggPacketData& p) {
    return p.bytes.size() >= 7 && p.bytes[0] == 1 && std::equal(p.bytes.begin() + 1, p.bytes.begin() + 7, "vorbis");
}

bool DecodeVorbis(const std::vector<OggPacketData>& packets, TheoraAudio* a) {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    // Vorbis needs its three header packets, identification, comment and setup, in this order
    // before audio can be decoded. With fewer, decoding is not attempted.
    bool ok = packets.size() >= 3;
    for (size_t i = 0; ok && i < 3; ++i) {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(packets[i].bytes.data());
        packet.bytes = static_cast<long>(packets[i].bytes.size());
        packet.b_o_s = i == 0 ? 1 : 0;
        packet.packetno = static_cast<ogg_int64_t>(i);
        ok = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
    }
    if (ok && (info.channels < 1 || info.channels > 2 || info.rate <= 0)) ok = false;
    if (ok) {
        vorbis_dsp_state dsp;
        vorbis_block block;
        vorbis_synthesis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        a->channels = info.channels;
        a->rate = static_cast<int32_t>(info.rate);
        for (size_t i = 3; i < packets.size(); ++i) {
            ogg_packet packet{};
            packet.packet = const_cast<unsigned char*>(packets[i].bytes.data());
            packet.bytes = static_cast<long>(packets[i].bytes.size());
            packet.packetno = static_cast<ogg_int64_t>(i);
            packet.granulepos = packets[i].granule;
            packet.e_o_s = packets[i].eos ? 1 : 0;
            // A packet that fails to decode is left out and the loop carries on, so one damaged
            // packet does not lose the rest of the track.
            if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
            float** pcm;
            int n;
            while ((n = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
                for (int s = 0; s < n; ++s)
                    for (int c = 0; c < info.channels; ++c) {
                        // Decoded samples can overshoot the range -1 to 1, and without the clamp
                        // they would not fit 16 bits. A value of 1.5 becomes 32767, and 0.5
                        // becomes 16384.
                        const float v = std::clamp(pcm[c][s], -1.0f, 1.0f);
                        a->pcm.push_back(static_cast<int16_t>(std::lrint(v * 32767.0f)));
                    }
                // Reports the samples as consumed; otherwise the next call would return the same
                // ones and the loop would not end.
                vorbis_synthesis_read(&dsp, n);
            }
        }
        // Block and decoder state are released before the info below, which the decoder state
        // refers to.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok && !a->pcm.empty();
}

}  // namespace

TheoraAudio* CreateTheoraAudio() { return new TheoraAudio; }

void FreeTheoraAudio(TheoraAudio* a) {
    if (a == nullptr) return;
    if (a->device != nullptr) {
        auto device = static_cast<HWAVEOUT>(a->device);
        // The reset stops playback and returns the buffer, which must happen before the header can
        // be unprepared and the device closed. The samples go last, with the object, since the
        // device reads them directly.
        waveOutReset(device);
        waveOutUnprepareHeader(device, static_cast<WAVEHDR*>(a->header), sizeof(WAVEHDR));
        waveOutClose(device);
    }
    delete static_cast<WAVEHDR*>(a->header);
    delete a;
}

int32_t LoadTheoraAudio(TheoraAudio* a, void* image, TheoraReadFn read, TheoraSizeFn size) {
    if (a == nullptr || a->device != nullptr) return 0;
    const std::vector<uint8_t> file = ReadWholeImage(image, read, size);
    const std::vector<OggPacketData> packets = CollectStreamPackets(file, IsVorbisHeader);
    if (!DecodeVorbis(packets, a)) return 0;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(a->channels);
    format.nSamplesPerSec = static_cast<DWORD>(a->rate);
    format.wBitsPerSample = 16;
    // One sample for each channel at 2 bytes: stereo gives 4, which at 44100 Hz makes 176400 bytes
    // per second.
    format.nBlockAlign = static_cast<WORD>(a->channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 0;
    auto* header = new WAVEHDR{};
    header->lpData = reinterpret_cast<LPSTR>(a->pcm.data());
    header->dwBufferLength = static_cast<DWORD>(a->pcm.size() * sizeof(int16_t));
    if (waveOutPrepareHeader(device, header, sizeof *header) != MMSYSERR_NOERROR ||
        waveOutWrite(device, header, sizeof *header) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(device, header, sizeof *header);
        waveOutClose(device);
        delete header;
        return 0;
    }
    // Stored only once playback has started, so a failed load leaves both null and freeing has no
    // device to close.
    a->device = device;
    a->header = header;
    return 1;
}

int32_t TheoraAudioPosition(const TheoraAudio* a) {
    if (a == nullptr || a->device == nullptr) return 0;
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(static_cast<HWAVEOUT>(a->device), &time, sizeof time) != MMSYSERR_NOERROR) return 0;
    // waveOut may answer in another unit than the one requested and changes wType to say so. Bytes
    // are converted back: 176400 bytes of 16-bit stereo are 44100 samples.
    if (time.wType == TIME_SAMPLES) return static_cast<int32_t>(time.u.sample);
    if (time.wType == TIME_BYTES && a->channels > 0) return static_cast<int32_t>(time.u.cb / (2u * a->channels));
    return 0;
}
