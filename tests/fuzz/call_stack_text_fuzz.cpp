// Decodes arbitrary bytes as a task's position text, as an edited save file
// gives them: every text is refused or restored within the frame tables,
// and a restored position encodes to a text that decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/compiled_data/compiled_data_scripts.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "script/commands/call_stack_text.h"
#include "script/script_task.h"

namespace {

const char* const kScriptNames[3] = {"main.vts", "sub.vts", "a"};

ObjectNode* NewNode() { return static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptFileNames = kScriptNames;
    ScriptCount = 3;
    ObjectNode* node = NewNode();
    ScriptTask* task = AttachScriptPayload(node);
    ErrorDialogShown.store(1);  // reports stay quiet: no dialog in a fuzzer
    const int32_t read = DecodeCallStackText(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), task);
    if (read > 0) {
        if (task->IfDepth < 0 || static_cast<int>(task->IfDepth) >= kIfFrameCount || task->CallDepth < 0 ||
            task->CallDepth >= kCallFrameCount || task->LoopDepth < 0 || task->LoopDepth >= kLoopFrameCount ||
            static_cast<size_t>(read) > size || task->ScriptNumber >= ScriptCount)
            std::abort();
        static char text[kCallStackTextBytes];
        const int32_t length = EncodeCallStackText(text, task);
        ObjectNode* other = NewNode();
        ScriptTask* copy = AttachScriptPayload(other);
        if (length <= 0 || DecodeCallStackText(text, static_cast<uint32_t>(length), copy) != length) std::abort();
        static char again[kCallStackTextBytes];
        if (EncodeCallStackText(again, copy) != length || std::memcmp(text, again, static_cast<size_t>(length)) != 0)
            std::abort();
        FreeScriptTask(copy);
        std::free(other);
    }
    FreeScriptTask(task);
    std::free(node);
    HaltFlag = 0;
    return 0;
}
