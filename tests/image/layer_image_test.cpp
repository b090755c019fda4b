/*
 * Checks the life of a layer image record and its pixel blocks: creation, sharing by count,
 * allocation with size limits, emptying, and the step that finishes a read. A record may hold two
 * blocks, its own pixels and an adjusted copy, with CurrentPixels pointing at one of them. Several
 * tests make the two the same block, because that is where a double free would occur. Many checks
 * rest on the address sanitizer, which sees leaks and writes past a block that no expectation here
 * would catch.
 */
#include "image/layer_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// The index counts pixels, not bytes. Copying with memcpy avoids reading a byte block through a
// uint32_t pointer.
uint32_t PixelAt(const uint8_t* block, size_t index) {
    uint32_t v;
    std::memcpy(&v, block + index * 4, 4);
    return v;
}

void SetPixel(uint8_t* block, size_t index, uint32_t v) { std::memcpy(block + index * 4, &v, 4); }

class LayerImageTest : public ::testing::Test {
protected:
    // The halt flag, reports and recorded boxes are global, so what one test left would otherwise
    // show up in the next one's checks.
    void SetUp() override {
        ResetEngineState();
        ResetErrorReportState();
        ResetErrorFake();
        ResetRecordedBoxes();
    }
    void TearDown() override {
        for (LayerImage* image : made_) {
            // Release returns the references still left, so the loop also frees a record that a
            // test shared. At 0 the record is gone and must not be touched again.
            while (image != nullptr && ReleaseImagePayload(image) != 0) {
            }
        }
    }
    // A record on a node of its own, released at the end of the test.
    LayerImage* NewRecord() {
        // The node dies when this function returns; the record lives on, and made_ holds its one
        // reference.
        ObjectNode node{};
        EXPECT_EQ(CreateImagePayload(&node), 0);
        auto* image = static_cast<LayerImage*>(node.Payload);
        made_.push_back(image);
        return image;
    }
    // Records TearDown will release. A test that lets go of one itself has to take it out first.
    std::vector<LayerImage*> made_;
};

TEST_F(LayerImageTest, NewRecordHoldsItsDefaults) {
    LayerImage* image = NewRecord();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ReferenceCount, 1u);
    // The sizes read 1 x 1 although there is no block yet: the pixel pointers below are null.
    EXPECT_EQ(image->Width, 1);
    EXPECT_EQ(image->Height, 1);
    EXPECT_EQ(image->AllocatedWidth, 1);
    EXPECT_EQ(image->AllocatedHeight, 1);
    EXPECT_EQ(image->Visible, 1);
    EXPECT_EQ(image->Opacity, 256);
    EXPECT_EQ(image->MaskThreshold, 256);
    EXPECT_EQ(image->MaskVagueness, 0);
    EXPECT_EQ(image->Saturation, 128);
    EXPECT_EQ(image->Tone, 0x808080u);
    EXPECT_EQ(image->SecondSaturation, 128);
    EXPECT_EQ(image->SecondTone, 0x808080u);
    EXPECT_EQ(image->ScaleX, 10000);
    EXPECT_EQ(image->ScaleY, 10000);
    EXPECT_EQ(image->BlendMode, 0);
    EXPECT_EQ(image->HasAlpha, 0);
    EXPECT_EQ(image->TextureKind, 0);
    EXPECT_EQ(image->OwnPixels, nullptr);
    EXPECT_EQ(image->CurrentPixels, nullptr);
    EXPECT_EQ(image->AdjustedCopy, nullptr);
    // Both path buffers exist while the record lives, emptied, and take a
    // whole path.
    ASSERT_NE(image->MaskPath, nullptr);
    ASSERT_NE(image->CrossFadePath, nullptr);
    EXPECT_STREQ(image->MaskPath, "");
    EXPECT_STREQ(image->CrossFadePath, "");
    // Fills all but the last byte, which is left for the terminator; a shorter buffer would trip
    // the sanitizer.
    std::memset(image->MaskPath, 'm', kLayerPathBytes - 1);
    std::memset(image->CrossFadePath, 'c', kLayerPathBytes - 1);
    for (void* texture : image->Textures) EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(HaltFlag, 0);
}

TEST_F(LayerImageTest, SharedRecordLivesUntilItsLastNodeLetsGo) {
    // These nodes are not in made_, so the test has to release both references itself.
    ObjectNode first{};
    ObjectNode second{};
    ASSERT_EQ(CreateImagePayload(&first), 0);
    auto* image = static_cast<LayerImage*>(first.Payload);
    // A new record has no pixels, so it gets a one-pixel block for the two nodes to share.
    ASSERT_EQ(MakeEmptyLayerImage(image), 0);
    SetSharedPayload(&second, image);
    EXPECT_EQ(second.Payload, image);
    EXPECT_EQ(image->ReferenceCount, 2u);

    // One node goes: the other still sees the same pixels.
    EXPECT_EQ(ReleaseImagePayload(image), 1u);
    EXPECT_EQ(static_cast<LayerImage*>(second.Payload)->CurrentPixels, image->OwnPixels);
    EXPECT_EQ(PixelAt(image->CurrentPixels, 0), kBlankPixel);
    // The last release frees everything; the sanitizer reports a leak or a
    // second free.
    EXPECT_EQ(ReleaseImagePayload(image), 0u);
    // Null is accepted and counts as nothing left.
    EXPECT_EQ(ReleaseImagePayload(nullptr), 0u);
}

// A record whose adjusted copy is the own block itself is freed once.
TEST_F(LayerImageTest, ReleaseFreesAnAdjustedCopyThatIsTheOwnBlockOnce) {
    LayerImage* image = NewRecord();
    image->OwnPixels = AllocImagePixels(nullptr, 2, 2, "x");
    image->AdjustedCopy = image->OwnPixels;
    image->CurrentPixels = image->OwnPixels;
    // The release below frees the record, and TearDown would otherwise release it a second time.
    made_.clear();
    EXPECT_EQ(ReleaseImagePayload(image), 0u);
}

TEST_F(LayerImageTest, BlockHoldsOneSpareRowAndFourSpareBytes) {
    struct Case {
        int32_t w, h;
    };
    // 8192 is the largest side allowed, tried in each direction. 0 x 0 still gives a real block,
    // of just the 4 spare bytes.
    for (Case c : {Case{1, 1}, Case{3, 2}, Case{17, 5}, Case{8192, 1}, Case{1, 8192}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        uint8_t* block = AllocImagePixels(nullptr, c.w, c.h, "pic.png");
        ASSERT_NE(block, nullptr);
        const uint64_t bytes = PixelBlockBytes(c.w, c.h);
        // For 3 x 2 that is 24 bytes of picture, 12 for the spare row and 4 more: 40.
        EXPECT_EQ(bytes, static_cast<uint64_t>(c.w) * 4 * c.h + static_cast<uint64_t>(c.w) * 4 + 4);
        // Every byte up to the end belongs to the block (the sanitizer
        // watches the last one).
        std::memset(block, 0xAB, static_cast<size_t>(bytes));
        std::free(block);
    }
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_EQ(HaltFlag, 0);
}

// The spare row and bytes start as 0 whatever the memory held before (a
// block of the same size filled and freed first is the likeliest to come
// back): scalers weigh them at the last column and row.
TEST_F(LayerImageTest, SpareRowAndBytesOfANewBlockAreZero) {
    for (int32_t w : {1, 16, 61}) {
        const int32_t h = 12;
        const auto bytes = static_cast<size_t>(PixelBlockBytes(w, h));
        // Where the spare part starts. At 16 x 12 the picture takes 768 of 836 bytes, which leaves
        // 68 to check.
        const size_t picture = static_cast<size_t>(w) * h * 4;
        void* used = std::malloc(bytes);
        ASSERT_NE(used, nullptr);
        std::memset(used, 0xC7, bytes);
        std::free(used);
        uint8_t* block = AllocImagePixels(nullptr, w, h, "pic.png");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(block + picture, block + bytes), std::vector<uint8_t>(bytes - picture, 0)) << w;
        std::free(block);
    }
}

TEST_F(LayerImageTest, SizesBeyondTheLimitShowTheBoxAndStopTheEngine) {
    struct Case {
        int32_t w, h;
        const char* text;
    };
    const Case cases[] = {
        {8193, 1, "X=8193, Y=1"},
        {1, 8193, "X=1, Y=8193"},
        // A height that would wrap the size in 32 bits.
        {8192, 65536, "X=8192, Y=65536"},
        {-1, 4, "X=-1, Y=4"},
        {4, -2, "X=4, Y=-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, or the box and halt flag of the case before would satisfy the
        // checks.
        ResetErrorReportState();
        ResetRecordedBoxes();
        HaltFlag = 0;
        // An old block given in is not leaked: the caller stores the result.
        uint8_t* old = AllocImagePixels(nullptr, 2, 2, "old");
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(AllocImagePixels(old, c.w, c.h, "big.png"), nullptr);
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        // The caption is present but empty, which the recorder tells apart from no caption at all.
        EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
        EXPECT_EQ(RecordedBoxes()[0].caption, "");
        EXPECT_EQ(RecordedBoxes()[0].text, Cp932("ＣＧサイズが大きすぎます。") + c.text);
        EXPECT_EQ(HaltFlag, 1);
        // The box names the size, while the message text is the one for running out of memory.
        EXPECT_STREQ(MessageText, GetErrorText(kErrorOutOfMemory));
    }
}

TEST_F(LayerImageTest, ReallocationKeepsWhatFits) {
    uint8_t* block = AllocImagePixels(nullptr, 4, 4, "a");
    ASSERT_NE(block, nullptr);
    // The top byte carries the index, so pixel 3 is 0x03123456 and a pixel that moved would show.
    for (size_t i = 0; i < 16; ++i) SetPixel(block, i, 0x01000000u * static_cast<uint32_t>(i) + 0x123456);
    block = AllocImagePixels(block, 4, 8, "a");
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(PixelAt(block, i), 0x01000000u * static_cast<uint32_t>(i) + 0x123456);
    // Bytes are kept in order, not by row and column: the 2 x 2 block holds the first four pixels
    // of the old top row, not the old top left corner.
    block = AllocImagePixels(block, 2, 2, "a");
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(block, i), 0x01000000u * static_cast<uint32_t>(i) + 0x123456);
    std::free(block);
}

TEST_F(LayerImageTest, EmptyImageIsOneBlankPixel) {
    LayerImage* image = NewRecord();
    // A record that held a large picture and an adjusted copy.
    image->Width = 64;
    image->Height = 32;
    image->HasAlpha = 1;
    image->OwnPixels = AllocImagePixels(nullptr, 64, 32, "big");
    image->AdjustedCopy = AllocImagePixels(nullptr, 64, 32, "big");
    // The current pixels point into the copy that is about to be freed, so they have to be moved
    // to the own block.
    image->CurrentPixels = image->AdjustedCopy;
    // Filled with another value so that the blank pixel has to be written, not merely left over.
    std::memset(image->OwnPixels, 0x5A, 64 * 32 * 4);

    EXPECT_EQ(MakeEmptyLayerImage(image), 0);
    EXPECT_EQ(image->Width, 1);
    EXPECT_EQ(image->Height, 1);
    EXPECT_EQ(image->AllocatedWidth, 1);
    EXPECT_EQ(image->AllocatedHeight, 1);
    EXPECT_EQ(image->HasAlpha, 0);
    ASSERT_NE(image->OwnPixels, nullptr);
    EXPECT_EQ(image->CurrentPixels, image->OwnPixels);
    EXPECT_EQ(image->AdjustedCopy, nullptr);
    // Written out as a number here, which ties down the value of kBlankPixel itself.
    EXPECT_EQ(PixelAt(image->OwnPixels, 0), 0x00808080u);
    EXPECT_TRUE(RecordedBoxes().empty());
}

// The reallocation to 1 x 1 may move the block (the sanitizer's always
// does); an adjusted copy that was the own block must not be freed again.
TEST_F(LayerImageTest, EmptyImageOverAnAdjustedCopyThatIsTheOwnBlock) {
    LayerImage* image = NewRecord();
    image->Width = 64;
    image->Height = 32;
    image->OwnPixels = AllocImagePixels(nullptr, 64, 32, "big");
    // All three fields now hold one address. If the block moves, both of the others are stale, so
    // the copy must be cleared and the current pointer set anew.
    image->AdjustedCopy = image->OwnPixels;
    image->CurrentPixels = image->OwnPixels;
    EXPECT_EQ(MakeEmptyLayerImage(image), 0);
    ASSERT_NE(image->OwnPixels, nullptr);
    EXPECT_EQ(image->AdjustedCopy, nullptr);
    EXPECT_EQ(image->CurrentPixels, image->OwnPixels);
    EXPECT_EQ(PixelAt(image->OwnPixels, 0), kBlankPixel);
}

TEST_F(LayerImageTest, TransparentPixelsBecomeBlankWhateverTheirColour) {
    struct Case {
        uint32_t in, out;
    };
    // Only an alpha of 0 is replaced, whatever the colour beneath it; an alpha of 1 already keeps
    // its pixel.
    const Case cases[] = {
        {0x00000000, 0x00808080}, {0x00FFFFFF, 0x00808080}, {0x00123456, 0x00808080},
        {0x01123456, 0x01123456}, {0xFF000000, 0xFF000000}, {0x80FFFFFF, 0x80FFFFFF},
    };
    LayerImage* image = NewRecord();
    const int32_t n = static_cast<int32_t>(std::size(cases));
    // One column for each case, and two rows so that a fill stopping after the first row would
    // fail.
    image->Width = n;
    image->Height = 2;
    image->OwnPixels = AllocImagePixels(nullptr, n, 2, "t");
    image->CurrentPixels = image->OwnPixels;
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t i = 0; i < n; ++i) SetPixel(image->OwnPixels, row * n + i, cases[i].in);
    // The spare row is not part of the picture and stays as it was.
    std::memset(image->OwnPixels + n * 2 * 4, 0, n * 4 + 4);
    FillTransparentPixels(image);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(PixelAt(image->OwnPixels, row * n + i), cases[i].out) << i;
    // Pixel 12, the first of the spare row, is 0 and so has alpha 0: a fill running one row too
    // far would turn it into 0x00808080.
    EXPECT_EQ(PixelAt(image->OwnPixels, n * 2), 0u);

    // No rows, or no block, do nothing.
    image->Height = 0;
    FillTransparentPixels(image);
    // This record is 1 x 1 by its sizes but has no block, so the sizes alone would not stop the
    // fill.
    LayerImage* bare = NewRecord();
    FillTransparentPixels(bare);
}

TEST_F(LayerImageTest, FinishedReadDropsTheAdjustedCopy) {
    LayerImage* image = NewRecord();
    image->Width = 3;
    image->Height = 2;
    image->OwnPixels = AllocImagePixels(nullptr, 3, 2, "r");
    // All pixels start transparent black; that they end up blank shows that finishing a read also
    // fills transparent pixels.
    std::memset(image->OwnPixels, 0, 3 * 2 * 4);
    image->AdjustedCopy = AllocImagePixels(nullptr, 3, 2, "r");
    image->CurrentPixels = image->AdjustedCopy;
    FinishImageRead(image);
    // The allocated size was 1 x 1 from creation and is taken over from Width and Height here.
    EXPECT_EQ(image->AllocatedWidth, 3);
    EXPECT_EQ(image->AllocatedHeight, 2);
    EXPECT_EQ(image->AdjustedCopy, nullptr);
    EXPECT_EQ(image->CurrentPixels, image->OwnPixels);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(image->OwnPixels, i), kBlankPixel);
}

// A request for 0 bytes must still give a block that can be freed, so null can only mean failure.
TEST(AllocZeroedTest, GivesZeroedBytes) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}}) {
        uint8_t* block = AllocZeroed(n);
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(block[i], 0) << n;
        std::free(block);
    }
}

}  // namespace
