// The variable-length-code LZW decoder of GIF image data, and the memory
// stream the GIF reader takes its bytes from.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kGifMaxCodes = 4096;      // 12-bit codes
inline constexpr uint32_t kGifNoSuchCode = 4098;

// The file being read: data, read position and size. Reads never fail: past
// the end they give zeros and the position stays at the end.
extern const uint8_t* GifStreamData;
extern size_t GifStreamPosition;
extern size_t GifStreamSize;

void SetGifStream(const uint8_t* data, size_t size);
uint8_t MemReadU8();
// Little-endian; with one byte left, that byte alone; with none, 0.
uint16_t MemReadU16();
// Copies what is left of n bytes and fills the rest of buffer with zeros.
void MemReadBytes(uint8_t* buffer, size_t n);
// Whether a read has wanted bytes beyond the end of the file.
bool GifStreamOverrun();

struct GifLzwState {
    uint32_t MinimumCodeSize;
    uint32_t ClearCode;
    uint32_t EndCode;
    uint32_t RunningCode;        // the next code to assign, plus 2
    uint32_t RunningBits;
    uint32_t MaxCodePlusOne;
    uint32_t LastCode;
    uint32_t StackFill;
    uint32_t BitAccumulator;
    uint32_t BitCount;
    uint32_t SubBlockPosition;
    uint32_t SubBlockLength;
    uint8_t EndOfData;           // the zero-length sub-block has been read
    uint8_t SubBlock[256];
    uint8_t Stack[kGifMaxCodes];
    uint16_t Prefix[kGifMaxCodes];
    uint8_t Suffix[kGifMaxCodes];
};

// GifLzwDecode's statuses.
inline constexpr int32_t kGifLzwRowDone = 0;
inline constexpr int32_t kGifLzwRowError = 1;   // the row ended early
// The data has ended and every later code is 0: each later pixel would be
// index 0, so the caller, whose rows start at 0, may stop.
inline constexpr int32_t kGifLzwExhausted = 2;

// A zero-filled block of n bytes whose size is kept in a 4-byte prefix;
// nullptr without memory.
void* AllocZeroedBlock(size_t n);
void FreeZeroedBlock(void* block);

// Sets up a decoder for the minimum code size (1..8).
void StartGifLzw(GifLzwState* state, uint32_t minimumCodeSize);
uint8_t GifNextDataByte(GifLzwState* state);
uint32_t GifReadCode(GifLzwState* state);
// Reads and drops data sub-blocks up to the zero-length terminator.
void GifSkipSubBlocks(GifLzwState* state);
// The first pixel of a code's string (kGifNoSuchCode for a broken chain).
uint32_t FindChainRoot(const uint16_t* prefix, uint32_t code, uint32_t clearCode);
// Decodes count palette indices into row.
int32_t GifLzwDecode(GifLzwState* state, uint8_t* row, int32_t count);
