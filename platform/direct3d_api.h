// Direct3D 9 and D3DX9: the one device the engine draws texture layers and
// E-mote characters with. Every interface crosses as an opaque handle (0 =
// none); each call is named after the method it makes, and reports the
// method's success as a bool (or its HRESULT where the caller decides on it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using D3dHandle = uintptr_t;  // IDirect3D9, device, surface, texture, declaration, effect

inline constexpr int32_t kD3dErrDeviceNotReset = static_cast<int32_t>(0x88760869);
inline constexpr int32_t kD3dErrDeviceLost = static_cast<int32_t>(0x88760868);

inline constexpr uint32_t kD3dCreateHardwareVertexProcessing = 0x40;
inline constexpr uint32_t kD3dCreateMixedVertexProcessing = 0x80;
inline constexpr uint32_t kD3dCreateSoftwareVertexProcessing = 0x20;

inline constexpr uint32_t kD3dLockReadOnly = 0x10;
inline constexpr uint32_t kD3dLockDiscard = 0x2000;

// D3DPRESENT_PARAMETERS, as the engine fills it (no device window: the
// focus window is given to CreateDevice).
struct D3dPresentParameters {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    uint32_t BackBufferFormat;
    uint32_t BackBufferCount;
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t SwapEffect;
    uintptr_t DeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreenRefreshRateInHz;
    uint32_t PresentationInterval;
};

// The parts of D3DCAPS9 the engine reads.
struct D3dDeviceCaps {
    uint32_t PixelShaderVersion;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
};

struct D3dLockedRect {
    int32_t Pitch;
    uint8_t* Bits;
};

// Releases any of the interfaces (IUnknown::Release); 0 is ignored.
void D3dRelease(D3dHandle object);

// Direct3DCreate9(D3D_SDK_VERSION); 0 on failure.
D3dHandle D3dCreateObject();
bool D3dGetAdapterDisplayMode(D3dHandle object, uint32_t adapter);
// IDirect3D9::CreateDevice(adapter, HAL, focus window, flags, parameters);
// 0 on failure.
D3dHandle D3dCreateDevice(D3dHandle object, uint32_t adapter, uintptr_t focusWindow, uint32_t flags,
                          D3dPresentParameters* parameters);
bool D3dGetDeviceCaps(D3dHandle device, D3dDeviceCaps* caps);
int32_t D3dTestCooperativeLevel(D3dHandle device);

// GetBackBuffer(0, 0, MONO); 0 on failure.
D3dHandle D3dGetBackBuffer(D3dHandle device);
// CreateOffscreenPlainSurface in D3DPOOL_SYSTEMMEM; 0 on failure.
D3dHandle D3dCreateSystemSurface(D3dHandle device, uint32_t width, uint32_t height, uint32_t format);
// CreateTexture(1 level, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT); 0 on failure.
D3dHandle D3dCreateRenderTargetTexture(D3dHandle device, uint32_t width, uint32_t height, uint32_t format);
// D3DXCreateTextureFromFileInMemoryEx(size from the file, 1 level, usage 0,
// format, DEFAULT pool, box filters, no colour key); 0 on failure.
D3dHandle D3dCreateTextureFromFileInMemory(D3dHandle device, const void* data, size_t size, uint32_t format);
// GetSurfaceLevel(level); 0 on failure. The caller releases the surface.
D3dHandle D3dGetTextureSurface(D3dHandle texture, uint32_t level);
// The surface's format (GetDesc), 0 when it cannot be read.
uint32_t D3dSurfaceFormat(D3dHandle surface);
bool D3dLockSurface(D3dHandle surface, uint32_t flags, D3dLockedRect* locked);
bool D3dUnlockSurface(D3dHandle surface);
// UpdateSurface(whole source to (0, 0) of the target).
bool D3dUpdateSurface(D3dHandle device, D3dHandle source, D3dHandle target);
// D3DXLoadSurfaceFromSurface(whole to whole, no palettes, colour key 0).
bool D3dLoadSurfaceFromSurface(D3dHandle target, D3dHandle source, uint32_t filter);
bool D3dGetRenderTargetData(D3dHandle device, D3dHandle renderTarget, D3dHandle systemSurface);

bool D3dSetFvf(D3dHandle device, uint32_t fvf);
bool D3dSetRenderState(D3dHandle device, uint32_t state, uint32_t value);
bool D3dSetSamplerState(D3dHandle device, uint32_t sampler, uint32_t type, uint32_t value);
bool D3dSetTextureStageState(D3dHandle device, uint32_t stage, uint32_t type, uint32_t value);
// SetTransform(state, matrix): sixteen floats, row by row (_11 first).
bool D3dSetTransform(D3dHandle device, uint32_t state, const float matrix[16]);
// The engine's vertex: POSITIONT float4, COLOR, eight TEXCOORD float2 (84
// bytes); 0 on failure.
D3dHandle D3dCreateVertexDeclaration(D3dHandle device);
bool D3dSetVertexDeclaration(D3dHandle device, D3dHandle declaration);

bool D3dSetRenderTarget(D3dHandle device, D3dHandle surface);
// Clear(0, none, D3DCLEAR_TARGET, colour, 1.0, 0).
bool D3dClear(D3dHandle device, uint32_t colour);
bool D3dBeginScene(D3dHandle device);
bool D3dEndScene(D3dHandle device);
bool D3dSetPixelShaderNone(D3dHandle device);
bool D3dSetTexture(D3dHandle device, uint32_t stage, D3dHandle texture);
// DrawPrimitiveUP(TRIANGLESTRIP, 2, four vertices of stride bytes).
bool D3dDrawQuad(D3dHandle device, const void* vertices, uint32_t stride);

// D3DXCreateEffect(data, size, no defines or include, flags, no pool); 0 on
// failure. The errors buffer is released here.
D3dHandle D3dCreateEffect(D3dHandle device, const void* data, size_t size, uint32_t flags);
// GetTechniqueByName; 0 when there is none.
uintptr_t D3dEffectTechnique(D3dHandle effect, const char* name);
bool D3dEffectSetTechnique(D3dHandle effect, uintptr_t technique);
bool D3dEffectBegin(D3dHandle effect);
bool D3dEffectBeginPass(D3dHandle effect, uint32_t pass);
bool D3dEffectEndPass(D3dHandle effect);
bool D3dEffectEnd(D3dHandle effect);
bool D3dEffectSetTexture(D3dHandle effect, const char* name, D3dHandle texture);
bool D3dEffectSetFloat(D3dHandle effect, const char* name, float value);
bool D3dEffectCommitChanges(D3dHandle effect);

}  // namespace platform
