// The device set-up, its fall-back boxes and the rebuild, against the
// recording Direct3D fake.
#include <gtest/gtest.h>

#include <cstring>

#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "render/direct3d/direct3d_device.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

namespace {

// Runs InitDirect3D, ReleaseDirect3D and RenderFrameD3D against a fake that records Direct3D calls
// and can be told to fail a step. The tests share global settings, so SetUp resets the fake, the
// boxes and the globals that choose the device, and TearDown releases what was made. Tests change
// a setting or add a failing step after SetUp and before InitDirect3D, because the settings are
// read while the device is made. They then compare recorded calls, shown boxes and objects still
// alive. The rebuild tests also need a layer scene with a capture layer, and BuildBmpImage is
// checked on its own without a device.
class Direct3DDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeD3d();
        ResetRecordedBoxes();
        // InitDirect3D checks the device's limits only while this flag is set, and the check uses
        // it up. Without setting it again, a later test would keep the limits of an earlier one.
        CapsCheckPending = 1;
        // A starting value below the fake's limit, so the 16384 expected later can only come from
        // the device's own caps.
        MaxTextureWidth = MaxTextureHeight = 256;
        GpuDrawingEnabled = 1;
        SkipHardwareVertexProcessing = 0;
        SixteenBitTextures = 0;
        TextureFormat = kTextureFormatA8R8G8B8;
        WindowRecords[0].LogicalWidth = 64;
        WindowRecords[0].LogicalHeight = 48;
    }
    void TearDown() override {
        ReleaseCaptureTexture();
        ReleaseDirect3D();
        GpuDrawingEnabled = 0;
        DeviceResetRequest = 0;
        ScreenDrawMode = 0;
        TextureFormat = kTextureFormatA8R8G8B8;
    }
};

TEST_F(Direct3DDeviceTest, ASoundDeviceGetsItsStatesEffectAndTextures) {
    ASSERT_EQ(InitDirect3D(), 0);
    EXPECT_TRUE(RecordedBoxes().empty());
    FakeDirect3D& d = FakeD3d();
    // 0x40 asks for hardware vertex processing. A single entry shows that the first attempt
    // succeeded and no other mode was tried.
    EXPECT_EQ(d.CallsStartingWith("CreateDevice"), std::vector<std::string>{"CreateDevice 0x40"});
    EXPECT_EQ(d.CallsStartingWith("CreateSystemSurface"), std::vector<std::string>{"CreateSystemSurface 64x48"});
    // The target has the logical size set in SetUp, and 21 is the Direct3D number for A8R8G8B8,
    // matching TextureFormat.
    EXPECT_EQ(d.CallsStartingWith("CreateRenderTargetTexture"),
              std::vector<std::string>{"CreateRenderTargetTexture 64x48 21"});
    // 0x144 is a transformed position (0x004), a diffuse colour (0x040) and one set of texture
    // coordinates (0x100).
    EXPECT_EQ(d.CallsStartingWith("SetFVF"), std::vector<std::string>{"SetFVF 0x144"});
    // Cull none, no depth, alpha blending on, no dither.
    for (const char* state : {"SetRenderState 22 0x1", "SetRenderState 7 0x0", "SetRenderState 14 0x0",
                              "SetRenderState 23 0x1", "SetRenderState 137 0x0", "SetRenderState 27 0x1",
                              "SetRenderState 26 0x0"})
        EXPECT_EQ(d.CallsStartingWith(state).size(), 1u) << state;
    EXPECT_EQ(d.CallsStartingWith("CreateTextureFromFileInMemory").size(), 2u) << "white and black";
    // The bitmap covers the whole logical size: a 54-byte header and 64 * 48 * 4 = 12288 bytes of
    // pixels, 12342 in all.
    EXPECT_EQ(d.CallsStartingWith("CreateTextureFromFileInMemory")[0],
              "CreateTextureFromFileInMemory " + std::to_string(54 + 64 * 48 * 4));
    EXPECT_EQ(d.CallsStartingWith("CreateEffect"), std::vector<std::string>{"CreateEffect 2140 2"});
    EXPECT_EQ(d.CallsStartingWith("EffectTechnique"), std::vector<std::string>{"EffectTechnique VT_ShaderTest1"});
    EXPECT_EQ(MaxTextureWidth, 16384);
    EXPECT_NE(RendererState.WhiteTexture, 0u);
    EXPECT_NE(RendererState.BlackTexture, 0u);

    // Released here so that the live objects can be counted inside the test. TearDown makes both
    // calls again, so they have to cope with nothing being left.
    ReleaseCaptureTexture();
    ReleaseDirect3D();
    EXPECT_TRUE(d.Live.empty()) << "everything made with the device is released";
}

TEST_F(Direct3DDeviceTest, SkippingHardwareVertexProcessingStartsWithMixed) {
    SkipHardwareVertexProcessing = 1;
    // Naming the flags fails just the mixed attempt (0x80). The next one, software processing
    // (0x20), goes through, and hardware (0x40) is never asked for.
    FakeD3d().Failing.insert("CreateDevice 0x80");
    ASSERT_EQ(InitDirect3D(), 0);
    EXPECT_EQ(FakeD3d().CallsStartingWith("CreateDevice"),
              (std::vector<std::string>{"CreateDevice 0x80", "CreateDevice 0x20"}));
}

TEST_F(Direct3DDeviceTest, EachFailingStepShowsItsBoxAndGivesUpTheDevice) {
    struct Case {
        // The name of the fake's step to fail. A case with hasCaption false expects a box shown
        // without a caption, and a null text means the wording is not compared.
        const char* failing;
        bool hasCaption;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"CreateObject", false, "", "[DX]\x83I\x83u\x83W\x83" "F\x83N\x83g\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B"},
        {"GetAdapterDisplayMode", false, "", nullptr},
        {"CreateDevice", false, "", nullptr},
        {"GetBackBuffer", true, "\x83G\x83\x89\x81[", "\x83o\x83" "b\x83N\x83o\x83" "b\x83t\x83@\x83T\x81[\x83t\x83" "F\x83X\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B"},
        {"CreateSystemSurface", true, "\x83G\x83\x89\x81[", nullptr},
        {"CreateRenderTargetTexture", false, "", "GetSS \x83" "e\x83N\x83X\x83`\x83\x83\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B"},
        {"CreateEffect", true, "", "[\x83G\x83\x89\x81[] Shader Init Error."},
        {"EffectTechnique", true, "", "\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83" "e\x83N\x83j\x83" "b\x83N\x96\xbc\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B"},
        {"EffectSetTechnique", true, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Each case needs a fresh fake: a step left failing from the case before would stop the
        // set-up early and show the wrong box.
        SetUp();
        FakeD3d().Failing.insert(c.failing);
        EXPECT_EQ(InitDirect3D(), 1) << "the engine falls back to the processor";
        ASSERT_FALSE(RecordedBoxes().empty());
        // The first box belongs to the step that failed; boxes after it are not looked at.
        const RecordedBox& box = RecordedBoxes().front();
        EXPECT_EQ(box.hasCaption, c.hasCaption);
        if (c.hasCaption) EXPECT_EQ(box.caption, c.caption);
        if (c.text != nullptr) EXPECT_EQ(box.text, c.text);
        // The set-up stops at a different depth in each case, so this also proves that a half-made
        // device can be released completely.
        ReleaseCaptureTexture();
        ReleaseDirect3D();
        EXPECT_TRUE(FakeD3d().Live.empty());
    }
}

TEST_F(Direct3DDeviceTest, SixteenBitTexturesTheDriverRefusesFallBackInsteadOfStopping) {
    // No failing step is named here: the fake itself refuses this format for the render target,
    // which gives the same "GetSS " box as a failed CreateRenderTargetTexture.
    TextureFormat = kTextureFormatA4R4G4B4;
    EXPECT_EQ(InitDirect3D(), 1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text.rfind("GetSS ", 0), 0u);
}

TEST_F(Direct3DDeviceTest, AnOldPixelShaderShowsTheEnvironmentCheckOncePerRun) {
    // 0xFFFF0104 is Direct3D's way of writing pixel shader version 1.4.
    FakeD3d().PixelShaderVersion = 0xFFFF0104;
    FakeD3d().MaxTextureWidth = 2048;
    EXPECT_EQ(InitDirect3D(), 1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "\x8a\xc2\x8b\xab\x83`\x83" "F\x83" "b\x83N");
    // The limit is stored even though the check turned the device down.
    EXPECT_EQ(MaxTextureWidth, 2048);
    ReleaseDirect3D();
    // A rebuilt device is not checked again and keeps the first limits.
    ResetRecordedBoxes();
    FakeD3d().MaxTextureWidth = 4096;
    // The pixel shader is still 1.4, yet the set-up succeeds: the first run used up
    // CapsCheckPending, so neither the version nor the new 4096 limit is looked at.
    EXPECT_EQ(InitDirect3D(), 0);
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_EQ(MaxTextureWidth, 2048);
}

TEST_F(Direct3DDeviceTest, DrawModesChooseTheFixedVertexFormat) {
    // The third digit from the right counts the texture coordinate sets: 0x444 has four and 0x844
    // has eight, against one in the default 0x144.
    for (auto [mode, fvf] : {std::pair{2, "SetFVF 0x444"}, std::pair{3, "SetFVF 0x844"}}) {
        SetUp();
        // Set after SetUp and before InitDirect3D, which picks the vertex format while making the
        // device.
        ScreenDrawMode = static_cast<uint8_t>(mode);
        ASSERT_EQ(InitDirect3D(), 0);
        EXPECT_EQ(FakeD3d().CallsStartingWith("SetFVF"), std::vector<std::string>{fvf});
        ReleaseCaptureTexture();
        ReleaseDirect3D();
    }
}

TEST_F(Direct3DDeviceTest, AResetRequestRebuildsTheDeviceAndUploadsTheMainSetAgain) {
    LayerScene scene(64, 48);
    WindowRecords[0].LogicalWidth = 64;
    WindowRecords[0].LogicalHeight = 48;
    ObjectNode* layer = scene.AddLayer("W0/t", 0, 1, 40, 30, 0, 0, 7);
    // The frame pass does nothing without a capture layer, so the scene needs one, here of the
    // full logical size.
    CaptureLayer = scene.AddLayer("W0/cap", 0, 2, 64, 48, 0, 0, 0);
    ASSERT_EQ(InitDirect3D(), 0);
    ImageOf(layer)->TextureKind = 1;
    ASSERT_EQ(UploadImageTextures(ImageOf(layer), 0, 512, 256), 0);
    const void* before = ImageOf(layer)->Textures[0];
    ASSERT_NE(before, nullptr);
    const size_t devices = FakeD3d().CreatedDevices;

    DeviceResetRequest = 1;
    RenderFrameD3D();
    EXPECT_EQ(DeviceResetRequest, 0);
    EXPECT_EQ(FakeD3d().CreatedDevices, devices + 1);
    EXPECT_NE(ImageOf(layer)->Textures[0], nullptr) << "uploaded again from its pixels";
    // One device and one Direct3D object alive means that the old pair was released, not just
    // replaced.
    EXPECT_EQ(FakeD3d().LiveCount("device"), 1u);
    EXPECT_EQ(FakeD3d().LiveCount("object"), 1u);
    // The scene is a local and is gone before TearDown runs, so the global must stop naming its
    // node here.
    CaptureLayer = nullptr;
}

TEST_F(Direct3DDeviceTest, AFailedRebuildFallsBackAndDropsEmote) {
    LayerScene scene(64, 48);
    CaptureLayer = scene.AddLayer("W0/cap", 0, 2, 64, 48, 0, 0, 0);
    ASSERT_EQ(InitDirect3D(), 0);
    // Set after the first set-up has succeeded, so that it is the failed rebuild that is seen to
    // clear it.
    EmoteAvailable = 1;
    FakeD3d().Failing.insert("CreateDevice");
    // A lost device that reports "not reset" starts a rebuild by itself; DeviceResetRequest is not
    // set in this test.
    FakeD3d().CooperativeLevel = platform::kD3dErrDeviceNotReset;
    RenderFrameD3D();
    EXPECT_EQ(GpuDrawingEnabled, 0);
    EXPECT_EQ(EmoteAvailable, 0) << "no E-mote player can live without the device";
    // At least two boxes: one from the failing CreateDevice, and as the last one the fall-back
    // notice, whose text begins with "GPU".
    ASSERT_GE(RecordedBoxes().size(), 2u);
    EXPECT_EQ(RecordedBoxes().back().text.rfind("GPU", 0), 0u);
    EXPECT_TRUE(FakeD3d().Live.empty() || FakeD3d().LiveCount("device") == 0);
    CaptureLayer = nullptr;
}

TEST(BuildBmpImageTest, HeaderAndPixels) {
    const std::vector<uint8_t> bmp = BuildBmpImage(3, 2, 0xFF000000u);
    ASSERT_EQ(bmp.size(), 54u + 24u);
    // The little-endian fields are the file size 78 (54 + 3 * 2 * 4), the pixel offset 54, the
    // info header size 40, width 3, height 2, one plane and 32 bits per pixel. The bytes not
    // listed are zero. Rows of 32-bit pixels need no padding.
    const uint8_t header[54] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                                1, 0, 32, 0};
    EXPECT_EQ(std::memcmp(bmp.data(), header, 54), 0);
    // The colour is stored lowest byte first, so the alpha of 0xFF000000 is the fourth byte of
    // each pixel.
    for (size_t i = 54; i < bmp.size(); i += 4) EXPECT_EQ(bmp[i + 3], 0xFF);
    const std::vector<uint8_t> clear = BuildBmpImage(2, 2, 0);
    for (size_t i = 54; i < clear.size(); ++i) EXPECT_EQ(clear[i], 0);
}

}  // namespace
