// Device rebuilds with everything that holds on to the device: an E-mote
// character and its library, a layer cross-fading with the character, a
// texture-flagged group without pixels ahead of a texture layer, and a
// capture layer; rebuilt from the window (maximise, full screen, a new
// logical size) and from the system settings command, against the recording
// Direct3D fake and a recording E-mote library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/platform_probes.h"
#include "core/startup/screen_sizes.h"
#include "core/startup/user_settings.h"
#include "platform/window_messages.h"
#include "render/display_modes.h"
#include "render/direct3d/direct3d_device.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/direct3d/emote_players.h"
#include "render/window/window_commands.h"
#include "render/window_procedure.h"
#include "render/window_records.h"
#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_display.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

using platform::D3dHandle;

// The E-mote library keeps the Direct3D device it was given as a plain
// pointer, as a real one may, and notes at 102 whether that device is still
// alive.
struct EmoteLibrary {
    std::vector<std::string> Calls;
    D3dHandle Device = 0;
    uintptr_t Players = 0;
} library;

void* MakeDevice(const uintptr_t* block) {
    library.Device = block[0];
    library.Calls.push_back("2");
    return reinterpret_cast<void*>(uintptr_t{0xD0});
}
int32_t StartDevice(void*, int32_t) {
    library.Calls.push_back("110");
    return 0;
}
int32_t ReleaseDevice(void*) {
    library.Calls.push_back(FakeD3d().Live.count(library.Device) != 0 ? "102" : "102 after its Direct3D device");
    return 0;
}
int32_t Load(void*, const uint8_t*, uint32_t, void** player) {
    *player = reinterpret_cast<void*>(++library.Players);
    return 0;
}
int32_t Player(void*) { return 0; }
int32_t PlayerFloat(void*, float) { return 0; }
int32_t PlayerFloatPair(void*, float, int32_t, int32_t) { return 0; }
int32_t Place(void*, float, float, int32_t, int32_t) { return 0; }

template <typename F>
void Put(uint32_t ordinal, F f) {
    EmoteEntryTable[EmoteEntryIndex(ordinal)] = reinterpret_cast<platform::LibraryEntry>(f);
}

void InstallLibrary() {
    library = EmoteLibrary{};
    for (auto& entry : EmoteEntryTable) entry = nullptr;
    Put(2, MakeDevice), Put(110, StartDevice), Put(102, ReleaseDevice), Put(119, Load);
    for (uint32_t ordinal : {202u, 205u, 255u, 256u}) Put(ordinal, Player);
    for (uint32_t ordinal : {214u, 216u, 218u, 254u}) Put(ordinal, PlayerFloat);
    for (uint32_t ordinal : {222u, 224u}) Put(ordinal, PlayerFloatPair);
    Put(220, Place);
}

class DeviceRebuild : public LayerScripts {
protected:
    void SetUp() override {
        for (uint8_t command : {93, 105}) commands_.push_back(command);
        LayerScripts::SetUp();
        ResetFakeD3d();
        ResetFakeDisplay();
        Fake().desktopWidth = 1920;
        Fake().desktopHeight = 1080;
        Display().modes = {{1920, 1080, 32}};
        FullScreenDepth = 32;
        FullScreenModeChange = 0;
        FullScreenActive = MaximisedState = 0;
        DesktopMetrics = {1920, 1080, 32, 60};
        LogicalScreenSize = SavedScreenSize = PresentationSize = {320, 240};
        main_ = platform::CreateNativeWindow(0, "vantor", "game", 0, 0, 0, 320, 240, 0, nullptr);
        WindowRecords[0].Window = main_;
        WindowRecords[0].MaximizeEnabled = 1;
        WindowCreatedFlags[0] = 1;
        InstallLibrary();
        EmoteAvailable = 1;
        GpuDrawingEnabled = 1;
        CapsCheckPending = 1;
        TextureFormat = kTextureFormatA8R8G8B8;
        ASSERT_EQ(InitDirect3D(), 0);
        ASSERT_EQ(library.Calls, (std::vector<std::string>{"2", "110"}));
        BuildScene();
    }
    void TearDown() override {
        if (FullScreenActive != 0) SetFullScreenState(0);
        FullScreenActive = MaximisedState = 0;
        ReleaseEmotePlayers();
        ReleaseCaptureTexture();
        ReleaseDirect3D();
        for (EmotePlayerSlot& slot : EmotePlayerSlots) slot = EmotePlayerSlot{};
        for (auto& entry : EmoteEntryTable) entry = nullptr;
        EmoteAvailable = 0;
        GpuDrawingEnabled = 0;
        DeviceResetRequest = 0;
        WindowRecords[0].Window = 0;
        WindowCreatedFlags[0] = 0;
        LayerScripts::TearDown();
    }

    // In the main set, in order: the character, a layer cross-fading with
    // it, a texture-flagged group without pixels, a texture layer, and the
    // capture layer.
    void BuildScene() {
        ObjectNode* character = scene_->AddLayer("W0/c", 0, 1, 2, 2, 0, 0, 0);
        LayerImage* c = ImageOf(character);
        c->TextureKind = 2;
        const uint8_t data[] = {1};
        ASSERT_EQ(CreateEmotePlayer(c, data, sizeof data), 0);
        ASSERT_EQ(UploadImageTextures(c, 0, 512, 256), 0);
        ASSERT_NE(c->Textures[0], nullptr);

        LayerImage* f = TextureLayer("W0/f", 2);
        std::strncpy(f->CrossFadePath, ":W0/c", kLayerPathBytes - 1);
        f->CrossFadeAmount = 128;

        ObjectNode* group = scene_->AddLayer("W0/g", 1, 3, 0, 0, 0, 0, 0);
        ASSERT_EQ(ImageOf(group)->CurrentPixels, nullptr);
        ImageOf(group)->TextureKind = 1;

        later_ = TextureLayer("W0/z", 4);
        CaptureLayer = scene_->AddLayer("W0/cap", 0, 10, 320, 240, 0, 0, 0);
        GpuRedrawRequest = 0;
    }
    LayerImage* TextureLayer(const char* path, int64_t priority) {
        LayerImage* image = ImageOf(scene_->AddLayer(path, 0, priority, 40, 30, 0, 0, 9));
        image->TextureKind = 1;
        image->Opacity = 256;
        EXPECT_EQ(UploadImageTextures(image, 0, 512, 256), 0);
        EXPECT_NE(image->Textures[0], nullptr);
        return image;
    }

    // A texture of the device now in use, still alive.
    static ::testing::AssertionResult OfTheDevice(D3dHandle texture) {
        const auto found = FakeD3d().Live.find(texture);
        if (found == FakeD3d().Live.end()) return ::testing::AssertionFailure() << "a released texture";
        if (found->second.Device != RendererState.Direct3DDevice)
            return ::testing::AssertionFailure() << "a texture of an earlier device";
        return ::testing::AssertionSuccess();
    }
    static void ExpectImageTextures(const ObjectNode* node) {
        for (const ObjectNode* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
            ExpectImageTextures(child);
            const LayerImage* image = ImageOf(child);
            for (void* texture : image->Textures)
                if (texture != nullptr) EXPECT_TRUE(OfTheDevice(reinterpret_cast<D3dHandle>(texture))) << child->Name;
        }
    }

    // The trigger rebuilds the device; afterwards no texture of the old one
    // is alive, named by a layer or drawn, and the E-mote device went while
    // its Direct3D device was still there.
    void ExpectACleanRebuild(const std::function<void()>& trigger) {
        const size_t devices = FakeD3d().CreatedDevices;
        library.Calls.clear();
        trigger();
        FakeD3d().ClearCalls();
        GpuRedrawRequest = 1;
        RenderFrameD3D();
        ASSERT_EQ(FakeD3d().CreatedDevices, devices + 1) << "the device was rebuilt";
        EXPECT_EQ(library.Calls, (std::vector<std::string>{"102", "2", "110"}));

        for (const auto& [handle, object] : FakeD3d().Live)
            if (object.Kind == "texture") EXPECT_TRUE(OfTheDevice(handle)) << "texture " << handle;
        ExpectImageTextures(GraphicsRoot);
        ASSERT_FALSE(FakeD3d().Draws.empty());
        for (const FakeD3dDraw& draw : FakeD3d().Draws)
            for (D3dHandle texture : draw.Textures)
                if (texture != 0) EXPECT_TRUE(OfTheDevice(texture));
        // The re-upload stops at the group without pixels: the layer after
        // it has no tiles until it is uploaded again.
        EXPECT_EQ(later_->Textures[0], nullptr);
        EXPECT_EQ(ImageAt("W0/c")->TextureKind, 0) << "the character is gone until loaded again";
    }

    platform::WindowHandle main_ = 0;
    LayerImage* later_ = nullptr;
};

TEST_F(DeviceRebuild, Maximising) {
    ExpectACleanRebuild([] {
        OnSysCommand(&WindowRecords[0], WindowRecords[0].Window, platform::kSysMaximize);
        ASSERT_EQ(DeviceResetRequest, 1);
    });
}

TEST_F(DeviceRebuild, GoingFullScreen) {
    ExpectACleanRebuild([] {
        SetFullScreenState(1);
        ASSERT_EQ(DeviceResetRequest, 1);
    });
}

TEST_F(DeviceRebuild, TheSettingsCommandChangingTheLogicalSize) {
    ExpectACleanRebuild([this] { Run("  @syssettings width=320 height=240\n"); });
}

// The window command's new logical size rebuilds the device at that size,
// so that the whole capture layer of the new size is read back.
TEST_F(DeviceRebuild, TheWindowCommandChangingTheLogicalSize) {
    ExpectACleanRebuild([this] {
        Run("  @window window=0 width=400 height=300\n");
        ASSERT_EQ(DeviceResetRequest, 1);
    });
    EXPECT_EQ(RendererState.SurfaceSize[0], 400);
    EXPECT_EQ(RendererState.SurfaceSize[1], 300);

    ObjectNode* capture = scene_->AddLayer("W0/cap2", 0, 11, 400, 300, 0, 0, 0);
    CaptureLayer = capture;
    RenderFrameD3D();
    // The fake's read-back: byte i of row y is y + i, to the last pixel.
    const LayerImage* image = ImageOf(capture);
    const size_t last = (static_cast<size_t>(299) * 400 + 399) * 4;
    for (size_t b = 0; b < 4; ++b) EXPECT_EQ(image->OwnPixels[last + b], static_cast<uint8_t>(299 + 399 * 4 + b));
}

// A rebuild that fails falls back to the processor; the E-mote device made
// on the new device during the attempt goes before that device does.
TEST_F(DeviceRebuild, AFailedRebuildReleasesTheEmoteDeviceFirst) {
    FakeD3d().Failing.insert("CreateEffect");
    library.Calls.clear();
    DeviceResetRequest = 1;
    RenderFrameD3D();
    EXPECT_EQ(GpuDrawingEnabled, 0);
    EXPECT_EQ(EmoteAvailable, 0);
    EXPECT_EQ(library.Calls, (std::vector<std::string>{"102", "2", "110", "102"}));
    EXPECT_EQ(FakeD3d().LiveCount("texture"), 0u);
    EXPECT_EQ(FakeD3d().LiveCount("device"), 0u);
}

// The start-up's fall-back when the device cannot be used.
TEST_F(DeviceRebuild, FallingBackReleasesTheEmoteDeviceFirst) {
    library.Calls.clear();
    FallBackToProcessorDrawing();
    EXPECT_EQ(library.Calls, std::vector<std::string>{"102"});
    EXPECT_EQ(GpuDrawingEnabled, 0);
    EXPECT_EQ(FakeD3d().LiveCount("device"), 0u);
}

}  // namespace
