/*
 * Turns GIF image data from one global memory stream into palette indices, a row per call. Bytes
 * pass from the stream through length-prefixed sub-blocks into a bit accumulator, leave it as
 * codes of growing width, and are expanded through the prefix and suffix tables, with a stack
 * reversing the longer strings. StartGifLzw must run before the first GifLzwDecode. Decoding
 * progress then lives in GifLzwState, so rows must be requested in the order the file stores them.
 */
#include "image/readers/gif_lzw.h"

#include <cstdlib>
#include <cstring>

const uint8_t* GifStreamData = nullptr;
size_t GifStreamPosition = 0;
size_t GifStreamSize = 0;

namespace {

bool StreamOverrun = false;

}  // namespace

// Null data gets size 0, so every read takes the past-the-end path and leaves the pointer alone.
void SetGifStream(const uint8_t* data, size_t size) {
    GifStreamData = data;
    GifStreamSize = data != nullptr ? size : 0;
    GifStreamPosition = 0;
    StreamOverrun = false;
}

uint8_t MemReadU8() {
    if (GifStreamPosition >= GifStreamSize) {
        StreamOverrun = true;
        return 0;
    }
    return GifStreamData[GifStreamPosition++];
}

uint16_t MemReadU16() {
    const uint16_t low = MemReadU8();
    if (GifStreamPosition >= GifStreamSize) {
        StreamOverrun = true;
        return low;
    }
    return static_cast<uint16_t>(low | MemReadU8() << 8);
}

void MemReadBytes(uint8_t* buffer, size_t n) {
    // The subtraction cannot wrap while the position stays at or below the size, which is why
    // reads and skips clamp their advance.
    const size_t left = GifStreamSize - GifStreamPosition;
    const size_t copied = n < left ? n : left;
    if (copied > 0) std::memcpy(buffer, GifStreamData + GifStreamPosition, copied);
    if (copied < n) {
        std::memset(buffer + copied, 0, n - copied);
        StreamOverrun = true;
    }
    GifStreamPosition += copied;
}

bool GifStreamOverrun() { return StreamOverrun; }

void* AllocZeroedBlock(size_t n) {
    // The 4 extra bytes must not wrap the sum. The caller receives the address behind the size, so
    // the block has to be released through FreeZeroedBlock, which steps back by the same 4.
    if (n > SIZE_MAX - 4) return nullptr;
    auto* block = static_cast<uint8_t*>(std::calloc(1, n + 4));
    if (block == nullptr) return nullptr;
    const uint32_t kept = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    std::memcpy(block, &kept, 4);
    return block + 4;
}

void FreeZeroedBlock(void* block) {
    if (block != nullptr) std::free(static_cast<uint8_t*>(block) - 4);
}

// With a minimum code size of 2, the roots are 0..3, ClearCode is 4, EndCode 5 and the first free
// code 6; codes start 3 bits wide and MaxCodePlusOne is 8. Prefix entries hold kGifNoSuchCode
// while undefined, since 0 is a valid root.
void StartGifLzw(GifLzwState* state, uint32_t minimumCodeSize) {
    state->MinimumCodeSize = minimumCodeSize;
    state->ClearCode = 1u << minimumCodeSize;
    state->EndCode = state->ClearCode + 1;
    state->RunningCode = state->ClearCode + 2;
    state->RunningBits = minimumCodeSize + 1;
    state->MaxCodePlusOne = 1u << state->RunningBits;
    state->LastCode = kGifNoSuchCode;
    state->StackFill = 0;
    state->BitAccumulator = 0;
    state->BitCount = 0;
    state->SubBlockPosition = 0;
    state->SubBlockLength = 0;
    state->EndOfData = 0;
    for (uint16_t& p : state->Prefix) p = kGifNoSuchCode;
}

uint8_t GifNextDataByte(GifLzwState* state) {
    if (state->EndOfData != 0) return 0;
    // A length is at most 255 and fits SubBlock. An exhausted stream reads as length 0, so
    // truncated data ends just as a real terminator would end it.
    if (state->SubBlockPosition >= state->SubBlockLength) {
        const uint8_t length = MemReadU8();
        if (length == 0) {
            state->EndOfData = 1;
            return 0;
        }
        MemReadBytes(state->SubBlock, length);
        state->SubBlockLength = length;
        state->SubBlockPosition = 0;
    }
    return state->SubBlock[state->SubBlockPosition++];
}

uint32_t GifReadCode(GifLzwState* state) {
    // Codes are packed from the low bits up, so a new byte goes in above the bits still waiting.
    // At most 11 bits wait at that point, so the accumulator holds 19 at the most.
    while (state->BitCount < state->RunningBits) {
        state->BitAccumulator |= static_cast<uint32_t>(GifNextDataByte(state)) << state->BitCount;
        state->BitCount += 8;
    }
    const uint32_t code = state->BitAccumulator & ((1u << state->RunningBits) - 1);
    state->BitAccumulator >>= state->RunningBits;
    state->BitCount -= state->RunningBits;
    // Held far below wrapping; beyond the full table its value no longer matters.
    if (state->RunningCode < 0x40000000u) ++state->RunningCode;
    // The new width applies to the next code. With minimum code size 2, the third code after a
    // clear moves RunningCode from 8 to 9, past MaxCodePlusOne, and the fourth is read with 4
    // bits. Stopping at 12 bits keeps codes below kGifMaxCodes, so they can index the tables.
    if (state->RunningCode > state->MaxCodePlusOne && state->RunningBits < 12) {
        state->MaxCodePlusOne <<= 1;
        state->RunningBits += 1;
    }
    return code;
}

void GifSkipSubBlocks(GifLzwState* state) {
    // Reading on after the terminator would swallow the next block. The sub-block being decoded
    // has already left the stream, so the next byte there is a length.
    if (state->EndOfData != 0) return;
    for (;;) {
        const uint8_t length = MemReadU8();
        if (length == 0) break;
        const size_t left = GifStreamSize - GifStreamPosition;
        GifStreamPosition += length < left ? length : left;
    }
    state->EndOfData = 1;
}

uint32_t FindChainRoot(const uint16_t* prefix, uint32_t code, uint32_t clearCode) {
    // The step limit ends a chain that loops. The result is then still above clearCode, and
    // GifLzwDecode rejects it just as it rejects kGifNoSuchCode.
    for (uint32_t steps = 0; code > clearCode && steps <= kGifMaxCodes; ++steps) {
        if (code >= kGifMaxCodes) return kGifNoSuchCode;
        code = prefix[code];
    }
    return code;
}

namespace {

// Pops the waiting pixels (the stack holds a string last pixel first) into
// row from i on, as far as the row has room; the new i.
int32_t PopPixels(GifLzwState* state, uint8_t* row, int32_t i, int32_t count) {
    const uint32_t room = static_cast<uint32_t>(count - i);
    // With 5 pixels waiting and room for 3, the top 3 go out and 2 stay for the next row.
    const uint32_t n = state->StackFill < room ? state->StackFill : room;
    const uint8_t* top = state->Stack + state->StackFill - 1;
    for (uint32_t k = 0; k < n; ++k) row[i + k] = top[-static_cast<ptrdiff_t>(k)];
    state->StackFill -= n;
    return i + static_cast<int32_t>(n);
}

}  // namespace

int32_t GifLzwDecode(GifLzwState* state, uint8_t* row, int32_t count) {
    int32_t i = 0;
    // The rest of a string that crossed the row's end comes first. The loop below runs only while
    // there is room, so the stack is empty whenever a code is read.
    if (state->StackFill > 0 && count > 0) i = PopPixels(state, row, 0, count);
    while (i < count) {
        if (state->EndOfData != 0 && state->BitAccumulator == 0) return kGifLzwExhausted;
        const uint32_t code = GifReadCode(state);
        if (code == state->EndCode) {
            // Only the last pixel of a row may carry the end code; it is not written.
            if (i == count - 1) return kGifLzwRowDone;
            return kGifLzwRowError;
        }
        if (code == state->ClearCode) {
            for (uint16_t& p : state->Prefix) p = kGifNoSuchCode;
            state->RunningCode = state->EndCode + 1;
            state->RunningBits = state->MinimumCodeSize + 1;
            state->MaxCodePlusOne = 1u << state->RunningBits;
            // The first code after a clear has no string before it, so it must not define an
            // entry.
            state->LastCode = kGifNoSuchCode;
            continue;
        }
        // GifReadCode has already counted this code. With ClearCode 4, the first code after a
        // clear gives 7 - 2 = 5, which is not stored because LastCode is unset; the second gives 8
        // - 2 = 6, the first free code.
        const uint32_t defining = state->RunningCode - 2;  // the code this one defines
        // The first pixel of this code's string: the root its chain ends at,
        // which the code defined next takes as its last pixel.
        uint32_t first = code;
        if (code < state->ClearCode) {
            row[i++] = static_cast<uint8_t>(code);
        } else {
            uint32_t chain = code;
            if (state->Prefix[code] == kGifNoSuchCode) {
                // Only the code being defined may be used before it is:
                // the last string followed by its own first pixel.
                if (code != defining || state->LastCode == kGifNoSuchCode) return kGifLzwRowError;
                const uint32_t root = FindChainRoot(state->Prefix, state->LastCode, state->ClearCode);
                if (root >= state->ClearCode) return kGifLzwRowError;
                // The repeated pixel ends the string, so it goes onto the stack first. If the last
                // string was 1 2, the row receives 1 2 1.
                state->Stack[state->StackFill++] = static_cast<uint8_t>(root);
                chain = state->LastCode;
            }
            while (chain > state->ClearCode && chain < kGifMaxCodes) {
                // Keeps one place for the root pushed after the loop, and stops a chain that
                // loops.
                if (state->StackFill >= kGifMaxCodes - 1) {
                    state->StackFill = 0;
                    return kGifLzwRowError;
                }
                state->Stack[state->StackFill++] = state->Suffix[chain];
                chain = state->Prefix[chain];
            }
            if (chain >= state->ClearCode) {
                state->StackFill = 0;
                return kGifLzwRowError;
            }
            state->Stack[state->StackFill++] = static_cast<uint8_t>(chain);
            first = chain;
            i = PopPixels(state, row, i, count);
        }
        // Once the table is full, nothing more is stored until a clear code; the existing entries
        // stay usable.
        if (state->LastCode != kGifNoSuchCode && defining < kGifMaxCodes) {
            state->Prefix[defining] = static_cast<uint16_t>(state->LastCode);
            state->Suffix[defining] = static_cast<uint8_t>(first);
        }
        state->LastCode = code;
    }
    return kGifLzwRowDone;
}
