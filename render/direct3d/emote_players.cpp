#include "render/direct3d/emote_players.h"

#include "core/startup/helper_libraries.h"
#include "core/errors/message_box.h"
#include "image/layer_image.h"

namespace {

// "EmotePlayerがすでに読み込まれています."
constexpr char kPlayerAlreadyLoaded[] =
    "EmotePlayer\x82\xaa\x82\xb7\x82\xc5\x82\xc9\x93\xc7\x82\xdd\x8d\x9e\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7.";
// "EmotePlayer読み込みに失敗しました."
constexpr char kPlayerLoadFailed[] =
    "EmotePlayer\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd.";

using EmoteDeleteEntry = int32_t(VT_CDECL*)(void* player);
using EmoteDeviceEntry = void*(VT_CDECL*)(const uintptr_t* block);
using EmoteDeviceCallEntry = int32_t(VT_CDECL*)(void* device, int32_t value);
using EmoteDeviceReleaseEntry = int32_t(VT_CDECL*)(void* device);

}  // namespace

EmotePlayerSlot EmotePlayerSlots[kEmotePlayerSlotCount];

// No player can be made until the E-mote command exists.
bool IsAnyEmoteBusy() { return false; }

void AdvanceEmotePlayer(EmotePlayerSlot*) {}

void* EmoteDevice = nullptr;

void ReleaseEmotePlayers() {
    for (EmotePlayerSlot& slot : EmotePlayerSlots) {
        if (slot.Image == nullptr) continue;
        ReleaseEmotePlayer(static_cast<LayerImage*>(slot.Image));
        slot.Image = nullptr;
    }
    if (EmoteDevice == nullptr) return;
    if (auto release = reinterpret_cast<EmoteDeviceReleaseEntry>(GetEmoteEntry(102)); release != nullptr)
        release(EmoteDevice);
    EmoteDevice = nullptr;
}

int32_t InitEmoteDevice(uintptr_t direct3dDevice) {
    ReleaseEmotePlayers();
    const uintptr_t block[3] = {direct3dDevice, 0, 0};
    if (auto make = reinterpret_cast<EmoteDeviceEntry>(GetEmoteEntry(2)); make != nullptr) EmoteDevice = make(block);
    if (auto start = reinterpret_cast<EmoteDeviceCallEntry>(GetEmoteEntry(110)); start != nullptr && EmoteDevice != nullptr)
        start(EmoteDevice, 0);
    return EmoteDevice != nullptr ? 0 : 1;
}

void SetEmoteTransforms(int32_t, int32_t, float, float, float) {}
void ResetEmoteTransforms() {}
void EmoteSetPosition(LayerImage*, float, float) {}
void EmoteSetScale(LayerImage*, float) {}
void EmoteSetRotation(LayerImage*, float) {}
void DrawEmotePlayer(LayerImage*) {}

void ReleaseEmotePlayer(LayerImage* image) {
    if (image == nullptr || image->EmotePlayer == nullptr) return;
    for (EmotePlayerSlot& slot : EmotePlayerSlots)
        if (slot.Image == image) slot = EmotePlayerSlot{};
    if (auto remove = reinterpret_cast<EmoteDeleteEntry>(GetEmoteEntry(202)); remove != nullptr)
        remove(image->EmotePlayer);
    image->EmotePlayer = nullptr;
    image->TextureKind = 0;
}

// Until the E-mote device is made, the library has nothing to make a player on.
int32_t CreateEmotePlayer(LayerImage* image, const uint8_t*, uint32_t) {
    if (image->EmotePlayer != nullptr) {
        ShowMessageBox("", kPlayerAlreadyLoaded);
        return 1;
    }
    ShowMessageBox("", kPlayerLoadFailed);
    return 1;
}
