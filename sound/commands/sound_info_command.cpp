// Command 91: one property of a sound object into a variable element, and
// the level meters it reads at the play cursor.
#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/object_tree.h"
#include "platform/sound_api.h"
#include "script/arguments.h"
#include "script/variables.h"
#include "sound/commands/sound_commands.h"
#include "sound/sound_stream.h"

namespace {

// Ids 1 to 22 select properties and 23 names the variable element that takes the answer, so
// neither loop in the command may include it.
constexpr int kResultId = 23;

// Both level meters end here. The format check also bounds the read: two channels of 16 bits make
// 4 bytes, exactly the size of frame, so a wider format must not pass without a larger array.
int32_t ReadMeter(const SoundStream* stream, bool second) {
    if (stream == nullptr || stream->buffer == 0) return -1;
    const uint16_t channels = stream->format.channels;
    const uint16_t bits = stream->format.bitsPerSample;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return -1;
    const uint32_t sampleBytes = bits / 8u;
    uint8_t frame[4];
    if (!platform::ReadSoundBufferAtPlayCursor(stream->buffer, channels * sampleBytes, frame)) return -1;
    // For mono the second channel falls back to the first sample, so both meters give the same
    // value.
    const uint8_t* sample = frame + (second && channels == 2 ? sampleBytes : 0);
    // 8-bit samples are unsigned with silence at 128, so byte 0 gives 128. 16-bit samples are
    // signed and little-endian: bytes 00 80 give -32768, whose absolute value 32768 fits because
    // the value is widened to 32 bits first.
    const int32_t value = bits == 8 ? sample[0] - 128 : static_cast<int16_t>(sample[0] | sample[1] << 8);
    return std::abs(value);
}

// One property as it stands now; read under EngineLock.
struct Property {
    int64_t number = 0;
    bool isText = false;
    char text[kSoundFileNameBytes] = {};
};

// Copies the property out by value, so the result can be used after the lock is gone. An id
// without a case leaves the number at 0.
Property ReadProperty(int id, const SoundStream* s) {
    Property p;
    switch (id) {
    case 1: p.number = s->kind != 0 ? 1 : 0; break;
    case 2: p.number = s->audible; break;
    // The range test relies on the order of the state constants: every state from fading in to
    // fading out counts as active.
    case 3: p.number = s->state >= kSoundFadingIn && s->state <= kSoundFadingOut ? 1 : 0; break;
    case 4: p.number = s->paused; break;
    case 5: p.number = s->level; break;
    case 6: p.number = s->pan; break;
    case 7: p.number = s->pitch; break;
    case 8:
        p.isText = true;
        std::memcpy(p.text, s->fileName, sizeof p.text);
        // Ends the text even when the stored name fills the whole array.
        p.text[sizeof p.text - 1] = '\0';
        break;
    case 9: p.number = s->kind; break;
    case 10: p.number = s->startPosition; break;
    case 11: p.number = s->loopStart; break;
    case 12: p.number = s->loopEnd; break;
    case 13: p.number = s->playCount; break;
    case 14: p.number = s->passesDone; break;
    case 15: p.number = SoundBytesToMs(s, s->playPosition); break;
    case 16: p.number = s->length; break;
    case 17: p.number = s->format.channels; break;
    case 18: p.number = s->format.bitsPerSample; break;
    case 19: p.number = s->format.samplesPerSec; break;
    case 20: p.number = GetSoundLevelLeft(s); break;
    case 21: p.number = GetSoundLevelRight(s); break;
    case 22: p.number = s->pcmSource; break;
    default: break;
    }
    return p;
}

// A store reports a variable of the wrong type (101140) itself: it is made
// after the lock has been left, so its box cannot hold up the sound thread.
void StoreProperty(uint32_t variable, int64_t element, const Property& p) {
    if (p.isText)
        StoreStringElement(variable, element, p.text);
    else
        StoreNumberElement(variable, element, p.number);
}

}  // namespace

int32_t GetSoundLevelLeft(const SoundStream* stream) { return ReadMeter(stream, false); }
int32_t GetSoundLevelRight(const SoundStream* stream) { return ReadMeter(stream, true); }

// Returns -1 when fetching the arguments or resolving the path fails; a sound that does not exist
// is no error.
int32_t RunSoundInfoCommand() {
    if (FetchCommandArguments(kCommandSoundInfo) != 0) return -1;
    const char* name = ArgText(0);
    char path[kObjectFolderBytes];
    const int32_t group = ResolveObjectPath(path, sizeof path, name != nullptr ? name : "", SoundFolder, 0);
    if (group < 0) return -1;
    const uint8_t resultSlot = ArgumentSlotById[kResultId];
    const uint32_t variable = resultSlot != 0 ? ArgumentSlots.Variable[resultSlot] : UINT32_MAX;
    const int64_t element = resultSlot != 0 ? ArgumentSlots.Element[resultSlot] : -1;

    ObjectNode* node = FindObjectByPath(SoundRoot, path, group == 1 ? kLookupGroup : kLookupLeaf);
    // The root is a container and no sound, so a path that leads to it counts as no match.
    if (node == SoundRoot) node = nullptr;
    SoundStream* stream = SoundStreamOf(node);
    if (stream == nullptr) {
        // For a missing sound the result is cleared according to the variable's type: empty text
        // for a string, 0 for an integer or float. Any other type is left alone.
        const VariableRecord* record = FindVariable(variable);
        if (record != nullptr && record->Type == kVarString)
            StoreStringElement(variable, element, "");
        else if (record != nullptr && (record->Type == kVarInt || record->Type == kVarFloat))
            StoreNumberElement(variable, element, 0);
        return 0;
    }

    auto store = [&](int id) {
        Property p;
        {
            EngineLockGuard hold;
            p = ReadProperty(id, stream);
        }
        StoreProperty(variable, element, p);
    };
    // Among ids 1 to 7 the lowest one given wins and ends the command: with 2 and 5 both present,
    // only 2 is stored.
    for (int id = 1; id <= 7; ++id) {
        if (ArgGiven(id)) {
            store(id);
            return 0;
        }
    }
    // Every other property present goes into the same element: the last wins.
    static constexpr int kLaterOrder[] = {9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    // The order of the list decides, not the order in the script: with 8 and 9 both given, 9 is
    // stored first and the file name of 8 remains.
    for (int id : kLaterOrder)
        if (ArgGiven(id)) store(id);
    return 0;
}
