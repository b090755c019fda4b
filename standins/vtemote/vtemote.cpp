// Our stand-in for the E-mote player wrapper. It keeps what the engine
// passes, plays the motions of our own test data (emote_data.h) by frame
// count, and draws a character as a solid rectangle:
// - its colour is the running motion's (the file's own before any motion);
// - its top-left corner is where the engine's transforms put the player's
//   placement on the render target, moved right by one pixel for each frame
//   the motion has run (at most the motion's length), its size the file's
//   times the scale.
// Every call is written to a log, one line each, when the environment
// variable VTEMOTE_LOG names a file, or else when a file "VTEmote.log"
// exists beside this library (the file is then appended to).
#include <windows.h>
#include <d3d9.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "standins/vtemote/emote_data.h"

namespace {

HMODULE Self = nullptr;
FILE* Log = nullptr;
bool LogChecked = false;

// Frames a motion takes to blend in: 246 reports this transition.
constexpr float kTransitionFrames = 6.0f;

// What 2 writes into the fog start of the device it is given (12345.0 as a
// float; fog is never on, so the value changes no drawing).
constexpr DWORD kDeviceMark = 0x4640E400;

void OpenLog() {
    LogChecked = true;
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("VTEMOTE_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        n = GetModuleFileNameA(Self, path, sizeof path);
        if (n == 0 || n >= sizeof path) return;
        char* slash = std::strrchr(path, '\\');
        if (slash == nullptr || (slash - path) + sizeof "VTEmote.log" > sizeof path) return;
        std::strcpy(slash + 1, "VTEmote.log");
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
    }
    Log = std::fopen(path, "ab");
}

void Write(const char* format, ...) {
    if (!LogChecked) OpenLog();
    if (Log == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(Log, format, args);
    va_end(args);
    std::fputc('\n', Log);
    std::fflush(Log);
}

struct Device {
    IDirect3DDevice9* Direct3D = nullptr;
};

struct Player {
    int Number = 0;
    Device* Owner = nullptr;
    vtemote::CharacterData Data;
    int Motion = -1;           // index into Data.Motions, -1 none
    float MotionFrames = 0.0f; // frames the motion has run
    float Transition = 0.0f;   // frames of blending left
    float X = 0.0f, Y = 0.0f, Scale = 0.0f, Rotation = 0.0f;
};

int PlayersMade = 0;

// "#n" for a player, "#0" for none.
int NumberOf(const void* player) { return player != nullptr ? static_cast<const Player*>(player)->Number : 0; }

bool Animating(const Player* p) {
    return p->Motion >= 0 && p->MotionFrames < static_cast<float>(p->Data.Motions[p->Motion].Frames);
}

// A point through world, view and projection onto the render target.
bool ToTarget(IDirect3DDevice9* device, float x, float y, float* sx, float* sy) {
    D3DMATRIX world, view, projection;
    D3DVIEWPORT9 viewport;
    if (FAILED(device->GetTransform(D3DTS_WORLD, &world)) || FAILED(device->GetTransform(D3DTS_VIEW, &view)) ||
        FAILED(device->GetTransform(D3DTS_PROJECTION, &projection)) || FAILED(device->GetViewport(&viewport)))
        return false;
    float v[4] = {x, y, 0.0f, 1.0f};
    for (const D3DMATRIX* m : {&world, &view, &projection}) {
        float r[4];
        for (int c = 0; c < 4; ++c) r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
        std::memcpy(v, r, sizeof v);
    }
    if (v[3] == 0.0f) return false;
    *sx = viewport.X + (v[0] / v[3] + 1.0f) * 0.5f * viewport.Width;
    *sy = viewport.Y + (1.0f - v[1] / v[3]) * 0.5f * viewport.Height;
    return true;
}

std::string Quoted(const char* text) {
    if (text == nullptr) return "none";
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Self = instance;
    if (reason == DLL_PROCESS_DETACH && Log != nullptr) std::fclose(Log);
    return TRUE;
}

// 2: the E-mote device on the engine's Direct3D device (block[0]). Like a
// real library may, it keeps a plain pointer without a reference of its own:
// the engine must keep its device until 102 has run. The device is marked
// (see 102).
void* EmoteCreateDevice(const uintptr_t* block) {
    auto* device = new Device;
    if (block != nullptr) device->Direct3D = reinterpret_cast<IDirect3DDevice9*>(block[0]);
    if (device->Direct3D != nullptr) device->Direct3D->SetRenderState(D3DRS_FOGSTART, kDeviceMark);
    Write("2 %s %u %u", device->Direct3D != nullptr ? "device" : "none", block != nullptr ? unsigned(block[1]) : 0u,
          block != nullptr ? unsigned(block[2]) : 0u);
    return device;
}

int32_t EmoteStartDevice(void* device, int32_t value) {
    Write("110 %s %d", device != nullptr ? "device" : "none", value);
    return 0;
}

// 102: the device goes. A library frees what it made on the Direct3D device
// here, so the device is used once more: the mark left at 2 must still be
// in it. "102 device" says it is; "102 device replaced" that the pointer now
// names another device (the engine released ours first and a new one took
// its memory); a device released and not replaced is freed memory, and
// this call then crashes.
int32_t EmoteReleaseDevice(void* device) {
    auto* d = static_cast<Device*>(device);
    if (d == nullptr) {
        Write("102 none");
        return 0;
    }
    DWORD mark = 0;
    const bool marked = d->Direct3D != nullptr && SUCCEEDED(d->Direct3D->GetRenderState(D3DRS_FOGSTART, &mark)) &&
                        mark == kDeviceMark;
    Write("102 device%s", d->Direct3D == nullptr ? " without Direct3D" : marked ? "" : " replaced");
    delete d;
    return 0;
}

// 119: a player from the data, none for anything our format does not read.
int32_t EmoteLoadPlayer(void* device, const uint8_t* data, uint32_t size, void** player) {
    vtemote::CharacterData parsed;
    if (player == nullptr) return -1;
    *player = nullptr;
    if (device == nullptr || !vtemote::ParseCharacterData(data, size, &parsed)) {
        Write("119 %u none", size);
        return -1;
    }
    auto* p = new Player;
    p->Number = ++PlayersMade;
    p->Owner = static_cast<Device*>(device);
    p->Data = std::move(parsed);
    *player = p;
    Write("119 %u #%d", size, p->Number);
    return 0;
}

int32_t EmoteDeletePlayer(void* player) {
    Write("202 #%d", NumberOf(player));
    delete static_cast<Player*>(player);
    return 0;
}

int32_t EmoteStartPlayer(void* player) {
    Write("205 #%d", NumberOf(player));
    return 0;
}

int32_t EmoteSetValue214(void* player, float v) { Write("214 #%d %g", NumberOf(player), v); return 0; }
int32_t EmoteSetValue216(void* player, float v) { Write("216 #%d %g", NumberOf(player), v); return 0; }
int32_t EmoteSetValue218(void* player, float v) { Write("218 #%d %g", NumberOf(player), v); return 0; }

int32_t EmoteSetPlacement(void* player, float x, float y, int32_t a, int32_t b) {
    Write("220 #%d %g %g %d %d", NumberOf(player), x, y, a, b);
    if (auto* p = static_cast<Player*>(player); p != nullptr) {
        p->X = x;
        p->Y = y;
    }
    return 0;
}

int32_t EmoteSetScale(void* player, float scale, int32_t a, int32_t b) {
    Write("222 #%d %g %d %d", NumberOf(player), scale, a, b);
    if (auto* p = static_cast<Player*>(player); p != nullptr) p->Scale = scale;
    return 0;
}

int32_t EmoteSetRotation(void* player, float radians, int32_t a, int32_t b) {
    Write("224 #%d %g %d %d", NumberOf(player), radians, a, b);
    if (auto* p = static_cast<Player*>(player); p != nullptr) p->Rotation = radians;
    return 0;
}

int32_t EmoteSetVariable(void* player, const char* name, float value, float frames, int32_t a) {
    Write("233 #%d %s %g %g %d", NumberOf(player), Quoted(name).c_str(), value, frames, a);
    return 0;
}

int32_t EmoteCall235(void* player, float a, float b, float c, float d, float e) {
    Write("235 #%d %g %g %g %g %g", NumberOf(player), a, b, c, d, e);
    return 0;
}

int32_t EmoteCall236(void* player) { Write("236 #%d", NumberOf(player)); return 0; }
int32_t EmoteCall253(void* player) { Write("253 #%d", NumberOf(player)); return 0; }

// 245: the motion of that name starts over; an unknown name changes nothing.
int32_t EmotePlayMotion(void* player, const char* name, int32_t a) {
    Write("245 #%d %s %d", NumberOf(player), Quoted(name).c_str(), a);
    auto* p = static_cast<Player*>(player);
    if (p == nullptr || name == nullptr) return 0;
    for (size_t i = 0; i < p->Data.Motions.size(); ++i) {
        if (p->Data.Motions[i].Name != name) continue;
        p->Motion = static_cast<int>(i);
        p->MotionFrames = 0.0f;
        p->Transition = kTransitionFrames;
        break;
    }
    return 0;
}

int32_t EmoteIsInTransition(void* player, const char* text) {
    const auto* p = static_cast<const Player*>(player);
    const int busy = p != nullptr && p->Transition > 0.0f ? 1 : 0;
    Write("246 #%d %s %d", NumberOf(player), Quoted(text).c_str(), busy);
    return busy;
}

int32_t EmoteSendText(void* player, const char* text) {
    Write("247 #%d %s", NumberOf(player), Quoted(text).c_str());
    return 0;
}

int32_t EmoteAdvance(void* player, float frames) {
    Write("254 #%d %g", NumberOf(player), frames);
    auto* p = static_cast<Player*>(player);
    if (p == nullptr || !(frames > 0.0f)) return 0;
    if (p->Motion >= 0) {
        const float length = static_cast<float>(p->Data.Motions[p->Motion].Frames);
        p->MotionFrames = p->MotionFrames + frames > length ? length : p->MotionFrames + frames;
    }
    p->Transition = p->Transition > frames ? p->Transition - frames : 0.0f;
    return 0;
}

int32_t EmoteIsAnimating(void* player) {
    const auto* p = static_cast<const Player*>(player);
    const int busy = p != nullptr && Animating(p) ? 1 : 0;
    Write("255 #%d %d", NumberOf(player), busy);
    return busy;
}

// 256: the rectangle, cleared onto the current render target (a clear needs
// no device state, so the engine's is left as it was).
int32_t EmoteDraw(void* player) {
    auto* p = static_cast<Player*>(player);
    if (p == nullptr || p->Owner == nullptr || p->Owner->Direct3D == nullptr) {
        Write("256 #%d none", NumberOf(player));
        return 0;
    }
    IDirect3DDevice9* device = p->Owner->Direct3D;
    float sx = 0.0f, sy = 0.0f;
    if (!ToTarget(device, p->X, p->Y, &sx, &sy)) {
        Write("256 #%d no transform", p->Number);
        return 0;
    }
    const uint32_t colour = p->Motion >= 0 ? p->Data.Motions[p->Motion].Colour : p->Data.Colour;
    D3DRECT r;
    r.x1 = static_cast<LONG>(std::floor(sx)) + static_cast<LONG>(p->MotionFrames);
    r.y1 = static_cast<LONG>(std::floor(sy));
    r.x2 = r.x1 + static_cast<LONG>(std::lround(p->Data.Width * p->Scale));
    r.y2 = r.y1 + static_cast<LONG>(std::lround(p->Data.Height * p->Scale));
    if (r.x2 > r.x1 && r.y2 > r.y1) device->Clear(1, &r, D3DCLEAR_TARGET, colour, 1.0f, 0);
    Write("256 #%d %ld %ld %ld %ld %08X", p->Number, r.x1, r.y1, r.x2, r.y2, colour);
    return 0;
}

// The entries the engine never calls: each only notes that it was called.
int32_t EmoteUnused1() { Write("1 unused"); return 0; }
int32_t EmoteUnused3() { Write("3 unused"); return 0; }
int32_t EmoteUnused101() { Write("101 unused"); return 0; }
int32_t EmoteUnused103() { Write("103 unused"); return 0; }
int32_t EmoteUnused104() { Write("104 unused"); return 0; }
int32_t EmoteUnused105() { Write("105 unused"); return 0; }
int32_t EmoteUnused106() { Write("106 unused"); return 0; }
int32_t EmoteUnused107() { Write("107 unused"); return 0; }
int32_t EmoteUnused108() { Write("108 unused"); return 0; }
int32_t EmoteUnused109() { Write("109 unused"); return 0; }
int32_t EmoteUnused111() { Write("111 unused"); return 0; }
int32_t EmoteUnused112() { Write("112 unused"); return 0; }
int32_t EmoteUnused113() { Write("113 unused"); return 0; }
int32_t EmoteUnused114() { Write("114 unused"); return 0; }
int32_t EmoteUnused115() { Write("115 unused"); return 0; }
int32_t EmoteUnused116() { Write("116 unused"); return 0; }
int32_t EmoteUnused117() { Write("117 unused"); return 0; }
int32_t EmoteUnused118() { Write("118 unused"); return 0; }
int32_t EmoteUnused120() { Write("120 unused"); return 0; }
int32_t EmoteUnused121() { Write("121 unused"); return 0; }
int32_t EmoteUnused201() { Write("201 unused"); return 0; }
int32_t EmoteUnused203() { Write("203 unused"); return 0; }
int32_t EmoteUnused204() { Write("204 unused"); return 0; }
int32_t EmoteUnused206() { Write("206 unused"); return 0; }
int32_t EmoteUnused207() { Write("207 unused"); return 0; }
int32_t EmoteUnused208() { Write("208 unused"); return 0; }
int32_t EmoteUnused209() { Write("209 unused"); return 0; }
int32_t EmoteUnused210() { Write("210 unused"); return 0; }
int32_t EmoteUnused211() { Write("211 unused"); return 0; }
int32_t EmoteUnused212() { Write("212 unused"); return 0; }
int32_t EmoteUnused213() { Write("213 unused"); return 0; }
int32_t EmoteUnused215() { Write("215 unused"); return 0; }
int32_t EmoteUnused217() { Write("217 unused"); return 0; }
int32_t EmoteUnused219() { Write("219 unused"); return 0; }
int32_t EmoteUnused221() { Write("221 unused"); return 0; }
int32_t EmoteUnused223() { Write("223 unused"); return 0; }
int32_t EmoteUnused225() { Write("225 unused"); return 0; }
int32_t EmoteUnused226() { Write("226 unused"); return 0; }
int32_t EmoteUnused227() { Write("227 unused"); return 0; }
int32_t EmoteUnused228() { Write("228 unused"); return 0; }
int32_t EmoteUnused229() { Write("229 unused"); return 0; }
int32_t EmoteUnused230() { Write("230 unused"); return 0; }
int32_t EmoteUnused231() { Write("231 unused"); return 0; }
int32_t EmoteUnused232() { Write("232 unused"); return 0; }
int32_t EmoteUnused234() { Write("234 unused"); return 0; }
int32_t EmoteUnused237() { Write("237 unused"); return 0; }
int32_t EmoteUnused238() { Write("238 unused"); return 0; }
int32_t EmoteUnused239() { Write("239 unused"); return 0; }
int32_t EmoteUnused240() { Write("240 unused"); return 0; }
int32_t EmoteUnused241() { Write("241 unused"); return 0; }
int32_t EmoteUnused242() { Write("242 unused"); return 0; }
int32_t EmoteUnused243() { Write("243 unused"); return 0; }
int32_t EmoteUnused244() { Write("244 unused"); return 0; }
int32_t EmoteUnused248() { Write("248 unused"); return 0; }
int32_t EmoteUnused249() { Write("249 unused"); return 0; }
int32_t EmoteUnused250() { Write("250 unused"); return 0; }
int32_t EmoteUnused251() { Write("251 unused"); return 0; }
int32_t EmoteUnused252() { Write("252 unused"); return 0; }

}  // extern "C"
