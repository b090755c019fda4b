// The layer name the layer commands build from their first two parameters.
#pragma once

#include <cstddef>
#include <cstdint>

// Work buffers of the layer commands: paths of at most 1023 bytes.
inline constexpr size_t kLayerNameBytes = 1024;

// text (none reads as empty), and when hasSuffix "." and the suffix in
// decimal (a negative number with its minus sign), into out of cap bytes.
// A longer name is cut on a whole character, so it can never overflow.
void BuildLayerName(char* out, size_t cap, const char* text, bool hasSuffix, int64_t suffix);

struct ObjectNode;

// The layer that parameters 0 (name) and 1 (suffix) of the running command
// name, resolved against GraphicsFolder: *node is the layer or none. 1 when
// the name names a group (a trailing '/'), 0 a leaf, -1 when the name is
// refused (reported).
int32_t FindLayerFromArguments(ObjectNode** node);

// Copies text into a path field of cap bytes, cut on a whole character.
void CopyLayerPath(char* out, size_t cap, const char* text);
