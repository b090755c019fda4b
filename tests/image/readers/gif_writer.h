// A small GIF writer for the reader's tests: an LZW encoder that follows the
// decoder's code-width rule, sub-blocks, and the file's blocks in any order,
// with room for damage on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gifwriter {

struct LzwOptions {
    bool clearWhenFull = true;  // false: keep 12-bit codes with a full table
    bool endCode = true;
};

// The codes of indices (each below 1 << codeSize) as packed LZW bytes.
std::string LzwEncode(const std::vector<uint8_t>& indices, int codeSize, const LzwOptions& options = {});
// Packs codes least significant bit first with the widths given.
std::string PackCodes(const std::vector<uint32_t>& codes, const std::vector<int>& widths);
// Packs codes at the widths the decoder reads them with (from a clear code's
// reset, one wider each time the running code passes a power of two).
std::string PackCodesAsRead(const std::vector<uint32_t>& codes, int codeSize);
// Data sub-blocks of at most 255 bytes and the terminator.
std::string SubBlocks(const std::string& data);

struct Frame {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool interlaced = false;
    std::vector<uint8_t> localPalette;  // rgb triples; empty: none
    std::vector<uint8_t> indices;       // rows from the top
    int codeSize = 8;
    std::string rawData;                // when set: the code size byte's data as is (sub-blocks included)
    bool control = false;               // a graphic control extension before it
    uint8_t disposal = 0;
    uint8_t transparentFlag = 0;
    uint8_t transparentIndex = 0;
    uint16_t delay = 0;
    std::string before;                 // raw bytes written before the frame (extensions)
};

struct File {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> globalPalette;  // rgb triples, a power of two of entries (2..256)
    std::vector<Frame> frames;
    bool trailer = true;
};

// Graphic control, comment and loop-count (NETSCAPE2.0) extensions.
std::string ControlExtension(uint8_t disposal, uint8_t transparentFlag, uint8_t transparentIndex, uint16_t delay);
std::string CommentExtension(const std::string& text);
std::string LoopExtension(uint16_t loops);

std::string Write(const File& file);

// The order rows are stored in: 0..h-1, or the four interlace passes.
std::vector<int> StoredRowOrder(int height, bool interlaced);

}  // namespace gifwriter
