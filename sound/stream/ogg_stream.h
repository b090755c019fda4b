// Ogg Vorbis streams: decoded from the file image in memory through
// vorbisfile. The decoder lives on the stack for one fill only; the file is
// opened afresh for every half.
#pragma once

#include <cstddef>
#include <cstdint>

struct SoundStream;

// vorbisfile's memory callbacks over a stream's file image.
size_t OggMemRead(void* dst, size_t size, size_t count, void* source);
int OggMemSeek(void* source, int64_t offset, int whence);
int OggMemClose(void* source);
long OggMemTell(void* source);

int32_t OpenOggStream(SoundStream* stream);
int32_t FillOggHalf(SoundStream* stream);
int32_t SeekOggStream(SoundStream* stream, int32_t ms);
// Closes the decoder a fill kept, if any.
void DropOggDecoder(SoundStream* stream);
