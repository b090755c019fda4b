// The save-data loader over any bytes. Input: byte 0 selects the form (bit
// 0: a file, else a memory slot), the target variable (bits 1-3), a layer
// instead (bit 4: the leaf "W0/pic", with bit 5 the group "W0/grp" that has
// a child) and, with bit 6, that the rest is a bare expanded image record
// for the layer; bytes 1-2 the data number (little-endian, wrapped into
// 1..1024); the rest the save image. A load either succeeds or reports; it
// must never read or write outside what it was given, whatever the image
// holds, and a refused picture leaves the layer standing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_loader.h"
#include "script/save_data/saved_layer_image.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

namespace {

// Variables the images are loaded into: 1000 int[4], 1001 float[2][3],
// 1002 text[8], 1003 int, 1004 int[2] (the list seeds' numbers).
void MakeVariables() {
    ReleaseVariableTable();
    AllocVariableTable(1010);
    const struct {
        uint32_t number;
        uint8_t type;
        int8_t dims;
        uint32_t sizes[2];
    } defs[] = {{1000, kVarInt, 1, {4, 0}},
                {1001, kVarFloat, 2, {2, 3}},
                {1002, kVarString, 1, {8, 0}},
                {1003, kVarInt, 0, {0, 0}},
                {1004, kVarInt, 1, {2, 0}}};
    for (const auto& d : defs) {
        VariableRecord* v = VariableTable[d.number];
        v->Class = 2;
        v->DimensionCount = d.dims;
        v->Sizes[0] = d.dims > 0 ? d.sizes[0] : 1;
        v->Sizes[1] = d.sizes[1];
        ComputeElementCount(v);
        if (d.type == kVarInt) AllocIntElements(v, 1);
        if (d.type == kVarFloat) AllocFloatElements(v, 1.0);
        if (d.type == kVarString) AllocStringElements(v, "x", 1);
    }
}

// The layer a picture is loaded into, made again when a load replaced it
// (a group gets its child back, so that its removal has a tree to walk).
ObjectNode* FindLayer(bool group) {
    return FindObjectByPath(GraphicsRoot, group ? "W0/grp" : "W0/pic", group ? kLookupGroup : kLookupLeaf);
}

ObjectNode* TargetLayer(LayerScene& scene, bool group) {
    const char* path = group ? "W0/grp" : "W0/pic";
    ObjectNode* node = FindLayer(group);
    if (node == nullptr) node = scene.AddLayer(path, group ? 1 : 0, 5, 3, 2, 10, 20, 1);
    if (group && FindObjectByPath(GraphicsRoot, "W0/grp/c", kLookupLeaf) == nullptr)
        scene.AddLayer("W0/grp/c", 0, 1, 2, 2, 0, 0, 2);
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LayerScene* scene = [] {
        LoadCodecLibraries();
        return new LayerScene(64, 48);
    }();
    if (size < 3) return 0;
    MakeVariables();
    ReleaseMemorySaveSlots();
    ResetErrorReportState();
    ResetRecordedBoxes();
    HaltFlag = 0;
    CurrentTask = nullptr;
    const bool asFile = (data[0] & 1) != 0;
    const uint32_t dataNumber = (uint32_t{data[1]} | uint32_t{data[2]} << 8) % 1024 + 1;
    SaveVariableArgument target;
    const uint32_t pick = (data[0] >> 1) & 7;
    target.variable = 1000 + pick % 5;
    target.whole = pick < 5;
    target.element = pick >= 5 ? pick - 5 : 0;
    if ((data[0] & 0x10) == 0) {
        LoadSaveEntry(data + 3, size - 3, asFile, dataNumber, target, "(fuzz)");
        return 0;
    }
    const bool group = (data[0] & 0x20) != 0;
    ObjectNode* layer = TargetLayer(*scene, group);
    const char* path = group ? "W0/grp" : "W0/pic";
    const int32_t result = (data[0] & 0x40) != 0
                               ? LoadSavedLayerImage(layer, path, data + 3, size - 3, "(fuzz)")
                               : LoadSaveEntry(data + 3, size - 3, asFile, dataNumber, target, "(fuzz)", layer, path);
    // A refused picture must leave the old layer where it stood.
    if (result != 0 && FindLayer(group) != layer) __builtin_trap();
    return 0;
}
