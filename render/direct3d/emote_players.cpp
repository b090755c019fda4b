/*
 * Drives the E-mote library: its device, the players loaded from data and the matrices they are
 * drawn with. Library functions are looked up by ordinal at each call, and one that cannot be
 * found is skipped without an error. A player belongs to its LayerImage, and EmotePlayerSlots
 * lists the images that have one, so that busy checks and the release before a device rebuild can
 * reach them. InitEmoteDevice has to come before CreateEmotePlayer, because a player is loaded on
 * EmoteDevice. Script text is converted from Shift-JIS to UTF-8 on its way to the library.
 */
#include "render/direct3d/emote_players.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/errors/message_box.h"
#include "core/startup/helper_libraries.h"
#include "image/layer_image.h"
#include "platform/code_page_api.h"
#include "platform/direct3d_api.h"
#include "render/direct3d/direct3d_device.h"

namespace {

// "EmotePlayerがすでに読み込まれています."
constexpr char kPlayerAlreadyLoaded[] =
    "EmotePlayer\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x93\xc7\x82\xdd\x8d\x9e\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7.";
// "EmotePlayer読み込みに失敗しました."
constexpr char kPlayerLoadFailed[] =
    "EmotePlayer\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";
// "EmotePlayer最大読込数をオーバーしました."
constexpr char kPlayerSlotsFull[] =
    "EmotePlayer\x8d\xc5\x91\xe5\x93\xc7\x8d\x9e\x90\x94\x82\xf0\x83\x49\x81\x5b\x83\x6f\x81\x5b\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";

// The library counts time in frames of 1/60 second.
constexpr double kFramesPerMs = 0.06;

// Direct3D 9's transform state numbers; world matrices start at 256, apart from view and
// projection.
constexpr uint32_t kTransformWorld = 256;
constexpr uint32_t kTransformView = 2;
constexpr uint32_t kTransformProjection = 3;

// The entries of VTEmote.dll the engine calls, by ordinal.
using DeviceMakeEntry = void*(VT_CDECL*)(const uintptr_t* block);                              // 2
using DeviceReleaseEntry = int32_t(VT_CDECL*)(void* device);                                   // 102
using DeviceStartEntry = int32_t(VT_CDECL*)(void* device, int32_t value);                      // 110
using PlayerLoadEntry = int32_t(VT_CDECL*)(void* device, const uint8_t* data, uint32_t size,  // 119
                                           void** player);
using PlayerEntry = int32_t(VT_CDECL*)(void* player);                                      // 202, 205, 236, 253, 255, 256
using PlayerFloatEntry = int32_t(VT_CDECL*)(void* player, float value);                    // 214, 216, 218, 254
using PlayerPlaceEntry = int32_t(VT_CDECL*)(void* player, float x, float y, int32_t, int32_t);  // 220
using PlayerFloatPairEntry = int32_t(VT_CDECL*)(void* player, float value, int32_t, int32_t);   // 222, 224
using PlayerVariableEntry = int32_t(VT_CDECL*)(void* player, const char* name, float value, float frames,
                                               int32_t);                                      // 233
using PlayerFiveEntry = int32_t(VT_CDECL*)(void* player, float, float, float, float, float);  // 235
using PlayerMotionEntry = int32_t(VT_CDECL*)(void* player, const char* text, int32_t);        // 245
using PlayerTextEntry = int32_t(VT_CDECL*)(void* player, const char* text);                   // 246, 247

// The cast is unchecked, so the type must be the one listed above for that ordinal; a wrong
// pairing would pass damaged arguments. The result can be null, and callers test it before the
// call.
template <typename Entry>
Entry EntryOf(uint32_t ordinal) {
    return reinterpret_cast<Entry>(GetEmoteEntry(ordinal));
}

// Null stands both for no image and for an image without a player.
void* PlayerOf(const LayerImage* image) { return image != nullptr ? image->EmotePlayer : nullptr; }

void CallPlayer(uint32_t ordinal, void* player) {
    if (auto call = EntryOf<PlayerEntry>(ordinal); call != nullptr) call(player);
}

void CallPlayerFloat(uint32_t ordinal, void* player, float value) {
    if (auto call = EntryOf<PlayerFloatEntry>(ordinal); call != nullptr) call(player, value);
}

void CallPlayerFloatPair(uint32_t ordinal, void* player, float value) {
    if (auto call = EntryOf<PlayerFloatPairEntry>(ordinal); call != nullptr) call(player, value, 0, 0);
}

// The low byte of a status entry; a missing entry is never busy.
bool LowByteSet(int32_t result) { return (result & 0xFF) == 1; }

// The text converted and given to a text entry (245 with its 1, or 247).
// Converting straight from the script's text, with its length, keeps a long
// text whole where a fixed work buffer would overflow or cut it.
void SendText(uint32_t ordinal, void* player, const char* text) {
    // A null text is sent as an empty one, since strlen below needs a valid pointer.
    if (text == nullptr) text = "";
    char* utf8 = ConvertCp932ToUtf8(text, std::strlen(text));
    if (utf8 == nullptr) return;
    if (ordinal == 245) {
        if (auto call = EntryOf<PlayerMotionEntry>(245); call != nullptr) call(player, utf8, 1);
    } else if (auto call = EntryOf<PlayerTextEntry>(ordinal); call != nullptr) {
        call(player, utf8);
    }
    // The converted copy lives only for the duration of the library call.
    std::free(utf8);
}

struct Vector3 {
    double x, y, z;
};

// A vector of length 0 comes back unchanged, as dividing by its length would fill the matrix with
// NaN.
Vector3 Normalised(Vector3 v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0) return v;
    return {v.x / length, v.y / length, v.z / length};
}

Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A left-handed look-at view matrix, rows first.
void LookAtLeftHanded(Vector3 eye, Vector3 at, Vector3 up, float m[16]) {
    // z points from the eye to the target, x is perpendicular to up and z, and y follows from
    // both. Up must therefore not be parallel to the viewing direction, or x becomes zero and the
    // matrix collapses.
    const Vector3 z = Normalised({at.x - eye.x, at.y - eye.y, at.z - eye.z});
    const Vector3 x = Normalised(Cross(up, z));
    const Vector3 y = Cross(z, x);
    // Laid out for row vectors, as Direct3D expects: the axes stand in the columns and the
    // translation in the last row.
    const float rows[16] = {
        static_cast<float>(x.x), static_cast<float>(y.x), static_cast<float>(z.x), 0.0f,
        static_cast<float>(x.y), static_cast<float>(y.y), static_cast<float>(z.y), 0.0f,
        static_cast<float>(x.z), static_cast<float>(y.z), static_cast<float>(z.z), 0.0f,
        static_cast<float>(-Dot(x, eye)), static_cast<float>(-Dot(y, eye)), static_cast<float>(-Dot(z, eye)), 1.0f};
    std::memcpy(m, rows, sizeof rows);
}

}  // namespace

EmotePlayerSlot EmotePlayerSlots[kEmotePlayerSlotCount];
void* EmoteDevice = nullptr;

// True as soon as one listed player reports 1 in the low byte from ordinal 255, or from 246 asked
// with an empty text. Images that are not in a slot are not asked.
bool IsAnyEmoteBusy() {
    for (const EmotePlayerSlot& slot : EmotePlayerSlots) {
        void* player = PlayerOf(static_cast<const LayerImage*>(slot.Image));
        if (player == nullptr) continue;
        if (auto animating = EntryOf<PlayerEntry>(255); animating != nullptr && LowByteSet(animating(player)))
            return true;
        if (auto busy = EntryOf<PlayerTextEntry>(246); busy != nullptr && LowByteSet(busy(player, "")))
            return true;
    }
    return false;
}

// Converts milliseconds to the library's frames: 50 ms become 3 frames, and 16 ms become 0.96, so
// fractions are passed on.
void AdvanceEmotePlayer(LayerImage* image, float ms) {
    if (void* player = PlayerOf(image); player != nullptr) CallPlayerFloat(254, player, static_cast<float>(ms * kFramesPerMs));
}

void DrawEmotePlayer(LayerImage* image) {
    if (void* player = PlayerOf(image); player != nullptr) CallPlayer(256, player);
}

// Players go before the device they were loaded on. Afterwards the slots are empty and EmoteDevice
// is null, so a second call does nothing.
void ReleaseEmotePlayers() {
    for (EmotePlayerSlot& slot : EmotePlayerSlots) {
        if (slot.Image == nullptr) continue;
        ReleaseEmotePlayer(static_cast<LayerImage*>(slot.Image));
        // ReleaseEmotePlayer returns early for an image whose player is already gone, and the slot
        // would then stay taken.
        slot.Image = nullptr;
    }
    if (EmoteDevice == nullptr) return;
    if (auto release = EntryOf<DeviceReleaseEntry>(102); release != nullptr) release(EmoteDevice);
    EmoteDevice = nullptr;
}

// Replaces any earlier device, which also releases the players loaded on it; their images have to
// be loaded again. Returns 0 when a device was made and 1 otherwise, including when ordinal 2 is
// missing, since EmoteDevice was cleared first.
int32_t InitEmoteDevice(uintptr_t direct3dDevice) {
    ReleaseEmotePlayers();
    const uintptr_t block[3] = {direct3dDevice, 0, 0};
    if (auto make = EntryOf<DeviceMakeEntry>(2); make != nullptr) EmoteDevice = make(block);
    if (auto start = EntryOf<DeviceStartEntry>(110); start != nullptr && EmoteDevice != nullptr) start(EmoteDevice, 0);
    return EmoteDevice != nullptr ? 0 : 1;
}

// Sets up the device so that one unit on the plane z = 0 covers one pixel of a width x height
// target. The eye stands height / 2 away and the projection divides by that distance. For 800 x
// 600 the distance is 300: a view x of 400 becomes 400 * 0.75 / 300 = 1, the edge of the picture,
// and so does a view y of 300.
void SetEmoteTransforms(int32_t width, int32_t height, float x0, float y0, float angle) {
    const platform::D3dHandle device = RendererState.Direct3DDevice;
    if (device == 0) return;
    // A height of 0 would put the eye on the drawing plane, where the perspective division has
    // nothing to divide by.
    if (height == 0) width = height = 1;
    // Degrees to radians with the direction reversed: an angle of 90 becomes about -1.5708.
    const double turn = -6.2831854820251465 * angle / 360;
    const float c = static_cast<float>(std::cos(turn)), s = static_cast<float>(std::sin(turn));
    const float world[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double ex = -0.5 - x0, ey = 0.5 - y0, ez = height * 0.5;
    float view[16];
    // Looking down negative z with up at -y yields x = (1, 0, 0) and y = (0, -1, 0), so y is
    // flipped.
    LookAtLeftHanded({ex, ey, ez}, {ex, ey, ez - 1.0}, {0, -1, 0}, view);
    // Mirrors x by turning the 1 into -1. The translation is left alone, so a world x of p ends at
    // x0 + 0.5 - p, and a larger x0 still moves the picture towards positive x.
    view[0] = -view[0];
    // The first entry corrects the aspect ratio. The third row copies z into w, which gives the
    // division by distance and a depth of 1 for everything drawn.
    const float projection[16] = {static_cast<float>(static_cast<double>(height) / width), 0, 0, 0, 0, 1, 0, 0,
                                  0, 0, 1, 1, 0, 0, 0, 0};
    platform::D3dSetTransform(device, kTransformWorld, world);
    platform::D3dSetTransform(device, kTransformView, view);
    platform::D3dSetTransform(device, kTransformProjection, projection);
}

// Puts back a 1 x 1 setup without shift or rotation. Where the library is not available the
// device's matrices are left alone.
void ResetEmoteTransforms() {
    if (EmoteAvailable != 0) SetEmoteTransforms(1, 1, 0.0f, 0.0f, 0.0f);
}

void EmoteSetPosition(LayerImage* image, float x, float y) {
    if (auto call = EntryOf<PlayerPlaceEntry>(220); call != nullptr) call(PlayerOf(image), x, y, 0, 0);
}

void EmoteSetScale(LayerImage* image, float scale) { CallPlayerFloatPair(222, PlayerOf(image), scale); }
void EmoteSetRotation(LayerImage* image, float radians) { CallPlayerFloatPair(224, PlayerOf(image), radians); }

// Ends the player and takes the image out of the slots, so that IsAnyEmoteBusy and
// ReleaseEmotePlayers no longer find it. Kind 0 then marks the image as not texture-backed, and
// ReloadTreeTextures passes over it.
void ReleaseEmotePlayer(LayerImage* image) {
    if (image == nullptr || image->EmotePlayer == nullptr) return;
    for (EmotePlayerSlot& slot : EmotePlayerSlots)
        if (slot.Image == image) slot.Image = nullptr;
    CallPlayer(202, image->EmotePlayer);
    image->EmotePlayer = nullptr;
    image->TextureKind = 0;
}

// Loads a player from data and enters the image in a slot. Returns 0, or 1 after a message box,
// and on a failed load or full slots the image is left without a player. TextureKind is not
// touched here, whereas ReleaseEmotePlayer sets it to 0.
int32_t CreateEmotePlayer(LayerImage* image, const uint8_t* data, uint32_t size) {
    if (image->EmotePlayer != nullptr) {
        ShowMessageBox("", kPlayerAlreadyLoaded);
        return 1;
    }
    // Success is judged by whether the library filled in the player pointer; its return value is
    // not looked at.
    if (auto load = EntryOf<PlayerLoadEntry>(119); load != nullptr) load(EmoteDevice, data, size, &image->EmotePlayer);
    if (image->EmotePlayer == nullptr) {
        ShowMessageBox("", kPlayerLoadFailed);
        return 1;
    }
    EmotePlayerSlot* free = nullptr;
    for (EmotePlayerSlot& slot : EmotePlayerSlots) {
        if (slot.Image != nullptr) continue;
        free = &slot;
        break;
    }
    // A player outside the slots would be neither advanced nor released
    // before a device rebuild, and then drawn on a deleted device.
    if (free == nullptr) {
        CallPlayer(202, image->EmotePlayer);
        image->EmotePlayer = nullptr;
        ShowMessageBox("", kPlayerSlotsFull);
        return 1;
    }
    free->Image = image;
    // New players start with 0.5 for these three values, which the setters for ordinals 214, 216
    // and 218 below can change later.
    for (uint32_t ordinal : {214u, 218u, 216u}) CallPlayerFloat(ordinal, image->EmotePlayer, 0.5f);
    return 0;
}

void EmotePlayMotion(LayerImage* image, const char* text) { SendText(245, PlayerOf(image), text); }
void EmoteSendTextOrdinal247(LayerImage* image, const char* text) { SendText(247, PlayerOf(image), text); }

// Does nothing when the image has no player or the library lacks the entry. The remaining calls by
// ordinal below follow the same pattern.
void EmoteCallOrdinal253(LayerImage* image) {
    if (void* player = PlayerOf(image); player != nullptr) CallPlayer(253, player);
}

void EmoteCallOrdinal236(LayerImage* image) {
    if (void* player = PlayerOf(image); player != nullptr) CallPlayer(236, player);
}

void EmoteSetFloatOrdinal214(LayerImage* image, float value) {
    if (void* player = PlayerOf(image); player != nullptr) CallPlayerFloat(214, player, value);
}

void EmoteSetFloatOrdinal216(LayerImage* image, float value) {
    if (void* player = PlayerOf(image); player != nullptr) CallPlayerFloat(216, player, value);
}

void EmoteSetFloatOrdinal218(LayerImage* image, float value) {
    if (void* player = PlayerOf(image); player != nullptr) CallPlayerFloat(218, player, value);
}

void EmoteCallOrdinal235(LayerImage* image, float a, float b, float c, float d, float e) {
    void* player = PlayerOf(image);
    if (player == nullptr) return;
    if (auto call = EntryOf<PlayerFiveEntry>(235); call != nullptr) call(player, a, b, c, d, e);
}

// The name reaches the library byte for byte, without the conversion that SendText makes. The time
// is given in frames and not scaled here, unlike in AdvanceEmotePlayer.
void EmoteSetVariable(LayerImage* image, const char* name, float value, float frames) {
    void* player = PlayerOf(image);
    if (player == nullptr) return;
    if (auto call = EntryOf<PlayerVariableEntry>(233); call != nullptr) call(player, name, value, frames, 0);
}

// Returns a terminated block that the caller must release with free, or null when memory runs out.
// The text is measured by n and needs no terminator.
char* ConvertCp932ToUtf8(const char* text, size_t n) {
    // A script text is at most a few kilobytes; anything past int range is cut.
    const int32_t bytes = static_cast<int32_t>(n > 1u << 24 ? 1u << 24 : n);
    // A Shift-JIS character takes one or two bytes and becomes one UTF-16 unit, so there are never
    // more units than bytes.
    auto* units = static_cast<char16_t*>(std::malloc(static_cast<size_t>(bytes) * 2 + 2));
    if (units == nullptr) return nullptr;
    const int32_t m = platform::MultiByteToUtf16(platform::kCodePageShiftJis, text, bytes, units, bytes);
    // A UTF-16 unit needs at most three bytes in UTF-8. The two bytes 82 A0 become one unit and
    // then three bytes, so the block is 1 * 3 + 1 = 4 bytes with the terminator.
    auto* utf8 = static_cast<char*>(std::malloc(static_cast<size_t>(m) * 3 + 1));
    if (utf8 != nullptr) {
        const int32_t written = platform::Utf16ToMultiByte(platform::kCodePageUtf8, units, m, utf8, m * 3);
        // The conversion is given an explicit length and adds no terminator, so it is set here.
        // The extra byte in the allocation keeps this index inside the block even when all m * 3
        // bytes are used.
        utf8[written] = '\0';
    }
    std::free(units);
    return utf8;
}
