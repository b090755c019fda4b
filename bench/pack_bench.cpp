// Packs: start-up registration of large directories, lookups by name, and
// the load of stored and compressed entries beside the plain file read and
// the plain zlib inflate of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/appended_package.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/hash.h"
#include "core/startup/helper_libraries.h"
#include "core/files/pack_archive.h"
#include "core/files/paths.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_zlib_library.h"
#include "tools/vtpack/pack_writer.h"

namespace {

constexpr const char* kGame = "c:\\game\\";

// A game folder with one pack (several when it would pass the writer's
// convenience), entries tiny so the directory dominates.
void InitOnce() {
    static bool done = [] {
        ResetFakeDisk("/tmp/vt-pack-bench-" + std::to_string(::getpid()));
        std::atexit([] { std::filesystem::remove_all(FakeDiskState().root); });
        LoadRealZlibLibrary();
        return true;
    }();
    (void)done;
}

void PrepareGame(uint32_t entries) {
    static uint32_t prepared = 0;
    InitOnce();
    Fake().currentFolder = kGame;
    std::strcpy(ExeFolder, kGame);
    if (prepared == entries) return;
    std::filesystem::remove_all(FakeDiskPath(kGame));
    vtpack::PackOptions options;
    options.recovery = false;
    const uint32_t perPack = 50000;
    for (uint32_t first = 0, pack = 0; first < entries; first += perPack, ++pack) {
        const uint32_t n = std::min(perPack, entries - first);
        WriteFakeDiskFile(std::string(kGame) + "p" + std::to_string(pack) + ".vpf",
                          vtpack::BuildPack(vtpack::GeneratedEntries(first, n), options));
    }
    prepared = entries;
}

void Registration(benchmark::State& state) {
    const uint32_t entries = static_cast<uint32_t>(state.range(0));
    PrepareGame(entries);
    for (auto _ : state) {
        ResetPackArchiveState();
        if (BuildPackDirectory() != 0) state.SkipWithError("the directory was refused");
        benchmark::DoNotOptimize(DirectoryCount);
    }
    state.counters["entries"] = DirectoryCount;
    state.counters["per entry"] =
        benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(Registration)->Arg(10000)->Arg(100000)->Arg(199999)->Unit(benchmark::kMillisecond);

// One name found: a binary search, then one pack open to confirm the name.
void Lookup(benchmark::State& state) {
    const uint32_t entries = static_cast<uint32_t>(state.range(0));
    PrepareGame(entries);
    ResetPackArchiveState();
    BuildPackDirectory();
    std::vector<std::string> names;
    char name[32];
    for (uint32_t i = 0; i < 1024; ++i) {
        std::snprintf(name, sizeof name, "gen\\%07u.dat", (i * 7919u) % entries);
        names.push_back(name);
    }
    size_t i = 0;
    for (auto _ : state) {
        ResourceFile record;
        if (FindInPackDirectory(&record, names[i++ & 1023].c_str()) != kSourcePack) state.SkipWithError("not found");
    }
}
BENCHMARK(Lookup)->Arg(10000)->Arg(199999);

// A name that is in no pack: only the binary search.
void LookupMissing(benchmark::State& state) {
    PrepareGame(199999);
    ResetPackArchiveState();
    BuildPackDirectory();
    for (auto _ : state) {
        ResourceFile record;
        benchmark::DoNotOptimize(FindInPackDirectory(&record, "bg\\not-there.png"));
    }
}
BENCHMARK(LookupMissing);

// The slowest name resolution: an image without extension found only under
// the last of seven extensions, in a pack, after six misses in every source.
void ResolveWorstCase(benchmark::State& state) {
    InitOnce();
    Fake().currentFolder = "c:\\resolve\\";
    std::strcpy(ExeFolder, "c:\\resolve\\");
    WriteFakeDiskFile("c:\\resolve\\r.vpf",
                      vtpack::BuildPack({{"bg\\title.png", "png", 0, vtpack::kTypeByExtension}}, {}));
    ResetPackArchiveState();
    BuildPackDirectory();
    const uint8_t order[8] = {2, 3, 4, 5, 6, 2, 1, 0};
    std::memcpy(ImageExtensionOrder, order, sizeof order);
    char out[kPathBytes];
    for (auto _ : state) {
        char name[] = "BG/Title";
        ResourceFile record;
        if (ResolveResourceName(&record, out, name, kResourceImage) != 0) state.SkipWithError("not found");
    }
    std::memset(ImageExtensionOrder, 0, sizeof ImageExtensionOrder);
}
BENCHMARK(ResolveWorstCase);

// ---------------------------------------------------------------- loading

constexpr size_t kEntryBytes = 8 << 20;

std::string EntryBytes() {
    // Compresses about 4:1, like typical game text and uncompressed images.
    std::string out(kEntryBytes, '\0');
    uint32_t x = 1;
    for (size_t i = 0; i < out.size(); ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>((i % 64 < 16) ? (x >> 24) : ('a' + (i / 64) % 26));
    }
    return out;
}

constexpr const char* kLoadGame = "c:\\load\\";

void PrepareLoadPack() {
    InitOnce();
    Fake().currentFolder = kLoadGame;
    std::strcpy(ExeFolder, kLoadGame);
    static bool written = false;
    if (!written) {
        const std::string bytes = EntryBytes();
        WriteFakeDiskFile(std::string(kLoadGame) + "load.vpf",
                          vtpack::BuildPack({{"stored.bin", bytes, 0, vtpack::kTypeByExtension},
                                             {"zlib.bin", bytes, 1, vtpack::kTypeByExtension}},
                                            {}));
        WriteFakeDiskFile(std::string(kLoadGame) + "plain.bin", bytes);
        written = true;
    }
    ResetPackArchiveState();
    BuildPackDirectory();
}

void LoadEntry(benchmark::State& state, const char* name) {
    PrepareLoadPack();
    ResourceFile record;
    if (FindInPackDirectory(&record, name) != kSourcePack) state.SkipWithError("not found");
    for (auto _ : state) {
        if (LoadPackEntry(&record, name) != 0) state.SkipWithError("load failed");
        FreeResourceData(&record);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntryBytes);
}
void LoadStoredEntry(benchmark::State& state) { LoadEntry(state, "stored.bin"); }
void LoadCompressedEntry(benchmark::State& state) { LoadEntry(state, "zlib.bin"); }
BENCHMARK(LoadStoredEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCompressedEntry)->Unit(benchmark::kMillisecond);

// The references: fread of the same bytes, and zlib's uncompress of the same stream.
void ReferenceFread(benchmark::State& state) {
    PrepareLoadPack();
    const std::string path = FakeDiskPath(std::string(kLoadGame) + "plain.bin");
    std::vector<char> buffer(kEntryBytes);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::setvbuf(f, nullptr, _IONBF, 0);
        if (std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) state.SkipWithError("short read");
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntryBytes);
}
BENCHMARK(ReferenceFread)->Unit(benchmark::kMillisecond);

// The bound of a stored entry's load: what a load must do at the least with
// the same bytes. A buffer of its own for the caller (made and freed each
// time, as the loader's is), the read, and the MurmurHash2 that checks them.
void ReferenceReadAndHash(benchmark::State& state) {
    PrepareLoadPack();
    const std::string path = FakeDiskPath(std::string(kLoadGame) + "plain.bin");
    for (auto _ : state) {
        auto* buffer = static_cast<uint8_t*>(std::malloc(kEntryBytes + 1));
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::setvbuf(f, nullptr, _IONBF, 0);
        if (std::fread(buffer, 1, kEntryBytes, f) != kEntryBytes) state.SkipWithError("short read");
        std::fclose(f);
        benchmark::DoNotOptimize(MurmurHash2(buffer, kEntryBytes));
        std::free(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntryBytes);
}
BENCHMARK(ReferenceReadAndHash)->Unit(benchmark::kMillisecond);

void ReferenceInflate(benchmark::State& state) {
    const std::string bytes = EntryBytes();
    uLongf room = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<Bytef> packed(room);
    compress2(packed.data(), &room, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
    std::vector<Bytef> out(bytes.size());
    for (auto _ : state) {
        uLongf produced = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &produced, packed.data(), room) != Z_OK) state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntryBytes);
    state.counters["ratio"] = static_cast<double>(bytes.size()) / static_cast<double>(room);
}
BENCHMARK(ReferenceInflate)->Unit(benchmark::kMillisecond);

}  // namespace
