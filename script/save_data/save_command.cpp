/*
 * Runs the save command and the command that drops its pending blocks. Arguments are checked
 * first, then at most one block is built for the given data number and left in the shared
 * SaveDataCache, and last the whole cache goes to a memory slot or a file. A save that gives
 * neither a slot nor a file name stops after building, so several saves can gather blocks under
 * different data numbers for a later one to write out together.
 */
#include "script/save_data/save_command.h"

#include <cstdio>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "core/startup/user_settings.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_file_writer.h"
#include "script/save_data/save_messages.h"
#include "script/script_errors.h"

namespace {

constexpr int kFirstFlag = 6;   // 6..9 integer, 10..13 float, 14..17 string; class 1..4 each
constexpr int64_t kPackSlots = 99999;

bool OutOfRange(int id, int64_t value, int64_t low, int64_t high) {
    if (value >= low && value <= high) return false;
    ReportScriptError(kErrorRangeTwoSided, 1, CommandNameOf(kCommandSave), ParamNameOf(kCommandSave, id), value, low,
                      high);
    return true;
}

// A layer's current picture; a layer without pixels (a new record, a
// group of no area) saves as the 1 x 1 blank picture. Pixel rows are
// Width pixels apart, as every reader of layer pixels takes them.
SaveBlockResult BuildLayerSaveBlock(uint32_t dataNumber, const LayerImage* image) {
    // A side above kMaxImageSide counts as having no pixels too, so such a layer is saved as the
    // blank picture and the save goes on.
    const bool hasPixels = image->CurrentPixels != nullptr && image->Width >= 1 && image->Height >= 1 &&
                           image->Width <= kMaxImageSide && image->Height <= kMaxImageSide;
    if (!hasPixels) return BuildImageSaveBlock(dataNumber, 1, 1, nullptr);
    return BuildImageSaveBlock(dataNumber, static_cast<uint32_t>(image->Width), static_cast<uint32_t>(image->Height),
                               reinterpret_cast<const uint32_t*>(image->CurrentPixels), image->HasAlpha);
}

// The dot is 0x2E, below the range of a Shift-JIS second byte, so a match cannot begin inside a
// two-byte character. OR with 0x20 folds case: 'S' 0x53 becomes 's' 0x73.
bool EndsWithSd(const char* name, size_t n) {
    return n >= 3 && name[n - 3] == '.' && (name[n - 2] | 0x20) == 's' && (name[n - 1] | 0x20) == 'd';
}

}  // namespace

int32_t CompleteSaveFileName(uint8_t command, char* name, char* out, size_t outCap) {
    bool separator = false;
    for (size_t i = 0; name[i] != '\0'; ++i) {
        // The second byte of a pair can equal '\' (0x5C) or a letter A..Z, so it is stepped over,
        // neither changed nor taken for a separator. A lead byte with nothing after it is handled
        // as a single byte, which keeps the loop from running past the terminator.
        if (IsLeadByte(static_cast<uint8_t>(name[i])) && name[i + 1] != '\0') {
            ++i;
            continue;
        }
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
        if (name[i] == '/') name[i] = '\\';
        if (name[i] == '\\') separator = true;
    }
    const size_t n = std::strlen(name);
    if (n > kSaveNameMaxBytes) {
        ReportScriptError(kErrorSaveNameTooLong, 1, CommandNameOf(command), name);
        return -1;
    }
    if (separator) {
        ReportScriptError(kErrorSaveNameSeparator, 1, CommandNameOf(command), name);
        return -1;
    }
    std::snprintf(out, outCap, "%s%s%s", SavePath, name, EndsWithSd(name, n) ? "" : ".sd");
    return 0;
}

SaveVariableArgument FetchSaveVariableArgument() {
    SaveVariableArgument a;
    if (ArgGiven(kSaveParamVariable)) {
        // The parameter id is mapped to its argument slot first. A reference flag of 1 asks for
        // the whole variable, and the block builders then ignore the element.
        const uint8_t k = ArgumentSlotById[kSaveParamVariable];
        a.variable = ArgumentSlots.Variable[k];
        a.element = ArgumentSlots.Element[k];
        a.whole = ArgumentSlots.ReferenceFlag[k] == 1;
    }
    return a;
}

int32_t FindSaveLayer(uint8_t command, ObjectNode** node, char* path, size_t cap) {
    char name[kLayerNameBytes] = {};
    *node = nullptr;
    BuildLayerName(name, sizeof name, ArgText(kSaveParamLayer), ArgGiven(kSaveParamLayerSuffix),
                   ArgValue(kSaveParamLayerSuffix, 0));
    const int32_t group = ResolveObjectPath(path, cap, name, GraphicsFolder, 0);
    if (group < 0) return -1;
    ObjectNode* found = FindObjectByPath(GraphicsRoot, path, group);
    // The root stands for the whole screen and is never replaced.
    if (found == nullptr || found == GraphicsRoot || found->Payload == nullptr) {
        ReportScriptError(kErrorSaveLayerMissing, 1, CommandNameOf(command), path);
        return -1;
    }
    *node = found;
    return 0;
}

int32_t RunSaveCommand() {
    if (FetchCommandArguments(kCommandSave) != 0) return -1;
    // Both numbers index tables: refuse before anything changes.
    if (ArgGiven(kSaveParamSlot) && ArgValue(kSaveParamSlot, 0) != kPackSlots &&
        OutOfRange(kSaveParamSlot, ArgValue(kSaveParamSlot, 0), 0, kMemorySaveSlotCount - 1))
        return -1;
    if (ArgGiven(kSaveParamDataNumber) && OutOfRange(kSaveParamDataNumber, ArgValue(kSaveParamDataNumber, 0), 1, kSaveDataNumbers))
        return -1;

    // Looked up even when no data number is given, so a missing layer fails the command before
    // anything is built.
    const LayerImage* layer = nullptr;
    if (ArgGiven(kSaveParamLayer)) {
        ObjectNode* node = nullptr;
        char layerPath[kLayerNameBytes] = {};
        if (FindSaveLayer(kCommandSave, &node, layerPath, sizeof layerPath) != 0) return -1;
        layer = static_cast<const LayerImage*>(node->Payload);
    }
    const SaveVariableArgument target = FetchSaveVariableArgument();

    bool writing = false;
    char path[kSavePathBytes + kSaveNameMaxBytes + 8] = {};
    char* name = ArgGiven(kSaveParamName) ? ArgumentSlots.Text[ArgumentSlotById[kSaveParamName]] : nullptr;
    if (name != nullptr) {
        if (CompleteSaveFileName(kCommandSave, name, path, sizeof path) != 0) return -1;
        writing = true;
    }

    int64_t slot = -1;
    if (ArgGiven(kSaveParamSlot)) {
        // Packing ends the command here: no other block is built and no file is written, and the
        // packed block stays pending for a later save.
        if (ArgValue(kSaveParamSlot, 0) == kPackSlots) return PackMemorySlots();
        slot = ArgValue(kSaveParamSlot, 0);
        writing = true;
    }

    if (ArgGiven(kSaveParamDataNumber)) {
        const auto dataNumber = static_cast<uint32_t>(ArgValue(kSaveParamDataNumber, 0));
        // A pending number is refused, not replaced: it must be written out or cleared first. The
        // builders store their block pointer without freeing an earlier one, so they rely on this
        // test.
        if (SaveDataCache.Length[dataNumber - 1] != 0) {
            ReportScriptError(kErrorSaveAlreadyPending, 1, CommandNameOf(kCommandSave),
                              ParamNameOf(kCommandSave, kSaveParamDataNumber), static_cast<int64_t>(dataNumber));
            return -1;
        }
        int variableClass = 0;
        int type = 0;
        for (int id = kFirstFlag; id < kFirstFlag + 12; ++id) {
            if (!ArgGiven(id)) continue;
            // Class and type each take their highest value among the given flags, separately. Flag
            // 11 alone gives (11 - 6) % 4 + 1 = class 2 and (11 - 6) / 4 + 1 = type 2, float;
            // flags 9 (class 4, integer) and 10 (class 1, float) together give class 4, float.
            const int flagClass = (id - kFirstFlag) % 4 + 1;
            const int flagType = (id - kFirstFlag) / 4 + 1;
            if (flagClass > variableClass) variableClass = flagClass;
            if (flagType > type) type = flagType;
        }
        SaveBlockResult built;
        // List flags win over a layer, and a layer over a variable; with none of them given,
        // element 0 of variable 0 is saved.
        if (type != 0)
            built = BuildVariableListSaveBlock(dataNumber, static_cast<uint8_t>(variableClass),
                                               static_cast<uint8_t>(type));
        else if (layer != nullptr)
            built = BuildLayerSaveBlock(dataNumber, layer);
        else
            built = BuildVariableSaveBlock(dataNumber, target.variable, target.whole, target.element);
        if (built != SaveBlockResult::kBuilt) return -1;
    }

    if (!writing) return 0;
    // A slot wins when a file name is given as well; the name has then only been checked.
    if (slot >= 0) return WritePendingBlocksToSlot(static_cast<uint32_t>(slot));
    return WritePendingBlocksToFile(path, path);
}

int32_t RunClearSaveCacheCommand() {
    ClearSaveDataCache(-1);
    return 0;
}
