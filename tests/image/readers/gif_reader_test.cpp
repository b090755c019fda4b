// The GIF reader: LZW round trips through our own encoder (every code size,
// interlace, full tables, the code being defined), the file's blocks and
// extensions, drawing frame 0, damaged files, and giflib's own pictures
// compared with giflib's decode.
#include "image/readers/gif_reader.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "image/readers/gif_lzw.h"
#include "tests/image/readers/gif_writer.h"
#include "tests/image/readers/reader_fixture.h"

namespace {

using gifwriter::File;
using gifwriter::Frame;

// The last channel counts down from 255, so up to 256 entries stay distinct even where the other
// two wrap. Entry 2 is 7, 12, 253; the channels differ, so swapped ones show.
std::vector<uint8_t> Palette(int entries) {
    std::vector<uint8_t> p;
    for (int i = 0; i < entries; ++i) {
        p.push_back(static_cast<uint8_t>(i * 3 + 1));
        p.push_back(static_cast<uint8_t>(i * 5 + 2));
        p.push_back(static_cast<uint8_t>(255 - i));
    }
    return p;
}

// The opaque pixel expected for a palette index. With Palette above, index 2 gives 0xFF070CFD.
uint32_t Colour(const std::vector<uint8_t>& palette, uint8_t i) {
    return 0xFF000000u | palette[i * 3] << 16 | palette[i * 3 + 1] << 8 | palette[i * 3 + 2];
}

// Makes a frame from indices in picture order, top row first. Empty indices are for callers that
// set rawData afterwards, since Write then does not read the indices.
Frame WholeFrame(uint16_t w, uint16_t h, std::vector<uint8_t> indices, int codeSize = 8) {
    Frame f;
    f.width = w;
    f.height = h;
    f.indices = std::move(indices);
    f.codeSize = codeSize;
    return f;
}

class GifReader : public ImageReaderTest {
protected:
    // Points at the decoded indices of a frame, one byte per pixel in picture order, which follow
    // the frame's header. Rows are as wide as the frame, not as the screen.
    const uint8_t* FrameIndices(int frame) const { return image->GifFrames->Frames[frame] + kGifFrameHeaderBytes; }
};

TEST_F(GifReader, RandomPicturesRoundTripAtEveryCodeSize) {
    std::mt19937 random(7);
    for (int codeSize = 2; codeSize <= 8; ++codeSize) {
        for (bool interlaced : {false, true}) {
            for (int runs : {1, 40}) {  // runs of 40 make long strings and full tables
                SCOPED_TRACE(testing::Message() << codeSize << " " << interlaced << " " << runs);
                const uint16_t w = 97;
                const uint16_t h = 61;
                // Indices stay below 1 << codeSize, as larger values would collide with the clear
                // and end codes. With runs of 40 a new value is drawn at i = 0, 40, 80 and so on,
                // so index 0 does not look back before the start.
                std::vector<uint8_t> indices(size_t{w} * h);
                for (size_t i = 0; i < indices.size(); ++i)
                    indices[i] = (runs == 1 || i % runs == 0) ? static_cast<uint8_t>(random() % (1u << codeSize))
                                                              : indices[i - 1];
                File file;
                file.width = w;
                file.height = h;
                file.globalPalette = Palette(256);
                Frame f = WholeFrame(w, h, indices, codeSize);
                f.interlaced = interlaced;
                file.frames = {f};
                ASSERT_EQ(LoadFile("r.gif", gifwriter::Write(file)), 0);
                // The comparison is the same for interlaced files: Write stores the rows in pass
                // order, and the reader has to put them back.
                ASSERT_EQ(0, std::memcmp(FrameIndices(0), indices.data(), indices.size()));
                // Pixel (5, 7) is index 7 * 97 + 5 = 684. This checks the drawn picture, where the
                // line above checks the stored indices.
                EXPECT_EQ(Pixel(5, 7), Colour(file.globalPalette, indices[7 * w + 5]));
                EXPECT_EQ(image->HasAlpha, 0);
            }
        }
    }
}

// Streams that fill the table: with a clear code when it is full, and with
// 12-bit codes going on over a full table; a uniform picture uses the code
// being defined (KwKwK) at every step.
TEST_F(GifReader, FullTablesAndTheCodeBeingDefinedDecode) {
    std::mt19937 random(11);
    // 60000 random indices emit nearly one code per pixel, far beyond the 3838 free entries
    // between 258 and 4095.
    std::vector<uint8_t> noisy(300 * 200);
    for (uint8_t& v : noisy) v = static_cast<uint8_t>(random() & 0xFF);
    // Each code of this stream stands for one pixel more than the last: 9, then 258 for two
    // pixels, 259 for three. About 346 codes cover the picture, so the table does not fill and
    // clearWhenFull changes nothing here.
    const std::vector<uint8_t> uniform(300 * 200, 9);
    for (const std::vector<uint8_t>* indices : std::initializer_list<const std::vector<uint8_t>*>{&noisy, &uniform}) {
        for (bool clearWhenFull : {true, false}) {
            gifwriter::LzwOptions options;
            options.clearWhenFull = clearWhenFull;
            File file;
            file.width = 300;
            file.height = 200;
            file.globalPalette = Palette(256);
            Frame f = WholeFrame(300, 200, {});
            f.rawData = gifwriter::SubBlocks(gifwriter::LzwEncode(*indices, 8, options));
            file.frames = {f};
            ASSERT_EQ(LoadFile("t.gif", gifwriter::Write(file)), 0);
            EXPECT_EQ(0, std::memcmp(FrameIndices(0), indices->data(), indices->size()));
        }
    }
}

TEST_F(GifReader, InterlacedRowsComeInPassOrder) {
    // Row r of the stream holds the value r, so the picture shows where
    // each stored row went.
    File file;
    file.width = 2;
    file.height = 10;
    file.globalPalette = Palette(16);
    Frame f = WholeFrame(2, 10, {}, 4);
    std::vector<uint8_t> stream;
    // The rows go into rawData already in stored order, so Write does not reorder them and the
    // expected order below does not depend on StoredRowOrder.
    for (int r = 0; r < 10; ++r) stream.insert(stream.end(), 2, static_cast<uint8_t>(r));
    f.interlaced = true;
    f.rawData = gifwriter::SubBlocks(gifwriter::LzwEncode(stream, 4));
    file.frames = {f};
    ASSERT_EQ(LoadFile("i.gif", gifwriter::Write(file)), 0);
    // For ten rows the passes take 0 and 8, then 4, then 2 and 6, then the odd rows.
    const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int r = 0; r < 10; ++r) EXPECT_EQ(FrameIndices(0)[order[r] * 2], r) << "stored row " << r;
}

TEST_F(GifReader, EndCodeIsAcceptedOnlyAtTheLastPixelOfARow) {
    // 4 x 2, code size 2: clear, 1, 2, 3, end at the last pixel of row 0
    // (not written); row 1 then ends early after one pixel with an end code.
    const std::vector<uint32_t> codes = {4, 1, 2, 3, 5, 3, 5};
    File file;
    file.width = 4;
    file.height = 2;
    file.globalPalette = Palette(4);
    Frame f = WholeFrame(4, 2, {}, 2);
    // The code width grows after the third code that follows the clear code: 4, 1, 2 and 3 take
    // three bits each, and 5, 3 and 5 take four.
    f.rawData = gifwriter::SubBlocks(gifwriter::PackCodesAsRead(codes, 2));
    file.frames = {f};
    ASSERT_EQ(LoadFile("e.gif", gifwriter::Write(file)), 0);
    const std::vector<uint8_t> got(FrameIndices(0), FrameIndices(0) + 8);
    // The zeros are pixels that no code wrote. Row 1 starts with 3 because the end code in row 0
    // closes that row, not the picture.
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3, 0, 3, 0, 0, 0}));
}

TEST_F(GifReader, FramesTransparencyExtensionsAndOffsets) {
    File file;
    file.width = 6;
    file.height = 5;
    file.globalPalette = Palette(8);
    // The frame covers columns 2 to 4 and rows 1 to 2 of the 6 x 5 screen, so index 0 lands on (2,
    // 1), index 4 on (3, 2) and index 5 on (4, 2).
    Frame first = WholeFrame(3, 2, {0, 1, 2, 3, 4, 5}, 3);
    first.left = 2;
    first.top = 1;
    first.control = true;
    first.transparentFlag = 1;
    first.transparentIndex = 4;
    first.delay = 7;
    // The loop count sits behind a comment, so the reader has to step over one extension to reach
    // the next.
    first.before = gifwriter::CommentExtension("made by a test") + gifwriter::LoopExtension(5);
    Frame second = WholeFrame(2, 2, {1, 1, 1, 1}, 3);
    // Two entries only, though code size 3 allows indices up to 7; the frame itself uses index 1.
    second.localPalette = {9, 9, 9, 8, 8, 8};
    second.control = true;
    second.transparentFlag = 0;
    file.frames = {first, second};
    ASSERT_EQ(LoadFile("f.gif", gifwriter::Write(file)), 0);
    ASSERT_EQ(image->Width, 6);
    ASSERT_EQ(image->Height, 5);
    // The last control extension has no transparency: has alpha stays 0,
    // though frame 0 is drawn with its own.
    EXPECT_EQ(image->HasAlpha, 0);
    EXPECT_EQ(Pixel(0, 0), kBlankPixel);
    EXPECT_EQ(Pixel(2, 1), Colour(file.globalPalette, 0));
    EXPECT_EQ(Pixel(4, 2), Colour(file.globalPalette, 5));
    EXPECT_EQ(Pixel(3, 2), kBlankPixel);  // index 4, transparent
    EXPECT_EQ(Pixel(5, 4), kBlankPixel);
    const GifFrameFields f0 = ReadGifFrameFields(image->GifFrames->Frames[0]);
    EXPECT_EQ(f0.Left, 2u);
    EXPECT_EQ(f0.Top, 1u);
    EXPECT_EQ(f0.TransparentFlag, 1u);
    EXPECT_EQ(f0.TransparentIndex, 4u);
    EXPECT_EQ(f0.Delay, 7u);
    EXPECT_EQ(f0.LoopCount, 5u);
    // Palette entries are three bytes each, so offsets 0, 3 and 6 are the reds of entries 0, 1 and
    // 2.
    const uint8_t* p1 = image->GifFrames->Frames[1] + kGifPaletteOffset;
    EXPECT_EQ(p1[0], 9);
    EXPECT_EQ(p1[3], 8);
    EXPECT_EQ(p1[6], file.globalPalette[6]);  // beyond the local table: the global one's

    // The same with a transparent last extension sets has alpha.
    file.frames[1].transparentFlag = 1;
    ASSERT_EQ(LoadFile("g.gif", gifwriter::Write(file)), 0);
    EXPECT_EQ(image->HasAlpha, 1);
}

TEST_F(GifReader, DamagedFilesFailWithoutHarm) {
    File good;
    good.width = 8;
    good.height = 4;
    good.globalPalette = Palette(4);
    good.frames = {WholeFrame(8, 4, std::vector<uint8_t>(32, 1), 2)};
    struct Case {
        const char* name;
        std::string file;
        uint32_t code;
    };
    // Applies one change to a copy of the good file, so the cases do not affect each other.
    auto changed = [&](auto change) {
        File f = good;
        change(f);
        return gifwriter::Write(f);
    };
    // The two code size cases set rawData because LzwEncode cannot work with those sizes; Write
    // still puts the stated size in the file. The last entry is a placeholder, filled in below.
    std::vector<Case> cases = {
        {"8193-wide screen", changed([](File& f) { f.width = 8193; }), 100091},
        {"unknown extension label",
         changed([](File& f) { f.frames[0].before = "\x21\x02" + gifwriter::SubBlocks("x"); }), 100215},
        {"code size 12", changed([](File& f) { f.frames[0].codeSize = 12; f.frames[0].rawData = "\x01\x00\x00"; }),
         100215},
        {"code size 0", changed([](File& f) { f.frames[0].codeSize = 0; f.frames[0].rawData = "\x01\x00\x00"; }),
         100215},
        {"no image block", changed([](File& f) { f.frames.clear(); }), 100215},
        {"no trailer", changed([](File& f) { f.trailer = false; }), 100215},
        {"stray byte", gifwriter::Write(good) + std::string(), 0},
    };
    std::string stray = gifwriter::Write(good);
    // The last byte is the trailer, so the stray byte lands between the final image block and the
    // trailer, where a new block would begin.
    stray.insert(stray.size() - 1, "\x05");
    cases.back().file = stray;
    cases.back().code = 100215;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetErrorReportState();
        EXPECT_EQ(LoadFile("d.gif", c.file), -1);
        EXPECT_EQ(ReportedCode(), c.code);
    }
    // Every cut of a valid file fails, and none reads past what it has.
    const std::string whole = gifwriter::Write(good);
    // The cuts run from an empty file to one that lacks nothing but its trailer byte.
    for (size_t n = 0; n < whole.size(); ++n) {
        ResetErrorReportState();
        EXPECT_EQ(LoadFile("cut.gif", whole.substr(0, n)), -1) << n;
        EXPECT_EQ(ReportedCode(), 100215u) << n;
    }
}

// Frames reaching past the screen are clipped; more image blocks than the
// table holds are decoded and dropped; LZW damage inside a row ends only
// that row.
TEST_F(GifReader, OversizedFramesAndBlocksBeyondTheTable) {
    File file;
    file.width = 4;
    file.height = 3;
    file.globalPalette = Palette(4);
    Frame wide = WholeFrame(10, 5, std::vector<uint8_t>(50, 2), 2);
    // A 10 x 5 frame at (2, 1) on a 4 x 3 screen leaves columns 2 and 3 of rows 1 and 2 visible.
    // Pixel (1, 2) is left of the frame and stays blank.
    wide.left = 2;
    wide.top = 1;
    file.frames = {wide};
    ASSERT_EQ(LoadFile("w.gif", gifwriter::Write(file)), 0);
    EXPECT_EQ(Pixel(3, 2), Colour(file.globalPalette, 2));
    EXPECT_EQ(Pixel(1, 2), kBlankPixel);

    file.frames.assign(8195, WholeFrame(1, 1, {3}, 2));
    // Frame 0 alone holds index 1 and the others 3, so the colour of pixel (0, 0) would give away
    // a later block stored or drawn over it.
    file.frames[0].indices = {1};
    ASSERT_EQ(LoadFile("many.gif", gifwriter::Write(file)), 0);
    EXPECT_EQ(Pixel(0, 0), Colour(file.globalPalette, 1));
    EXPECT_NE(image->GifFrames->Frames[8191], nullptr);

    // Undefined codes (7 with a table of six) in row 0; row 1 reads on.
    Frame broken = WholeFrame(3, 2, {}, 2);
    // PackCodesAsRead counts the undefined 7 like the codes around it, so the first 2 takes three
    // bits and the codes after it four. Row 1 comes out right if the reader widens at the same
    // place.
    broken.rawData = gifwriter::SubBlocks(gifwriter::PackCodesAsRead({4, 1, 7, 2, 2, 2, 5}, 2));
    file.frames = {broken};
    ASSERT_EQ(LoadFile("b.gif", gifwriter::Write(file)), 0);
    const std::vector<uint8_t> got(FrameIndices(0), FrameIndices(0) + 6);
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 0, 0, 2, 2, 2}));
}

// giflib's own pictures: frame 0 as giflib decodes it.
TEST_F(GifReader, GiflibPicturesDecodeAsGiflibDoes) {
    const std::filesystem::path root = VT_GIF_SUITE;
    if (root.empty() || !std::filesystem::exists(root)) GTEST_SKIP() << "giflib's source package was not fetched";
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".gif") continue;
        SCOPED_TRACE(entry.path().string());
        int error = 0;
        GifFileType* gif = DGifOpenFileName(entry.path().c_str(), &error);
        ASSERT_NE(gif, nullptr);
        const bool slurped = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
        ResetErrorReportState();
        const int32_t result = LoadFile("s.gif", ReadWholeFile(entry.path().string()));
        // What giflib cannot decode, or finds no image in, the reader must refuse too. Such files
        // are left out of the count.
        if (!slurped) {
            EXPECT_EQ(result, -1);
            DGifCloseFile(gif, &error);
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(image->Width, gif->SWidth);
        ASSERT_EQ(image->Height, gif->SHeight);
        const SavedImage& frame = gif->SavedImages[0];
        // A frame's own colour table takes precedence over the screen's.
        const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control{};
        // The constant is -1, which no 8-bit index equals, so a frame without a control extension
        // keeps all its pixels.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &control);
        std::vector<uint32_t> want(static_cast<size_t>(gif->SWidth) * gif->SHeight, kBlankPixel);
        for (int y = 0; y < frame.ImageDesc.Height; ++y) {
            for (int x = 0; x < frame.ImageDesc.Width; ++x) {
                const int px = frame.ImageDesc.Left + x;
                const int py = frame.ImageDesc.Top + y;
                // Offsets in the file are unsigned, so a frame can pass the screen just at its
                // right and bottom edges.
                if (px >= gif->SWidth || py >= gif->SHeight) continue;
                const uint8_t i = frame.RasterBits[y * frame.ImageDesc.Width + x];
                if (i == control.TransparentColor) continue;
                // Indices beyond the colour table are expected as opaque black.
                const GifColorType c = i < map->ColorCount ? map->Colors[i] : GifColorType{0, 0, 0};
                want[static_cast<size_t>(py) * gif->SWidth + px] =
                    0xFF000000u | static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
            }
        }
        EXPECT_EQ(Pixels(), want);
        ++compared;
        // Closing frees the saved images and colour maps that frame and map refer to, so it comes
        // after their last use.
        DGifCloseFile(gif, &error);
    }
    EXPECT_GE(compared, 6);
}

}  // namespace
