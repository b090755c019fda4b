// The save-data loader over any bytes. Input: byte 0 selects the form (bit
// 0: a file, else a memory slot) and the target (bits 1-3), bytes 1-2 the
// data number (little-endian, wrapped into 1..1024), the rest the save image.
// A load either succeeds or reports; it must never read or write outside
// what it was given, whatever the image holds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_loader.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/recording_message_box.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        LoadCodecLibraries();
        return true;
    }();
    (void)once;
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
    LoadSaveEntry(data + 3, size - 3, asFile, dataNumber, target, "(fuzz)");
    return 0;
}
