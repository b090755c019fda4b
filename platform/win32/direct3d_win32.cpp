/*
 * Wraps Direct3D 9 and its D3DX helpers behind handles that are plain numbers, so callers need
 * none of the library's types. A handle is the interface pointer itself and 0 stands for none; its
 * type is not checked, so it must go to a function that expects that kind of object. Objects that
 * are created or fetched here carry a reference, which the caller gives back through D3dRelease.
 * Drawing runs between D3dBeginScene and D3dEndScene, and effect passes nest inside D3dEffectBegin
 * and D3dEffectEnd.
 */
#include "platform/direct3d_api.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>

namespace platform {
namespace {

// As and Handle only reinterpret the bits: no reference is added or dropped, and a null pointer
// becomes handle 0 and back.
template <typename T>
T* As(D3dHandle h) {
    return reinterpret_cast<T*>(h);
}
template <typename T>
D3dHandle Handle(T* p) {
    return reinterpret_cast<D3dHandle>(p);
}

IDirect3DDevice9* Device(D3dHandle h) { return As<IDirect3DDevice9>(h); }
ID3DXEffect* Effect(D3dHandle h) { return As<ID3DXEffect>(h); }

}  // namespace

// Drops one reference. Every COM interface starts with the IUnknown methods, so one function
// serves for devices, surfaces, textures and effects alike.
void D3dRelease(D3dHandle object) {
    if (object != 0) As<IUnknown>(object)->Release();
}

D3dHandle D3dCreateObject() { return Handle(Direct3DCreate9(D3D_SDK_VERSION)); }

// Only asks whether the adapter answers; the mode itself is dropped.
bool D3dGetAdapterDisplayMode(D3dHandle object, uint32_t adapter) {
    D3DDISPLAYMODE mode{};
    return SUCCEEDED(As<IDirect3D9>(object)->GetAdapterDisplayMode(adapter, &mode));
}

// Creates a hardware (HAL) device, with no fallback to a software one. The parameters are copied
// field by field into the library's own structure, and of these only the back buffer count is
// written back, whether or not the creation succeeded.
D3dHandle D3dCreateDevice(D3dHandle object, uint32_t adapter, uintptr_t focusWindow, uint32_t flags,
                          D3dPresentParameters* p) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = p->BackBufferWidth;
    pp.BackBufferHeight = p->BackBufferHeight;
    pp.BackBufferFormat = static_cast<D3DFORMAT>(p->BackBufferFormat);
    pp.BackBufferCount = p->BackBufferCount;
    pp.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(p->MultiSampleType);
    pp.MultiSampleQuality = p->MultiSampleQuality;
    pp.SwapEffect = static_cast<D3DSWAPEFFECT>(p->SwapEffect);
    pp.hDeviceWindow = reinterpret_cast<HWND>(p->DeviceWindow);
    pp.Windowed = p->Windowed;
    pp.EnableAutoDepthStencil = p->EnableAutoDepthStencil;
    pp.AutoDepthStencilFormat = static_cast<D3DFORMAT>(p->AutoDepthStencilFormat);
    pp.Flags = p->Flags;
    pp.FullScreen_RefreshRateInHz = p->FullScreenRefreshRateInHz;
    pp.PresentationInterval = p->PresentationInterval;
    IDirect3DDevice9* device = nullptr;
    const HRESULT hr = As<IDirect3D9>(object)->CreateDevice(adapter, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(focusWindow),
                                                            flags, &pp, &device);
    // The device may have filled in what it chose (the back buffer count).
    p->BackBufferCount = pp.BackBufferCount;
    return SUCCEEDED(hr) ? Handle(device) : 0;
}

bool D3dGetDeviceCaps(D3dHandle device, D3dDeviceCaps* caps) {
    D3DCAPS9 c{};
    if (FAILED(Device(device)->GetDeviceCaps(&c))) return false;
    caps->PixelShaderVersion = c.PixelShaderVersion;
    caps->MaxTextureWidth = c.MaxTextureWidth;
    caps->MaxTextureHeight = c.MaxTextureHeight;
    return true;
}

// Returns the raw HRESULT rather than a bool, because a caller must tell a device that is still
// lost from one that is ready to be reset.
int32_t D3dTestCooperativeLevel(D3dHandle device) { return Device(device)->TestCooperativeLevel(); }

// GetBackBuffer adds a reference to the surface, so the handle must be released even though the
// device owns the buffer.
D3dHandle D3dGetBackBuffer(D3dHandle device) {
    IDirect3DSurface9* s = nullptr;
    return SUCCEEDED(Device(device)->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s)) ? Handle(s) : 0;
}

// A surface in system memory can be locked by the processor and can serve as the source of
// D3dUpdateSurface or the target of D3dGetRenderTargetData.
D3dHandle D3dCreateSystemSurface(D3dHandle device, uint32_t width, uint32_t height, uint32_t format) {
    IDirect3DSurface9* s = nullptr;
    const HRESULT hr = Device(device)->CreateOffscreenPlainSurface(width, height, static_cast<D3DFORMAT>(format),
                                                                   D3DPOOL_SYSTEMMEM, &s, nullptr);
    return SUCCEEDED(hr) ? Handle(s) : 0;
}

// Render targets must live in the default pool, so they have to be released before the device can
// be reset. The single level is the one to fetch with D3dGetTextureSurface.
D3dHandle D3dCreateRenderTargetTexture(D3dHandle device, uint32_t width, uint32_t height, uint32_t format) {
    IDirect3DTexture9* t = nullptr;
    const HRESULT hr = Device(device)->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET,
                                                     static_cast<D3DFORMAT>(format), D3DPOOL_DEFAULT, &t, nullptr);
    return SUCCEEDED(hr) ? Handle(t) : 0;
}

D3dHandle D3dCreateTextureFromFileInMemory(D3dHandle device, const void* data, size_t size, uint32_t format) {
    IDirect3DTexture9* t = nullptr;
    // Width and height 0 take the size from the image. One level means no mipmaps, and the colour
    // key 0 turns keying off, so no colour is made transparent.
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(Device(device), data, static_cast<UINT>(size), 0, 0, 1, 0,
                                                           static_cast<D3DFORMAT>(format), D3DPOOL_DEFAULT,
                                                           D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0, nullptr, nullptr, &t);
    return SUCCEEDED(hr) ? Handle(t) : 0;
}

D3dHandle D3dGetTextureSurface(D3dHandle texture, uint32_t level) {
    IDirect3DSurface9* s = nullptr;
    return SUCCEEDED(As<IDirect3DTexture9>(texture)->GetSurfaceLevel(level, &s)) ? Handle(s) : 0;
}

uint32_t D3dSurfaceFormat(D3dHandle surface) {
    D3DSURFACE_DESC desc{};
    return SUCCEEDED(As<IDirect3DSurface9>(surface)->GetDesc(&desc)) ? static_cast<uint32_t>(desc.Format) : 0;
}

// Locks the whole surface. Rows lie Pitch bytes apart, which may be more than the width times the
// pixel size, so step by Pitch. Bits is valid only until D3dUnlockSurface.
bool D3dLockSurface(D3dHandle surface, uint32_t flags, D3dLockedRect* locked) {
    D3DLOCKED_RECT r{};
    if (FAILED(As<IDirect3DSurface9>(surface)->LockRect(&r, nullptr, flags))) return false;
    locked->Pitch = r.Pitch;
    locked->Bits = static_cast<uint8_t*>(r.pBits);
    return true;
}

bool D3dUnlockSurface(D3dHandle surface) { return SUCCEEDED(As<IDirect3DSurface9>(surface)->UnlockRect()); }

// Copies the whole source to the target's top left corner. The source must be in system memory,
// the target in the default pool, and both in the same format; nothing is scaled or converted.
bool D3dUpdateSurface(D3dHandle device, D3dHandle source, D3dHandle target) {
    POINT origin{0, 0};
    return SUCCEEDED(Device(device)->UpdateSurface(As<IDirect3DSurface9>(source), nullptr,
                                                   As<IDirect3DSurface9>(target), &origin));
}

// Unlike D3dUpdateSurface this may scale and convert the format, using the given filter.
bool D3dLoadSurfaceFromSurface(D3dHandle target, D3dHandle source, uint32_t filter) {
    return SUCCEEDED(D3DXLoadSurfaceFromSurface(As<IDirect3DSurface9>(target), nullptr, nullptr,
                                                As<IDirect3DSurface9>(source), nullptr, nullptr, filter, 0));
}

// Reads a render target back into system memory; both surfaces must have the same size and format.
bool D3dGetRenderTargetData(D3dHandle device, D3dHandle renderTarget, D3dHandle systemSurface) {
    return SUCCEEDED(Device(device)->GetRenderTargetData(As<IDirect3DSurface9>(renderTarget),
                                                         As<IDirect3DSurface9>(systemSurface)));
}

// The vertex format and the vertex declaration replace each other on the device, so the one set
// last is in force.
bool D3dSetFvf(D3dHandle device, uint32_t fvf) { return SUCCEEDED(Device(device)->SetFVF(fvf)); }

bool D3dSetRenderState(D3dHandle device, uint32_t state, uint32_t value) {
    return SUCCEEDED(Device(device)->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value));
}

bool D3dSetSamplerState(D3dHandle device, uint32_t sampler, uint32_t type, uint32_t value) {
    return SUCCEEDED(Device(device)->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value));
}

bool D3dSetTransform(D3dHandle device, uint32_t state, const float matrix[16]) {
    D3DMATRIX m;
    std::memcpy(&m.m[0][0], matrix, sizeof(float) * 16);
    return SUCCEEDED(Device(device)->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &m));
}

bool D3dSetTextureStageState(D3dHandle device, uint32_t stage, uint32_t type, uint32_t value) {
    return SUCCEEDED(Device(device)->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value));
}

// Describes one vertex of 84 bytes: a transformed position (16), a colour (4) and eight texture
// coordinate pairs (8 each).
D3dHandle D3dCreateVertexDeclaration(D3dHandle device) {
    D3DVERTEXELEMENT9 elements[11] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    };
    // Pair i starts at 20 + 8 * i: pair 0 at byte 20, pair 7 at 76. They fill elements 2 to 9,
    // which leaves element 10 for the end mark.
    for (BYTE i = 0; i < 8; ++i)
        elements[2 + i] = {0, static_cast<WORD>(20 + 8 * i), D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT,
                           D3DDECLUSAGE_TEXCOORD, i};
    elements[10] = D3DDECL_END();
    IDirect3DVertexDeclaration9* d = nullptr;
    return SUCCEEDED(Device(device)->CreateVertexDeclaration(elements, &d)) ? Handle(d) : 0;
}

bool D3dSetVertexDeclaration(D3dHandle device, D3dHandle declaration) {
    return SUCCEEDED(Device(device)->SetVertexDeclaration(As<IDirect3DVertexDeclaration9>(declaration)));
}

// Setting render target 0 also resets the viewport to the whole new surface.
bool D3dSetRenderTarget(D3dHandle device, D3dHandle surface) {
    return SUCCEEDED(Device(device)->SetRenderTarget(0, As<IDirect3DSurface9>(surface)));
}

bool D3dClear(D3dHandle device, uint32_t colour) {
    // Only the colour target is cleared, so the depth 1.0 and stencil 0 have no effect.
    return SUCCEEDED(Device(device)->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0));
}

bool D3dBeginScene(D3dHandle device) { return SUCCEEDED(Device(device)->BeginScene()); }
bool D3dEndScene(D3dHandle device) { return SUCCEEDED(Device(device)->EndScene()); }
bool D3dSetPixelShaderNone(D3dHandle device) { return SUCCEEDED(Device(device)->SetPixelShader(nullptr)); }

// Texture 0 unbinds the stage, which also drops the device's reference to the old texture.
bool D3dSetTexture(D3dHandle device, uint32_t stage, D3dHandle texture) {
    return SUCCEEDED(Device(device)->SetTexture(stage, As<IDirect3DTexture9>(texture)));
}

// Two triangles in a strip share an edge, so vertices must hold four entries of stride bytes, in
// zigzag rather than circular order.
bool D3dDrawQuad(D3dHandle device, const void* vertices, uint32_t stride) {
    return SUCCEEDED(Device(device)->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, stride));
}

D3dHandle D3dCreateEffect(D3dHandle device, const void* data, size_t size, uint32_t flags) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(Device(device), data, static_cast<UINT>(size), nullptr, nullptr, flags,
                                        nullptr, &effect, &errors);
    // The message buffer can be filled with warnings on success too, so it is released whatever
    // the result.
    if (errors != nullptr) errors->Release();
    return SUCCEEDED(hr) ? Handle(effect) : 0;
}

// The technique handle belongs to the effect and is valid only as long as it; 0 when the name is
// unknown.
uintptr_t D3dEffectTechnique(D3dHandle effect, const char* name) {
    return reinterpret_cast<uintptr_t>(Effect(effect)->GetTechniqueByName(name));
}

bool D3dEffectSetTechnique(D3dHandle effect, uintptr_t technique) {
    return SUCCEEDED(Effect(effect)->SetTechnique(reinterpret_cast<D3DXHANDLE>(technique)));
}

// Flags 0 let the effect save the device state here and restore it in D3dEffectEnd. The pass count
// is dropped, so the caller must know which passes exist.
bool D3dEffectBegin(D3dHandle effect) {
    UINT passes = 0;
    return SUCCEEDED(Effect(effect)->Begin(&passes, 0));
}

bool D3dEffectBeginPass(D3dHandle effect, uint32_t pass) { return SUCCEEDED(Effect(effect)->BeginPass(pass)); }
bool D3dEffectEndPass(D3dHandle effect) { return SUCCEEDED(Effect(effect)->EndPass()); }
bool D3dEffectEnd(D3dHandle effect) { return SUCCEEDED(Effect(effect)->End()); }

// D3DX accepts a parameter's name in place of its handle and looks it up on each call.
bool D3dEffectSetTexture(D3dHandle effect, const char* name, D3dHandle texture) {
    return SUCCEEDED(Effect(effect)->SetTexture(name, As<IDirect3DTexture9>(texture)));
}

bool D3dEffectSetFloat(D3dHandle effect, const char* name, float value) {
    return SUCCEEDED(Effect(effect)->SetFloat(name, value));
}

// Values set between D3dEffectBeginPass and D3dEffectEndPass reach the device only through this
// call, so it must come before the draw.
bool D3dEffectCommitChanges(D3dHandle effect) { return SUCCEEDED(Effect(effect)->CommitChanges()); }

}  // namespace platform
