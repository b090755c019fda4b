// Recording stand-in of the Direct3D platform calls: every call is logged
// by name, any call can be made to fail, textures and surfaces are tracked
// so tests can see leaks, and system surfaces hold real memory.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/direct3d_api.h"

struct FakeD3dObject {
    std::string Kind;  // "object", "device", "surface", "system", "texture", "declaration", "effect"
    uint32_t Width = 0, Height = 0, Format = 0;
    std::vector<uint8_t> Memory;  // system surfaces: rows of Pitch bytes
    int32_t Pitch = 0;
    platform::D3dHandle Level = 0;  // textures: their level-0 surface
    platform::D3dHandle Owner = 0;  // level surfaces: their texture
    platform::D3dHandle Device = 0; // textures: the device that made them
};

struct FakeD3dDraw {
    platform::D3dHandle Textures[3];
    uint32_t Colour;
    float X[4], Y[4], U[4], V[4];
    int Pass;  // -1 none
};

struct FakeDirect3D {
    std::vector<std::string> Calls;          // "CreateDevice 0x40", "SetRenderState 27 1", ...
    std::set<std::string> Failing;           // call names that fail
    std::map<std::string, int> FailAfter;    // call names that fail after that many successes
    uint32_t PixelShaderVersion = 0xFFFF0300;
    uint32_t MaxTextureWidth = 16384, MaxTextureHeight = 16384;
    int32_t CooperativeLevel = 0;
    std::map<platform::D3dHandle, FakeD3dObject> Live;
    std::vector<FakeD3dDraw> Draws;
    std::map<std::string, float> EffectFloats;
    // SetTransform calls in order: the state and its sixteen floats.
    std::vector<std::pair<uint32_t, std::vector<float>>> Transforms;
    platform::D3dHandle StageTextures[3] = {};
    int CurrentPass = -1;
    platform::D3dHandle NextHandle = 0x1000;
    size_t CreatedDevices = 0;

    // Forgets the calls, draws and effect values, keeping the objects.
    void ClearCalls();
    // Objects of a kind still alive.
    size_t LiveCount(const std::string& kind) const;
    // The calls whose text starts with prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
};

FakeDirect3D& FakeD3d();
void ResetFakeD3d();
