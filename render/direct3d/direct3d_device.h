// The Direct3D device: set-up at the end of start-up, the checks and fixed
// states every later draw relies on, rebuild after a device reset request,
// and release at shut-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/direct3d_api.h"

struct RendererStateRecord {
    platform::D3dHandle Direct3DObject = 0;
    platform::D3dHandle Direct3DDevice = 0;
    platform::D3dPresentParameters PresentParameters = {};
    int32_t SurfaceSize[2] = {};
    platform::D3dHandle BackBufferSurface = 0;
    platform::D3dHandle ReadbackSurface = 0;
    platform::D3dHandle CaptureTexture = 0;
    platform::D3dHandle WhiteTexture = 0;
    platform::D3dHandle BlackTexture = 0;
    platform::D3dHandle ShaderEffect = 0;
    uintptr_t ShaderTechnique = 0;
    platform::D3dHandle VertexDeclaration = 0;
};

extern RendererStateRecord RendererState;
extern uint32_t BackBufferFormat;
extern int32_t MaxTextureWidth;
extern int32_t MaxTextureHeight;
extern uint8_t CapsCheckPending;

// Device render, sampler and texture-stage state numbers used by the pass.
namespace d3d {
inline constexpr uint32_t kRsZEnable = 7, kRsZWriteEnable = 14, kRsSrcBlend = 19, kRsDestBlend = 20,
                          kRsCullMode = 22, kRsZFunc = 23, kRsDitherEnable = 26, kRsAlphaBlendEnable = 27,
                          kRsTextureFactor = 60, kRsLighting = 137, kRsBlendOp = 171;
inline constexpr uint32_t kSampAddressU = 1, kSampAddressV = 2, kSampMagFilter = 5, kSampMinFilter = 6,
                          kSampMipFilter = 7;
inline constexpr uint32_t kTssColorOp = 1, kTssColorArg1 = 2, kTssColorArg2 = 3, kTssAlphaOp = 4,
                          kTssAlphaArg1 = 5, kTssAlphaArg2 = 6;
inline constexpr uint32_t kTexFilterPoint = 1, kTexFilterLinear = 2, kAddressClamp = 3;
inline constexpr uint32_t kFormatA8R8G8B8 = 21;
inline constexpr uint32_t kFilterBox = 5, kFilterDitherDiffusion = 0x80000;
}  // namespace d3d

// 0 ready; 1 unusable (the engine draws on the processor); -1 fatal.
int32_t InitDirect3D();
// Releases everything and builds the device again: 0 rebuilt, -1 failed (the
// engine draws on the processor from then on).
int32_t ResetDirect3D();
void ReleaseCaptureTexture();
void ReleaseDirect3D();
// The white and black textures, and the textures of every layer image.
void ReleaseDeviceTextures();
// Drawing goes back to the processor for the rest of the run: the E-mote
// players and device, then everything made with the Direct3D device.
void FallBackToProcessorDrawing();
// The first step of a Direct3D pass: rebuilds a lost device or one whose
// reset was requested. true: the frame draws; false: the pass ends.
bool CheckDeviceLoss();

// A BMP file of width x height 32-bit pixels of one colour (bottom-up rows,
// as a positive height says); empty when it cannot be allocated.
std::vector<uint8_t> BuildBmpImage(int32_t width, int32_t height, uint32_t colour);
