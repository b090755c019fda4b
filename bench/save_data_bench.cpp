// Saving and loading a 1,000,000-element integer array through the save
// data code (record, Snappy block, new file image in memory, checked load
// back into the variable), beside Snappy compressing and expanding the same
// 8,000,000 bytes alone: the difference is what the save format costs. The
// rewrite of a 1,024-entry file image is timed alone (no disk: the platform
// write is the same for any content).
#include <benchmark/benchmark.h>
#include <snappy-c.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_file_writer.h"
#include "script/save_data/save_format.h"
#include "script/save_data/save_loader.h"
#include "script/variables.h"
#include "tests/fakes/fake_codec_libraries.h"

namespace {

constexpr uint32_t kArray = 1000;
constexpr int64_t kElements = 1000000;

void Prepare() {
    static bool once = [] {
        LoadCodecLibraries();
        return true;
    }();
    (void)once;
    ReleaseVariableTable();
    AllocVariableTable(1001);
    VariableRecord* v = VariableTable[kArray];
    v->DimensionCount = 1;
    v->Sizes[0] = kElements;
    ComputeElementCount(v);
    AllocIntElements(v, 0);
    // Values a game holds: small counters and flags, some repetition.
    for (int64_t i = 0; i < kElements; ++i) v->IntElements[i] = (i * 7) % 1000;
}

void BM_SaveAndLoadArray(benchmark::State& state) {
    Prepare();
    std::vector<uint8_t> image;
    SaveVariableArgument target;
    target.variable = kArray;
    target.whole = true;
    for (auto _ : state) {
        if (BuildVariableSaveBlock(1, kArray, true, 0) != SaveBlockResult::kBuilt) state.SkipWithError("save");
        ComposeNewSaveFile(&image);
        ClearSaveDataCache(-1);
        if (LoadSaveEntry(image.data(), image.size(), true, 1, target, "bench") != 0) state.SkipWithError("load");
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(state.iterations() * kElements * 8);
}
BENCHMARK(BM_SaveAndLoadArray)->Unit(benchmark::kMillisecond);

// The same bytes through Snappy alone: compress, then expand.
void BM_SnappyAloneArray(benchmark::State& state) {
    Prepare();
    const size_t n = kElements * 8;
    const char* raw = reinterpret_cast<const char*>(VariableTable[kArray]->IntElements);
    std::vector<char> packed(snappy_max_compressed_length(n));
    std::vector<char> out(n);
    for (auto _ : state) {
        size_t packedLength = packed.size();
        snappy_compress(raw, n, packed.data(), &packedLength);
        size_t outLength = n;
        snappy_uncompress(packed.data(), packedLength, out.data(), &outLength);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_SnappyAloneArray)->Unit(benchmark::kMillisecond);

// A file of 1,024 entries, each an array of 1,000 integers.
const std::vector<uint8_t>& FileOf1024Entries() {
    static const std::vector<uint8_t> file = [] {
        Prepare();
        VariableRecord* v = VariableTable[kArray];
        v->ElementCount = 1000;
        v->Sizes[0] = 1000;
        for (uint32_t d = 1; d <= 1024; ++d) BuildVariableSaveBlock(d, kArray, true, 0);
        std::vector<uint8_t> image;
        ComposeNewSaveFile(&image);
        ClearSaveDataCache(-1);
        v->ElementCount = kElements;
        v->Sizes[0] = kElements;
        return image;
    }();
    return file;
}

// Replacing one entry of that file: the new image is composed from the old
// one; a plain copy of the same bytes is the floor.
void BM_RewriteOf1024Entries(benchmark::State& state) {
    const std::vector<uint8_t>& old = FileOf1024Entries();
    Prepare();
    VariableRecord* v = VariableTable[kArray];
    v->ElementCount = 1000;
    v->Sizes[0] = 1000;
    SaveFileLayout layout;
    uint32_t bad = 0;
    std::vector<uint8_t> image;
    for (auto _ : state) {
        BuildVariableSaveBlock(512, kArray, true, 0);
        ReadSaveFileLayout(old.data(), old.size(), &layout, &bad);
        ComposeUpdatedSaveFile(old.data(), old.size(), layout, &image);
        ClearSaveDataCache(-1);
        benchmark::DoNotOptimize(image.data());
    }
    v->ElementCount = kElements;
    v->Sizes[0] = kElements;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(old.size()));
}
BENCHMARK(BM_RewriteOf1024Entries)->Unit(benchmark::kMillisecond);

void BM_CopyOfTheSameFile(benchmark::State& state) {
    const std::vector<uint8_t>& old = FileOf1024Entries();
    std::vector<uint8_t> copy;
    for (auto _ : state) {
        copy.assign(old.begin(), old.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(old.size()));
}
BENCHMARK(BM_CopyOfTheSameFile)->Unit(benchmark::kMillisecond);

// A 1920 x 1080 picture with gradients and noise, as a layer might hold.
const std::vector<uint32_t>& Picture() {
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(1920 * 1080);
        uint32_t seed = 1;
        for (size_t i = 0; i < p.size(); ++i) {
            seed = seed * 1664525 + 1013904223;
            const uint32_t x = i % 1920, y = static_cast<uint32_t>(i / 1920);
            p[i] = 0xFF000000u | ((x / 8) & 0xFF) << 16 | ((y / 5) & 0xFF) << 8 | (((x + y) / 4 + (seed >> 30)) & 0xFF);
        }
        return p;
    }();
    return pixels;
}

// The save of a layer's picture: the image record and its zlib level-9
// block. Loading it back needs a layer and is measured with the layers.
void BM_SaveLayerPicture(benchmark::State& state) {
    Prepare();
    const std::vector<uint32_t>& pixels = Picture();
    for (auto _ : state) {
        if (BuildImageSaveBlock(1, 1920, 1080, pixels.data()) != SaveBlockResult::kBuilt) state.SkipWithError("save");
        ClearSaveDataCache(-1);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size() * 4));
}
BENCHMARK(BM_SaveLayerPicture)->Unit(benchmark::kMillisecond);

// zlib level 9 over the same pixels alone.
void BM_ZlibAlonePicture(benchmark::State& state) {
    const std::vector<uint32_t>& pixels = Picture();
    const uLong n = static_cast<uLong>(pixels.size() * 4);
    std::vector<Bytef> packed(compressBound(n));
    for (auto _ : state) {
        uLongf length = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(pixels.data()), n, 9);
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ZlibAlonePicture)->Unit(benchmark::kMillisecond);

}  // namespace
