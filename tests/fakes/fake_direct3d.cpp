/*
 * Answers the engine's Direct3D calls from a table of live objects, without drawing anything.
 * Nearly every call goes through one function that logs it as text and decides whether it fails,
 * so tests can check order and script errors. Creating calls add a record under a new handle and
 * release removes it, which lets tests count what is still alive. Texture bindings and the current
 * effect pass persist between calls, and each quad drawn takes a copy of them.
 */
#include "tests/fakes/fake_direct3d.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

FakeDirect3D& State() {
    static FakeDirect3D state;
    return state;
}

// Logs first, so failed calls appear too. Failures are keyed by the bare name, whatever the
// detail. A FailAfter count of 2 lets two calls through, then fails the third and all later ones,
// because the count stays at 0. While the count lasts, Failing can still refuse the call.
bool Call(const std::string& name, const std::string& detail = "") {
    State().Calls.push_back(detail.empty() ? name : name + " " + detail);
    if (auto left = State().FailAfter.find(name); left != State().FailAfter.end()) {
        if (left->second == 0) return false;
        --left->second;
    }
    return State().Failing.count(name) == 0;
}

// Lower case without leading zeros: 255 is logged as 0xff, and tests have to match that form.
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

platform::D3dHandle Make(FakeD3dObject object) {
    const platform::D3dHandle h = State().NextHandle++;
    State().Live[h] = std::move(object);
    return h;
}

// A record of the kind and size given, every other field at its default.
FakeD3dObject Object(std::string kind, uint32_t w = 0, uint32_t h = 0, uint32_t format = 0) {
    FakeD3dObject o;
    o.Kind = std::move(kind);
    o.Width = w;
    o.Height = h;
    o.Format = format;
    return o;
}

// The pointer is into the live table and is good only until that object is released.
FakeD3dObject* Find(platform::D3dHandle h) {
    auto it = State().Live.find(h);
    return it == State().Live.end() ? nullptr : &it->second;
}

// Only the "system" kind gets memory, so only such surfaces can be locked. A width of 10 gives a
// pitch of 10 * 4 + 16 = 56 bytes, and all of it starts as 0xAB.
platform::D3dHandle MakeSurface(const std::string& kind, uint32_t w, uint32_t h, uint32_t format) {
    FakeD3dObject s = Object(kind, w, h, format);
    if (kind == "system") {
        s.Pitch = static_cast<int32_t>(w * 4 + 16);  // a pitch wider than the row, as drivers give
        s.Memory.assign(static_cast<size_t>(s.Pitch) * h, 0xAB);
    }
    return Make(std::move(s));
}

}  // namespace

// Each comparison adds 0 or 1. Level surfaces have a kind of their own and are not counted as
// textures.
size_t FakeDirect3D::LiveCount(const std::string& kind) const {
    size_t n = 0;
    for (const auto& [h, o] : Live) n += o.Kind == kind;
    return n;
}

// The prefix is plain text: "SetTexture" also matches "SetTextureStageState 0 1 2". A trailing
// space, as in "SetTexture ", keeps them apart.
std::vector<std::string> FakeDirect3D::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : Calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// Empties the logs only. Live objects, bound textures and scripted failures stay, so a test can
// set up first and then watch a single step.
void FakeDirect3D::ClearCalls() {
    Calls.clear();
    Draws.clear();
    EffectFloats.clear();
    Transforms.clear();
}

FakeDirect3D& FakeD3d() { return State(); }
// Replaces the state in place, so references from FakeD3d() stay valid. Handle numbering starts
// over, so a handle from before the reset may name a new object.
void ResetFakeD3d() { State() = FakeDirect3D{}; }

namespace platform {

// Zero is ignored without a log entry. Releasing a texture also removes its level, so releasing
// that level afterwards is logged as an unknown handle.
void D3dRelease(D3dHandle object) {
    if (object == 0) return;
    FakeD3dObject* o = Find(object);
    if (o == nullptr) {
        State().Calls.push_back("Release of an unknown handle");
        return;
    }
    if (o->Kind == "texture" && o->Level != 0) State().Live.erase(o->Level);
    // A level surface handed out stays with its texture; releasing it is the
    // caller's reference going.
    if (o->Kind != "level") State().Live.erase(object);
}

D3dHandle D3dCreateObject() { return Call("CreateObject") ? Make(Object("object")) : 0; }
bool D3dGetAdapterDisplayMode(D3dHandle, uint32_t adapter) { return Call("GetAdapterDisplayMode", std::to_string(adapter)); }

D3dHandle D3dCreateDevice(D3dHandle, uint32_t, uintptr_t, uint32_t flags, D3dPresentParameters* p) {
    if (!Call("CreateDevice", Hex(flags))) return 0;
    // A second switch, with the flags in the key, refuses one kind of device: "CreateDevice 0x40"
    // fails while other flags succeed, which lets a test follow a retry with different flags.
    if (State().Failing.count("CreateDevice " + Hex(flags)) != 0) return 0;
    ++State().CreatedDevices;
    return Make(Object("device", p->BackBufferWidth, p->BackBufferHeight, p->BackBufferFormat));
}

bool D3dGetDeviceCaps(D3dHandle, D3dDeviceCaps* caps) {
    // The values are filled in before the result is decided, so they are set even when the call
    // reports failure.
    caps->PixelShaderVersion = State().PixelShaderVersion;
    caps->MaxTextureWidth = State().MaxTextureWidth;
    caps->MaxTextureHeight = State().MaxTextureHeight;
    return Call("GetDeviceCaps");
}

// The level comes from the scripted state alone. A failure scripted for this name changes nothing.
int32_t D3dTestCooperativeLevel(D3dHandle) {
    Call("TestCooperativeLevel");
    return State().CooperativeLevel;
}

D3dHandle D3dGetBackBuffer(D3dHandle device) {
    if (!Call("GetBackBuffer")) return 0;
    const FakeD3dObject* d = Find(device);
    // Each call makes a new surface with the device's size and format, and each must be released
    // for the live count to return to zero.
    return MakeSurface("surface", d->Width, d->Height, d->Format);
}

D3dHandle D3dCreateSystemSurface(D3dHandle, uint32_t w, uint32_t h, uint32_t format) {
    return Call("CreateSystemSurface", std::to_string(w) + "x" + std::to_string(h)) ? MakeSurface("system", w, h, format)
                                                                                    : 0;
}

D3dHandle D3dCreateRenderTargetTexture(D3dHandle device, uint32_t w, uint32_t h, uint32_t format) {
    if (!Call("CreateRenderTargetTexture", std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(format)))
        return 0;
    if (format != 21) return 0;  // what the test machine's driver takes
    const D3dHandle t = Make(Object("texture", w, h, format));
    const D3dHandle level = Make(Object("level", w, h, format));
    // The links are set after both records exist, since each needs the other's handle. Release
    // follows Level to remove the pair.
    Find(t)->Level = level;
    Find(t)->Device = device;
    Find(level)->Owner = t;
    return t;
}

D3dHandle D3dCreateTextureFromFileInMemory(D3dHandle device, const void*, size_t size, uint32_t format) {
    if (!Call("CreateTextureFromFileInMemory", std::to_string(size))) return 0;
    // The image is not decoded: only its byte count is logged, and the texture's size stays 0 by
    // 0.
    FakeD3dObject texture = Object("texture", 0, 0, format);
    texture.Device = device;
    return Make(std::move(texture));
}

// Gives the same level handle on every call and adds no record, unlike the back buffer call.
D3dHandle D3dGetTextureSurface(D3dHandle texture, uint32_t) {
    if (!Call("GetTextureSurface")) return 0;
    const FakeD3dObject* t = Find(texture);
    return t != nullptr ? t->Level : 0;
}

uint32_t D3dSurfaceFormat(D3dHandle surface) {
    const FakeD3dObject* s = Find(surface);
    return s != nullptr ? s->Format : 0;
}

bool D3dLockSurface(D3dHandle surface, uint32_t flags, D3dLockedRect* locked) {
    if (!Call("LockSurface", Hex(flags))) return false;
    FakeD3dObject* s = Find(surface);
    if (s == nullptr || s->Memory.empty()) return false;
    locked->Pitch = s->Pitch;
    locked->Bits = s->Memory.data();
    return true;
}

bool D3dUnlockSurface(D3dHandle) { return Call("UnlockSurface"); }

bool D3dUpdateSurface(D3dHandle, D3dHandle source, D3dHandle target) {
    const FakeD3dObject* s = Find(source);
    const FakeD3dObject* t = Find(target);
    // The source's size goes into the log, so the source must be live. An unknown target fails the
    // call, though it is still logged.
    return Call("UpdateSurface", std::to_string(s->Width) + "x" + std::to_string(s->Height)) && t != nullptr;
}

bool D3dLoadSurfaceFromSurface(D3dHandle, D3dHandle, uint32_t filter) { return Call("LoadSurfaceFromSurface", Hex(filter)); }

bool D3dGetRenderTargetData(D3dHandle, D3dHandle target, D3dHandle system) {
    if (!Call("GetRenderTargetData")) return false;
    // The read-back holds a recognisable pattern: byte i of row y is y + i.
    FakeD3dObject* s = Find(system);
    const FakeD3dObject* t = Find(target);
    if (s == nullptr || t == nullptr) return false;
    // Sums wrap at 256: byte 254 of row 3 holds 257 - 256 = 1. Rows start a pitch apart and the 16
    // padding bytes stay 0xAB, so a reader that ignores the pitch gets visibly wrong data.
    for (uint32_t y = 0; y < s->Height; ++y)
        for (uint32_t i = 0; i < s->Width * 4; ++i) s->Memory[y * s->Pitch + i] = static_cast<uint8_t>(y + i);
    return true;
}

bool D3dSetFvf(D3dHandle, uint32_t fvf) { return Call("SetFVF", Hex(fvf)); }
// The state is logged in decimal and the value in hex, as in "SetRenderState 7 0x0".
bool D3dSetRenderState(D3dHandle, uint32_t state, uint32_t value) {
    return Call("SetRenderState", std::to_string(state) + " " + Hex(value));
}
bool D3dSetTransform(D3dHandle, uint32_t state, const float matrix[16]) {
    if (!Call("SetTransform", std::to_string(state))) return false;
    // The 16 floats are copied, so the caller may reuse its matrix. A failed call stores nothing.
    FakeD3d().Transforms.emplace_back(state, std::vector<float>(matrix, matrix + 16));
    return true;
}
bool D3dSetSamplerState(D3dHandle, uint32_t sampler, uint32_t type, uint32_t value) {
    return Call("SetSamplerState", std::to_string(sampler) + " " + std::to_string(type) + " " + std::to_string(value));
}
bool D3dSetTextureStageState(D3dHandle, uint32_t stage, uint32_t type, uint32_t value) {
    return Call("SetTextureStageState", std::to_string(stage) + " " + std::to_string(type) + " " + std::to_string(value));
}
D3dHandle D3dCreateVertexDeclaration(D3dHandle) { return Call("CreateVertexDeclaration") ? Make(Object("declaration")) : 0; }
bool D3dSetVertexDeclaration(D3dHandle, D3dHandle) { return Call("SetVertexDeclaration"); }
bool D3dSetRenderTarget(D3dHandle, D3dHandle) { return Call("SetRenderTarget"); }
bool D3dClear(D3dHandle, uint32_t colour) { return Call("Clear", Hex(colour)); }
bool D3dBeginScene(D3dHandle) { return Call("BeginScene"); }
bool D3dEndScene(D3dHandle) { return Call("EndScene"); }
bool D3dSetPixelShaderNone(D3dHandle) { return Call("SetPixelShaderNone"); }

bool D3dSetTexture(D3dHandle, uint32_t stage, D3dHandle texture) {
    if (!Call("SetTexture", std::to_string(stage))) return false;
    // The binding lasts until the stage is set again, and a failed call leaves the former one.
    State().StageTextures[stage] = texture;
    return true;
}

// Reads four vertices, each at least 28 bytes: x and y at offsets 0 and 4, the colour at 16, u and
// v at 20 and 24. The colour is copied as raw bits, since it is an integer among floats.
bool D3dDrawQuad(D3dHandle, const void* vertices, uint32_t stride) {
    if (!Call("DrawQuad", std::to_string(stride))) return false;
    FakeD3dDraw d{};
    for (int s = 0; s < 3; ++s) d.Textures[s] = State().StageTextures[s];
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    for (int i = 0; i < 4; ++i) {
        float f[7];
        std::memcpy(f, bytes + i * stride, sizeof f);
        d.X[i] = f[0];
        d.Y[i] = f[1];
        std::memcpy(&d.Colour, bytes + i * stride + 16, 4);
        d.U[i] = f[5];
        d.V[i] = f[6];
    }
    d.Pass = State().CurrentPass;
    State().Draws.push_back(d);
    return true;
}

D3dHandle D3dCreateEffect(D3dHandle, const void*, size_t size, uint32_t flags) {
    return Call("CreateEffect", std::to_string(size) + " " + std::to_string(flags)) ? Make(Object("effect")) : 0;
}
// Every name gets the same nonzero handle, so the log is what shows which technique was asked for.
uintptr_t D3dEffectTechnique(D3dHandle, const char* name) { return Call("EffectTechnique", name) ? 0x77 : 0; }
bool D3dEffectSetTechnique(D3dHandle, uintptr_t) { return Call("EffectSetTechnique"); }
bool D3dEffectBegin(D3dHandle) { return Call("EffectBegin"); }
bool D3dEffectBeginPass(D3dHandle, uint32_t pass) {
    // The pass is set even if the call then fails. Ending a pass puts it back to -1, which marks
    // later draws as outside any pass.
    State().CurrentPass = static_cast<int>(pass);
    return Call("EffectBeginPass", std::to_string(pass));
}
bool D3dEffectEndPass(D3dHandle) {
    State().CurrentPass = -1;
    return Call("EffectEndPass");
}
bool D3dEffectEnd(D3dHandle) { return Call("EffectEnd"); }
bool D3dEffectSetTexture(D3dHandle, const char* name, D3dHandle) { return Call("EffectSetTexture", name); }
bool D3dEffectSetFloat(D3dHandle, const char* name, float value) {
    // The value is kept even when the call fails, unlike a transform, and a later value for the
    // same name replaces it.
    State().EffectFloats[name] = value;
    return Call("EffectSetFloat", name);
}
bool D3dEffectCommitChanges(D3dHandle) { return Call("EffectCommitChanges"); }

}  // namespace platform
