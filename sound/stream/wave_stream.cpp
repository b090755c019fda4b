/*
 * Turns a RIFF WAVE image into PCM a stream can play, and serves that PCM half by half. Opening
 * walks the chunks, checks the format fields, then either points pcmData into the file image or
 * converts the data chunk into a new block, and ends by working out the length and creating the
 * buffer. Filling copies from pcmData through PcmHalfSource, while the shared decode loop handles
 * chunks and wraps. Here sourcePosition is a byte offset into pcmData that reads move forward and
 * seeks set.
 */
#include "sound/stream/wave_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/little_endian.h"
#include "platform/sound_api.h"
#include "sound/sound_stream.h"
#include "sound/stream/stream_decode.h"

namespace {

constexpr uint32_t kChunkHeaderBytes = 8;
// The bytes up to and including the block align; bits per sample comes after them and may be
// missing.
constexpr uint32_t kSmallestFmt = 14;
constexpr uint32_t kFormatBufferBytes = 18;  // WAVEFORMATEX with its extra-size field

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The end of the RIFF chunk's body inside the image.
uint64_t RiffEnd(const uint8_t* image, uint32_t imageSize) {
    // The size field leaves out the 8-byte header: 4036 gives an end at 4044. The sum is 64-bit
    // because a size near 4 GB would wrap to a small end in 32 bits.
    return std::min<uint64_t>(static_cast<uint64_t>(ReadLe32(image + 4)) + kChunkHeaderBytes, imageSize);
}

// Finds a chunk id among the chunks from `from` to `end`; the body's offset
// and (image-bounded) size, or false when no whole header holds it.
bool FindChunk(const uint8_t* image, uint64_t from, uint64_t end, const char* id, uint64_t* body,
               uint32_t* size, uint32_t* declared) {
    // declared keeps the size as written, which the caller needs to step to the next chunk, while
    // size is cut to what lies before end.
    uint64_t at = from;
    while (at + kChunkHeaderBytes <= end) {
        const uint32_t chunkSize = ReadLe32(image + at + 4);
        if (IsId(image + at, id)) {
            *body = at + kChunkHeaderBytes;
            *declared = chunkSize;
            *size = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, end - *body));
            return true;
        }
        // Chunks start on even offsets: a 5-byte body takes 8 + 5 + 1 = 14 bytes. A declared size
        // that reaches past end carries the offset beyond it and ends the search.
        at += uint64_t{kChunkHeaderBytes} + chunkSize + (chunkSize & 1);
    }
    return false;
}

class PcmHalfSource : public HalfSource {
public:
    explicit PcmHalfSource(SoundStream* stream) : stream_(stream) {}
    int32_t ChunkBytes() const override {
        // Whole frames only: a chunk cut mid-frame would shift every sample
        // after the first wrap (24-bit or three-channel data).
        const int32_t align = stream_->format.blockAlign != 0 ? stream_->format.blockAlign : 1;
        return kSoundChunkBytes - kSoundChunkBytes % align;
    }
    int32_t Read(uint8_t* dst, int32_t chunk) override {
        if (chunk <= 0) return 0;
        const int64_t left = static_cast<int64_t>(stream_->pcmDataSize) - stream_->sourcePosition;
        if (left <= 0 || stream_->sourcePosition < 0) return 0;
        const int32_t align = stream_->format.blockAlign != 0 ? stream_->format.blockAlign : 1;
        int64_t bytes = std::min<int64_t>(chunk, left);
        // With 6 bytes left and 4-byte frames, 4 are copied; the 2 that remain give 0, the end of
        // the source.
        bytes -= bytes % align;
        if (bytes <= 0) return 0;
        std::memcpy(dst, stream_->pcmData + stream_->sourcePosition, static_cast<size_t>(bytes));
        stream_->sourcePosition += static_cast<int32_t>(bytes);
        return static_cast<int32_t>(bytes);
    }
    int32_t SeekMs(int32_t ms) override { return SeekPcmMs(stream_, ms); }

private:
    SoundStream* stream_;
};

// Converts the data chunk to PCM; the converted block replaces the file
// image, which is kept aside as the RIFF image for a later reopen.
int32_t ConvertWave(SoundStream* stream, const uint8_t* format, uint32_t formatBytes, uint64_t dataOffset,
                    uint32_t dataSize) {
    platform::PcmFormat pcm;
    uint8_t* converted = nullptr;
    uint32_t convertedBytes = 0;
    // The stream's fields are not changed until the conversion has succeeded, so a failure leaves
    // it with its original image.
    const platform::AcmOutcome outcome = platform::ConvertWithAcm(
        format, formatBytes, stream->fileImage + dataOffset, dataSize, &pcm, &converted, &convertedBytes);
    if (outcome.failed != platform::AcmStep::None) {
        std::free(converted);
        switch (outcome.failed) {
        case platform::AcmStep::Suggest: return -10200;
        case platform::AcmStep::Alloc: return -10210;
        case platform::AcmStep::Result: return -10220;
        default: {
            // A failure with a result the table does not name is still a
            // failure: nothing was converted.
            const int32_t mapped = MapAcmResult(outcome.result);
            return mapped != 0 ? mapped : -10310;
        }
        }
    }
    // The image pointer has to move to riffImage before fileImage is overwritten, or the stream
    // would lose the original. OpenWaveStream later takes riffImage together with kPcmFromAcm as
    // the sign that the data is already converted.
    stream->riffImage = stream->fileImage;
    stream->riffImageSize = stream->fileImageSize;
    stream->fileImage = converted;
    stream->fileImageSize = convertedBytes;
    stream->pcmData = converted;
    stream->pcmDataSize = convertedBytes;
    stream->pcmSource = kPcmFromAcm;
    stream->format = SoundFormat{1, pcm.channels, pcm.samplesPerSec, pcm.avgBytesPerSec, pcm.blockAlign,
                                 pcm.bitsPerSample, 0};
    return 0;
}

int32_t FinishWaveOpen(SoundStream* stream) {
    const SoundFormat& f = stream->format;
    // Timed from the frame size and rate, not from the average in the header: 352800 bytes at 4 *
    // 44100 a second give 2000 ms.
    const uint64_t perSecond = static_cast<uint64_t>(f.blockAlign) * f.samplesPerSec;
    stream->length = perSecond != 0 ? static_cast<int64_t>(stream->pcmDataSize * 1000.0 / perSecond) : 0;
    stream->loopEnd = static_cast<int32_t>(stream->length);
    return CreateStreamBuffer(stream, f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign, f.bitsPerSample);
}

}  // namespace

// Takes the first chunk of each kind in either order, whereas OpenWaveStream looks for the data
// only behind the format. Other chunks are stepped over.
bool FindWaveChunks(const uint8_t* image, uint32_t imageSize, WaveChunks* chunks) {
    if (image == nullptr || imageSize < 12) return false;
    const uint64_t end = RiffEnd(image, imageSize);
    uint64_t at = 12;
    bool haveFmt = false, haveData = false;
    while (at + kChunkHeaderBytes <= end && !(haveFmt && haveData)) {
        const uint32_t size = ReadLe32(image + at + 4);
        const uint64_t body = at + kChunkHeaderBytes;
        if (!haveFmt && IsId(image + at, "fmt ")) {
            // Both tests are needed: the declared size may be too small, or large enough while the
            // image ends early.
            if (size < kSmallestFmt || body + kSmallestFmt > end) return false;
            chunks->fmtOffset = static_cast<uint32_t>(body);
            chunks->fmtSize = static_cast<uint32_t>(std::min<uint64_t>(size, end - body));
            haveFmt = true;
        } else if (!haveData && IsId(image + at, "data")) {
            chunks->dataOffset = static_cast<uint32_t>(body);
            chunks->dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, end - body));
            haveData = true;
        }
        at = body + size + (size & 1);
    }
    return haveFmt && haveData;
}

int32_t MapAcmResult(uint32_t result) {
    switch (result) {
    case 512: return -10310;
    case 10: return -10320;
    case 5: return -10330;
    case 11: return -10340;
    case 7: return -10350;
    default: return 0;
    }
}

int32_t OpenWaveStream(SoundStream* stream) {
    // A converted sound reopened after a pause keeps its converted PCM and format.
    if (stream->pcmSource == kPcmFromAcm && stream->riffImage != nullptr && stream->fileImage != nullptr)
        return FinishWaveOpen(stream);
    const uint8_t* image = stream->fileImage;
    const uint32_t imageSize = stream->fileImageSize;
    if (image == nullptr || imageSize == 0) return -10030;
    if (imageSize < kChunkHeaderBytes || !IsId(image, "RIFF")) return -10040;
    // Proves the 12 header bytes that RiffEnd and the chunk search rely on.
    if (imageSize < 12 || !IsId(image + 8, "WAVE")) return -10050;
    const uint64_t end = RiffEnd(image, imageSize);
    uint64_t fmtBody = 0, dataBody = 0;
    uint32_t fmtSize = 0, fmtDeclared = 0, dataSize = 0, dataDeclared = 0;
    if (!FindChunk(image, 12, end, "fmt ", &fmtBody, &fmtSize, &fmtDeclared)) return -10060;
    // Holds the 18 fixed bytes plus the most extra bytes a 16-bit size can name. It is zeroed so
    // that a 16-byte format reads an extra size of 0, and a 14-byte one also 0 bits per sample.
    uint8_t format[kFormatBufferBytes + 0xFFFF] = {};
    const uint32_t formatBytes = std::max(fmtSize, kFormatBufferBytes);
    if (formatBytes > sizeof format) return -10090;
    std::memcpy(format, image + fmtBody, fmtSize);
    const uint64_t afterFmt = fmtBody + fmtDeclared + (fmtDeclared & 1);
    if (!FindChunk(image, afterFmt, end, "data", &dataBody, &dataSize, &dataDeclared)) return -10080;

    const uint16_t tag = ReadLe16(format);
    const uint16_t channels = ReadLe16(format + 2);
    const uint32_t rate = ReadLe32(format + 4);
    const uint32_t avg = ReadLe32(format + 8);
    const uint16_t align = ReadLe16(format + 12);
    const uint16_t bits = ReadLe16(format + 14);
    // No frame size or no rate: nothing can be played or timed.
    if (channels == 0 || rate == 0 || align == 0) return -10090;

    if (tag == 1) {
        WaveChunks chunks;
        if (!FindWaveChunks(image, imageSize, &chunks)) return -10090;
        // Plain PCM is played in place, so the file image must stay alive as long as pcmData is
        // used.
        stream->pcmData = stream->fileImage + chunks.dataOffset;
        stream->pcmDataSize = chunks.dataSize;
        stream->pcmSource = kPcmFromWave;
        stream->format = SoundFormat{1, channels, rate, avg, align, bits, 0};
    } else {
        // The codec may read cbSize bytes behind the format: never more than
        // the chunk holds.
        const uint16_t declaredExtra = ReadLe16(format + 16);
        // A 50-byte chunk has room for 32 extra bytes: a declared 40 is cut to 32, written back
        // little-endian, and 18 + 32 = 50 bytes go to the conversion.
        const uint32_t room = fmtSize > kFormatBufferBytes ? fmtSize - kFormatBufferBytes : 0;
        const uint16_t extra = static_cast<uint16_t>(std::min<uint32_t>(declaredExtra, room));
        format[16] = static_cast<uint8_t>(extra);
        format[17] = static_cast<uint8_t>(extra >> 8);
        const int32_t converted = ConvertWave(stream, format, kFormatBufferBytes + extra, dataBody, dataSize);
        if (converted != 0) return converted;
        if (stream->format.blockAlign == 0 || stream->format.samplesPerSec == 0) return -10090;
    }
    return FinishWaveOpen(stream);
}

int32_t SeekPcmMs(SoundStream* stream, int32_t ms) {
    const int32_t t = SeekPositionMs(stream, ms);
    const int64_t align = stream->format.blockAlign != 0 ? stream->format.blockAlign : 1;
    int64_t b = SoundMsToBytes(stream, t);
    b -= b % align;
    // At or past the end the position becomes the last frame, 996 for 1000 bytes of 4-byte frames,
    // so that one frame is left to read.
    if (b >= static_cast<int64_t>(stream->pcmDataSize)) b = std::max<int64_t>(stream->pcmDataSize - align, 0);
    stream->sourcePosition = static_cast<int32_t>(b);
    return 0;
}

int32_t CopyPcmWithLoop(SoundStream* stream) {
    PcmHalfSource source(stream);
    return DecodeHalfWithLoop(stream, source);
}

int32_t FillPcmHalf(SoundStream* stream) {
    const int32_t copied = CopyPcmWithLoop(stream);
    // On a decode error the sound buffer is not written.
    if (copied != 0) return copied;
    return WriteSoundBufferHalf(stream);
}
