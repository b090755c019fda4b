// The sound record and the operations every stream kind shares: its buffer,
// the half writes, the release.
#include "sound/sound_stream.h"

#include <cstdlib>
#include <cstring>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "sound/sound_system.h"
#include "sound/stream/ogg_stream.h"
#include "sound/stream/wave_stream.h"

namespace {

// DirectSound refuses larger buffers; a format asking for more is refused
// as an allocation failure before anything is allocated.
constexpr uint64_t kLargestBufferBytes = 0x0FFFFFFF;
// DirectSound's highest buffer frequency (DSBFREQUENCY_MAX): a faster
// format could never make a buffer, so it is refused before its second of
// work memory is allocated.
constexpr uint32_t kHighestRate = 200000;

}  // namespace

// The zeroed record is already a valid idle sound: state 0 is kSoundIdle, and the null pointers
// are what the release functions and the checks in CreateStreamBuffer expect. The pitch stays 0
// here; SoundReqOpen sets it to 256.
SoundStream* AttachSoundPayload(ObjectNode* node) {
    if (node == nullptr) return nullptr;
    auto* stream = static_cast<SoundStream*>(std::calloc(1, sizeof(SoundStream)));
    if (stream == nullptr) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return nullptr;
    }
    stream->level = 256;
    stream->fadeStart = 0;
    stream->fadeTarget = 256;
    stream->previousTarget = 256;
    stream->pan = 256;
    stream->audible = 1;
    node->Payload = stream;
    return stream;
}

SoundStream* SoundStreamOf(ObjectNode* node) {
    return node != nullptr ? static_cast<SoundStream*>(node->Payload) : nullptr;
}

int32_t PrepareFirstHalf(SoundStream* stream) {
    // A loop end of 0 also sends the start to 0, since no position lies below it.
    if (stream->startPosition >= stream->loopEnd) stream->startPosition = 0;
    const int32_t result = SeekSound(stream, stream->startPosition);
    if (result != 0) return result;
    // Tracking begins where the seek left the decoder, which may differ from the position asked
    // for.
    stream->playPosition = stream->decodedPosition;
    stream->halfWrittenLast = 1;
    stream->writeOffset = 0;
    return FillSoundHalf(stream);
}

// The division truncates and ignores frame bounds: at 176400 bytes per second, 3 ms gives 529
// bytes, which is not a multiple of a 4-byte frame.
int64_t SoundMsToBytes(const SoundStream* stream, int64_t ms) {
    return ms * static_cast<int64_t>(stream->bytesPerSecond) / 1000;
}

int64_t SoundBytesToMs(const SoundStream* stream, int64_t bytes) {
    // The rate is 0 until CreateStreamBuffer has set it.
    if (stream->bytesPerSecond == 0) return 0;
    return bytes * 1000 / static_cast<int64_t>(stream->bytesPerSecond);
}

int32_t OpenSoundStream(SoundStream* stream) {
    // With sound off this succeeds without making buffers, and the file image stays held by the
    // stream.
    if (SoundMode == 0) return 0;
    if (stream->kind == kSoundKindOgg) return OpenOggStream(stream);
    if (stream->kind == kSoundKindWave) return OpenWaveStream(stream);
    return 0;
}

int32_t FillSoundHalf(SoundStream* stream) {
    // Both buffers exist only between CreateStreamBuffer and ReleaseSoundBuffer, so a fill outside
    // that span ends here instead of writing through null.
    if (stream->workBuffer == nullptr || stream->spillBuffer == nullptr) return -3030;
    if (stream->kind == kSoundKindOgg) return FillOggHalf(stream);
    if (stream->kind == kSoundKindWave) return FillPcmHalf(stream);
    return 0;
}

int32_t SeekSound(SoundStream* stream, int32_t ms) {
    if (stream->kind == kSoundKindOgg) return SeekOggStream(stream, ms);
    if (stream->kind == kSoundKindWave) return SeekPcmMs(stream, ms);
    return 0;
}

int32_t StopSoundBuffer(SoundStream* stream) {
    if (DirectSoundDevice == 0 || stream == nullptr || stream->buffer == 0) return 0;
    platform::StopSoundBufferPlayback(stream->buffer);
    return 1;
}

// Playback stops before the buffer goes. Clearing the pointers matters as much as freeing them:
// CreateStreamBuffer refuses a stream that still holds a spill or work buffer (-1060, -1080). A
// second call finds nothing left to free.
void ReleaseSoundBuffer(SoundStream* stream) {
    StopSoundBuffer(stream);
    DropOggDecoder(stream);
    if (stream->buffer != 0) platform::ReleaseSoundBuffer(stream->buffer);
    stream->buffer = 0;
    std::free(stream->workBuffer);
    std::free(stream->spillBuffer);
    stream->workBuffer = nullptr;
    stream->spillBuffer = nullptr;
}

// The file name and loop end survive, and SoundReqPlay relies on the name to load an idle sound
// again. pcmData is only cleared, not freed. The state is left to the caller, which sets
// kSoundIdle itself.
void DiscardSoundStream(SoundStream* stream) {
    ReleaseSoundBuffer(stream);
    std::free(stream->fileImage);
    std::free(stream->riffImage);
    stream->fileImage = nullptr;
    stream->riffImage = nullptr;
    stream->fileImageSize = 0;
    stream->riffImageSize = 0;
    stream->pcmData = nullptr;
    stream->pcmDataSize = 0;
    stream->startPosition = 0;
    stream->loopStart = 0;
    // A discarded sound is not paused: the next play starts it afresh.
    stream->pausedAt = 0;
}

int32_t CreateStreamBuffer(SoundStream* stream, uint16_t channels, uint32_t rate, uint32_t avgBytesPerSec,
                           uint16_t blockAlign, uint16_t bits) {
    // Widened before multiplying: a block of 65535 bytes at 200000 Hz would overflow 32 bits and
    // slip past the size limit.
    const uint64_t perSecond = static_cast<uint64_t>(blockAlign) * rate;
    if (rate > kHighestRate) return -1120;
    if (perSecond > kLargestBufferBytes) return -1090;
    // Two equal halves of whole frames: with an odd second the last byte of
    // the buffer would never be written and would click once a second.
    const uint64_t pair = 2ull * (blockAlign != 0 ? blockAlign : 1);
    // 8-bit mono at 11025 Hz has a pair of 2, so 11025 bytes become 11024, two halves of 5512.
    // bytesPerSecond keeps the exact 11025, so time conversions do not drift.
    stream->bufferBytes = static_cast<uint32_t>(perSecond / pair * pair);
    stream->bytesPerSecond = perSecond;
    stream->format = SoundFormat{1, channels, rate, avgBytesPerSec, blockAlign, bits, 0};
    // From here on a failure leaves what was already allocated on the stream, where
    // ReleaseSoundBuffer frees it.
    if (stream->spillBuffer != nullptr) return -1060;
    stream->spillBuffer = static_cast<uint8_t*>(std::malloc(kSoundChunkBytes));
    if (stream->spillBuffer == nullptr) return -1070;
    if (stream->workBuffer != nullptr) return -1080;
    // The extra chunk lets a decoder chunk that starts just short of the half's end still fit.
    stream->workBuffer = static_cast<uint8_t*>(std::calloc(1, SoundHalfBytes(stream) + kSoundChunkBytes));
    if (stream->workBuffer == nullptr) return -1090;
    // Without a device the stream is complete but has no buffer handle; WriteSoundBufferHalf
    // accepts exactly this pairing as success.
    if (DirectSoundDevice == 0) return 0;
    platform::PcmFormat format{channels, rate, avgBytesPerSec, blockAlign, bits};
    platform::SoundBufferHandle buffer = 0;
    if (platform::CreateSoundBuffer(DirectSoundDevice, format, stream->bufferBytes, &buffer) != platform::kDsOk ||
        buffer == 0)
        return -1120;
    stream->buffer = buffer;
    return 0;
}

int32_t WriteSoundBufferHalf(SoundStream* stream) {
    if (stream->buffer == 0) return DirectSoundDevice == 0 ? 0 : -3030;
    // Just the half is copied; bytes beyond it in the work buffer are not sent.
    if (!platform::WriteSoundBuffer(stream->buffer, stream->writeOffset, stream->workBuffer, SoundHalfBytes(stream)))
        return -3030;
    return 0;
}
