// The pass over the main window's layer set against the recording fake:
// which quads are drawn with which textures, passes and parameters, and the
// read-back into the capture layer.
#include <gtest/gtest.h>

#include <cstring>

#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "render/direct3d/direct3d_device.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/window_records.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

namespace {

// Draws the main window's layers through RenderFrameD3D and checks what reached the fake device:
// quads, textures, effect passes, parameters and render states. A layer must have its textures
// uploaded before a frame can draw it, and CaptureLayer must be set for the frame to do anything.
// Most tests clear the recorded calls after that preparation, so that just the frame's own calls
// are compared. Others follow the pixels back from the device into the capture layer, or into a
// target layer through CaptureLayerToCg. The fake returns a known pattern, so positions in the
// read-back can be computed.
class Direct3DFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeD3d();
        ResetRecordedBoxes();
        CapsCheckPending = 1;
        GpuDrawingEnabled = 1;
        TextureFormat = kTextureFormatA8R8G8B8;
        ASSERT_EQ(InitDirect3D(), 0);
        // Set after InitDirect3D, whose check of the device's limits would otherwise overwrite it.
        MaxTextureWidth = MaxTextureHeight = 2048;
    }
    void TearDown() override {
        // The node belongs to scene_, which is destroyed after TearDown, so the global is cleared
        // while the node still exists.
        CaptureLayer = nullptr;
        ReleaseCaptureTexture();
        ReleaseDirect3D();
        GpuDrawingEnabled = 0;
    }
    ObjectNode* TextureLayer(const std::string& path, int64_t priority, int32_t w, int32_t h) {
        // The texture kind and the upload go together: the upload fills Textures from the layer's
        // pixels, and the frame draws from those.
        ObjectNode* node = scene_.AddLayer(path, 0, priority, w, h, 0, 0, 9);
        ImageOf(node)->TextureKind = 1;
        EXPECT_EQ(UploadImageTextures(ImageOf(node), 0, 512, 256), 0);
        return node;
    }
    void SetPath(char*& field, const char* path) {
        // At most kLayerPathBytes - 1 characters are written and the last byte is left alone, so
        // the field has to be a buffer of kLayerPathBytes that already ends in zero.
        std::strncpy(field, path, kLayerPathBytes - 1);
    }
    // A member, so it exists before SetUp makes the device and outlives the release in TearDown.
    LayerScene scene_{64, 48};
};

TEST_F(Direct3DFrameTest, NothingIsDrawnWithoutACaptureLayer) {
    TextureLayer("W0/a", 1, 40, 30);
    // Drops the calls of the set-up and the upload, so the empty list below speaks for the frame
    // alone.
    FakeD3d().ClearCalls();
    EXPECT_EQ(RenderFrameD3D(), 0);
    EXPECT_TRUE(FakeD3d().Calls.empty());
}

TEST_F(Direct3DFrameTest, APlainLayerIsOneQuadPerTileAndIsReadBackReadOnly) {
    // 600 pixels do not fit one 512 column; the remaining 88 go into the second column. A height
    // of 100 needs one row, so there are two tiles.
    ObjectNode* a = TextureLayer("W0/a", 1, 600, 100);
    ImageOf(a)->XHundredths = 12345;
    ImageOf(a)->Opacity = 256;
    ObjectNode* cap = scene_.AddLayer("W0/cap", 0, 5, 64, 48, 0, 0, 0);
    CaptureLayer = cap;
    FakeD3d().ClearCalls();
    RenderFrameD3D();
    const FakeDirect3D& d = FakeD3d();
    ASSERT_EQ(d.Draws.size(), 2u) << "columns 512 and 128... the first column is 512, the second 128";
    // 12345 hundredths are 123.45 pixels, less the half pixel by which Direct3D 9 shifts texels
    // against pixels: 122.95. The second column starts 512 further right, at 634.95.
    EXPECT_FLOAT_EQ(d.Draws[0].X[0], 122.95f);
    EXPECT_FLOAT_EQ(d.Draws[1].X[0], 634.95f);
    EXPECT_EQ(d.Draws[0].Colour, 0xFFFFFFFFu) << "opacity 256 is clamped to 255";
    // With no mask and no cross-fade the quad is drawn outside the effect, recorded as pass -1,
    // and stage 1 has no texture.
    EXPECT_EQ(d.Draws[0].Pass, -1);
    EXPECT_EQ(d.Draws[0].Textures[0], reinterpret_cast<uintptr_t>(ImageOf(a)->Textures[0]));
    EXPECT_EQ(d.Draws[0].Textures[1], 0u);
    // 0x10 is Direct3D's read-only lock flag. The whole picture is read under one lock.
    EXPECT_EQ(d.CallsStartingWith("LockSurface"), std::vector<std::string>{"LockSurface 0x10"});
    // The read-back's rows (the fake's pattern) land in the capture layer's own pixels.
    const LayerImage* c = ImageOf(cap);
    EXPECT_EQ(c->CurrentPixels, c->OwnPixels);
    EXPECT_EQ(c->OwnPixels[0], 0);
    // Row 3, byte 5: the fake's pattern gives 3 + 5 = 8. The row stride in the layer is 64 * 4
    // bytes.
    EXPECT_EQ(c->OwnPixels[64 * 4 * 3 + 5], 8);
}

TEST_F(Direct3DFrameTest, ACaptureLayerOfAnotherSizeIsLeftAlone) {
    TextureLayer("W0/a", 1, 40, 30);
    // Half the logical width of 64, so the sizes differ and the read-back must not write into this
    // layer.
    ObjectNode* cap = scene_.AddLayer("W0/cap", 0, 5, 32, 48, 0, 0, 4);
    const std::vector<uint32_t> before = PictureOf(ImageOf(cap));
    CaptureLayer = cap;
    RenderFrameD3D();
    EXPECT_EQ(PictureOf(ImageOf(cap)), before);
}

// The device was made at 64 x 48; the logical size then grows before any
// rebuild. The capture layer and the image-edit capture of the new size get
// what the device's surfaces hold, and transparent black beyond them.
TEST_F(Direct3DFrameTest, ALogicalSizeBeyondTheDevicesSurfaceIsReadBackWithinIt) {
    ObjectNode* a = TextureLayer("W0/a", 1, 40, 30);
    ASSERT_EQ(RendererState.SurfaceSize[0], 64);
    ASSERT_EQ(RendererState.SurfaceSize[1], 48);
    // Changed after the device was made, so SurfaceSize stays at 64 x 48 while new captures are
    // asked for at 80 x 60.
    WindowRecords[0].LogicalWidth = 80;
    WindowRecords[0].LogicalHeight = 60;
    // The fake's read-back: byte i of row y is y + i.
    auto pattern = [](int32_t x, int32_t y) {
        uint32_t p = 0;
        // Each byte wraps at 256. Pixel (10, 20) starts at 20 + 40 = 60 and reads 0x3F3E3D3C;
        // pixel (63, 47) starts at 47 + 252 = 299, which becomes 43.
        for (int b = 0; b < 4; ++b) p |= static_cast<uint32_t>(static_cast<uint8_t>(y + x * 4 + b)) << (8 * b);
        return p;
    };
    auto expectReadBack = [&](const LayerImage* image) {
        ASSERT_EQ(image->Width, 80);
        ASSERT_EQ(image->Height, 60);
        // Points on the surface, up to its last pixel at (63, 47).
        for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {10, 20}, {0, 47}, {63, 47}})
            EXPECT_EQ(PixelOf(image, x, y), pattern(x, y)) << x << "," << y;
        // Points off the surface, starting with the first column (64) and the first row (48) past
        // it, up to the last pixel of the larger picture.
        for (auto [x, y] : {std::pair{64, 0}, {79, 10}, {0, 48}, {40, 59}, {79, 59}})
            EXPECT_EQ(PixelOf(image, x, y), 0u) << x << "," << y;
    };
    ObjectNode* cap = scene_.AddLayer("W0/cap", 0, 5, 80, 60, 0, 0, 7);
    CaptureLayer = cap;
    RenderFrameD3D();
    expectReadBack(ImageOf(cap));

    // Starts at 8 x 8, so the expected 80 x 60 shows that CaptureLayerToCg gives the target a new
    // picture of the logical size.
    ObjectNode* target = scene_.AddLayer("W0/t", 0, 6, 8, 8, 0, 0, 6);
    EXPECT_EQ(CaptureLayerToCg(a, target), 0);
    expectReadBack(ImageOf(target));
}

TEST_F(Direct3DFrameTest, MaskAndCrossFadePassesSetTheirParameters) {
    ObjectNode* a = TextureLayer("W0/a", 1, 40, 30);
    TextureLayer("W0/m", 2, 40, 30);
    ImageOf(scene_.AddLayer("W0/cap", 0, 5, 64, 48, 0, 0, 0));
    // The capture layer was added last and has the highest priority, which makes it the last child
    // of the set.
    CaptureLayer = scene_.Set()->LastChild;
    LayerImage* image = ImageOf(a);
    SetPath(image->MaskPath, ":W0/m");
    image->MaskThreshold = 128;
    image->MaskVagueness = 1;
    image->Opacity = 200;
    FakeD3d().ClearCalls();
    RenderFrameD3D();
    ASSERT_FALSE(FakeD3d().Draws.empty());
    // The masked layer has the lower priority and is drawn first, so Draws[0] is its quad and not
    // that of the mask layer.
    EXPECT_EQ(FakeD3d().Draws[0].Pass, 1);
    // At vagueness 1 the threshold term is 128 * (256 + 128) / 65536 = 0.75.
    EXPECT_FLOAT_EQ(FakeD3d().EffectFloats["VT_FadeVal"], 0.75f);
    EXPECT_FLOAT_EQ(FakeD3d().EffectFloats["VT_FadeVal2"], 1.0f);
    EXPECT_FLOAT_EQ(FakeD3d().EffectFloats["VT_AlphaVal"], 200.0f / 256);
    // 256 / vagueness is a real division: at vagueness 3 the threshold term
    // is 128 * (85.33 + 128) / 65536.
    image->MaskVagueness = 3;
    FakeD3d().ClearCalls();
    RenderFrameD3D();
    // About 0.4167. A whole-number 256 / 3 = 85 would give 0.4160 and fail the comparison.
    EXPECT_FLOAT_EQ(FakeD3d().EffectFloats["VT_FadeVal"], static_cast<float>(128 * (256.0 / 3 + 128) / 65536));

    // Vagueness 0 draws without the mask; a cross-fade then takes Pass0.
    image->MaskVagueness = 0;
    // The mask path is still set, so pass 0 shows that vagueness 0 alone turns the mask off. The
    // fade value is 64 / 256 = 0.25, and the other layer's texture goes on stage 1.
    SetPath(image->CrossFadePath, ":W0/m");
    image->CrossFadeAmount = 64;
    FakeD3d().ClearCalls();
    RenderFrameD3D();
    EXPECT_EQ(FakeD3d().Draws[0].Pass, 0);
    EXPECT_FLOAT_EQ(FakeD3d().EffectFloats["VT_FadeVal"], 0.25f);
    EXPECT_NE(FakeD3d().Draws[0].Textures[1], 0u);
}

TEST_F(Direct3DFrameTest, ModesWithoutStatesOfTheirOwnDrawAsNormal) {
    ObjectNode* a = TextureLayer("W0/a", 1, 40, 30);
    CaptureLayer = scene_.AddLayer("W0/cap", 0, 5, 64, 48, 0, 0, 0);
    ImageOf(a)->Opacity = 128;
    // Renders one frame in the given blend mode and returns its render states followed by its
    // texture stage states. The order of calls is kept, so two modes are equal only if they make
    // the same calls in the same order.
    auto statesOf = [&](uint8_t mode) {
        ImageOf(a)->BlendMode = mode;
        FakeD3d().ClearCalls();
        RenderFrameD3D();
        std::vector<std::string> s = FakeD3d().CallsStartingWith("SetRenderState");
        const std::vector<std::string> stages = FakeD3d().CallsStartingWith("SetTextureStageState");
        s.insert(s.end(), stages.begin(), stages.end());
        return s;
    };
    const std::vector<std::string> normal = statesOf(0);
    // State 60 is the texture factor, and opacity 128 appears as 0x80 in its alpha byte.
    EXPECT_NE(std::find(normal.begin(), normal.end(), "SetRenderState 60 0x80000000"), normal.end());
    for (uint8_t mode : {4, 8, 10, 14, 18}) EXPECT_EQ(statesOf(mode), normal) << int(mode);
    // Multiply binds the white texture on stage 1 and blends ZERO / SRCCOLOR.
    const std::vector<std::string> multiply = statesOf(3);
    // States 19 and 20 are the source and destination blend factors. With ZERO and SRCCOLOR the
    // result is the picture beneath multiplied by the layer's colour.
    EXPECT_NE(std::find(multiply.begin(), multiply.end(), "SetRenderState 19 0x1"), multiply.end());
    EXPECT_NE(std::find(multiply.begin(), multiply.end(), "SetRenderState 20 0x3"), multiply.end());
}

TEST_F(Direct3DFrameTest, CaptureLayerToCgInstallsAZeroedPictureWhenTheReadBackFails) {
    ObjectNode* a = TextureLayer("W0/a", 1, 40, 30);
    ObjectNode* target = scene_.AddLayer("W0/t", 0, 5, 8, 8, 0, 0, 6);
    FakeD3d().Failing.insert("GetRenderTargetData");
    // The call still reports 0 when the read-back fails; the target has by then the logical size,
    // with zeroes for pixels, in place of its old 8 x 8 picture.
    EXPECT_EQ(CaptureLayerToCg(a, target), 0);
    const LayerImage* t = ImageOf(target);
    ASSERT_EQ(t->Width, 64);
    ASSERT_EQ(t->Height, 48);
    for (uint32_t p : PictureOf(t)) ASSERT_EQ(p, 0u);
    FakeD3d().Failing.clear();
    // The same target is filled again once the step works, so the failure leaves nothing behind
    // that blocks a later capture. CaptureLayer is not set in this test and is not needed.
    EXPECT_EQ(CaptureLayerToCg(a, target), 0);
    // Row 1, byte 1 of the fake's pattern: 1 + 1 = 2.
    EXPECT_EQ(ImageOf(target)->OwnPixels[64 * 4 + 1], 2);
}

}  // namespace
