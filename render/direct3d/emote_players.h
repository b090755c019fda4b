// The E-mote players: 128 slots, each with its image and the milliseconds
// accumulated since it was last advanced.
#pragma once

#include <cstdint>

struct LayerImage;

inline constexpr int kEmotePlayerSlotCount = 128;

struct EmotePlayerSlot {
    void* Image;          // none: the slot is free
    float AccumulatedMs;
};

extern EmotePlayerSlot EmotePlayerSlots[kEmotePlayerSlotCount];

// Some player is still animating: the Direct3D layers must be redrawn.
bool IsAnyEmoteBusy();
// Advances the slot's player by its accumulated time.
void AdvanceEmotePlayer(EmotePlayerSlot* slot);
void ReleaseEmotePlayers();

// The image's player goes: every slot naming the image is cleared, and the
// image returns to texture kind 0. Nothing happens without a player.
void ReleaseEmotePlayer(LayerImage* image);
// Makes the image's player from E-mote data: 0 created, 1 failed after its
// own box. No player can be made until the E-mote device exists.
int32_t CreateEmotePlayer(LayerImage* image, const uint8_t* data, uint32_t size);

// The E-mote device object made on the Direct3D device, or none.
extern void* EmoteDevice;
// Releases the players, then makes the E-mote device on the Direct3D device
// (the argument block's first member is pointer-sized: the device). 0 when
// the E-mote device exists afterwards, else 1.
int32_t InitEmoteDevice(uintptr_t direct3dDevice);
// The device transforms the library draws with; these hooks are completed
// with the E-mote players and do nothing yet.
void SetEmoteTransforms(int32_t width, int32_t height, float x0, float y0, float angle);
void ResetEmoteTransforms();
void EmoteSetPosition(LayerImage* image, float x, float y);
void EmoteSetScale(LayerImage* image, float scale);
void EmoteSetRotation(LayerImage* image, float radians);
void DrawEmotePlayer(LayerImage* image);
