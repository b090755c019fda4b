// Pausing releases a sound's buffer and keeps its position; resuming builds
// the buffer again and continues from there.
#include "core/engine_state.h"
#include "core/object_tree.h"
#include "platform/time_api.h"
#include "sound/levels/sound_levels.h"
#include "sound/sound_stream.h"
#include "sound/sound_system.h"

namespace {

// A pause stamp of 0 means "not paused", so a clock reading 0 counts as 1.
uint32_t PauseStamp() {
    const uint32_t now = platform::QueryTimeMs();
    return now != 0 ? now : 1;
}

}  // namespace

// The node itself counts even without a name; the climb stops at the first nameless ancestor. 0xFF
// is the neutral start for the AND, so a chain without streams answers 255, not 1.
int32_t IsAudibleUpTree(ObjectNode* node) {
    int32_t audible = 0xFF;
    for (ObjectNode* n = node; n != nullptr; n = n->Parent) {
        if (n != node && !HasSoundName(n)) break;
        SoundStream* stream = SoundStreamOf(n);
        if (stream != nullptr) audible &= stream->audible;
    }
    return audible;
}

// One paused ancestor is enough to make the answer nonzero. The climb follows the same naming rule
// as IsAudibleUpTree.
int32_t IsPausedUpTree(ObjectNode* node) {
    int32_t paused = 0;
    for (ObjectNode* n = node; n != nullptr; n = n->Parent) {
        if (n != node && !HasSoundName(n)) break;
        SoundStream* stream = SoundStreamOf(n);
        if (stream != nullptr) paused |= stream->paused;
    }
    return paused;
}

// A stream that is not active or already carries a pause stamp is left as it is with result 0, so
// pausing twice does not count the position twice.
int32_t PauseSoundStream(ObjectNode* node) {
    SoundStream* stream = SoundStreamOf(node);
    if (stream == nullptr || stream->state < kSoundFadingIn || stream->pausedAt != 0) return 0;
    // During a halt the sound is silenced and set idle; no position is kept to resume from.
    if (HaltFlag != 0) {
        SilenceAtStartLevel(node);
        stream->state = kSoundIdle;
        return 0;
    }
    // Without a device a missing buffer is normal; with one it is an error.
    if (stream->buffer == 0) return DirectSoundDevice == 0 ? 0 : -410;
    uint32_t play = 0, write = 0;
    if (!platform::GetSoundBufferCursors(stream->buffer, &play, &write)) return -420;
    // The buffer is a ring, so a cursor behind the last one has wrapped: with 1000 bytes, last
    // cursor 900 and play cursor 100, -800 + 1000 = 200 bytes were played. This holds for less
    // than one full turn between readings.
    int64_t played = static_cast<int64_t>(play) - stream->lastPlayCursor;
    if (play < stream->lastPlayCursor) played += stream->bufferBytes;
    stream->playPosition += played;
    stream->lastPlayCursor = play;
    // The cursor has to be read before this, because the position is lost with the buffer.
    ReleaseSoundBuffer(stream);
    stream->pausedAt = PauseStamp();
    return 0;
}

// Rebuilds the stream in a fixed order: position, reopen, first half of data, level, pan and
// pitch, then play. The settings need the new buffer and are made before it becomes audible.
int32_t ResumeSoundStream(ObjectNode* node) {
    SoundStream* stream = SoundStreamOf(node);
    if (stream == nullptr || stream->state < kSoundFadingIn || stream->pausedAt == 0) return 0;
    stream->halfWrittenLast = 1;
    // The byte position becomes the start time in milliseconds, and the byte counters restart from
    // 0 for the reopened stream.
    stream->startPosition = static_cast<int32_t>(SoundBytesToMs(stream, stream->playPosition));
    stream->playPosition = 0;
    stream->lastPlayCursor = 0;
    stream->spillLength = 0;
    stream->pendingSilence = 0;
    // Whatever buffers are still held go first, so the reopen cannot fail
    // for finding them.
    ReleaseSoundBuffer(stream);
    // Held across the reopen and put back, so the loop ends where it did before the pause.
    const int32_t loopEnd = stream->loopEnd;
    int32_t result = OpenSoundStream(stream);
    if (result != 0) return result;
    stream->loopEnd = loopEnd;
    result = PrepareFirstHalf(stream);
    if (result != 0) return result;
    // The target is set here, not the momentary level; a sound still fading gets its level from
    // the next fade step.
    ApplySoundLevel(node, stream->fadeTarget);
    SetBufferPan(stream, stream->pan);
    SetSoundPitch(stream, stream->pitch);
    if (DirectSoundDevice != 0) {
        if (stream->buffer == 0) return -430;
        if (!platform::PlaySoundBufferLooping(stream->buffer)) return -440;
    }
    // Cleared last: after any error above, the stamp stays and the sound still counts as paused.
    stream->pausedAt = 0;
    return 0;
}

// A resume that is not allowed yet returns 0, not an error. Values other than 0 and 1 do nothing.
int32_t SetSoundPaused(ObjectNode* node, int32_t pause) {
    if (pause == 1) return PauseSoundStream(node);
    // While the focus rule holds the tree, only the rule itself resumes it.
    if (pause == 0 && SoundFocusPaused == 0 && IsAudibleUpTree(node) == 1 && IsPausedUpTree(node) == 0)
        return ResumeSoundStream(node);
    return 0;
}

// Each node comes before its children. When a group node itself fails, its children are skipped
// even with keepGoing, which goes on to the next sibling.
int32_t SetSoundTreePaused(ObjectNode* first, int32_t pause, bool keepGoing) {
    int32_t firstError = 0;
    for (ObjectNode* node = first; node != nullptr; node = node->NextSibling) {
        int32_t result = SetSoundPaused(node, pause);
        if (result == 0 && node->Group != 0) result = SetSoundTreePaused(node->FirstChild, pause, keepGoing);
        if (result != 0) {
            if (!keepGoing) return result;
            if (firstError == 0) firstError = result;
        }
    }
    return firstError;
}

// The children follow only if the node itself succeeded.
int32_t SetSoundPauseState(ObjectNode* node, int32_t pause) {
    const int32_t result = SetSoundPaused(node, pause);
    if (result != 0) return result;
    if (node != nullptr && node->Group != 0) return SetSoundTreePaused(node->FirstChild, pause);
    return 0;
}

// The sound must already be started: PauseSoundStream ignores an idle stream and needs the
// buffer's cursor.
int32_t HoldStartedSoundIfPaused(ObjectNode* node) {
    if (IsPausedUpTree(node) == 0 && SoundFocusPaused == 0) return 0;
    return PauseSoundStream(node);
}
