// For now a sound record is only a zeroed block on the node: levels, pan and
// the stream state come with the sound thread.
#include "sound/sound_stream.h"

#include <cstdlib>

#include "core/object_tree.h"

SoundStream* AttachSoundPayload(ObjectNode* node) {
    if (node == nullptr) return nullptr;
    auto* stream = static_cast<SoundStream*>(std::calloc(1, sizeof(SoundStream)));
    if (stream == nullptr) return nullptr;
    node->Payload = stream;
    return stream;
}
