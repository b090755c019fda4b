// Commands 89 (create or change a sound object) and 90 (delete sound
// objects).
#include "sound/commands/sound_commands.h"

#include <cstdlib>
#include <cstring>

#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/files/resource_locator.h"
#include "core/object_tree.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "sound/audio_request_queue.h"
#include "sound/sound_stream.h"

namespace {

constexpr size_t kSoundNameTextBytes = 4096;

// Resolves id 0 against SoundFolder and looks the node up: 1 group path,
// 0 leaf path, -1 refused (reported).
int32_t FindSoundNode(char (&path)[kObjectFolderBytes], ObjectNode** node) {
    const char* name = ArgText(0);
    const int32_t group = ResolveObjectPath(path, sizeof path, name != nullptr ? name : "", SoundFolder, 0);
    if (group < 0) return -1;
    ObjectNode* found = FindObjectByPath(SoundRoot, path, group == 1 ? kLookupGroup : kLookupLeaf);
    // The nameless root is no sound object.
    *node = found != SoundRoot ? found : nullptr;
    return group;
}

ObjectNode* CreateSoundNode(const char* path, uint8_t group) {
    EngineLockGuard hold;
    ObjectNode* node = CreateNamedNode(SoundRoot, path, group, 1);
    if (node == nullptr) return nullptr;
    if (AttachSoundPayload(node) == nullptr) {
        DetachNode(node);
        FreeObjectNode(node);
        return nullptr;
    }
    return node;
}

// Posts a request and waits until the sound thread has served it: 0, or -1
// when it was dropped or will never be served.
int32_t PostAndWait(ObjectNode* node, uint8_t code, int32_t parameter, const char* name = nullptr) {
    const int32_t slot = PostAudioRequest(node, code, parameter, name);
    return slot < 0 ? -1 : WaitAudioRequest(slot);
}

int8_t StateOf(const SoundStream* stream) {
    EngineLockGuard hold;
    return stream->state;
}

// Id 2: unloads what the sound held, finds the new file and opens it.
// 1 opened, 0 not found (the rest of the command is skipped), -1 error.
int32_t OpenSoundFile(ObjectNode* node, SoundStream* stream) {
    if (StateOf(stream) != kSoundIdle) {
        if (PostAudioRequest(node, kRequestUnload, 0) < 0 || WaitSoundIdle(stream) != 0) return -1;
    }
    // The locator rewrites the name in place: the script's text stays as it was.
    char name[kSoundNameTextBytes];
    std::strncpy(name, ArgText(2), sizeof name - 1);
    name[sizeof name - 1] = '\0';
    ResourceFile record;
    char resolved[kPathBytes];
    const int32_t found = ResolveResourceName(&record, resolved, name, kResourceSound);
    if (found < 0) {
        ReportUnopenablePack(resolved[0] != '\0' ? resolved : name);
        return -1;
    }
    if (found == 1) return 0;
    // The compiler's items carry no type of their own: their names tell it.
    const uint8_t type =
        record.sourceKind == kSourceCompilerOutput ? GetFileTypeByExtension(resolved) : record.fileType;
    uint8_t kind;
    if (type == kFileTypeWav) {
        kind = kSoundKindWave;
    } else if (type == kFileTypeOgg) {
        kind = kSoundKindOgg;
    } else {
        ReportScriptError(kErrorNotASoundFile, 1, CommandNameOf(kCommandSound), ArgText(2));
        return -1;
    }
    {
        EngineLockGuard hold;
        stream->kind = kind;
    }
    return PostAndWait(node, kRequestOpen, 0, resolved) == 0 ? 1 : -1;
}

void PostIfGiven(ObjectNode* node, int id, uint8_t code) {
    if (ArgGiven(id)) PostAudioRequest(node, code, static_cast<int32_t>(ArgValue(id, 0)));
}

// Frees a deleted sound's record and stream, or keeps them when a request
// that names the node may still be waiting in the ring.
void ReleaseDeletedSound(ObjectNode* node, bool unloaded) {
    SoundStream* stream = SoundStreamOf(node);
    {
        EngineLockGuard hold;
        DetachNode(node);
        // A thread that has ended reads the ring no more.
        if (!unloaded && SoundThreadState != 0) unloaded = true;
        if (unloaded && stream != nullptr) DiscardSoundStream(stream);
    }
    if (!unloaded) return;
    std::free(stream);
    node->Payload = nullptr;
    FreeObjectNode(node);
}

}  // namespace

int32_t RunSoundCommand() {
    if (FetchCommandArguments(kCommandSound) != 0) return -1;
    if (SoundMode == 0) return 0;
    char path[kObjectFolderBytes];
    ObjectNode* node = nullptr;
    const int32_t group = FindSoundNode(path, &node);
    if (group < 0) return -1;
    const bool hasFile = ArgGiven(2);
    // A group only scales and pauses its sounds: it never plays a file.
    if (group == 1 && hasFile) {
        ReportScriptError(kErrorSoundGroupWithFile, 1, CommandNameOf(kCommandSound));
        return -1;
    }
    if (node == nullptr) {
        if (group == 0 && !hasFile) return 0;
        node = CreateSoundNode(path, static_cast<uint8_t>(group));
        if (node == nullptr) return -1;
    }
    SoundStream* stream = SoundStreamOf(node);
    if (stream == nullptr) return -1;

    if (hasFile) {
        const int32_t opened = OpenSoundFile(node, stream);
        if (opened <= 0) return opened;
    }
    if (ArgGiven(1)) {
        int32_t level;
        {
            EngineLockGuard hold;
            stream->audible = static_cast<uint8_t>(ArgValue(1, 0));
            level = stream->level;
        }
        // Posted after the lock is left: a full ring's box must not hold up
        // the sound thread.
        PostAudioRequest(node, kRequestSetVolume, level);
    }
    PostIfGiven(node, 6, kRequestSetStartPos);
    PostIfGiven(node, 7, kRequestSetLoopStart);
    PostIfGiven(node, 8, kRequestSetLoopEnd);
    if (ArgGiven(9)) {
        // Read by the sound thread only where it tracks positions.
        stream->playCount = static_cast<int32_t>(ArgValue(9, 0));
        stream->givenPlayCount = stream->playCount;
        PostAudioRequest(node, kRequestSetLoopCount, stream->playCount);
    }
    PostIfGiven(node, 11, kRequestSetPan);
    PostIfGiven(node, 12, kRequestSetPitch);
    PostIfGiven(node, 13, kRequestNoOp);
    // With a play in the same command the level is where the fade goes.
    PostIfGiven(node, 10, ArgGiven(3) ? kRequestSetFadeTarget : kRequestSetVolume);
    if (ArgGiven(3)) {
        const int32_t fadeTime = static_cast<int32_t>(ArgValue(5, 0));
        if (ArgValue(3, 0) == 1) {
            if (PostAndWait(node, kRequestPlay, fadeTime) != 0) return -1;
        } else {
            PostAudioRequest(node, kRequestFadeOut, fadeTime);
        }
    }
    if (ArgGiven(4) && PostAndWait(node, kRequestPause, ArgValue(4, 0) == 1 ? 1 : 0) != 0) return -1;
    return 0;
}

void DeleteSoundObject(ObjectNode* node) {
    const int32_t slot = PostAudioRequest(node, kRequestUnload, 0);
    // The ring is served in order: once the unload is done, nothing posted
    // before it can name the node.
    ReleaseDeletedSound(node, slot >= 0 && WaitAudioRequest(slot) == 0);
}

void DeleteSoundChildren(ObjectNode* node) {
    ObjectNode* child = node->FirstChild;
    while (child != nullptr) {
        ObjectNode* next = child->NextSibling;
        if (child->Group != 0) DeleteSoundChildren(child);
        DeleteSoundObject(child);
        child = next;
    }
}

void DeleteSoundTree(ObjectNode* node) {
    DeleteSoundChildren(node);
    DeleteSoundObject(node);
}

int32_t RunSoundDeleteCommand() {
    if (FetchCommandArguments(kCommandSoundDelete) != 0) return -1;
    char path[kObjectFolderBytes];
    ObjectNode* node = nullptr;
    const int32_t group = FindSoundNode(path, &node);
    if (group < 0) return -1;
    if (node == nullptr) return 0;
    if (group == 1)
        DeleteSoundTree(node);
    else
        DeleteSoundObject(node);
    return 0;
}
