// Saving and loading a 1,000,000-element integer array through the save
// data code (record, Snappy block, new file image in memory, checked load
// back into the variable), beside Snappy compressing and expanding the same
// 8,000,000 bytes alone: the difference is what the save format costs. The
// rewrite of a 1,024-entry file image is timed alone (no disk: the platform
// write is the same for any content), and the whole rewrite of one entry of
// a 50 MB file on disk beside a plain copy of that file through the same
// file calls. A 1920 x 1080 layer's picture is saved and loaded beside zlib
// alone, and the 500 memory slots of 64 KB are packed beside zlib level 1
// over the same slots.
#include <benchmark/benchmark.h>
#include <snappy-c.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "platform/file_api.h"
#include "platform/save_file_api.h"
#include "script/save_data/memory_save_slots.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_file_writer.h"
#include "script/save_data/save_format.h"
#include "script/save_data/save_loader.h"
#include "script/variables.h"
#include "tests/fakes/fake_codec_libraries.h"
#include "tests/fakes/fake_files.h"
#include "tests/render/layer_scene.h"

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

// Loading the saved picture back into a layer: the checked entry, zlib's
// expansion, a new node with the pixels, the old layer's removal.
void BM_LoadLayerPicture(benchmark::State& state) {
    Prepare();
    LayerScene scene(1920, 1080);
    scene.AddLayer("W0/pic", 0, 1, 1920, 1080, 0, 0, 1);
    const std::vector<uint32_t>& pixels = Picture();
    BuildImageSaveBlock(1, 1920, 1080, pixels.data());
    std::vector<uint8_t> image;
    ComposeNewSaveFile(&image);
    ClearSaveDataCache(-1);
    SaveVariableArgument none;
    for (auto _ : state) {
        ObjectNode* layer = FindObjectByPath(GraphicsRoot, "W0/pic", kLookupLeaf);
        if (LoadSaveEntry(image.data(), image.size(), true, 1, none, "bench", layer, "W0/pic") != 0)
            state.SkipWithError("load");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size() * 4));
}
BENCHMARK(BM_LoadLayerPicture)->Unit(benchmark::kMillisecond);

// zlib expanding the same block alone, into a buffer it reuses.
void BM_ZlibAloneExpandPicture(benchmark::State& state) {
    const std::vector<uint32_t>& pixels = Picture();
    const uLong n = static_cast<uLong>(pixels.size() * 4);
    std::vector<Bytef> packed(compressBound(n));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(pixels.data()), n, 9);
    std::vector<Bytef> out(n);
    for (auto _ : state) {
        uLongf length = n;
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ZlibAloneExpandPicture)->Unit(benchmark::kMillisecond);

// A save file of 50 entries of about 1 MB each (values that do not
// compress), on the fake disk: a folder under the system's temporary one.
constexpr uint32_t kBigEntries = 50;
constexpr int64_t kEntryElements = 131072;
constexpr char kBigSave[] = "C:\\save\\big.sd";

class BigSaveFile {
public:
    BigSaveFile() {
        root_ = (std::filesystem::temp_directory_path() / ("vt_save_bench_" + std::to_string(::getpid()))).string();
        ResetFakeDisk(root_);
        Prepare();
        VariableRecord* v = VariableTable[kArray];
        v->ElementCount = kEntryElements;
        v->Sizes[0] = kEntryElements;
        uint64_t seed = 7;
        for (int64_t i = 0; i < kEntryElements; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            v->IntElements[i] = static_cast<int64_t>(seed);
        }
        for (uint32_t d = 1; d <= kBigEntries; ++d) BuildVariableSaveBlock(d, kArray, true, 0);
        if (WritePendingBlocksToFile(kBigSave, "big.sd") != 0) std::abort();
    }
    ~BigSaveFile() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    int64_t Size() const { return static_cast<int64_t>(std::filesystem::file_size(FakeDiskPath(kBigSave))); }

private:
    std::string root_;
};

// Replacing entry 25 of the 50 MB file: the old file read and its chain
// checked, the new one composed and written beside it, then moved over it
// (no flush on the fake disk; the engine's flush costs the same for both).
void BM_RewriteOf50MBFile(benchmark::State& state) {
    BigSaveFile file;
    for (auto _ : state) {
        state.PauseTiming();
        BuildVariableSaveBlock(25, kArray, true, 0);
        state.ResumeTiming();
        if (WritePendingBlocksToFile(kBigSave, "big.sd") != 0) state.SkipWithError("rewrite");
    }
    state.SetBytesProcessed(state.iterations() * file.Size());
    ClearSaveDataCache(-1);
}
BENCHMARK(BM_RewriteOf50MBFile)->Unit(benchmark::kMillisecond);

// The floor: the same file read whole into a fresh buffer and written back
// through the same file calls, with nothing checked or composed.
void BM_PlainCopyOf50MBFile(benchmark::State& state) {
    BigSaveFile file;
    for (auto _ : state) {
        const platform::FileHandle in = platform::OpenFileForReading(kBigSave);
        const auto size = static_cast<size_t>(platform::GetOpenFileLength(in));
        auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
        const bool read = platform::ReadOpenFile(in, bytes.get(), size) == size;
        platform::CloseOpenFile(in);
        if (!read || platform::ReplaceFileContents(kBigSave, bytes.get(), size) != 0) state.SkipWithError("copy");
    }
    state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_PlainCopyOf50MBFile)->Unit(benchmark::kMillisecond);

// 500 memory slots of 64 KB, each holding a save image's kind of bytes:
// counters and flags with some repetition, and a stretch that does not
// compress.
constexpr uint32_t kSlotBytes = 65536;
void FillSlots() {
    ReleaseMemorySaveSlots();
    uint32_t seed = 11;
    for (uint32_t s = 0; s < kMemorySaveSlotCount; ++s) {
        MemorySaveSlot& slot = MemorySaveSlots[s];
        slot.Data = static_cast<uint8_t*>(std::malloc(kSlotBytes));
        slot.Capacity = slot.Length = kSlotBytes;
        slot.ReadPosition = 0;
        for (uint32_t i = 0; i < kSlotBytes / 4; ++i) {
            seed = seed * 1664525 + 1013904223;
            const uint32_t value = i < kSlotBytes / 16 ? seed : (i * 7 + s) % 1000;
            std::memcpy(slot.Data + 4 * i, &value, 4);
        }
    }
}

void BM_PackMemorySlots(benchmark::State& state) {
    Prepare();
    FillSlots();
    for (auto _ : state) {
        PackMemorySlots();
        if (SaveDataCache.Length[kPackedSlotsDataNumber - 1] == 0) state.SkipWithError("pack");
        ClearSaveDataCache(static_cast<int32_t>(kPackedSlotsDataNumber) - 1);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kMemorySaveSlotCount} * kSlotBytes);
    ReleaseMemorySaveSlots();
}
BENCHMARK(BM_PackMemorySlots)->Unit(benchmark::kMillisecond);

// Every slot through zlib level 1, one after another into out (room for
// the bound of each).
void CompressSlotsAlone(Bytef* out, uLong bound) {
    size_t at = 0;
    for (const MemorySaveSlot& slot : MemorySaveSlots) {
        uLongf length = bound;
        compress2(out + at, &length, slot.Data, slot.Length, 1);
        at += length;
    }
}

// zlib level 1 over the same slots alone, into one buffer of the bound.
void BM_ZlibAloneSlots(benchmark::State& state) {
    FillSlots();
    const uLong bound = compressBound(kSlotBytes);
    std::vector<Bytef> packed(static_cast<size_t>(bound) * kMemorySaveSlotCount);
    for (auto _ : state) {
        CompressSlotsAlone(packed.data(), bound);
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kMemorySaveSlotCount} * kSlotBytes);
    ReleaseMemorySaveSlots();
}
BENCHMARK(BM_ZlibAloneSlots)->Unit(benchmark::kMillisecond);

// The same, each pass into a block of its own as the engine's pack must
// make (it keeps the block): equal work, the allocation's first touch of
// its pages included.
void BM_ZlibAloneSlotsIntoANewBlock(benchmark::State& state) {
    FillSlots();
    const uLong bound = compressBound(kSlotBytes);
    for (auto _ : state) {
        auto packed = std::make_unique_for_overwrite<Bytef[]>(static_cast<size_t>(bound) * kMemorySaveSlotCount);
        CompressSlotsAlone(packed.get(), bound);
        benchmark::DoNotOptimize(packed.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kMemorySaveSlotCount} * kSlotBytes);
    ReleaseMemorySaveSlots();
}
BENCHMARK(BM_ZlibAloneSlotsIntoANewBlock)->Unit(benchmark::kMillisecond);

}  // namespace
