// The decoder loop both stream kinds share: one half of the buffer filled
// from the spill of the last half, leading silence, the source in chunks,
// and the wraps at the loop end.
#pragma once

#include <cstdint>

struct SoundStream;

class HalfSource {
public:
    virtual ~HalfSource() = default;
    // The largest chunk the source reads at once.
    virtual int32_t ChunkBytes() const = 0;
    // Up to chunk bytes into dst: the count read, 0 at the loop end or the
    // end of the source, negative for a decode error (a sound error code).
    virtual int32_t Read(uint8_t* dst, int32_t chunk) = 0;
    // Back to the loop start; 0 or a sound error code.
    virtual int32_t SeekMs(int32_t ms) = 0;
};

// Fills the stream's work buffer up to half a buffer and keeps what lies
// beyond it in the spill buffer. 0 or the source's error.
int32_t DecodeHalfWithLoop(SoundStream* stream, HalfSource& source);
// The byte silence is made of: 0x80 for 8-bit samples, 0 otherwise.
uint8_t SilenceByte(const SoundStream* stream);
// Position bookkeeping of a seek to t ms (length - 10 at or past the end,
// leading silence before the start); returns the clamped, non-negative t.
int32_t SeekPositionMs(SoundStream* stream, int32_t ms);
