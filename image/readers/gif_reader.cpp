/*
 * Decodes a GIF into a table of frame records and paints frame 0 as the layer's picture. ReadGif
 * loads the bytes for DecodeGif, which reads the screen header, has ReadBlocks walk the blocks up
 * to the trailer, and only then requests the picture block and draws. ReadImageBlock fills the
 * records through the LZW decoder, and GifDrawFrame needs just a finished record and the picture,
 * not the file. The stream and the working palette are global, so one file must be finished before
 * another is started.
 */
#include "image/readers/gif_reader.h"

#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "image/readers/gif_lzw.h"

namespace {

// The working palette of the file being read: the global table, overwritten
// in its first entries by every local table.
uint8_t GifPalette[256 * 3];

// One instance lasts for a whole file. ReadBlocks overwrites it from extensions and ReadImageBlock
// copies its current values into the record, so an extension affects the images after it.
struct GraphicControl {
    uint32_t Disposal;
    uint32_t TransparentFlag;
    uint32_t Delay;
    uint32_t TransparentIndex;
    uint32_t LoopCount;
};

// Stores in the machine's own byte order. GetU32 reads the same way, so the two must change
// together.
void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
uint32_t GetU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The low three bits n give 2^(n+1) entries of 3 bytes: 0 reads 6 bytes and 7 reads 768, exactly
// the palette's size.
void ReadColourTable(uint8_t packed) { MemReadBytes(GifPalette, size_t{3} << ((packed & 7) + 1)); }

// Drops data sub-blocks up to their terminator.
void SkipExtensionSubBlocks() {
    // Past the end of the stream the length reads as 0, so a truncated file also ends this loop.
    for (;;) {
        const uint8_t length = MemReadU8();
        if (length == 0) return;
        const size_t left = GifStreamSize - GifStreamPosition;
        GifStreamPosition += length < left ? length : left;
    }
}

// One image block into its frame record (or into a record dropped afterwards
// for blocks beyond the table). -1 when the block cannot be read.
int32_t ReadImageBlock(LayerImage* image, int32_t frame, const GraphicControl& control) {
    const uint32_t left = MemReadU16();
    const uint32_t top = MemReadU16();
    const uint32_t width = MemReadU16();
    const uint32_t height = MemReadU16();
    const uint8_t packed = MemReadU8();
    // The local table has to be read before the palette is copied into the record below.
    if ((packed & 0x80) != 0) ReadColourTable(packed);
    // No picture is larger than a pixel block; a frame that would be cannot be shown.
    if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide)) return -1;

    const size_t bytes = static_cast<size_t>(width) * height + kGifFrameHeaderBytes + kGifFrameSpareBytes;
    // An image beyond the last slot is still decoded, because that moves the stream on to the next
    // block.
    const bool kept = frame < kGifFrameSlots;
    if (kept) {
        std::free(image->GifFrames->Frames[frame]);
        // Emptied before the allocation, so that a failed calloc leaves a null slot and not a
        // freed pointer.
        image->GifFrames->Frames[frame] = nullptr;
    }
    // Zero-filled whole: rows that the data does not reach stay index 0.
    auto* record = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (record == nullptr) return -1;
    if (kept) image->GifFrames->Frames[frame] = record;
    PutU32(record + 0, left);
    PutU32(record + 4, top);
    PutU32(record + 8, width);
    PutU32(record + 12, height);
    PutU32(record + 16, control.Disposal);
    PutU32(record + 20, control.TransparentFlag);
    PutU32(record + 24, control.Delay);
    PutU32(record + 28, control.TransparentIndex);
    PutU32(record + 32, control.LoopCount);
    std::memcpy(record + kGifPaletteOffset, GifPalette, sizeof GifPalette);

    const uint8_t codeSize = MemReadU8();
    int32_t result = 0;
    auto* state = static_cast<GifLzwState*>(AllocZeroedBlock(sizeof(GifLzwState)));
    // A code size above 8 would produce roots that do not fit a one-byte index. On this path the
    // sub-blocks are not skipped; ReadBlocks gives up on -1, so the stream position no longer
    // matters.
    if (state == nullptr || codeSize < 1 || codeSize > 8) {
        result = -1;
    } else {
        StartGifLzw(state, codeSize);
        uint8_t* pixels = record + kGifFrameHeaderBytes;
        // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        static constexpr uint32_t kPassStart[4] = {0, 4, 2, 1};
        static constexpr uint32_t kPassStep[4] = {8, 8, 4, 2};
        const bool interlaced = (packed & 0x40) != 0;
        const int passes = interlaced ? 4 : 1;
        bool exhausted = false;
        for (int pass = 0; pass < passes && !exhausted; ++pass) {
            const uint32_t start = interlaced ? kPassStart[pass] : 0;
            const uint32_t step = interlaced ? kPassStep[pass] : 1;
            for (uint32_t y = start; y < height; y += step) {
                // A row error does not end the image: the rest of that row stays index 0 and the
                // next row continues with the following code. The flag is needed because break
                // leaves just the inner loop.
                if (GifLzwDecode(state, pixels + static_cast<size_t>(y) * width, static_cast<int32_t>(width)) ==
                    kGifLzwExhausted) {
                    exhausted = true;
                    break;
                }
            }
        }
        // Leaves the stream at the next block's introducer, even when the rows were filled before
        // the data ended.
        GifSkipSubBlocks(state);
    }
    FreeZeroedBlock(state);
    // A kept record belongs to the frame table from here on, until ReleaseGifFrames or a later
    // image for the same slot frees it.
    if (!kept) std::free(record);
    return result;
}

// The blocks after the header, until the trailer. Returns the number of
// image blocks, or -1.
int32_t ReadBlocks(LayerImage* image, GraphicControl* control) {
    int32_t frames = 0;
    for (;;) {
        const uint8_t introducer = MemReadU8();
        if (introducer == 0x3B) return frames;
        if (introducer == 0x2C) {
            // This path bypasses the overrun check below. If the data runs out inside an image,
            // the next introducer reads as 0 and the result is -1.
            if (ReadImageBlock(image, frames, *control) != 0) return -1;
            if (frames < INT32_MAX) ++frames;
            continue;
        }
        if (introducer != 0x21) return -1;
        const uint8_t label = MemReadU8();
        switch (label) {
        case 0xF9: {
            // The first byte is the block size and the last one the terminator. A packed byte of
            // 0x09 gives disposal 2 and transparent flag 1.
            MemReadU8();
            const uint8_t packed = MemReadU8();
            control->Disposal = (packed >> 2) & 7;
            control->TransparentFlag = packed & 1;
            control->Delay = MemReadU16();
            control->TransparentIndex = MemReadU8();
            MemReadU8();
            break;
        }
        case 0xFE:
            SkipExtensionSubBlocks();
            break;
        case 0x01:
            // The block size and 12 bytes of fields are dropped, four of them 16-bit and four
            // single bytes; the text follows in sub-blocks.
            MemReadU8();
            for (int i = 0; i < 4; ++i) MemReadU16();
            for (int i = 0; i < 4; ++i) MemReadU8();
            SkipExtensionSubBlocks();
            break;
        case 0xFF: {
            // The identifier block, then the data: its first sub-block holds
            // the loop count (as NETSCAPE2.0 has it); further data is skipped.
            const uint8_t identifier = MemReadU8();
            const size_t left = GifStreamSize - GifStreamPosition;
            GifStreamPosition += identifier < left ? identifier : left;
            const uint8_t length = MemReadU8();
            // This zero is already the terminator; skipping further would consume the next block.
            if (length == 0) break;
            uint8_t data[256];
            MemReadBytes(data, length);
            // The count follows the first byte, low byte first: 1, 5, 0 gives 5.
            if (length >= 3) control->LoopCount = static_cast<uint32_t>(data[1] | data[2] << 8);
            SkipExtensionSubBlocks();
            break;
        }
        default:
            return -1;
        }
        // A file that ends inside its blocks has no trailer to come.
        if (GifStreamOverrun()) return -1;
    }
}

}  // namespace

// The offsets must match those ReadImageBlock writes, since GifDrawFrame takes from them how many
// pixels the record holds.
GifFrameFields ReadGifFrameFields(const uint8_t* record) {
    GifFrameFields f;
    f.Left = GetU32(record + 0);
    f.Top = GetU32(record + 4);
    f.Width = GetU32(record + 8);
    f.Height = GetU32(record + 12);
    f.Disposal = GetU32(record + 16);
    f.TransparentFlag = GetU32(record + 20);
    f.Delay = GetU32(record + 24);
    f.TransparentIndex = GetU32(record + 28);
    f.LoopCount = GetU32(record + 32);
    return f;
}

void GifDrawFrame(LayerImage* image, int32_t frame) {
    if (image->GifFrames == nullptr || frame < 0 || frame >= kGifFrameSlots) return;
    const uint8_t* record = image->GifFrames->Frames[frame];
    uint8_t* block = image->OwnPixels;
    if (record == nullptr || block == nullptr) return;
    const GifFrameFields f = ReadGifFrameFields(record);
    const uint8_t* palette = record + kGifPaletteOffset;
    const uint8_t* pixels = record + kGifFrameHeaderBytes;
    const int64_t pictureWidth = image->Width;
    const int64_t pictureHeight = image->Height;
    for (uint32_t y = 0; y < f.Height; ++y) {
        // Sums in 64 bits cannot wrap. Coordinates only grow, so the first one outside the picture
        // ends the row or the frame.
        const int64_t py = static_cast<int64_t>(f.Top) + y;
        if (py >= pictureHeight) break;
        for (uint32_t x = 0; x < f.Width; ++x) {
            const int64_t px = static_cast<int64_t>(f.Left) + x;
            if (px >= pictureWidth) break;
            const uint8_t index = pixels[static_cast<size_t>(y) * f.Width + x];
            // Rows are packed without padding: in a picture 100 wide, pixel 3 of row 2 lies at
            // (200 + 3) * 4 = 812. The palette has red first and the picture blue first, hence the
            // reversed order.
            uint8_t* out = block + (static_cast<size_t>(py) * static_cast<size_t>(pictureWidth) + static_cast<size_t>(px)) * 4;
            out[0] = palette[index * 3 + 2];
            out[1] = palette[index * 3 + 1];
            out[2] = palette[index * 3 + 0];
            // A transparent pixel still overwrites the colour beneath it, with alpha 0; nothing is
            // blended.
            out[3] = f.TransparentFlag != 0 && index == f.TransparentIndex ? 0 : 255;
        }
    }
}

// Clearing the table pointer makes a second call harmless and lets GifDrawFrame return early.
void ReleaseGifFrames(LayerImage* image) {
    if (image->GifFrames == nullptr) return;
    // Most of the 8,192 slots are empty; freeing each null one still costs a
    // call (and under the address sanitizer a stack walk).
    for (uint8_t*& frame : image->GifFrames->Frames) {
        if (frame == nullptr) continue;
        std::free(frame);
        frame = nullptr;
    }
    std::free(image->GifFrames);
    image->GifFrames = nullptr;
}

int32_t DecodeGif(LayerImage* image, const char* path, const uint8_t* data, size_t size) {
    SetGifStream(data, size);
    // Without this, a file with a short or absent colour table would show the colours of the file
    // read before it.
    std::memset(GifPalette, 0, sizeof GifPalette);
    GifStreamPosition = GifStreamSize < 6 ? GifStreamSize : 6;  // the signature is not compared
    const int32_t screenWidth = MemReadU16();
    const int32_t screenHeight = MemReadU16();
    const uint8_t packed = MemReadU8();
    MemReadU8();  // background index
    MemReadU8();  // aspect
    if ((packed & 0x80) != 0) ReadColourTable(packed);
    if (screenWidth > kMaxImageSide || screenHeight > kMaxImageSide) {
        ReportScriptError(kErrorImageTooLarge, 1, path);
        return -1;
    }
    if (image->GifFrames == nullptr) {
        image->GifFrames = static_cast<GifFrameTable*>(std::calloc(1, sizeof(GifFrameTable)));
        if (image->GifFrames == nullptr) return -1;
    }
    // The loop count is 1 unless an application extension supplies another.
    GraphicControl control{0, 0, 0, 0, 1};
    const int32_t frames = ReadBlocks(image, &control);
    // Without an image block there is no frame 0 of this file to draw.
    if (frames <= 0) return -1;
    uint8_t* block = StartReadPicture(image, screenWidth, screenHeight, path);
    if (block == nullptr) return 1;
    // Parts of the screen that frame 0 does not cover stay zero, alpha included.
    std::memset(block, 0, static_cast<size_t>(screenWidth) * static_cast<size_t>(screenHeight) * 4);
    if (control.TransparentFlag != 0) image->HasAlpha = 1;
    GifDrawFrame(image, 0);
    return 0;
}

int32_t ReadGif(ResourceFile* file, LayerImage* image, const char* path) {
    if (LoadResourceData(file, path) != 0) return 1;
    const int32_t result = DecodeGif(image, path, file->data, file->size);
    FreeResourceData(file);
    // The stream still points at the bytes just freed. The frame records hold their own copies and
    // stay valid.
    SetGifStream(nullptr, 0);
    return result;
}
