// For now a task is the least the task tree needs: a zeroed, enabled record.
// Its frames, code and registers come with the task runner.
#include "script/script_task.h"

#include <cstdlib>

#include "core/error_report.h"
#include "core/object_tree.h"

ScriptTask* AttachScriptPayload(ObjectNode* node) {
    auto* task = static_cast<ScriptTask*>(std::calloc(1, sizeof(ScriptTask)));
    if (task == nullptr) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return nullptr;
    }
    task->Enable1 = 1;
    task->Enable2 = 1;
    node->Payload = task;
    return task;
}
