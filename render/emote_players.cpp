#include "render/emote_players.h"

EmotePlayerSlot EmotePlayerSlots[kEmotePlayerSlotCount];

// No player can be made until the E-mote command exists.
bool IsAnyEmoteBusy() { return false; }

void AdvanceEmotePlayer(EmotePlayerSlot*) {}

void ReleaseEmotePlayers() {}
