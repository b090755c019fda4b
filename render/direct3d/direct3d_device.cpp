/*
 * Creates, rebuilds and releases the Direct3D 9 device and the resources that depend on it, all
 * held in RendererState. Start-up goes from the object to the device, its surfaces, the E-mote
 * device, the capability check, the states and helper textures, and last the shader effect.
 * Release runs the other way, dependents before the device and the device before the object.
 * CheckDeviceLoss drives recovery: it tears everything down, starts again and uploads the shown
 * layers' textures, and when the restart fails, drawing moves to the processor for good.
 */
#include "render/direct3d/direct3d_device.h"

#include <cstring>
#include <new>

#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "image/layer_image.h"
#include "platform/window_api.h"
#include "render/direct3d/compiled_effect.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/direct3d/emote_players.h"
#include "render/window/window_commands.h"
#include "render/window_procedure.h"
#include "render/window_records.h"

// A handle of 0 means that the object does not exist. The release functions put 0 back, so this
// record shows at each moment what there is to release.
RendererStateRecord RendererState;
// Used for both the back buffer and the readback surface: Direct3D copies a render target to
// system memory only between surfaces of equal format.
uint32_t BackBufferFormat = d3d::kFormatA8R8G8B8;
// The limits hold 256 until the device has reported its own.
int32_t MaxTextureWidth = 256;
int32_t MaxTextureHeight = 256;
// Cleared by the first check, so a rebuild after a device loss neither repeats the check nor shows
// its box again.
uint8_t CapsCheckPending = 1;

namespace {

// "[DX]オブジェクトを生成できませんでした。"
constexpr char kObjectFailedText[] = "[DX]\x83I\x83u\x83W\x83" "F\x83N\x83g\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";
// "[DX]現在のディスプレイモードを取得できませんでした。(DispNo.%d)"
constexpr char kDisplayModeFailedText[] = "[DX]\x8c\xbb\x8d\xdd\x82\xcc\x83" "f\x83" "B\x83X\x83v\x83\x8c\x83" "C\x83\x82\x81[\x83h\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B(DispNo.%d)";
// "[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。"
constexpr char kDeviceFailedText[] = "[Direct3D\x8f\x89\x8a\xfa\x89\xbb\x83G\x83\x89\x81[]Direct3D\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B";
// "エラー"
constexpr char kErrorCaption[] = "\x83G\x83\x89\x81[";
// "バックバッファサーフェス取得に失敗しました。"
constexpr char kBackBufferFailedText[] = "\x83o\x83" "b\x83N\x83o\x83" "b\x83t\x83@\x83T\x81[\x83t\x83" "F\x83X\x8e\xe6\x93\xbe\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B";
// "オフスクリーンサーフェスを生成できませんでした。"
constexpr char kReadbackFailedText[] = "\x83I\x83t\x83X\x83N\x83\x8a\x81[\x83\x93\x83T\x81[\x83t\x83" "F\x83X\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";
// "環境チェック"
constexpr char kCapsCaption[] = "\x8a\xc2\x8b\xab\x83`\x83" "F\x83" "b\x83N";
// "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\nビデオカードが推奨スペック(※DirectX9.0 に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n満たしていない可能性があります。\r\n\r\n[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作いたします。"
constexpr char kCapsText[] = "\x83r\x83" "f\x83I\x83J\x81[\x83h\x82\xc9\x83s\x83N\x83Z\x83\x8b\x83V\x83" "F\x81[\x83_ 2.0\x88\xc8\x8d~ \x82\xaa\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81" "B\r\n\x83r\x83" "f\x83I\x83J\x81[\x83h\x82\xaa\x90\x84\x8f\xa7\x83X\x83y\x83" "b\x83N(\x81\xa6" "DirectX9.0 \x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xbd" "AGP/PCI-E\x90\xda\x91\xb1\x83r\x83" "f\x83I\x83J\x81[\x83h\x81" "A\x82\xe0\x82\xb5\x82\xad\x82\xcd\x83`\x83" "b\x83v\x83Z\x83" "b\x83g)\x82\xf0\r\n\x96\x9e\x82\xbd\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\r\n\r\n[\x83G\x83\x93\x83W\x83\x93\x90\xdd\x92\xe8.exe]\x82\xf0\x8bN\x93\xae\x82\xb5\x82\xc4\x92\xb8\x82\xab\x81" "A\x83Q\x81[\x83\x80\x89\xe6\x96\xca\x82\xcc\x95`\x89\xe6\x95\xfb\x96@\x82\xcc\x8d\x80\x96\xda\x82\xf0\x81y CPU(\x83o\x83" "C\x83\x8a\x83j\x83" "A) \x81z\x82\xc9\x83Z\x83" "b\x83g\x82\xb5\x82\xc4\r\n\x8bN\x93\xae\x82\xb5\x92\xbc\x82\xb5\x82\xc4\x82\xa2\x82\xbd\x82\xbe\x82\xaf\x82\xea\x82\xce\x93\xae\x8d\xec\x82\xa2\x82\xbd\x82\xb5\x82\xdc\x82\xb7\x81" "B";
// "GetSS テクスチャを生成できませんでした。"
constexpr char kCaptureTextureFailedText[] = "GetSS \x83" "e\x83N\x83X\x83`\x83\x83\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";
// "CreateVertexDeclaration エラー."
constexpr char kDeclarationFailedText[] = "CreateVertexDeclaration \x83G\x83\x89\x81[.";
// "[エラー] Shader Init Error."
constexpr char kShaderInitFailedText[] = "[\x83G\x83\x89\x81[] Shader Init Error.";
// "指定されたテクニック名が見つかりませんでした。"
constexpr char kTechniqueMissingText[] = "\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83" "e\x83N\x83j\x83" "b\x83N\x96\xbc\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";
// "指定されたテクニックが設定できませんでした。"
constexpr char kTechniqueNotSetText[] = "\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83" "e\x83N\x83j\x83" "b\x83N\x82\xaa\x90\xdd\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";
// "GPU描画が出来ませんでした。CPU描画に移行します。"
constexpr char kGpuFallbackText[] = "GPU\x95`\x89\xe6\x82\xaa\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "BCPU\x95`\x89\xe6\x82\xc9\x88\xda\x8ds\x82\xb5\x82\xdc\x82\xb7\x81" "B";

// Must match a technique name inside the compiled effect; otherwise the shader set-up fails.
constexpr char kTechniqueName[] = "VT_ShaderTest1";
constexpr uint32_t kEffectSkipValidation = 2;

using platform::D3dHandle;

// The handle is zeroed along with the release because the release paths overlap: a failed reset
// runs ReleaseDirect3D twice, and the second pass must not release the same object again.
void ReleaseAndClear(D3dHandle& h) {
    platform::D3dRelease(h);
    h = 0;
}

const WindowRecord& MainWindowRecord() { return WindowRecords[0]; }

// The adapter showing the main window's centre; MonitorRect and the desktop
// size follow that monitor.
uint32_t FindAdapter() {
    // Adapter 0 remains the choice when there is no window, no monitor is found or the monitor has
    // no device name.
    uint32_t adapter = 0;
    platform::WindowRect window{};
    const platform::WindowHandle hwnd = MainWindowRecord().Window;
    if (hwnd != 0 && platform::GetWindowOuterRect(hwnd, &window)) {
        platform::WindowRect monitor{};
        // The centre decides for a window that spans two monitors: with edges at 100 and 900 the
        // point asked for is x = 500.
        char device[64] = {};
        if (platform::QueryMonitorAt(window.Left + (window.Right - window.Left) / 2,
                                     window.Top + (window.Bottom - window.Top) / 2, &monitor, device, sizeof device)) {
            if (device[0] != '\0') {
                MonitorRect[0] = monitor.Left;
                MonitorRect[1] = monitor.Top;
                MonitorRect[2] = monitor.Right - monitor.Left;
                MonitorRect[3] = monitor.Bottom - monitor.Top;
                adapter = static_cast<uint32_t>(platform::DisplayDeviceIndex(device));
            }
        } else {
            // Without a monitor the window's corner stands in as the origin and the size becomes
            // 0.
            MonitorRect[0] = window.Left;
            MonitorRect[1] = window.Top;
            MonitorRect[2] = MonitorRect[3] = 0;
        }
    }
    // Copied on every path, so without a window the desktop size repeats what MonitorRect already
    // held.
    DesktopMetrics.width = MonitorRect[2];
    DesktopMetrics.height = MonitorRect[3];
    return adapter;
}

void InitPresentParameters() {
    platform::D3dPresentParameters& p = RendererState.PresentParameters;
    // Cleared first, so fields not set below, such as multisampling and the depth buffer, are off.
    p = {};
    // The back buffer has the logical picture's size, not the window's; the scaling to the window
    // happens when the picture is presented.
    p.BackBufferWidth = static_cast<uint32_t>(MainWindowRecord().LogicalWidth);
    p.BackBufferHeight = static_cast<uint32_t>(MainWindowRecord().LogicalHeight);
    p.BackBufferFormat = BackBufferFormat;
    p.SwapEffect = 3;  // D3DSWAPEFFECT_COPY
    p.Windowed = 1;
    // Presenting does not wait for the vertical retrace.
    p.PresentationInterval = 0x80000000u;  // D3DPRESENT_INTERVAL_IMMEDIATE
    // Kept so that the readback surface and the capture texture are made with the back buffer's
    // size.
    RendererState.SurfaceSize[0] = MainWindowRecord().LogicalWidth;
    RendererState.SurfaceSize[1] = MainWindowRecord().LogicalHeight;
}

int32_t CreateD3DDevice(uint32_t adapter) {
    InitPresentParameters();
    const uint32_t attempts[3] = {platform::kD3dCreateHardwareVertexProcessing,
                                  platform::kD3dCreateMixedVertexProcessing,
                                  platform::kD3dCreateSoftwareVertexProcessing};
    // Tries hardware, then mixed, then software vertex processing and keeps the first device that
    // is created. The user setting starts the series at mixed.
    for (int i = SkipHardwareVertexProcessing != 0 ? 1 : 0; i < 3; ++i) {
        RendererState.Direct3DDevice =
            platform::D3dCreateDevice(RendererState.Direct3DObject, adapter, MainWindowRecord().Window, attempts[i],
                                      &RendererState.PresentParameters);
        if (RendererState.Direct3DDevice != 0) return 0;
    }
    ShowMessageBoxText(nullptr, kDeviceFailedText);
    // Without a device the object has no use, so it goes at once and the record is left with
    // neither.
    ReleaseAndClear(RendererState.Direct3DObject);
    return -1;
}

int32_t InitDirect3DObject() {
    const uint32_t adapter = FindAdapter();
    RendererState.Direct3DObject = platform::D3dCreateObject();
    if (RendererState.Direct3DObject == 0) {
        ShowMessageBoxText(nullptr, kObjectFailedText);
        return -1;
    }
    // Only success matters here: the call confirms that the adapter answers before a device is
    // asked for, and the mode itself is not kept.
    if (!platform::D3dGetAdapterDisplayMode(RendererState.Direct3DObject, adapter)) {
        ReleaseAndClear(RendererState.Direct3DObject);
        ShowMessageBox(nullptr, kDisplayModeFailedText, static_cast<int32_t>(adapter));
        return -1;
    }
    if (CreateD3DDevice(adapter) != 0) return -1;
    RendererState.BackBufferSurface = platform::D3dGetBackBuffer(RendererState.Direct3DDevice);
    // From here on a failure leaves the device and object in the record. On a rebuild,
    // FallBackToProcessorDrawing releases them.
    if (RendererState.BackBufferSurface == 0) {
        ShowMessageBoxText(kErrorCaption, kBackBufferFailedText);
        return -1;
    }
    RendererState.ReadbackSurface =
        platform::D3dCreateSystemSurface(RendererState.Direct3DDevice, static_cast<uint32_t>(RendererState.SurfaceSize[0]),
                                         static_cast<uint32_t>(RendererState.SurfaceSize[1]), BackBufferFormat);
    if (RendererState.ReadbackSurface == 0) {
        ShowMessageBoxText(kErrorCaption, kReadbackFailedText);
        return -1;
    }
    return 0;
}

int32_t PixelShaderLevel(uint32_t version) {
    constexpr struct {
        uint32_t version;
        int32_t level;
    } kLevels[] = {{0xFFFF0300, 30}, {0xFFFF0200, 20}, {0xFFFF0104, 14}, {0xFFFF0103, 13},
                   {0xFFFF0102, 12}, {0xFFFF0101, 11}, {0xFFFF0100, 10}};
    // The levels stand in falling order, so the first one not above the version is the highest
    // reached: 0xFFFF0201 gives 20. A version below the last entry, such as 0, gives 0.
    for (const auto& l : kLevels)
        if (version >= l.version) return l.level;
    return 0;
}

int32_t CheckDeviceCaps() {
    if (CapsCheckPending == 0) return 0;
    // Cleared before the question is asked, so a failing check also counts as done.
    CapsCheckPending = 0;
    platform::D3dDeviceCaps caps{};
    // When the query fails, caps keeps its zeros: the texture limits stay as they were, the shader
    // level comes out as 0 and the check fails.
    if (platform::D3dGetDeviceCaps(RendererState.Direct3DDevice, &caps)) {
        MaxTextureWidth = static_cast<int32_t>(caps.MaxTextureWidth);
        MaxTextureHeight = static_cast<int32_t>(caps.MaxTextureHeight);
    }
    if (PixelShaderLevel(caps.PixelShaderVersion) < 20) {
        ShowMessageBoxText(kCapsCaption, kCapsText);
        return 1;
    }
    return 0;
}

// A white or black texture of the logical size, made through a BMP image as
// the texture loader reads it; none (and the box) when it cannot be made.
D3dHandle MakeSolidTexture(uint32_t colour, const char* failureText) {
    const std::vector<uint8_t> image =
        BuildBmpImage(MainWindowRecord().LogicalWidth, MainWindowRecord().LogicalHeight, colour);
    D3dHandle texture = 0;
    // An image that could not be built skips the loader and ends in the same box as a texture that
    // could not be made.
    if (!image.empty())
        texture = platform::D3dCreateTextureFromFileInMemory(RendererState.Direct3DDevice, image.data(), image.size(),
                                                             TextureFormat);
    if (texture == 0) ShowMessageBoxText("", failureText);
    return texture;
}

int32_t InitDeviceStates() {
    const D3dHandle device = RendererState.Direct3DDevice;
    // The vertex format follows the screen draw mode: 2 and 3 have their own, and any other value
    // takes the last one.
    const uint32_t fvf = ScreenDrawMode == 2 ? 0x444u : ScreenDrawMode == 3 ? 0x844u : 0x144u;
    if (!platform::D3dSetFvf(device, fvf)) Trace("d3d", "SetFVF Error.");
    // Layers are flat quads drawn over one another in call order, so culling, depth and lighting
    // are off. Alpha blending is on because the factors set for each blend mode have no effect
    // without it.
    const uint32_t states[][2] = {{d3d::kRsCullMode, 1},         {d3d::kRsZEnable, 0},
                                  {d3d::kRsZWriteEnable, 0},     {d3d::kRsZFunc, 1},
                                  {d3d::kRsLighting, 0},         {d3d::kRsAlphaBlendEnable, 1},
                                  {d3d::kRsDitherEnable, 0}};
    for (const auto& s : states)
        if (!platform::D3dSetRenderState(device, s[0], s[1])) Trace("d3d", "SetRenderState Error.");
    // A render target as large as the back buffer, so that a whole frame fits in it.
    RendererState.CaptureTexture =
        platform::D3dCreateRenderTargetTexture(device, static_cast<uint32_t>(RendererState.SurfaceSize[0]),
                                               static_cast<uint32_t>(RendererState.SurfaceSize[1]), TextureFormat);
    if (RendererState.CaptureTexture == 0) {
        ShowMessageBoxText(nullptr, kCaptureTextureFailedText);
        // Like every other device failure, the engine goes on drawing on the
        // processor rather than stopping (a format the driver refuses as a
        // render target must not end the game).
        return 1;
    }
    // Clamping keeps filtering at a quad's edge from mixing in texels of the opposite edge. The
    // blend modes use these two stages.
    for (uint32_t sampler = 0; sampler < 2; ++sampler) {
        platform::D3dSetSamplerState(device, sampler, d3d::kSampAddressU, d3d::kAddressClamp);
        platform::D3dSetSamplerState(device, sampler, d3d::kSampAddressV, d3d::kAddressClamp);
    }
    // Only GPU drawing binds these two, for the blend modes that fade toward white or black. A
    // texture that cannot be made shows its box but does not fail the start-up.
    if (GpuDrawingEnabled != 0) {
        RendererState.WhiteTexture = MakeSolidTexture(0xFFFFFFFFu, "WHITETEXBUF ERROR.");
        RendererState.BlackTexture = MakeSolidTexture(0xFF000000u, "BLACKTEXBUF ERROR.");
    }
    return 0;
}

int32_t InitVertexDeclaration() {
    RendererState.VertexDeclaration = platform::D3dCreateVertexDeclaration(RendererState.Direct3DDevice);
    if (RendererState.VertexDeclaration == 0) {
        ShowMessageBoxText("", kDeclarationFailedText);
        return 1;
    }
    if (!platform::D3dSetVertexDeclaration(RendererState.Direct3DDevice, RendererState.VertexDeclaration))
        Trace("d3d", "SetVertexDeclaration Error.");
    return 0;
}

int32_t InitShaderEffect() {
    // A work copy: the effect loader is handed a buffer of its own.
    std::vector<uint8_t> work(kCompiledShaderEffect, kCompiledShaderEffect + kCompiledShaderEffectSize);
    // The effect is stored before its technique is looked up, so if a later step fails,
    // ReleaseEffect still finds it.
    RendererState.ShaderEffect = platform::D3dCreateEffect(RendererState.Direct3DDevice, work.data(), work.size(),
                                                           kEffectSkipValidation);
    if (RendererState.ShaderEffect == 0) {
        ShowMessageBoxText("", kShaderInitFailedText);
        return -1;
    }
    RendererState.ShaderTechnique = platform::D3dEffectTechnique(RendererState.ShaderEffect, kTechniqueName);
    if (RendererState.ShaderTechnique == 0) {
        ShowMessageBoxText("", kTechniqueMissingText);
        return -1;
    }
    if (!platform::D3dEffectSetTechnique(RendererState.ShaderEffect, RendererState.ShaderTechnique)) {
        ShowMessageBoxText("", kTechniqueNotSetText);
        return -1;
    }
    return 0;
}

void ReleaseEffect() {
    ReleaseAndClear(RendererState.ShaderEffect);
    // The technique handle belongs to the effect and has no release of its own, so it is just
    // forgotten.
    RendererState.ShaderTechnique = 0;
    ReleaseAndClear(RendererState.VertexDeclaration);
}

// Each child of the main window's layer set, in order, up to the set's
// child count; a group's own children are visited first. The walk ends at
// an image without current pixels. visit returns false to end the walk.
template <typename GroupVisit, typename ImageVisit>
void WalkMainLayerSet(GroupVisit group, ImageVisit image) {
    // Starts from the set that window 0 shows at this moment; without one, or when that set has no
    // pixels, nothing is visited.
    ObjectNode* set = MainWindowRecord().ShownLayerSet;
    if (set == nullptr) return;
    auto* setImage = static_cast<LayerImage*>(set->Payload);
    if (setImage == nullptr || setImage->CurrentPixels == nullptr) return;
    ObjectNode* child = set->FirstChild;
    for (uint32_t i = 0; child != nullptr && i < set->ChildCount; ++i, child = child->NextSibling) {
        // Comes before the checks of the child's own image, so a group's children are visited even
        // when the group itself has no image.
        if (child->Group != 0) group(child);
        auto* img = static_cast<LayerImage*>(child->Payload);
        if (img == nullptr) return;
        // An image of kind 0 is passed over and the walk goes on, unlike the two checks around it,
        // which end it.
        if (img->TextureKind == 0) continue;
        if (img->CurrentPixels == nullptr) return;
        if (!image(child, img)) return;
    }
}

// Every texture of every layer image below node, whatever its texture kind
// and pixels: once the device goes none of them may stay referenced. An
// E-mote picture whose player went before a rebuild is kind 0 but keeps its
// screen-size texture, a texture-flagged group without pixels ends the walk
// of the main set, and a set that window 0 does not show now may be shown
// later.
void ReleaseTreeTextures(ObjectNode* node) {
    ObjectNode* child = node->FirstChild;
    for (uint32_t i = 0; child != nullptr && i < node->ChildCount; ++i, child = child->NextSibling) {
        // Goes down first, so the textures of a branch are released from the deepest layer upward.
        // The node the walk starts from is not released itself.
        ReleaseTreeTextures(child);
        ReleaseImageTextures(static_cast<LayerImage*>(child->Payload));
    }
}

// The E-mote players and device go before the Direct3D device they were
// made on: the library may use that device while it releases its own.
void ReleaseEmote() {
    if (EmoteAvailable != 0) ReleaseEmotePlayers();
}

}  // namespace

std::vector<uint8_t> BuildBmpImage(int32_t width, int32_t height, uint32_t colour) {
    if (width < 0 || height < 0) return {};
    // Counted in 64 bits: 65536 by 65536 pixels would wrap to 0 in 32 bits and slip past the size
    // test below.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // A 14-byte file header and a 40-byte info header come before the pixels; a 2 by 2 image takes
    // 54 + 16 = 70 bytes.
    const uint64_t size = 54 + pixels * 4;
    // The header stores the file size in 32 bits, so a larger image cannot be described.
    if (size > 0xFFFFFFFFu) return {};
    std::vector<uint8_t> bmp;
    // Running out of memory gives the same empty result as an impossible size, so callers need a
    // single test.
    try {
        // The zeros matter: header fields not written below must be 0, among them the compression,
        // where 0 means plain pixels, and colour 0 then needs no fill.
        bmp.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(bmp.data() + at, &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bmp.data() + at, &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    // At 32 bits a pixel, rows are multiples of four bytes by themselves, so the format's row
    // padding never arises and the pixels can be filled as one run.
    put16(28, 32);
    if (colour != 0)
        for (uint64_t i = 0; i < pixels; ++i) put32(54 + i * 4, colour);
    return bmp;
}

int32_t InitDirect3D() {
    if (InitDirect3DObject() != 0) return 1;
    // Needs the finished device, and comes before the checks that can still fail; the release
    // paths therefore let the E-mote players go first.
    if (EmoteAvailable != 0) {
        ResetEmoteTransforms();
        InitEmoteDevice(RendererState.Direct3DDevice);
    }
    if (CheckDeviceCaps() != 0) return 1;
    if (const int32_t r = InitDeviceStates(); r != 0) {
        if (r < 0) {
            ReleaseEmote();
            ReleaseAndClear(RendererState.Direct3DDevice);
            ReleaseAndClear(RendererState.Direct3DObject);
        }
        return r;
    }
    InitVertexDeclaration();
    // The effect's -1 is turned into 1. ResetDirect3D treats any value but 0 as a failed start.
    if (InitShaderEffect() != 0) return 1;
    return 0;
}

// Separate because ReleaseDirect3D does not touch the capture texture; both callers here release
// it just before the device.
void ReleaseCaptureTexture() { ReleaseAndClear(RendererState.CaptureTexture); }

void FallBackToProcessorDrawing() {
    // After a fall-back no E-mote device exists, and later E-mote data no
    // longer tries to make one.
    ReleaseEmote();
    // Cleared after ReleaseEmote, which does nothing once this is 0.
    EmoteAvailable = 0;
    ReleaseCaptureTexture();
    ReleaseDirect3D();
    ScreenDrawMode = 0;
    ScaleQualityOption = 1;
    // Must come after ReleaseDirect3D, which reads this switch to decide whether the layer, white
    // and black textures are to be released.
    GpuDrawingEnabled = 0;
}

void ReleaseDeviceTextures() {
    ReleaseAndClear(RendererState.WhiteTexture);
    ReleaseAndClear(RendererState.BlackTexture);
    // Starts at the root of all graphics objects rather than at the shown set, so hidden sets lose
    // their textures too. The root may not exist yet.
    if (GraphicsRoot != nullptr) ReleaseTreeTextures(GraphicsRoot);
}

void ReleaseDirect3D() {
    if (GpuDrawingEnabled != 0) ReleaseDeviceTextures();
    ReleaseEffect();
    // In Direct3D 9 a surface holds a reference to its device, which would outlive its own release
    // if the surfaces stayed; the object goes last, as the device was made from it.
    ReleaseAndClear(RendererState.BackBufferSurface);
    ReleaseAndClear(RendererState.ReadbackSurface);
    ReleaseAndClear(RendererState.Direct3DDevice);
    ReleaseAndClear(RendererState.Direct3DObject);
}

int32_t ResetDirect3D() {
    // The loss check has already released the players; the system settings
    // command's reset has not.
    ReleaseEmote();
    ReleaseCaptureTexture();
    ReleaseAndClear(RendererState.BackBufferSurface);
    ReleaseDirect3D();
    // Any failed step of the restart ends GPU drawing: the fall-back clears what the attempt left
    // behind, the box tells the user, and -1 tells the caller that no device exists.
    if (InitDirect3D() != 0) {
        FallBackToProcessorDrawing();
        ShowMessageBoxText("", kGpuFallbackText);
        return -1;
    }
    // Only the shown set is uploaded again here, although textures were released throughout the
    // tree. For a group, the textures below it are reloaded before its own image is uploaded.
    WalkMainLayerSet([](ObjectNode* group) { ReloadTreeTextures(group, 2); },
                     [](ObjectNode* child, LayerImage* image) {
                         // The carried flag and the tile limits stored in the image are passed
                         // back, so it is uploaded with the same settings as before.
                         if (UploadImageTextures(image, image->UploadCarried, image->TileWidthLimit,
                                                 image->TileHeightLimit) != 0) {
                             Trace("d3d", "[ID:%s] upload error", child->Name != nullptr ? child->Name : "");
                             // Ends the walk, so the layers after this one are not uploaded; the
                             // reset itself still counts as done.
                             return false;
                         }
                         return true;
                     });
    return 0;
}

bool CheckDeviceLoss() {
    // Runs again after a successful reset, so true is returned only once the new device has been
    // tested as well.
    for (;;) {
        if (RendererState.Direct3DDevice == 0) return false;
        const int32_t r = platform::D3dTestCooperativeLevel(RendererState.Direct3DDevice);
        // Only the answer that the device can be reset now starts a rebuild; any other result lets
        // the caller go on.
        bool lost = r == platform::kD3dErrDeviceNotReset;
        if (DeviceResetRequest != 0) {
            // The request is taken back before the reset; if it stayed set, the next round would
            // rebuild the device again without end.
            DeviceResetRequest = 0;
            lost = true;
        }
        if (!lost) return true;
        // Without GPU drawing nothing is rebuilt; the caller is told not to use the device, which
        // stays as it is.
        if (GpuDrawingEnabled != 1) return false;
        ReleaseEmote();
        if (ResetDirect3D() != 0) return false;
        if (EmoteAvailable != 0) {
            ResetEmoteTransforms();
            // The players were released with the old device, so the picture has to be drawn anew.
            GpuRedrawRequest = 1;
        }
    }
}
