// The execution state of one script task, the payload of every node of the
// task tree (groups included). Only the leading fields the task tree needs
// at start-up are here so far, in their final order; the task runner grows
// the rest.
#pragma once

#include <cstdint>

struct ObjectNode;

struct ScriptTask {
    uint8_t SystemTask;        // 1 only for the task "SYSTEM"
    uint8_t TextEnd;
    uint32_t MessageWords[2];
    uint8_t Enable1;           // the task (a group: its subtree) runs while Enable1 & Enable2
    uint8_t Enable2;
};

// Gives the node a new zeroed task, enabled. None when it cannot be
// allocated (fatal 100010).
ScriptTask* AttachScriptPayload(ObjectNode* node);
