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
