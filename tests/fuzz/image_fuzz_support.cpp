/*
 * Places a private copy of the input in slot 0 of memory group 0, points a ResourceFile at it and
 * lets the reader fill a newly made LayerImage. The fake libraries are loaded once per process,
 * while the engine, error and box state is reset for each input. Record, image and copy are then
 * released on success and failure alike.
 */
#include "tests/fuzz/image_fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/object_tree.h"
#include "core/startup/platform_probes.h"
#include "image/layer_image.h"
#include "image/readers/gif_reader.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/recording_message_box.h"

void FuzzImageReader(ImageFileReader reader, const uint8_t* data, size_t size) {
    static bool ready = [] {
        ResetFakeLibraries();
        LoadCodecLibraries();
        return true;
    }();
    (void)ready;
    ResetEngineState();
    ResetErrorReportState();
    ResetErrorFake();
    ResetRecordedBoxes();
    WorkerCount = 1;
    // The loader copies the group's bytes; a copy of exactly size bytes lets
    // AddressSanitizer see any read past them.
    auto* copy = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (size > 0) std::memcpy(copy, data, size);
    MemoryFileGroups[0].data[0] = copy;
    MemoryFileGroups[0].sizes[0] = static_cast<uint32_t>(size);
    ResourceFile file;
    file.sourceKind = kSourceMemoryGroup;
    file.group = 0;
    file.slot = 0;
    ObjectNode node{};
    if (CreateImagePayload(&node) != 0) std::abort();
    auto* image = static_cast<LayerImage*>(node.Payload);
    if (reader(&file, image, "fuzz") == 0) FinishImageRead(image);
    FreeResourceData(&file);
    ReleaseImagePayload(image);
    // The group table is global and outlives this call, so its slot must stop pointing at copy
    // before the bytes are freed.
    MemoryFileGroups[0].data[0] = nullptr;
    MemoryFileGroups[0].sizes[0] = 0;
    std::free(copy);
}
