// A saved layer picture put back: the layer is replaced by a new node at
// the same path that shows the saved pixels.
#pragma once

#include <cstddef>
#include <cstdint>

struct ObjectNode;

// record: the expanded image record (length bytes). Its tag (108110), its
// sides (1..8192: the box "ＣＧサイズが大きすぎます。X=%d, Y=%d" and
// 100010), its pixel count (the damaged-file box naming source) and the
// pixel block (104030) are all checked before the old layer is touched; a
// refused record leaves the layer as it was. Then the old layer's area is
// marked dirty, the layer (with everything under it, for a group) is
// destroyed, and a new node with a fresh image at path, priority 1, shows
// the saved pixels (their alpha in use when the record's has-alpha byte is
// set) and is marked dirty where it stands. 0, or -1 after the report.
int32_t LoadSavedLayerImage(ObjectNode* existing, const char* path, const uint8_t* record, size_t length,
                            const char* source);
