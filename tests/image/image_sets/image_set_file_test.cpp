// Image-set files as written by imgsettool: opening checks every table and
// stream against the file before anything is unscrambled, and frames decode
// into a pixel block with their alpha.
#include "image/image_sets/image_set_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/imgsettool/image_set_writer.h"

namespace {

// A flat picture of one colour (grey when components is 1).
std::vector<uint8_t> FlatJpeg(int width, int height, int components, uint8_t r, uint8_t g, uint8_t b) {
    // Samples are interleaved per pixel; a grey picture uses r alone, and callers pass 0 for the
    // other two.
    std::vector<uint8_t> samples;
    for (int i = 0; i < width * height; ++i) {
        if (components == 1) {
            samples.push_back(r);
        } else {
            samples.insert(samples.end(), {r, g, b});
        }
    }
    return EncodeJpegSamples(samples.data(), width, height, components, 100);
}

void Put32(std::vector<uint8_t>* file, size_t at, uint32_t value) {
    // Low byte first: 1000, which is 0x3E8, is stored as E8 03 00 00.
    for (int i = 0; i < 4; ++i) (*file)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool Near(uint32_t pixel, uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        // Taken into int before subtracting, so the difference can go negative.
        const int a = (pixel >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
        if (std::abs(a - b) > 3) return false;
    }
    return true;
}

// A pixel block with its spare row, as the engine allocates them.
struct Block {
    std::vector<uint32_t> pixels;
    // Points into pixels, so it is valid until the next Reset, which may move the storage and sets
    // the view anew.
    ImageSetPixels view{nullptr, 0, 0};
    // Refused requests count as well, so 0 means the decoder did not ask for a block.
    int resizes = 0;
    // Makes Resize answer with a null block, standing for an allocation that failed.
    bool refuse = false;

    Block(int w, int h, uint32_t fill) { Reset(w, h, fill); }
    void Reset(int w, int h, uint32_t fill) {
        // A 10 x 6 block gets 71 pixels: 60 visible, 10 in the spare row and one more behind it.
        // Writes slightly past the picture land in known values and can be detected.
        pixels.assign(static_cast<size_t>(w) * (h + 1) + 1, fill);
        view = {reinterpret_cast<uint8_t*>(pixels.data()), w, h};
    }
    // Uses the width of the current view, so coordinates stay right after the decoder has changed
    // the block's size.
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * view.Width + x]; }

    // A static function with an untyped context, as the decoder takes a plain callback; the
    // context must be the Block whose view is being decoded into.
    static ImageSetPixels Resize(void* context, int32_t w, int32_t h) {
        auto* self = static_cast<Block*>(context);
        ++self->resizes;
        if (self->refuse) return {nullptr, 0, 0};
        // A fill unlike the expected colours, so a pixel the decoder leaves out fails the
        // comparison.
        self->Reset(w, h, 0x12345678);
        return self->view;
    }
};

class ImageSetFile : public ::testing::Test {
protected:
    // The decoder is shared by the calls and belongs to no file or block, so it is released after
    // each test.
    void TearDown() override { ReleaseImageSetDecoder(); }
};

TEST_F(ImageSetFile, ScramblingRestartsItsKeyEverySixteenBytes) {
    // Zero bytes come out as the key itself. 34 bytes cover two rounds of 16 and two more, so the
    // last byte, at index 33, holds the second key value, 0x3F.
    std::vector<uint8_t> stream(34, 0);
    ScrambleImageSetStream(stream.data(), stream.size());
    EXPECT_EQ(stream[0], 0x3E);
    EXPECT_EQ(stream[15], 0x3E + 15);
    EXPECT_EQ(stream[16], 0x3E);
    EXPECT_EQ(stream[33], 0x3F);
    // The same call undoes itself, which is why writer and reader can share it.
    ScrambleImageSetStream(stream.data(), stream.size());
    EXPECT_EQ(stream, std::vector<uint8_t>(34, 0));
}

TEST_F(ImageSetFile, OpeningReadsTheHeaderAndUnscramblesEachStreamFromItsOwnStart) {
    ImageSetContents contents;
    contents.AlphaFlag = 1;
    contents.StoredValues[0] = 7;
    contents.StoredValues[1] = 0xFFFFFFFF;
    contents.StoredValues[2] = 30;
    // Streams of odd lengths, so a key counted across streams would show.
    contents.Frames.push_back({{1, 2, 3}, {4, 5, 6, 7, 8}});
    // 17 bytes are one more than the key's length, so this stream also crosses the point where the
    // key starts over.
    contents.Frames.push_back({std::vector<uint8_t>(17, 9), {}});
    // Not const: opening unscrambles the streams inside this buffer, and the frames fetched later
    // point into it.
    std::vector<uint8_t> file = BuildImageSetFile(contents);

    ImageSetHeader header{};
    ASSERT_EQ(OpenImageSetFile(file.data(), file.size(), &header), 0);
    EXPECT_EQ(header.FrameCount, 2u);
    EXPECT_EQ(header.AlphaFlag, 1u);
    EXPECT_EQ(header.StoredValues[0], 7u);
    EXPECT_EQ(header.StoredValues[1], 0xFFFFFFFFu);
    EXPECT_EQ(header.StoredValues[2], 30u);

    // Takes no file size and so cannot check anything itself; it relies on OpenImageSetFile having
    // accepted the buffer first.
    const ImageSetFrame first = GetImageSetFrame(file.data(), 0);
    // Stops the test on a wrong size, since the next line reads three bytes through the pointer.
    ASSERT_EQ(first.ColourSize, 3u);
    EXPECT_EQ(std::vector<uint8_t>(first.Colour, first.Colour + 3), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_NE(first.Alpha, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(first.Alpha, first.Alpha + first.AlphaSize),
              (std::vector<uint8_t>{4, 5, 6, 7, 8}));
    const ImageSetFrame second = GetImageSetFrame(file.data(), 1);
    EXPECT_EQ(std::vector<uint8_t>(second.Colour, second.Colour + second.ColourSize), std::vector<uint8_t>(17, 9));
    // An alpha size of 0 is reported as a null pointer, which is how a caller tells that the frame
    // has no alpha.
    EXPECT_EQ(second.Alpha, nullptr);
}

TEST_F(ImageSetFile, HostileTablesAreRefusedBeforeAnyByteChanges) {
    ImageSetContents contents;
    contents.Frames.push_back({{1, 2, 3, 4}, {5, 6}});
    contents.Frames.push_back({{7, 8, 9}, {}});
    const std::vector<uint8_t> good = BuildImageSetFile(contents);
    const size_t size = good.size();
    // With two frames the offsets lie at 32 and 36, the colour sizes at 40 and 44 and the alpha
    // sizes at 48 and 52, so the first stream may start at 56.
    const size_t tablesEnd = 32 + 12 * 2;
    struct Case {
        const char* name;
        size_t at;       // where a u32 is patched
        uint32_t value;
        size_t keep;     // bytes of the file kept (0: all)
    };
    // The wrapping count times 12 is 2^32 + 8, which would pass for 8 bytes of tables in 32-bit
    // arithmetic. An offset of 52 falls on the last table entry, just short of the allowed 56.
    const Case cases[] = {
        {"shorter than the header", 0, 0, 31},
        {"tables past the end", 8, 1000, 0},
        {"count whose tables wrap in 32 bits", 8, 0x15555556, 0},
        {"count of four billion", 8, 0xFFFFFFFF, 0},
        {"offset past the end", 32, static_cast<uint32_t>(size), 0},
        {"offset inside the tables", 32, static_cast<uint32_t>(tablesEnd - 4), 0},
        {"offset inside the header", 36, 8, 0},
        {"colour size past the end", 40, 100, 0},
        {"alpha size past the end", 48, 100, 0},
        {"offset plus sizes wrap in 32 bits", 44, 0xFFFFFFFF, 0},
        {"last byte missing", 0, 0, size - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = good;
        // A case either patches a value or shortens the file; with keep set, at and value are not
        // used.
        if (c.keep == 0) Put32(&file, c.at, c.value);
        if (c.keep != 0) file.resize(c.keep);
        // Exactly as large as the file says, so ASan sees any byte beyond.
        uint8_t* exact = static_cast<uint8_t*>(std::malloc(file.size()));
        // A shortened vector keeps its old capacity, so reading past its end might go unnoticed;
        // the separate allocation has no such slack.
        std::memcpy(exact, file.data(), file.size());
        ImageSetHeader header{};
        EXPECT_EQ(OpenImageSetFile(exact, file.size(), &header), -1);
        // Frame 0 is intact in several cases, so the check of the later frame has to come before
        // the first stream is touched. A refused buffer could otherwise be left half unscrambled.
        EXPECT_EQ(std::memcmp(exact, file.data(), file.size()), 0) << "nothing unscrambled";
        std::free(exact);
    }
}

TEST_F(ImageSetFile, SetWithoutFramesOpensAndShowsNothing) {
    // Without frames the tables take no room and the file is its 32-byte header.
    std::vector<uint8_t> file = BuildImageSetFile({});
    ASSERT_EQ(file.size(), 32u);
    ImageSetHeader header{};
    EXPECT_EQ(OpenImageSetFile(file.data(), file.size(), &header), 0);
    EXPECT_EQ(header.FrameCount, 0u);
    // -1 means there is no frame to show; clamping to 0 would point at a table entry that does not
    // exist.
    EXPECT_EQ(ClampImageSetFrame(0, 0), -1);
}

TEST_F(ImageSetFile, FrameNumbersClampToTheSet) {
    struct Case {
        int64_t k;
        uint32_t count;
        int64_t shown;
    };
    // The low 32 bits of 2^40 are 0, so cutting the number down before clamping would show frame 0
    // where frame 2 is right.
    const Case cases[] = {{-5, 3, 0}, {0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {1LL << 40, 3, 2}, {7, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(ClampImageSetFrame(c.k, c.count), c.shown) << c.k;
}

TEST_F(ImageSetFile, FramesDecodeWithTheirAlphaAndReplaceABlockOfAnotherSize) {
    ImageSetContents contents;
    contents.AlphaFlag = 1;
    contents.Frames.push_back({FlatJpeg(16, 8, 3, 200, 40, 10), FlatJpeg(16, 8, 1, 128, 0, 0)});
    contents.Frames.push_back({FlatJpeg(9, 5, 1, 90, 0, 0), {}});
    std::vector<uint8_t> file = BuildImageSetFile(contents);
    ImageSetHeader header{};
    ASSERT_EQ(OpenImageSetFile(file.data(), file.size(), &header), 0);

    // Already the size of the first frame, so decoding must reuse it without calling Resize.
    Block block(16, 8, 0);
    const ImageSetFrame first = GetImageSetFrame(file.data(), 0);
    ASSERT_EQ(DecodeImageSetColour(first.Colour, first.ColourSize, &block.view, Block::Resize, &block), 0);
    EXPECT_EQ(block.resizes, 0);
    // 200, 40, 10 is C8 28 0A, and the colour pass sets the alpha byte to 0xFF.
    EXPECT_TRUE(Near(block.At(0, 0), 0xFFC8280A)) << std::hex << block.At(0, 0);
    EXPECT_TRUE(Near(block.At(15, 7), 0xFFC8280A));
    // Has to follow the colour pass, which would overwrite the alpha again. Only the top byte
    // changes: 128 turns 0xFF into 0x80.
    ASSERT_EQ(DecodeImageSetAlpha(first.Alpha, first.AlphaSize, block.view), 0);
    EXPECT_TRUE(Near(block.At(3, 4), 0x80C8280A)) << std::hex << block.At(3, 4);

    // A grey frame of another size gets a block of its own size.
    const ImageSetFrame second = GetImageSetFrame(file.data(), 1);
    // The view is passed by address so that the decoder can put the block returned by Resize into
    // it; the lines below read the new size from there.
    ASSERT_EQ(DecodeImageSetColour(second.Colour, second.ColourSize, &block.view, Block::Resize, &block), 0);
    EXPECT_EQ(block.resizes, 1);
    EXPECT_EQ(block.view.Width, 9);
    EXPECT_EQ(block.view.Height, 5);
    EXPECT_TRUE(Near(block.At(8, 4), 0xFF5A5A5A)) << std::hex << block.At(8, 4);

    // Without a block of that size the decode gives up cleanly.
    block.refuse = true;
    // The block is 9 x 5 by now, so the 16 x 8 frame needs another one and the refusal is reached.
    EXPECT_EQ(DecodeImageSetColour(first.Colour, first.ColourSize, &block.view, Block::Resize, &block), -1);
}

TEST_F(ImageSetFile, LargerAlphaIsClippedToTheImage) {
    // The alpha picture is larger both ways; the block's spare row and bytes
    // must keep their pattern.
    const std::vector<uint8_t> alpha = FlatJpeg(40, 30, 1, 60, 0, 0);
    Block block(10, 6, 0xFF102030);
    ASSERT_EQ(DecodeImageSetAlpha(alpha.data(), static_cast<uint32_t>(alpha.size()), block.view), 0);
    // Alpha 60 is 0x3C, and the colour below it has to come through unchanged.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_TRUE(Near(block.At(x, y), 0x3C102030)) << x << "," << y;
    // Visible pixels end at index 59; 60 to 70 are the spare row and the extra pixel.
    for (size_t i = 60; i < block.pixels.size(); ++i) EXPECT_EQ(block.pixels[i], 0xFF102030u) << i;

    // A colour stream as alpha writes nothing.
    const std::vector<uint8_t> colour = FlatJpeg(10, 6, 3, 1, 2, 3);
    Block untouched(10, 6, 0xFF102030);
    // Three components are not an error here: the call succeeds and the block keeps its alpha.
    EXPECT_EQ(DecodeImageSetAlpha(colour.data(), static_cast<uint32_t>(colour.size()), untouched.view), 0);
    EXPECT_EQ(untouched.At(4, 4), 0xFF102030u);
}

TEST_F(ImageSetFile, OversizedFramesAreRefusedWithoutABlock) {
    // Only the header matters: the decoder refuses before any pixel.
    for (auto [w, h] : {std::pair{8193, 8}, std::pair{8, 8193}}) {
        // A small picture is encoded and only its header changed, which avoids building one with a
        // side of 8193.
        std::vector<uint8_t> jpeg = FlatJpeg(8, 8, 3, 1, 2, 3);
        // The frame header's height and width follow the SOF0 marker.
        for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
            // Behind the marker come two bytes of segment length and one of precision, so height
            // starts at i + 5 and width at i + 7, high byte first. 8193 is stored as 20 01.
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
                jpeg[i + 6] = static_cast<uint8_t>(h);
                jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
                jpeg[i + 8] = static_cast<uint8_t>(w);
                break;
            }
        }
        Block block(8, 8, 0);
        EXPECT_EQ(DecodeImageSetColour(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &block.view, Block::Resize,
                                       &block),
                  kImageSetFrameTooLarge);
        // The stream has three components, which alone would be ignored with a result of 0, so the
        // size is checked before the component count.
        EXPECT_EQ(DecodeImageSetAlpha(jpeg.data(), static_cast<uint32_t>(jpeg.size()), block.view),
                  kImageSetFrameTooLarge);
        EXPECT_EQ(block.resizes, 0);
    }
}

TEST_F(ImageSetFile, CorruptFrameLeavesTheDecoderReadyForTheNext) {
    const std::vector<uint8_t> good = FlatJpeg(8, 8, 3, 10, 200, 30);
    // A start marker and then a frame header whose length of 2 covers just the length field,
    // leaving no room for a size.
    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0x13, 0x77};
    const std::vector<uint8_t> notJpeg = {1, 2, 3, 4, 5};
    Block block(8, 8, 0);
    for (const std::vector<uint8_t>* bad : {&garbage, &notJpeg}) {
        EXPECT_EQ(DecodeImageSetColour(bad->data(), static_cast<uint32_t>(bad->size()), &block.view, Block::Resize,
                                       &block),
                  kImageSetDecoderFailed);
        EXPECT_EQ(DecodeImageSetAlpha(bad->data(), static_cast<uint32_t>(bad->size()), block.view),
                  kImageSetDecoderFailed);
        // Run after each bad stream on the same block, because an error leaves the shared decoder
        // in the middle of a picture and the next call has to begin anew.
        ASSERT_EQ(DecodeImageSetColour(good.data(), static_cast<uint32_t>(good.size()), &block.view, Block::Resize,
                                       &block),
                  0);
        EXPECT_TRUE(Near(block.At(7, 7), 0xFF0AC81E)) << std::hex << block.At(7, 7);
    }
    // A frame whose stream is empty (a colour size of 0 in its table) fails
    // without reading a byte: an empty first buffer once sent libjpeg
    // counting down past zero into whatever lay behind the stream (here a
    // whole picture, which it then decoded).
    EXPECT_EQ(DecodeImageSetColour(good.data(), 0, &block.view, Block::Resize, &block), kImageSetDecoderFailed);
    const std::vector<uint8_t> grey = FlatJpeg(8, 8, 1, 99, 0, 0);
    // The pointer leads to a complete picture, so decoding it would mean the given size of 0 was
    // ignored.
    EXPECT_EQ(DecodeImageSetAlpha(grey.data(), 0, block.view), kImageSetDecoderFailed);
    // A stream cut short still ends its picture inside the block.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // Whether half a stream counts as a success is left open; the bound admits the decoder's
    // failure code and anything above it.
    EXPECT_GE(DecodeImageSetColour(cut.data(), static_cast<uint32_t>(cut.size()), &block.view, Block::Resize, &block),
              kImageSetDecoderFailed);
    // Index 72 of the 73 pixels in an 8 x 8 block, still holding the 0 it was filled with at the
    // start.
    EXPECT_EQ(block.pixels.back(), 0u) << "the spare bytes stay as they were";
}

}  // namespace
