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
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/readers/gif_reader.h"
#include "tests/fuzz/image_fuzz_support.h"

namespace {

// Pixels of the screen and of every frame together: 128 x 128 whole, or a
// frame large enough to fill the 4,096-code table several times over.
constexpr uint64_t kPixelBudget = 1u << 14;
// Inputs longer than this add nothing the LZW decoder does not reach with
// a full table; libFuzzer would otherwise grow them to the largest seed.
constexpr const char* kMaxLenFlag = "-max_len=8192";

// The reader's byte stream: zeros past the end.
struct Stream {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool overrun = false;
    uint8_t U8() {
        if (at >= size) {
            overrun = true;
            return 0;
        }
        return data[at++];
    }
    uint32_t U16() {
        const uint32_t low = U8();
        if (at >= size) {
            overrun = true;
            return low;
        }
        return low | uint32_t{U8()} << 8;
    }
    void Skip(size_t n) { at += n < size - at ? n : size - at; }
    void SkipSubBlocks() {
        for (;;) {
            const uint8_t length = U8();
            if (length == 0) return;
            Skip(length);
        }
    }
};

// How many bytes of the input the reader gets (see above).
size_t WithinBudget(const uint8_t* data, size_t size) {
    Stream s{data, size};
    s.at = size < 6 ? size : 6;
    const uint64_t screen = uint64_t{s.U16()} * s.U16();
    const uint8_t packed = s.U8();
    s.Skip(2);
    if ((packed & 0x80) != 0) s.Skip(size_t{3} << ((packed & 7) + 1));
    uint64_t pixels = 0;
    bool frames = false;
    for (;;) {
        const size_t introducer = s.at;
        const uint8_t block = s.U8();
        // Without a frame the reader stops before the screen's block anyway.
        if (block == 0x3B) return frames && pixels + screen > kPixelBudget ? introducer : size;
        if (block == 0x2C) {
            s.Skip(4);
            const uint32_t width = s.U16();
            const uint32_t height = s.U16();
            const uint8_t frame = s.U8();
            if ((frame & 0x80) != 0) s.Skip(size_t{3} << ((frame & 7) + 1));
            if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide)) return size;
            pixels += uint64_t{width} * height;
            frames = true;
            if (pixels > kPixelBudget) return s.at;
            const uint8_t codeSize = s.U8();
            if (codeSize < 1 || codeSize > 8) return size;
            s.SkipSubBlocks();
            continue;
        }
        if (block != 0x21) return size;
        switch (s.U8()) {
        case 0xF9:
            s.Skip(6);
            break;
        case 0xFE:
            s.SkipSubBlocks();
            break;
        case 0x01:
            s.Skip(13);
            s.SkipSubBlocks();
            break;
        case 0xFF: {
            s.Skip(s.U8());
            const uint8_t length = s.U8();
            if (length == 0) break;
            s.Skip(length);
            s.SkipSubBlocks();
            break;
        }
        default:
            return size;
        }
        if (s.overrun) return size;
    }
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
