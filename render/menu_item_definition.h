// A menu definition item, the payload of every node of the menu tree.
#pragma once

#include <cstddef>
#include <cstdint>

struct ObjectNode;

inline constexpr size_t kMenuTextBytes = 261;

struct MenuItemDefinition {
    char* Text;        // 261-byte buffer; an empty text makes a separator
    uint8_t Visible;
    int16_t Enable;
    uint8_t Check;
    int64_t ItemId;    // the low 32 bits are the menu command id
};

// Gives the node a new item with the text, visible and enabled. None for a
// missing node; none and fatal 100010 when memory runs out.
MenuItemDefinition* AttachStringPayload(ObjectNode* node, const char* text);
