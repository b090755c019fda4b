// The Direct3D pass on the real device under the system: the effect's
// device state after BeginPass, and the pixels of texture layers, masks,
// cross-fades and every blend mode read back through the capture layer.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "render/compositor.h"
#include "render/dirty_rect.h"
#include "render/direct3d/direct3d_device.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"
#include "tools/vtfxgen/effect_writer.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

struct Rgba {
    double a, r, g, b;  // 0..255
};

uint32_t Pack(int a, int r, int g, int b) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

void Fill(LayerImage* image, uint32_t pixel) {
    for (int32_t i = 0; i < image->Width * image->Height; ++i) std::memcpy(image->OwnPixels + i * 4, &pixel, 4);
    image->CurrentPixels = image->OwnPixels;
}

::testing::AssertionResult Near(uint32_t got, const Rgba& want, int tolerance = 2) {
    const int ch[4] = {static_cast<int>(got >> 24), static_cast<int>(got >> 16 & 255), static_cast<int>(got >> 8 & 255),
                       static_cast<int>(got & 255)};
    const double w[4] = {want.a, want.r, want.g, want.b};
    for (int i = 0; i < 4; ++i)
        if (std::abs(ch[i] - static_cast<int>(std::lround(w[i]))) > tolerance) {
            char text[160];
            std::snprintf(text, sizeof text, "got (%d,%d,%d,%d), want (%.1f,%.1f,%.1f,%.1f)", ch[0], ch[1], ch[2], ch[3],
                          w[0], w[1], w[2], w[3]);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

class Direct3DWineTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = CreateWindowExA(0, "STATIC", "d3d", WS_OVERLAPPEDWINDOW, 0, 0, kWidth + 20, kHeight + 40, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        WindowRecords[0].Window = reinterpret_cast<uintptr_t>(window_);
        WindowRecords[0].LogicalWidth = kWidth;
        WindowRecords[0].LogicalHeight = kHeight;
        WindowRecords[0].ShownLayerSet = scene_.Set();
        ResetRecordedBoxes();
        GpuDrawingEnabled = 1;
        EmoteAvailable = 0;
        TextureFormat = kTextureFormatA8R8G8B8;
        ASSERT_EQ(InitDirect3D(), 0);
        EXPECT_TRUE(RecordedBoxes().empty());
        capture_ = scene_.AddLayer("W0/capture", 0, 100, kWidth, kHeight, 0, 0, 0);
        CaptureLayer = capture_;
    }
    void TearDown() override {
        CaptureLayer = nullptr;
        ReleaseCaptureTexture();
        ReleaseDirect3D();
        GpuDrawingEnabled = 0;
        WindowRecords[0].Window = 0;
        DestroyWindow(window_);
    }

    LayerImage* TextureLayer(const std::string& name, int64_t priority, uint32_t pixel, bool visible = true) {
        ObjectNode* node = scene_.AddLayer("W0/" + name, 0, priority, kWidth, kHeight, 0, 0, 0);
        LayerImage* image = ImageOf(node);
        Fill(image, pixel);
        image->TextureKind = 1;
        image->Visible = visible ? 1 : 0;
        image->Opacity = 256;
        EXPECT_EQ(UploadImageTextures(image, 0, 512, 256), 0);
        return image;
    }
    uint32_t Captured(int x = kWidth / 2, int y = kHeight / 2) {
        RenderFrameD3D();
        return PixelOf(ImageOf(capture_), x, y);
    }
    IDirect3DDevice9* Device() { return reinterpret_cast<IDirect3DDevice9*>(RendererState.Direct3DDevice); }

    LayerScene scene_{kWidth, kHeight};
    HWND window_ = nullptr;
    ObjectNode* capture_ = nullptr;
};

// What the effect binds when a pass begins: the three floats in c0..c2,
// the two textures on stages 0 and 1, linear clamped sampling. A blob that
// loads but binds nothing (no constant tables, no texture binding) fails here.
void CheckEffectBindings(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DTexture9* t1, IDirect3DTexture9* t2,
                         bool* bound) {
    for (DWORD s = 0; s < 2; ++s) {
        device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetTexture(s, nullptr);
    }
    const float zero[12] = {};
    device->SetPixelShaderConstantF(0, zero, 3);
    effect->SetTexture("VT_Texture1", t1);
    effect->SetTexture("VT_Texture2", t2);
    effect->SetFloat("VT_AlphaVal", 0.25f);
    effect->SetFloat("VT_FadeVal", 0.125f);
    effect->SetFloat("VT_FadeVal2", 3.0f);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(effect->BeginPass(1), D3D_OK);
    float c[12] = {};
    device->GetPixelShaderConstantF(0, c, 3);
    IDirect3DBaseTexture9* s0 = nullptr;
    IDirect3DBaseTexture9* s1 = nullptr;
    device->GetTexture(0, &s0);
    device->GetTexture(1, &s1);
    DWORD states[2][5] = {};
    for (DWORD s = 0; s < 2; ++s) {
        device->GetSamplerState(s, D3DSAMP_MINFILTER, &states[s][0]);
        device->GetSamplerState(s, D3DSAMP_MAGFILTER, &states[s][1]);
        device->GetSamplerState(s, D3DSAMP_MIPFILTER, &states[s][2]);
        device->GetSamplerState(s, D3DSAMP_ADDRESSU, &states[s][3]);
        device->GetSamplerState(s, D3DSAMP_ADDRESSV, &states[s][4]);
    }
    IDirect3DPixelShader9* shader = nullptr;
    device->GetPixelShader(&shader);
    effect->EndPass();
    effect->End();
    *bound = c[0] == 0.25f && c[4] == 0.125f && c[8] == 3.0f && s0 == t1 && s1 == t2 && shader != nullptr;
    for (DWORD s = 0; s < 2; ++s)
        *bound = *bound && states[s][0] == D3DTEXF_LINEAR && states[s][1] == D3DTEXF_LINEAR &&
                 states[s][2] == D3DTEXF_NONE && states[s][3] == D3DTADDRESS_CLAMP && states[s][4] == D3DTADDRESS_CLAMP;
    if (s0 != nullptr) s0->Release();
    if (s1 != nullptr) s1->Release();
    if (shader != nullptr) shader->Release();
}

TEST_F(Direct3DWineTest, TheEffectBindsItsParametersAndSamplersWhenAPassBegins) {
    IDirect3DTexture9* t1 = nullptr;
    IDirect3DTexture9* t2 = nullptr;
    ASSERT_EQ(Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t1, nullptr), D3D_OK);
    ASSERT_EQ(Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t2, nullptr), D3D_OK);
    bool bound = false;
    CheckEffectBindings(Device(), reinterpret_cast<ID3DXEffect*>(RendererState.ShaderEffect), t1, t2, &bound);
    EXPECT_TRUE(bound) << "the engine's effect";

    // The variants that load but bind nothing are caught by the same check.
    for (const vtfx::EffectOptions options : {vtfx::EffectOptions{.ConstantTables = false},
                                              vtfx::EffectOptions{.TextureBindings = false}}) {
        const std::vector<uint8_t> blob = vtfx::BuildShaderEffect(options);
        ID3DXEffect* broken = nullptr;
        ASSERT_EQ(D3DXCreateEffect(Device(), blob.data(), static_cast<UINT>(blob.size()), nullptr, nullptr, 0, nullptr,
                                   &broken, nullptr),
                  D3D_OK)
            << "a broken effect still loads";
        broken->SetTechnique(broken->GetTechniqueByName("VT_ShaderTest1"));
        bool brokenBound = true;
        CheckEffectBindings(Device(), broken, t1, t2, &brokenBound);
        EXPECT_FALSE(brokenBound);
        broken->Release();
    }
    t1->Release();
    t2->Release();
}

TEST_F(Direct3DWineTest, MaskPassPixels) {
    const Rgba c{255, 200, 100, 50};
    LayerImage* layer = TextureLayer("a", 1, Pack(255, 200, 100, 50));
    LayerImage* mask = TextureLayer("m", 2, Pack(255, 0, 0, 0), false);
    std::snprintf(layer->MaskPath, kLayerPathBytes, ":W0/m");
    struct Case {
        int threshold, vagueness, m, opacity;
    };
    const Case cases[] = {{256, 256, 0, 256}, {256, 256, 128, 256}, {256, 256, 255, 256}, {0, 100, 0, 256},
                          {0, 100, 255, 256}, {128, 2, 0, 256},     {128, 2, 64, 256},    {128, 2, 192, 256},
                          {128, 2, 64, 192},  {100, 16, 80, 256},   {100, 16, 100, 256},  {128, 256, 128, 256}};
    for (const Case& k : cases) {
        SCOPED_TRACE("T " + std::to_string(k.threshold) + " V " + std::to_string(k.vagueness) + " m " +
                     std::to_string(k.m) + " o " + std::to_string(k.opacity));
        Fill(mask, Pack(255, k.m, 0, 0));
        ASSERT_EQ(UploadImageTextures(mask, 0, 512, 256), 0);
        layer->MaskThreshold = static_cast<int16_t>(k.threshold);
        layer->MaskVagueness = static_cast<int16_t>(k.vagueness);
        layer->Opacity = static_cast<int16_t>(k.opacity);
        const double fade = k.threshold * (256.0 / k.vagueness + 128) / 65536;
        const double kk = std::clamp((fade - 0.5 * (k.m / 255.0)) * k.vagueness, 0.0, 1.0);
        // The shader's alpha, then blended (source alpha, inverse source
        // alpha) over the cleared back buffer.
        const double a = c.a / 255 * kk * (k.opacity / 256.0);
        EXPECT_TRUE(Near(Captured(), {a * a * 255, c.r * a, c.g * a, c.b * a}));
    }
}

TEST_F(Direct3DWineTest, CrossFadePassPixels) {
    const Rgba c{255, 200, 100, 50}, t{255, 10, 220, 90};
    LayerImage* layer = TextureLayer("a", 1, Pack(255, 200, 100, 50));
    TextureLayer("f", 2, Pack(255, 10, 220, 90), false);
    std::snprintf(layer->CrossFadePath, kLayerPathBytes, ":W0/f");
    for (auto [amount, opacity] : {std::pair{0, 256}, {256, 256}, {64, 256}, {128, 128}, {256, 192}}) {
        SCOPED_TRACE("amount " + std::to_string(amount) + " opacity " + std::to_string(opacity));
        layer->CrossFadeAmount = static_cast<int16_t>(amount);
        layer->Opacity = static_cast<int16_t>(opacity);
        const double f = amount / 256.0;
        const double a = (c.a * (1 - f) + t.a * f) / 255 * (opacity / 256.0);
        EXPECT_TRUE(Near(Captured(), {a * a * 255, (c.r * (1 - f) + t.r * f) * a, (c.g * (1 - f) + t.g * f) * a,
                                      (c.b * (1 - f) + t.b * f) * a}));
    }
}

TEST_F(Direct3DWineTest, EveryBlendModeOverAnOpaqueBackground) {
    const Rgba b{255, 40, 80, 120}, f{255, 200, 100, 50};
    TextureLayer("back", 1, Pack(255, 40, 80, 120));
    LayerImage* top = TextureLayer("top", 2, Pack(255, 200, 100, 50));
    auto each = [](const Rgba& x, const Rgba& y, auto op) {
        return Rgba{op(x.a / 255, y.a / 255) * 255, op(x.r / 255, y.r / 255) * 255, op(x.g / 255, y.g / 255) * 255,
                    op(x.b / 255, y.b / 255) * 255};
    };
    auto sat = [](double v) { return std::clamp(v, 0.0, 1.0); };
    struct Case {
        int mode;
        Rgba want;
    };
    const Case cases[] = {
        {0, f},
        {1, each(f, b, [&](double s, double d) { return sat(s + d); })},
        {2, each(f, b, [&](double s, double d) { return sat(d - s); })},
        {3, each(f, b, [](double s, double d) { return s * d; })},
        {5, each(f, b, [&](double s, double d) { return sat(s * (1 - d) + d); })},
        {6, each(f, b, [](double s, double d) { return std::max(s, d); })},
        {7, each(f, b, [](double s, double d) { return std::min(s, d); })},
        {9, each(f, b, [&](double s, double d) { return sat(s * (1 - d) + d * (1 - s)); })},
        // Modes without states of their own draw as normal.
        {4, f},
        {8, f},
        {12, f},
        {18, f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("mode " + std::to_string(k.mode));
        top->BlendMode = static_cast<uint8_t>(k.mode);
        EXPECT_TRUE(Near(Captured(), k.want));
    }
}

TEST_F(Direct3DWineTest, PlacementScaleAndOpacity) {
    LayerImage* layer = TextureLayer("a", 1, Pack(255, 200, 100, 50));
    // Half size, moved to (10, 4): inside and outside of the quad.
    layer->ScaleX = layer->ScaleY = 5000;
    layer->XHundredths = 1000;
    layer->YHundredths = 400;
    EXPECT_TRUE(Near(Captured(12, 6), {255, 200, 100, 50}));
    // The picture is 64 x 48 (its tile's margin is transparent): at half
    // size it covers x 10..41 and y 4..27.
    EXPECT_TRUE(Near(Captured(40, 26), {255, 200, 100, 50}));
    EXPECT_TRUE(Near(Captured(5, 6), {0, 0, 0, 0}));
    EXPECT_TRUE(Near(Captured(44, 6), {0, 0, 0, 0}));
    EXPECT_TRUE(Near(Captured(20, 30), {0, 0, 0, 0}));
    layer->Opacity = 0;
    EXPECT_TRUE(Near(Captured(12, 6), {0, 0, 0, 0})) << "opacity 0 skips the layer";
}

TEST_F(Direct3DWineTest, AResetRequestRebuildsTheDeviceAndTheSameSceneDrawsAgain) {
    TextureLayer("a", 1, Pack(255, 30, 160, 240));
    const uint32_t before = Captured();
    const platform::D3dHandle oldDevice = RendererState.Direct3DDevice;
    DeviceResetRequest = 1;
    const uint32_t after = Captured();
    EXPECT_EQ(DeviceResetRequest, 0);
    EXPECT_EQ(GpuDrawingEnabled, 1);
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_TRUE(Near(after, {255, 30, 160, 240}));
    EXPECT_EQ(before, after);
    (void)oldDevice;
}

TEST_F(Direct3DWineTest, CaptureLayerToCgMatchesThePass) {
    LayerImage* layer = TextureLayer("a", 1, Pack(255, 200, 100, 50));
    layer->XHundredths = 800;
    const uint32_t pass = Captured(20, 20);
    ObjectNode* target = scene_.AddLayer("W0/cg", 0, 50, 4, 4, 0, 0, 1);
    CaptureLayerToCg(scene_.Set()->FirstChild, target);
    ASSERT_EQ(ImageOf(target)->Width, kWidth);
    EXPECT_EQ(PixelOf(ImageOf(target), 20, 20), pass);
    EXPECT_TRUE(Near(PixelOf(ImageOf(target), 4, 20), {0, 0, 0, 0}));
}

// The same layers drawn by the device (read back through the capture layer)
// and by the software compositor, compared over every pixel inside the tile
// (the border row and column, where sampling may reach the tile's margin,
// excepted), colour channels within 2.
//
// Where the two paths give different pictures by design, the cases below
// keep to the conditions under which both define the same result:
// - Subtract: the device takes the destination minus the layer, the
//   processor the layer minus the destination.
// - Add, Subtract, Multiply, Screen, Lighten and Darken at partial opacity:
//   the device's stage colour already carries the opacity, and Multiply,
//   Screen and Darken weight it by the stage alpha once more (opacity
//   squared), Lighten and Darken take the maximum or minimum of the faded
//   colour, Add saturates after the fade; the processor fades the blended
//   result.
// - Exclusion ignores the layer's alpha on the device.
// - A mask shows the layer where the mask is dark on the device and where
//   it is bright on the processor: the software scene gets the negative of
//   the device's mask.
// - The processor has no cross-fade: its picture of one is the fade layer
//   drawn over the layer at the fade amount.
using PixelFn = std::function<uint32_t(int x, int y)>;

// Pictures of 4 x 4 blocks, each of one colour from a hash of its place.
// The device samples a texture an eighth of a texel off each texel's
// centre (the quad's sub-pixel term: up and left in a tile whose edge lies
// at a negative half pixel, down and right in one whose edge lies at a
// positive one), so only the pixels whose neighbours all lie in the same
// block are compared.
constexpr int kBlock = 4;

uint32_t BlockHash(int x, int y, uint32_t seed) {
    uint32_t h = (static_cast<uint32_t>(x / kBlock) * 73856093u) ^ (static_cast<uint32_t>(y / kBlock) * 19349663u) ^
                 (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}
uint32_t LayerPattern(int x, int y, bool varyAlpha) {
    const uint32_t h = BlockHash(x, y, 1);
    return varyAlpha ? h : (h | 0xFF000000u);
}
uint32_t BackgroundPattern(int x, int y) { return BlockHash(x, y, 2) | 0xFF000000u; }
uint32_t GreyPattern(int x, int y, bool negative) {
    const int k = static_cast<int>(BlockHash(x, y, 3) & 255);
    const int v = negative ? 255 - k : k;
    return Pack(255, v, v, v);
}

void Paint(LayerImage* image, const PixelFn& pixel) {
    for (int y = 0; y < image->Height; ++y)
        for (int x = 0; x < image->Width; ++x) {
            const uint32_t v = pixel(x, y);
            std::memcpy(image->OwnPixels + (static_cast<size_t>(y) * image->Width + x) * 4, &v, 4);
        }
    image->CurrentPixels = image->OwnPixels;
}

class Direct3DAgainstCompositorTest : public Direct3DWineTest {
protected:
    LayerImage* PaintedLayer(const std::string& name, int64_t priority, const PixelFn& pixel, bool visible = true) {
        LayerImage* image = TextureLayer(name, priority, 0, visible);
        Paint(image, pixel);
        EXPECT_EQ(UploadImageTextures(image, 0, 512, 256), 0);
        return image;
    }

    // The device's picture of the scene, then the software compositor's
    // picture of the same layers as processor layers. Before the second,
    // adjust may change the scene where the paths read it differently.
    void Compare(const std::function<void()>& adjust = [] {}) {
        RenderFrameD3D();
        const std::vector<uint32_t> device = PictureOf(ImageOf(capture_));
        std::vector<LayerImage*> layers;
        for (ObjectNode* child = scene_.Set()->FirstChild; child != nullptr; child = child->NextSibling)
            if (child != capture_ && ImageOf(child)->TextureKind != 0) layers.push_back(ImageOf(child));
        for (LayerImage* layer : layers) layer->TextureKind = 0;
        ImageOf(capture_)->Visible = 0;
        adjust();
        LayerImage* set = scene_.SetImage();
        MarkWholeImage(set);
        ASSERT_EQ(ComposeLayerTree(scene_.Set(), 0, 0, 0, 0, DirtyRect{0, 0, kWidth - 1, kHeight - 1}), 0);
        const std::vector<uint32_t> software = PictureOf(set);
        for (LayerImage* layer : layers) layer->TextureKind = 1;
        ImageOf(capture_)->Visible = 1;

        int misses = 0;
        for (int y = 1; y < kHeight - 1 && misses < 5; ++y)
            for (int x = 1; x < kWidth - 1 && misses < 5; ++x) {
                if (x % kBlock == 0 || x % kBlock == kBlock - 1 || y % kBlock == 0 || y % kBlock == kBlock - 1)
                    continue;
                const uint32_t d = device[static_cast<size_t>(y) * kWidth + x];
                const uint32_t p = software[static_cast<size_t>(y) * kWidth + x];
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(static_cast<int>(d >> shift & 255) - static_cast<int>(p >> shift & 255)) > 2) {
                        ADD_FAILURE() << "at (" << x << ", " << y << ") device " << std::hex << d << " software "
                                      << p;
                        ++misses;
                        break;
                    }
            }
    }
};

TEST_F(Direct3DAgainstCompositorTest, EveryDeviceBlendModeMatchesTheCompositor) {
    struct Case {
        int mode, opacity;
        bool varyAlpha;
    };
    const Case cases[] = {
        {0, 256, false}, {0, 256, true},  {0, 200, true},   {0, 64, false},  {1, 256, false},
        {3, 256, false}, {5, 256, false}, {6, 256, false},  {7, 256, false}, {9, 256, false},
        {9, 128, false}, {9, 37, false},
    };
    PaintedLayer("back", 1, BackgroundPattern);
    LayerImage* top = PaintedLayer("top", 2, [](int x, int y) { return LayerPattern(x, y, false); });
    for (const Case& k : cases) {
        SCOPED_TRACE("mode " + std::to_string(k.mode) + " opacity " + std::to_string(k.opacity) +
                     (k.varyAlpha ? " with alpha" : " opaque"));
        Paint(top, [&](int x, int y) { return LayerPattern(x, y, k.varyAlpha); });
        ASSERT_EQ(UploadImageTextures(top, 0, 512, 256), 0);
        top->BlendMode = static_cast<uint8_t>(k.mode);
        top->Opacity = static_cast<int16_t>(k.opacity);
        Compare();
    }
}

TEST_F(Direct3DAgainstCompositorTest, MasksMatchTheCompositorWithTheMaskNegated) {
    PaintedLayer("back", 1, BackgroundPattern);
    LayerImage* top = PaintedLayer("top", 2, [](int x, int y) { return LayerPattern(x, y, false); });
    LayerImage* mask = PaintedLayer("m", 3, [](int x, int y) { return GreyPattern(x, y, false); }, false);
    std::snprintf(top->MaskPath, kLayerPathBytes, ":W0/m");
    struct Case {
        int threshold, vagueness, opacity;
    };
    // Thresholds 0 and 256 hide and show the whole layer on both paths
    // whatever the mask holds; between them the soft edge is compared.
    for (const Case& k : {Case{128, 2, 256}, Case{64, 2, 256}, Case{192, 2, 192}, Case{0, 16, 256},
                          Case{256, 16, 256}, Case{256, 256, 200}}) {
        SCOPED_TRACE("T " + std::to_string(k.threshold) + " V " + std::to_string(k.vagueness) + " o " +
                     std::to_string(k.opacity));
        top->MaskThreshold = static_cast<int16_t>(k.threshold);
        top->MaskVagueness = static_cast<int16_t>(k.vagueness);
        top->Opacity = static_cast<int16_t>(k.opacity);
        Compare([&] { Paint(mask, [](int x, int y) { return GreyPattern(x, y, true); }); });
        Paint(mask, [](int x, int y) { return GreyPattern(x, y, false); });
    }
}

TEST_F(Direct3DAgainstCompositorTest, ACrossFadeMatchesTheFadeLayerDrawnOverTheLayer) {
    PaintedLayer("back", 1, BackgroundPattern);
    LayerImage* top = PaintedLayer("top", 2, [](int x, int y) { return LayerPattern(x, y, false); });
    LayerImage* fade = PaintedLayer(
        "f", 3, [](int x, int y) { return BlockHash(x, y, 4) | 0xFF000000u; }, false);
    std::snprintf(top->CrossFadePath, kLayerPathBytes, ":W0/f");
    for (int amount : {0, 64, 128, 200, 256}) {
        SCOPED_TRACE("amount " + std::to_string(amount));
        top->CrossFadeAmount = static_cast<int16_t>(amount);
        Compare([&] {
            fade->Visible = 1;
            fade->Opacity = static_cast<int16_t>(amount);
        });
        fade->Visible = 0;
        fade->Opacity = 256;
    }
}

}  // namespace
