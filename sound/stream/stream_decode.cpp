/*
 * Fills one half of a stream's work buffer from a HalfSource, so that both kinds of stream share
 * the handling of loops and silence. Bytes left over from the last half go in first, then pending
 * silence, then chunks from the source until the half is full. At the loop end the source is sent
 * back to the loop start, or the rest is silenced. A seek feeds this through decodedPosition and
 * pendingSilence.
 */
#include "sound/stream/stream_decode.h"

#include <algorithm>
#include <cstring>

#include "sound/sound_stream.h"

uint8_t SilenceByte(const SoundStream* stream) {
    // Unsigned 8-bit samples are silent at their middle; zero bytes would be
    // a full negative offset, heard as a click where silence starts and ends.
    return stream->format.bitsPerSample == 8 ? 0x80 : 0x00;
}

// With ms -50, 50 ms of silence are queued, decodedPosition starts 50 ms before zero and 0 is
// returned; the silence then brings the position up to 0.
int32_t SeekPositionMs(SoundStream* stream, int32_t ms) {
    int64_t t = ms;
    if (t >= stream->length) t = stream->length - 10;
    const int64_t align = stream->format.blockAlign != 0 ? stream->format.blockAlign : 1;
    if (t < 0) {
        stream->pendingSilence += SoundMsToBytes(stream, -t);
        stream->pendingSilence -= stream->pendingSilence % align;
    }
    stream->decodedPosition = static_cast<int32_t>(SoundMsToBytes(stream, t));
    return static_cast<int32_t>(std::max<int64_t>(t, 0));
}

int32_t DecodeHalfWithLoop(SoundStream* stream, HalfSource& source) {
    const int32_t half = static_cast<int32_t>(SoundHalfBytes(stream));
    const int64_t align = stream->format.blockAlign != 0 ? stream->format.blockAlign : 1;
    const uint8_t silence = SilenceByte(stream);
    uint8_t* work = stream->workBuffer;
    int32_t n = stream->spillLength;
    if (n > 0) std::memcpy(work, stream->spillBuffer, static_cast<size_t>(n));
    if (n < 0) n = 0;
    // Leaves out the spill, which was counted in decodedPosition when it was decoded.
    int64_t produced = 0;
    // A wrap that meets the loop end again before anything was produced
    // would wrap forever: such a loop ends like its last pass.
    bool wrappedEmpty = false;
    while (n < half) {
        if (stream->pendingSilence > 0) {
            const int32_t z = static_cast<int32_t>(std::min<int64_t>(stream->pendingSilence, half - n));
            std::memset(work + n, silence, static_cast<size_t>(z));
            stream->pendingSilence -= z;
            n += z;
            produced += z;
            continue;
        }
        const int64_t loopEndBytes = SoundMsToBytes(stream, stream->loopEnd);
        const int64_t c = stream->decodedPosition + produced;
        int64_t chunk = source.ChunkBytes();
        // Cut to whole frames: with 10 bytes left and 4-byte frames 8 are read, and the next round
        // gets a chunk of 0, which makes Read report the loop end.
        if (c + chunk >= loopEndBytes) chunk = (loopEndBytes - c) / align * align;
        const int32_t read = source.Read(work + n, static_cast<int32_t>(std::max<int64_t>(chunk, 0)));
        if (read < 0) return read;
        if (read > 0) {
            n += read;
            produced += read;
            wrappedEmpty = false;
            continue;
        }
        const bool lastPass = stream->loopsLeft == 1 || stream->loopsLeft < 0;
        if (lastPass || wrappedEmpty) {
            if (!lastPass) {
                // The tracker ends the sound the next time it passes the loop end.
                stream->loopsLeft = 1;
                stream->playCount = stream->passesDone + 1;
            }
            std::memset(work + n, silence, static_cast<size_t>(half - n));
            n = half;
            break;
        }
        // 3 goes to 2 and then to 1, the last pass; 0 is not counted down and so keeps looping.
        if (stream->loopsLeft > 1) --stream->loopsLeft;
        stream->savedLoopEnd = stream->loopEnd;
        stream->savedLoopStart = stream->loopStart;
        if (stream->loopStart >= stream->loopEnd) stream->loopStart = 0;
        const int32_t seek = source.SeekMs(stream->loopStart);
        if (seek != 0) return seek;
        // SeekMs has just set decodedPosition to the loop start, so counting begins again.
        produced = 0;
        wrappedEmpty = true;
    }
    stream->decodedPosition = static_cast<int32_t>(stream->decodedPosition + produced);
    // A read begun just below half may pass it: half 1000, 900 filled and 300 read leave 200 bytes
    // for the next half. The work buffer therefore needs room for half plus one chunk.
    stream->spillLength = n - half;
    if (stream->spillLength > 0)
        std::memcpy(stream->spillBuffer, work + half, static_cast<size_t>(stream->spillLength));
    else
        stream->spillLength = 0;
    return 0;
}
