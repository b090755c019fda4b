// GIF files into the GIF reader (blocks, extensions, LZW, drawing).
//
// A pixel budget: a few header bytes may announce an 8192 x 8192 screen or
// frame, and the reader then clears, decodes and draws tens of millions of
// pixels for one input (a single 640 x 400 seed cost as much as a hundred
// small inputs). Every pixel of a large picture runs the same lines as the
// pixels of a small one, so the harness walks the blocks as the reader does
// and ends the input where the budget runs out: right after the descriptor
// (and local palette) of the frame that passes it, or at the trailer when
// the screen passes it. The reader still parses the header and every block
// up to that point, allocates that frame's record and then meets the end of
// the file; it never decodes, clears or draws more than the budget.
#include <cstring>
#include <vector>

#include "image/readers/gif_lzw.h"
#include "image/readers/gif_reader.h"
#include "tests/fuzz/image_fuzz_support.h"

namespace {

// Pixels of the screen and of every frame together: 128 x 128 whole, or a
// frame large enough to fill the 4,096-code table several times over.
constexpr uint64_t kPixelBudget = 1u << 14;
// Inputs longer than this add nothing the LZW decoder does not reach with
// a full table; libFuzzer would otherwise grow them to the largest seed.
constexpr const char* kMaxLenFlag = "-max_len=8192";

// The reader's own stream (zeros past the end), skipping as its extension
// code does.
void Skip(size_t n) {
    const size_t left = GifStreamSize - GifStreamPosition;
    GifStreamPosition += n < left ? n : left;
}

void SkipSubBlocks() {
    for (;;) {
        const uint8_t length = MemReadU8();
        if (length == 0) return;
        Skip(length);
    }
}

// How many bytes of the input the reader gets (see above).
size_t Walk(size_t size) {
    GifStreamPosition = size < 6 ? size : 6;
    const uint64_t screen = uint64_t{MemReadU16()} * MemReadU16();
    const uint8_t packed = MemReadU8();
    Skip(2);
    if ((packed & 0x80) != 0) Skip(size_t{3} << ((packed & 7) + 1));
    uint64_t pixels = 0;
    bool frames = false;
    for (;;) {
        const size_t introducer = GifStreamPosition;
        const uint8_t block = MemReadU8();
        // Without a frame the reader stops before the screen's block anyway.
        if (block == 0x3B) return frames && pixels + screen > kPixelBudget ? introducer : size;
        if (block == 0x2C) {
            Skip(4);
            const uint32_t width = MemReadU16();
            const uint32_t height = MemReadU16();
            const uint8_t frame = MemReadU8();
            if ((frame & 0x80) != 0) Skip(size_t{3} << ((frame & 7) + 1));
            if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide)) return size;
            pixels += uint64_t{width} * height;
            frames = true;
            if (pixels > kPixelBudget) return GifStreamPosition;
            const uint8_t codeSize = MemReadU8();
            if (codeSize < 1 || codeSize > 8) return size;
            SkipSubBlocks();
            continue;
        }
        if (block != 0x21) return size;
        switch (MemReadU8()) {
        case 0xF9:
            Skip(6);
            break;
        case 0xFE:
            SkipSubBlocks();
            break;
        case 0x01:
            Skip(13);
            SkipSubBlocks();
            break;
        case 0xFF: {
            Skip(MemReadU8());
            const uint8_t length = MemReadU8();
            if (length == 0) break;
            Skip(length);
            SkipSubBlocks();
            break;
        }
        default:
            return size;
        }
        if (GifStreamOverrun()) return size;
    }
}

size_t WithinBudget(const uint8_t* data, size_t size) {
    SetGifStream(data, size);
    const size_t length = Walk(size);
    SetGifStream(nullptr, 0);
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The length limit, unless the command line sets its own.
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(const_cast<char*>(kMaxLenFlag));
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzImageReader(ReadGif, data, WithinBudget(data, size));
    return 0;
}
