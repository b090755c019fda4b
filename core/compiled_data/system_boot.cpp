#include "core/compiled_data/system_boot.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/compiled_data/compiled_data_command_table.h"
#include "core/compiled_data/compiled_data_commands.h"
#include "core/compiled_data/compiled_data_error_texts.h"
#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/compiled_data/compiled_data_variables.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "script/script_code.h"
#include "script/script_task.h"
#include "script/variables.h"

namespace {

// The task frames a label's depths index into.
constexpr uint32_t kMaxLabelIfDepth = kIfFrameCount - 1;
constexpr uint32_t kMaxLabelLoopDepth = kLoopFrameCount - 1;

// Compiled scripts come from the same sources as the other compiled files;
// the script machine reports their absence itself. A pack that cannot be
// opened is reported as for every compiled file, and an entry that could
// not be read has been reported by its loader.
int32_t ReadScriptFile(const char* name, uint8_t** data, size_t* size) {
    std::vector<uint8_t> file;
    switch (ReadCompiledFileQuietly(name, file)) {
    case CompiledFileRead::kLoaded:
        break;
    case CompiledFileRead::kPackUnopenable:
        ReportUnopenablePack(name);
        return kScriptReadReported;
    case CompiledFileRead::kUnreadable:
        return kScriptReadReported;
    default:
        return -1;
    }
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(file.empty() ? 1 : file.size()));
    if (copy == nullptr) return -1;
    if (!file.empty()) std::memcpy(copy, file.data(), file.size());
    *data = copy;
    *size = file.size();
    return 0;
}

int32_t PrimeSystemTask() {
    const int32_t index = FindLabel(kSystemStartLabel, sizeof kSystemStartLabel - 1);
    if (index < 0) {
        ReportError(kErrorLabelNotFound, 1, kSystemStartLabel);
        return -1;
    }
    const LabelRecord& label = LabelTable[index];
    ObjectNode* node = TaskRoot != nullptr ? FindObjectByPath(TaskRoot, kSystemTaskName, kLookupLeaf) : nullptr;
    if (node == nullptr || node->Payload == nullptr) return -1;
    // Depths that no task frame can hold would send the first block command
    // outside the task's frames.
    if (label.IfDepth > kMaxLabelIfDepth || label.LoopDepth > kMaxLabelLoopDepth) {
        ReportDamagedCompiledFile(kLabelTableFileName);
        return -1;
    }
    auto* task = static_cast<ScriptTask*>(node->Payload);
    return PrimeTaskAt(task, label.Script, label.Instruction, label.IfDepth, label.LoopDepth) == 0 ? 0 : -1;
}

}  // namespace

int32_t BootSystemScript() {
    // The error texts come first, so that every later report shows the
    // project's texts.
    if (LoadErrorMessages() != 0) return -1;
    if (LoadCommandDefinitions() != 0) return -1;
    if (LoadVariableTableHeader() != 0) return -1;
    if (LoadScriptFileList() != 0) return -1;
    if (LoadVariableDefinitions() != 0) return -1;
    SetScriptFileReader(ReadScriptFile);
    if (InitDeclaredVariables(-1) != 0) return -1;
    if (LoadLabelTable() != 0) return -1;
    SetLoadTimeLabelLookup(FindLabel);
    return PrimeSystemTask();
}

void ReleaseBootData() {
    SetLoadTimeLabelLookup(nullptr);
    ReleaseLabelTable();
    ReleaseVariableDefinitions();
    ReleaseScriptCodeTable();
    ReleaseScriptFileList();
    ReleaseVariableTable();
    ReleaseCommandDefinitions();
    ClearProjectErrorTexts();
}
