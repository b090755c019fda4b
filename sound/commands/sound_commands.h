// The script's sound commands: 89 creates or changes a sound object, 90
// deletes sound objects, 91 reads one property of a sound object. Sound
// objects are nodes of the tree under SoundRoot, named relative to
// SoundFolder. The commands change a stream only through requests to the
// sound thread and wait for those whose end the script must see.
#pragma once

#include <cstdint>

struct ObjectNode;
struct SoundStream;

inline constexpr uint8_t kCommandSound = 89;
inline constexpr uint8_t kCommandSoundDelete = 90;
inline constexpr uint8_t kCommandSoundInfo = 91;

inline constexpr uint32_t kErrorNotASoundFile = 100030;  // (command name, file name)
inline constexpr uint32_t kErrorSoundGroupWithFile = 101292;  // (command name)

// Command handlers: 0 go on, -1 after an error, or when a wait ended because
// the sound thread can no longer serve it.
int32_t RunSoundCommand();
int32_t RunSoundDeleteCommand();
int32_t RunSoundInfoCommand();

// Unloads a sound (waiting until the sound thread has done so) and takes it
// out of the tree; its record and stream are freed once no request in the
// ring can name it any more.
void DeleteSoundObject(ObjectNode* node);
// Every sound below the node, deepest first, each child's next sibling
// taken before the child goes.
void DeleteSoundChildren(ObjectNode* node);
void DeleteSoundTree(ObjectNode* node);

// The absolute sample at the buffer's play cursor, of the first and the
// second channel (the only one for mono): 0..128 for 8-bit, 0..32768 for
// 16-bit, -1 without a buffer, for other formats or when the read fails.
// Called under EngineLock.
int32_t GetSoundLevelLeft(const SoundStream* stream);
int32_t GetSoundLevelRight(const SoundStream* stream);
