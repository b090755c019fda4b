/*
 * Decodes Ogg Vorbis out of a stream's file image through vorbisfile, whose read, seek and tell
 * callbacks work on the image and the stream's readPosition. Opening probes the image with a
 * short-lived decoder and creates the buffer; seeking uses another one to turn milliseconds into a
 * PCM frame kept in sourcePosition. Filling keeps its decoder in oggDecoder between halves and
 * reopens it when it no longer stands at sourcePosition. Since the decoders of a stream share
 * readPosition, the kept one is dropped before another is opened.
 */
#include "sound/stream/ogg_stream.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "sound/sound_stream.h"
#include "sound/stream/stream_decode.h"

namespace {

constexpr int32_t kOggShortestRead = 32;

ov_callbacks OggMemCallbacks() {
    ov_callbacks callbacks;
    callbacks.read_func = OggMemRead;
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) {
        return OggMemSeek(source, static_cast<int64_t>(offset), whence);
    };
    callbacks.close_func = OggMemClose;
    callbacks.tell_func = OggMemTell;
    return callbacks;
}

// vorbisfile reads from wherever the callbacks stand, so readPosition must be 0 for it to find the
// headers.
int OpenOggFile(SoundStream* stream, OggVorbis_File* file) {
    stream->readPosition = 0;
    return ov_open_callbacks(stream, file, nullptr, 0, OggMemCallbacks());
}

// vorbisfile takes seconds, so 1500 ms becomes 1.5; at 44100 Hz sourcePosition is then 66150. It
// counts frames here, not bytes as for PCM streams.
int32_t SeekOggMs(SoundStream* stream, OggVorbis_File* file, int32_t ms) {
    const int32_t t = SeekPositionMs(stream, ms);
    if (ov_time_seek(file, t / 1000.0) != 0) return -2020;
    stream->sourcePosition = static_cast<int32_t>(ov_pcm_tell(file));
    return 0;
}

class OggHalfSource : public HalfSource {
public:
    OggHalfSource(SoundStream* stream, OggVorbis_File* file) : stream_(stream), file_(file) {}
    int32_t ChunkBytes() const override { return kSoundChunkBytes; }
    int32_t Read(uint8_t* dst, int32_t chunk) override {
        // A request under 32 bytes counts as the loop end, because DecodeHalfWithLoop takes 0 that
        // way. With 4-byte frames, at most 7 frames before the loop end stay unplayed.
        if (chunk < kOggShortestRead) return 0;
        int section = 0;
        // Little-endian signed 16-bit samples, matching the 16 bits OpenOggStream asks for.
        // ov_read may return less than chunk; the caller's loop asks again.
        const long read = ov_read(file_, reinterpret_cast<char*>(dst), chunk, 0, 2, 1, &section);
        if (read >= 0) return static_cast<int32_t>(read);
        if (read == OV_HOLE) return -90001;
        if (read == OV_EBADLINK) return -90002;
        return static_cast<int32_t>(read);
    }
    int32_t SeekMs(int32_t ms) override { return SeekOggMs(stream_, file_, ms); }

private:
    SoundStream* stream_;
    OggVorbis_File* file_;
};

// Decodes one half from the open file, looping at the loop end.
int32_t DecodeOggInto(SoundStream* stream, OggVorbis_File* file) {
    OggHalfSource source(stream, file);
    return DecodeHalfWithLoop(stream, source);
}

}  // namespace

size_t OggMemRead(void* dst, size_t size, size_t count, void* source) {
    auto* stream = static_cast<SoundStream*>(source);
    const int64_t position = stream->readPosition;
    if (position < 0 || position >= static_cast<int64_t>(stream->fileImageSize)) return 0;
    size_t bytes = size * count;
    // With a 1000-byte image and position 990, a read of 64 gives 10 bytes and the next gives 0,
    // which vorbisfile takes as the end of the file.
    const size_t left = stream->fileImageSize - static_cast<size_t>(position);
    if (bytes > left) bytes = left;
    std::memcpy(dst, stream->fileImage + position, bytes);
    stream->readPosition = static_cast<int32_t>(position + static_cast<int64_t>(bytes));
    return bytes;
}

int OggMemSeek(void* source, int64_t offset, int whence) {
    auto* stream = static_cast<SoundStream*>(source);
    int64_t target;
    if (whence == SEEK_SET) {
        target = offset;
    } else if (whence == SEEK_CUR) {
        target = stream->readPosition + offset;
    } else if (whence == SEEK_END) {
        // vorbisfile finds the length by seeking 0 bytes from the end and asking for the position,
        // so a target equal to the image size has to be accepted.
        target = static_cast<int64_t>(stream->fileImageSize) + offset;
    } else {
        return -1;
    }
    // A target outside the image would make the next read start before it.
    if (target < 0 || target > static_cast<int64_t>(stream->fileImageSize)) return -1;
    stream->readPosition = static_cast<int32_t>(target);
    return 0;
}

// Nothing is released: the image stays with the stream for the next open.
int OggMemClose(void*) { return 1; }

long OggMemTell(void* source) { return static_cast<SoundStream*>(source)->readPosition; }

void DropOggDecoder(SoundStream* stream) {
    auto* file = static_cast<OggVorbis_File*>(stream->oggDecoder);
    if (file == nullptr) return;
    ov_clear(file);
    delete file;
    stream->oggDecoder = nullptr;
}

int32_t OpenOggStream(SoundStream* stream) {
    DropOggDecoder(stream);
    OggVorbis_File file;
    if (OpenOggFile(stream, &file) != 0) return -1030;
    int32_t failure = 0;
    const vorbis_info* info = nullptr;
    if (ov_seekable(&file) == 0) {
        failure = -1040;
    } else if (ov_streams(&file) != 1) {
        // Chained streams may change rate or channels midway, while the sound buffer has one
        // format.
        failure = -1045;
    } else if ((info = ov_info(&file, -1)) == nullptr || info->channels <= 0 || info->rate <= 0 ||
               info->channels > 255) {
        failure = -1050;
    }
    if (failure != 0) {
        ov_clear(&file);
        return failure;
    }
    const double total = ov_time_total(&file, -1);
    stream->length = total > 0 ? static_cast<int64_t>(total * 1000.0) : 0;
    stream->loopEnd = static_cast<int32_t>(stream->length);
    stream->pcmSource = kPcmFromOgg;
    // info belongs to the decoder, so its values are copied before ov_clear.
    const auto channels = static_cast<uint16_t>(info->channels);
    const auto rate = static_cast<uint32_t>(info->rate);
    ov_clear(&file);
    // Two channels of 16-bit samples at 44100 Hz give 4-byte frames and 176400 bytes a second.
    const auto align = static_cast<uint16_t>(channels * 2);
    return CreateStreamBuffer(stream, channels, rate, align * rate, align, 16);
}

int32_t SeekOggStream(SoundStream* stream, int32_t ms) {
    DropOggDecoder(stream);
    OggVorbis_File file;
    if (OpenOggFile(stream, &file) != 0) return -2010;
    const int32_t result = SeekOggMs(stream, &file, ms);
    ov_clear(&file);
    return result != 0 ? -2020 : 0;
}

int32_t FillOggHalf(SoundStream* stream) {
    auto* file = static_cast<OggVorbis_File*>(stream->oggDecoder);
    if (file != nullptr && ov_pcm_tell(file) != stream->sourcePosition) {
        DropOggDecoder(stream);
        file = nullptr;
    }
    if (file == nullptr) {
        file = new (std::nothrow) OggVorbis_File;
        // A failed ov_open_callbacks has cleaned up after itself, so only the memory is freed.
        if (file == nullptr || OpenOggFile(stream, file) != 0) {
            delete file;
            return -3010;
        }
        stream->oggDecoder = file;
        if (ov_pcm_seek(file, stream->sourcePosition) != 0) {
            DropOggDecoder(stream);
            return -3020;
        }
    }
    const int32_t decoded = DecodeOggInto(stream, file);
    // The decoder stands somewhere inside the failed half, so the next fill has to open and seek
    // anew.
    if (decoded != 0) {
        DropOggDecoder(stream);
        return decoded;
    }
    stream->sourcePosition = static_cast<int32_t>(ov_pcm_tell(file));
    return WriteSoundBufferHalf(stream);
}
