/*
 * Joins a command's name and suffix into a layer name, resolves that to a path, and uses the group
 * result of the resolving to choose which kind of node to look up.
 */
#include "image/layer_commands/layer_name.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/object_tree.h"
#include "core/sjis.h"
#include "script/arguments.h"

void BuildLayerName(char* out, size_t cap, const char* text, bool hasSuffix, int64_t suffix) {
    if (cap == 0) return;
    std::string name = text != nullptr ? text : "";
    if (hasSuffix) {
        // The longest suffix, a dot, a minus sign, 19 digits and the terminator, takes 22 bytes.
        char digits[24];
        std::snprintf(digits, sizeof digits, ".%" PRId64, suffix);
        name += digits;
    }
    CopySjisBounded(out, cap, name.c_str(), name.size());
}

void CopyLayerPath(char* out, size_t cap, const char* text) {
    if (out == nullptr || cap == 0) return;
    if (text == nullptr) text = "";
    CopySjisBounded(out, cap, text, std::strlen(text));
}

int32_t FindLayerFromArguments(ObjectNode** node) {
    char name[kLayerNameBytes] = {};
    char path[kLayerNameBytes] = {};
    *node = nullptr;
    BuildLayerName(name, sizeof name, ArgText(0), ArgGiven(1), ArgValue(1, 0));
    const int32_t group = ResolveObjectPath(path, sizeof path, name, GraphicsFolder, 0);
    // The caller's pointer was cleared above, so a refused name leaves no stale node.
    if (group < 0) return -1;
    *node = FindObjectByPath(GraphicsRoot, path, group);
    return group;
}
