#include "script/save_data/save_command.h"

#include <cstdio>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/sjis.h"
#include "core/startup/user_settings.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_file_writer.h"
#include "script/save_data/save_messages.h"
#include "script/script_errors.h"

namespace {

constexpr int kParamName = 0;
constexpr int kParamSlot = 1;
constexpr int kParamDataNumber = 2;
constexpr int kParamVariable = 3;
constexpr int kParamLayer = 4;
constexpr int kParamLayerSuffix = 5;
constexpr int kFirstFlag = 6;   // 6..9 integer, 10..13 float, 14..17 string; class 1..4 each
constexpr int64_t kPackSlots = 99999;

bool OutOfRange(int id, int64_t value, int64_t low, int64_t high) {
    if (value >= low && value <= high) return false;
    ReportScriptError(kErrorRangeTwoSided, 1, CommandNameOf(kCommandSave), ParamNameOf(kCommandSave, id), value, low,
                      high);
    return true;
}

bool EndsWithSd(const char* name, size_t n) {
    return n >= 3 && name[n - 3] == '.' && (name[n - 2] | 0x20) == 's' && (name[n - 1] | 0x20) == 'd';
}

}  // namespace

int32_t CompleteSaveFileName(uint8_t command, char* name, char* out, size_t outCap) {
    bool separator = false;
    for (size_t i = 0; name[i] != '\0'; ++i) {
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

int32_t RunSaveCommand() {
    if (FetchCommandArguments(kCommandSave) != 0) return -1;
    // Both numbers index tables: refuse before anything changes.
    if (ArgGiven(kParamSlot) && ArgValue(kParamSlot, 0) != kPackSlots &&
        OutOfRange(kParamSlot, ArgValue(kParamSlot, 0), 0, kMemorySaveSlotCount - 1))
        return -1;
    if (ArgGiven(kParamDataNumber) && OutOfRange(kParamDataNumber, ArgValue(kParamDataNumber, 0), 1, kSaveDataNumbers))
        return -1;

    if (ArgGiven(kParamLayer)) {
        // Layer images are saved once layers exist; until then no layer can
        // be found under the layer root.
        char layer[kPathBytes + 24];
        if (ArgGiven(kParamLayerSuffix))
            std::snprintf(layer, sizeof layer, "%s.%lld", ArgText(kParamLayer),
                          static_cast<long long>(ArgValue(kParamLayerSuffix, 0)));
        else
            std::snprintf(layer, sizeof layer, "%s", ArgText(kParamLayer));
        ReportScriptError(kErrorSaveLayerMissing, 1, CommandNameOf(kCommandSave), layer);
        return -1;
    }

    uint32_t variable = 0;
    int64_t element = 0;
    bool whole = false;
    if (ArgGiven(kParamVariable)) {
        const uint8_t k = ArgumentSlotById[kParamVariable];
        variable = ArgumentSlots.Variable[k];
        element = ArgumentSlots.Element[k];
        whole = ArgumentSlots.ReferenceFlag[k] == 1;
    }

    bool writing = false;
    char path[kSavePathBytes + kSaveNameMaxBytes + 8] = {};
    char* name = ArgGiven(kParamName) ? ArgumentSlots.Text[ArgumentSlotById[kParamName]] : nullptr;
    if (name != nullptr) {
        if (CompleteSaveFileName(kCommandSave, name, path, sizeof path) != 0) return -1;
        writing = true;
    }

    int64_t slot = -1;
    if (ArgGiven(kParamSlot)) {
        if (ArgValue(kParamSlot, 0) == kPackSlots) return PackMemorySlots();
        slot = ArgValue(kParamSlot, 0);
        writing = true;
    }

    if (ArgGiven(kParamDataNumber)) {
        const auto dataNumber = static_cast<uint32_t>(ArgValue(kParamDataNumber, 0));
        if (SaveDataCache.Length[dataNumber - 1] != 0) {
            ReportScriptError(kErrorSaveAlreadyPending, 1, CommandNameOf(kCommandSave),
                              ParamNameOf(kCommandSave, kParamDataNumber), static_cast<int64_t>(dataNumber));
            return -1;
        }
        int variableClass = 0;
        int type = 0;
        for (int id = kFirstFlag; id < kFirstFlag + 12; ++id) {
            if (!ArgGiven(id)) continue;
            const int flagClass = (id - kFirstFlag) % 4 + 1;
            const int flagType = (id - kFirstFlag) / 4 + 1;
            if (flagClass > variableClass) variableClass = flagClass;
            if (flagType > type) type = flagType;
        }
        const SaveBlockResult built =
            type == 0 ? BuildVariableSaveBlock(dataNumber, variable, whole, element)
                      : BuildVariableListSaveBlock(dataNumber, static_cast<uint8_t>(variableClass),
                                                   static_cast<uint8_t>(type));
        if (built != SaveBlockResult::kBuilt) return -1;
    }

    if (!writing) return 0;
    if (slot >= 0) return WritePendingBlocksToSlot(static_cast<uint32_t>(slot));
    return WritePendingBlocksToFile(path, name);
}

int32_t RunClearSaveCacheCommand() {
    ClearSaveDataCache(-1);
    return 0;
}
