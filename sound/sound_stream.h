// The state of one sound object, the payload of every node of the sound
// tree. Nothing of it is needed by the tree itself yet; the sound thread
// grows the record.
#pragma once

#include <cstdint>

struct ObjectNode;

struct SoundStream {
    uint8_t Reserved;  // the record's fields arrive with the sound thread
};

// Gives the node a new zeroed sound record; none for a missing node or when
// memory runs out.
SoundStream* AttachSoundPayload(ObjectNode* node);
