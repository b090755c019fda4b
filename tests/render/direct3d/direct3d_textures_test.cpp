// The tile grid, the upload through staging surfaces, the paste guards.
#include <gtest/gtest.h>

#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "render/direct3d/direct3d_device.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/window_records.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

namespace {

// One row of the grid table: the picture's size, the limits passed as arguments, the device's
// maximum, the settings' limits and the expected outcome. A limit of 0 sets no bound. A row that
// overflows leaves both side lists empty, since they are compared for Ok only.
struct GridCase {
    int32_t width, height;
    uint32_t limitW, limitH;
    int32_t deviceMax, settingsW, settingsH;
    TileGridResult result;
    std::vector<uint32_t> widths, heights;
};

// Copies just the first n entries, so whatever the grid's arrays hold beyond its used columns or
// rows takes no part in the comparison.
std::vector<uint32_t> Sides(const uint32_t* sides, int32_t n) { return {sides, sides + n}; }

// The last tile of a direction takes the remainder rounded up to a power of two: 600 high under a
// limit of 256 gives 256 + 256 and leaves 88, so the third row is 128.
TEST(TileGridTest, GridsFromTheTable) {
    const GridCase cases[] = {
        // 800 x 600 with the command's limits on a 2048 device.
        {800, 600, 512, 256, 2048, 0, 0, TileGridResult::Ok, {512, 512}, {256, 256, 128}},
        // Below 512 wide the first column is 512 whatever the limits.
        {100, 100, 512, 256, 2048, 0, 0, TileGridResult::Ok, {512}, {128}},
        {100, 100, 64, 64, 2048, 0, 0, TileGridResult::Ok, {512}, {64, 64}},
        // At least 16; the settings' limits apply too.
        {600, 5, 0, 0, 16384, 0, 0, TileGridResult::Ok, {1024}, {16}},
        {1000, 300, 0, 0, 16384, 512, 256, TileGridResult::Ok, {512, 512}, {256, 64}},
        // The device's maximum lowers the tile.
        {3000, 10, 0, 0, 1024, 0, 0, TileGridResult::Ok, {1024, 1024, 1024}, {16}},
        // 32 columns or rows overflow.
        {8192, 16, 256, 256, 16384, 0, 0, TileGridResult::TooManyColumns, {}, {}},
        {600, 8192, 512, 256, 16384, 0, 0, TileGridResult::TooManyRows, {}, {}},
        // 16 x 17 = 272 tiles would overrun the 256 texture slots.
        {8192, 4352, 512, 256, 16384, 0, 0, TileGridResult::TooManyTiles, {}, {}},
        // 16 x 16 fits exactly.
        {8192, 4096, 512, 256, 16384, 0, 0, TileGridResult::Ok, std::vector<uint32_t>(16, 512),
         std::vector<uint32_t>(16, 256)},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The grid depends on these globals besides its arguments, so each row sets all four
        // before the call.
        MaxTextureWidth = MaxTextureHeight = c.deviceMax;
        TileLimitWidth = c.settingsW;
        TileLimitHeight = c.settingsH;
        TileGrid grid;
        int32_t rest = -1;
        EXPECT_EQ(ComputeTileGrid(c.width, c.height, c.limitW, c.limitH, &grid, &rest), c.result);
        if (c.result != TileGridResult::Ok) continue;
        EXPECT_EQ(Sides(grid.Widths, grid.Columns), c.widths);
        EXPECT_EQ(Sides(grid.Heights, grid.Rows), c.heights);
    }
    // Without this, later tests would inherit the last row's device maximum of 16384.
    TileLimitWidth = TileLimitHeight = 0;
    MaxTextureWidth = MaxTextureHeight = 256;
}

class TextureUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeD3d();
        ResetRecordedBoxes();
        CapsCheckPending = 1;
        GpuDrawingEnabled = 1;
        TextureFormat = kTextureFormatA8R8G8B8;
        WindowRecords[0].LogicalWidth = 64;
        WindowRecords[0].LogicalHeight = 48;
        ASSERT_EQ(InitDirect3D(), 0);
        // Set after InitDirect3D so that the tests get 2048 whatever the start left here; the 512
        // x 256 passed to the uploads is then the tighter limit.
        MaxTextureWidth = MaxTextureHeight = 2048;
        // The second reset drops what the device start recorded, so the counts in a test come from
        // its own calls.
        ResetFakeD3d();
    }
    void TearDown() override {
        // The capture texture belongs to the device, so it is released first.
        ReleaseCaptureTexture();
        ReleaseDirect3D();
        GpuDrawingEnabled = 0;
    }
};

TEST_F(TextureUploadTest, AnUploadCreatesOneTexturePerTileAndTransfersEach) {
    LayerScene scene(64, 48);
    LayerImage* image = ImageOf(scene.AddLayer("W0/t", 0, 1, 800, 600, 0, 0, 3));
    image->TextureKind = 1;
    // 800 x 600 under 512 x 256 needs two columns (512 + 512) and three rows (256 + 256 + 128),
    // hence the six tiles expected below.
    ASSERT_EQ(UploadImageTextures(image, 0, 512, 256), 0);
    EXPECT_EQ(image->TileColumns, 2);
    EXPECT_EQ(image->TileRows, 3);
    for (int i = 0; i < 6; ++i) EXPECT_NE(image->Textures[i], nullptr) << i;
    // The first slot past the grid must stay empty.
    EXPECT_EQ(image->Textures[6], nullptr);
    EXPECT_EQ(FakeD3d().CallsStartingWith("UpdateSurface").size(), 6u);
    // The staging surface is filled without discarding: lock flags 0.
    EXPECT_EQ(FakeD3d().CallsStartingWith("LockSurface"), std::vector<std::string>(6, "LockSurface 0x0"));
    EXPECT_EQ(FakeD3d().LiveCount("system"), 0u) << "staging surfaces released";
    // The first two parameters equal half the picture's size, 800 / 2 and 600 / 2.
    EXPECT_EQ(image->TextureParameters[0], 400);
    EXPECT_EQ(image->TextureParameters[1], 300);
    // Uploading again replaces the grid without leaking.
    ASSERT_EQ(UploadImageTextures(image, 0, 512, 256), 0);
    // Twelve live textures here would mean that the first six were not released.
    EXPECT_EQ(FakeD3d().LiveCount("texture"), 6u);
}

TEST_F(TextureUploadTest, TooManyTilesAreRefusedAndKeepNoTextures) {
    LayerScene scene(64, 48);
    LayerImage* image = ImageOf(scene.AddLayer("W0/t", 0, 1, 64, 64, 0, 0, 3));
    image->TextureKind = 1;
    // This upload must succeed first, so that the refused one has an old texture to drop.
    ASSERT_EQ(UploadImageTextures(image, 0, 512, 256), 0);
    ResetRecordedBoxes();
    // A big picture in the same record, as a reader would leave it.
    image->Width = 8192;
    // Only the size fields change, while the pixels are still those of a 64 x 64 picture, so the
    // refusal has to come before any pixel is copied.
    image->Height = 4352;
    EXPECT_EQ(UploadImageTextures(image, 0, 512, 256), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    // rfind from position 0 compares the beginning only; the rest of the message is left open.
    EXPECT_EQ(RecordedBoxes()[0].text.rfind("TYNUM Overflow Error. SX = 8192, SY = 4352", 0), 0u);
    EXPECT_EQ(FakeD3d().LiveCount("texture"), 0u);
    for (void* t : image->Textures) EXPECT_EQ(t, nullptr);
    // Puts the true size back before the scene is destroyed.
    image->Width = image->Height = 64;
}

TEST_F(TextureUploadTest, ColumnOverflowShowsTheTxnumBoxWithoutCaption) {
    LayerScene scene(64, 48);
    LayerImage* image = ImageOf(scene.AddLayer("W0/t", 0, 1, 16, 16, 0, 0, 3));
    image->TextureKind = 1;
    // 8192 / 256 gives 32 columns, while the height of 16 needs a single row, so only the column
    // limit can be hit.
    image->Width = 8192;
    EXPECT_EQ(UploadImageTextures(image, 0, 256, 256), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    // A box without a caption is told apart from one with an empty caption, which the failed
    // texture creation below shows.
    EXPECT_FALSE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].text, "TXNUM Overflow Error.");
    image->Width = 16;
}

TEST_F(TextureUploadTest, AFailingStagingSurfaceSkipsTheTileAndFails) {
    LayerScene scene(64, 48);
    LayerImage* image = ImageOf(scene.AddLayer("W0/t", 0, 1, 600, 100, 0, 0, 3));
    image->TextureKind = 1;
    // Every staging surface fails from here on, so neither of the two tiles can be filled.
    FakeD3d().Failing.insert("CreateSystemSurface");
    EXPECT_EQ(UploadImageTextures(image, 0, 512, 256), -1);
    EXPECT_TRUE(FakeD3d().CallsStartingWith("UpdateSurface").empty());
    // A level surface beyond one per live texture would mean that the failure path kept a
    // reference.
    EXPECT_EQ(FakeD3d().LiveCount("level"), FakeD3d().LiveCount("texture"));
}

// The fourth of six tiles cannot be made: the box, -1, and the three tiles
// made (and filled) before it stay in the image.
TEST_F(TextureUploadTest, ATextureThatCannotBeMadePartWayKeepsTheTilesBeforeIt) {
    LayerScene scene(64, 48);
    LayerImage* image = ImageOf(scene.AddLayer("W0/t", 0, 1, 800, 600, 0, 0, 3));
    image->TextureKind = 1;
    // Three creations succeed and the fourth fails, which is slot 3.
    FakeD3d().FailAfter["CreateRenderTargetTexture"] = 3;
    EXPECT_EQ(UploadImageTextures(image, 0, 512, 256), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    // "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。..."
    EXPECT_EQ(RecordedBoxes()[0].text.rfind("\x83" "e\x83N\x83X\x83`\x83\x83\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab"
                                            "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B\r\nVRAM",
                                            0),
              0u);
    // The image keeps the dimensions of the whole planned grid after the failure, so code walking
    // its tiles can meet null slots.
    EXPECT_EQ(image->TileColumns, 2);
    EXPECT_EQ(image->TileRows, 3);
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_NE(image->Textures[slot], nullptr) << slot;
        // A non-null pointer could still be stale; the fake's live table shows that the texture
        // exists.
        EXPECT_EQ(FakeD3d().Live.count(reinterpret_cast<uintptr_t>(image->Textures[slot])), 1u) << slot;
    }
    for (int slot = 3; slot < 6; ++slot) EXPECT_EQ(image->Textures[slot], nullptr) << slot;
    EXPECT_EQ(FakeD3d().CallsStartingWith("UpdateSurface").size(), 3u) << "each tile made was filled";
    EXPECT_EQ(FakeD3d().LiveCount("texture"), 3u);
}

TEST_F(TextureUploadTest, PasteGuards) {
    LayerScene scene(64, 48);
    ObjectNode* target = scene.AddLayer("W0/t", 0, 1, 100, 100, 0, 0, 3);
    ObjectNode* small = scene.AddLayer("W0/s", 0, 2, 20, 10, 0, 0, 5);
    ObjectNode* plain = scene.AddLayer("W0/p", 0, 3, 100, 100, 0, 0, 5);
    // A target without tiles has nothing to paste into.
    EXPECT_EQ(PasteSpriteToTexture(small, target), -1);
    ImageOf(target)->TextureKind = 1;
    ASSERT_EQ(UploadImageTextures(ImageOf(target), 0, 512, 256), 0);
    // Forgets the upload's calls, so the checks below see the paste alone.
    FakeD3d().ClearCalls();
    // A smaller source is copied as far as it reaches.
    EXPECT_EQ(PasteSpriteToTexture(small, target), 0);
    // The 100 x 100 target is one 512 x 128 tile, and the whole tile is transferred although the
    // source is just 20 x 10.
    EXPECT_EQ(FakeD3d().CallsStartingWith("UpdateSurface"), std::vector<std::string>{"UpdateSurface 512x128"});
    EXPECT_TRUE(FakeD3d().CallsStartingWith("CreateRenderTargetTexture").empty()) << "the tiles are reused";
    // A source without pixels is refused.
    uint8_t* pixels = ImageOf(plain)->CurrentPixels;
    ImageOf(plain)->CurrentPixels = nullptr;
    EXPECT_EQ(PasteSpriteToTexture(plain, target), -1);
    ImageOf(plain)->CurrentPixels = pixels;
}

}  // namespace
