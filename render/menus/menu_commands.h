// The menu commands: 62 defines or changes a menu item, 63 opens a popup
// menu of a definition at the cursor, 64 deletes definitions, 65 reads an
// item; 66, 67 and 68 are reserved.
#pragma once

#include <cstdint>

struct ObjectNode;

inline constexpr uint32_t kErrorMenuItemWithoutPriority = 100240;
inline constexpr uint32_t kErrorMenuItemWithoutText = 100260;

int32_t RunMenuItemCommand();
int32_t RunMenuShowCommand();
int32_t RunMenuDeleteCommand();
int32_t RunMenuQueryCommand();
int32_t RunReservedCommand66();
int32_t RunReservedCommand67();
int32_t RunReservedCommand68();

// The node leaves its tree and goes with its item record and text.
void FreeMenuNode(ObjectNode* node);
// Every descendant of the node, deepest first.
void DeleteMenuChildren(ObjectNode* node);
// The node with every descendant.
void DeleteMenuSubtree(ObjectNode* node);
