// The E-mote players: 128 slots, each with its image and the milliseconds
// accumulated since it was last advanced.
#pragma once

#include <cstdint>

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
