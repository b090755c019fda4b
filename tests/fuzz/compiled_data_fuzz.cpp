// Boots a game whose compiled files come from the seed game, with one file
// changed by the input: the first byte's low three bits pick the file (the
// order of fuzz_seeds::kCompiledFiles), bits 4..5 how the rest changes it:
// the file as it stands, XORed over the seed game's file, or the file with
// its label hashes and script scrambling made right first (so that changes
// to its structure pass those doors). The boot runs the real loaders in
// their order: the project configuration, the error texts, the commands,
// the variable table and definitions, the script list, the labels and the
// system script; afterwards every label is looked up. Bit 7 leaves the file
// out; bit 6 serves the files through the resource locator as the script
// compiler's output instead of straight from memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/compiled_data/compiled_data_commands.h"
#include "core/compiled_data/compiled_data_files.h"
#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_reader.h"
#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/hash.h"
#include "core/little_endian.h"
#include "core/object_tree.h"
#include "core/files/pack_archive.h"
#include "core/files/resource_locator.h"
#include "core/compiled_data/system_boot.h"
#include "render/window_records.h"
#include "script/command_handler.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "tests/core/compiled_file_builder.h"
#include "tests/fakes/fake_error_platform.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_seed_layout.h"

namespace {

// The main window's layer set is as large as the configuration says; the
// readers do the same work on a small one.
constexpr int32_t kLayerSetSide = 16;

std::map<std::string, std::vector<uint8_t>> baseGame;
std::map<std::string, std::vector<uint8_t>> files;

CompiledFileRead Serve(const char* name, std::vector<uint8_t>& out) {
    auto it = files.find(name);
    if (it == files.end()) return CompiledFileRead::kMissing;
    out = it->second;
    return CompiledFileRead::kLoaded;
}

std::string EngineName(size_t index) { return std::string("vtbin\\") + fuzz_seeds::kCompiledFiles[index]; }

// The seed game the build assembled; the small game of the loader tests
// when this binary runs away from its build.
void LoadBaseGame() {
    const std::filesystem::path folder = VT_FUZZ_BASE_GAME;
    for (size_t i = 0; i < std::size(fuzz_seeds::kCompiledFiles); ++i) {
        std::ifstream in(folder / fuzz_seeds::kCompiledFiles[i], std::ios::binary);
        if (!in) continue;
        baseGame[EngineName(i)].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ifstream second(folder / "vtt00001.vbn", std::ios::binary);
    if (second) baseGame["vtbin\\vtt00001.vbn"].assign(std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
    if (baseGame.size() < std::size(fuzz_seeds::kCompiledFiles)) baseGame = compiled_test::MinimalGame();
}

// The label records' hashes from their names, and the bucket starts from
// the hashes, as the compiler writes them.
void FixLabelTable(std::vector<uint8_t>& file) {
    constexpr size_t kRecords = 12 + 256 * 4;
    if (file.size() < kRecords) return;
    const uint32_t count = ReadLe32(file.data() + 8);
    std::vector<uint32_t> hashes;
    size_t at = kRecords;
    for (uint32_t k = 0; k < count && at < file.size(); ++k) {
        const size_t length = file[at];
        if (at + 1 + length + 12 > file.size()) break;
        const uint32_t hash = MurmurHash2(file.data() + at + 1, length);
        for (int i = 0; i < 4; ++i) file[at + 1 + length + i] = static_cast<uint8_t>(hash >> (8 * i));
        hashes.push_back(hash);
        at += 1 + length + 12;
    }
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t below = 0;
        for (uint32_t h : hashes) below += (h >> 24) < b ? 1 : 0;
        for (int i = 0; i < 4; ++i) file[12 + 4 * b + i] = static_cast<uint8_t>(below >> (8 * i));
    }
}

// Each block XORed with the script key from its own start.
void ScrambleScript(std::vector<uint8_t>& file) {
    if (file.size() < 32) return;
    size_t at = 32;
    for (int b = 0; b < 4; ++b) {
        const uint32_t size = ReadLe32(file.data() + 12 + 4 * b);
        if (static_cast<int32_t>(size) <= 0) continue;
        for (uint32_t i = 0; i < size && at + i < file.size(); ++i) file[at + i] ^= ScriptKey[i & 3];
        at += size;
    }
}

// Arrays of millions of elements cost milliseconds to fill, and inputs that
// declare them took over the search as it went on; the definitions walk the
// same records with a few thousand. Counts past the engine's own limit are
// left alone: they are refused before anything is made.
constexpr int64_t kMostElements = 4096;
constexpr size_t kVariableDefinitionIndex = 5;

// Walks the definitions as the variable table does, and cuts each size
// whose product with the sizes before it passes kMostElements.
void LimitDefinedElements(std::vector<uint8_t>& file) {
    if (file.size() < 10) return;
    const uint32_t count = ReadLe16(file.data() + 8);
    size_t at = 10;
    for (uint32_t i = 0; i < count && file.size() - at >= 8; ++i) {
        const uint8_t type = file[at + 6];
        const uint8_t dims = file[at + 7];
        if (dims > kMaxDimensions || type < kVarInt || type > kVarString || file.size() - at - 8 < 4u * dims) return;
        uint8_t* sizes = file.data() + at + 8;
        int64_t product = 1;
        for (int k = 0; k < dims; ++k) product = std::min(product * ReadLe32(sizes + 4 * k), kMaxElementCount + 1);
        if (product > kMostElements && product <= kMaxElementCount) {
            int64_t kept = 1;
            for (int k = 0; k < dims; ++k) {
                const uint32_t size = std::min<uint32_t>(ReadLe32(sizes + 4 * k), static_cast<uint32_t>(kMostElements / kept));
                for (int b = 0; b < 4; ++b) sizes[4 * k + b] = static_cast<uint8_t>(size >> (8 * b));
                kept *= size;
            }
        }
        size_t next = at + 8 + 4u * dims;
        if (type == kVarString) {
            if (file.size() - next < 2) return;
            next += 2 + size_t{ReadLe16(file.data() + next)};
        } else {
            next += 8;
        }
        if (next > file.size()) return;
        at = next;
    }
}

// The system trees as a boot makes them, kept from one input to the next:
// each root's child index is tens of kilobytes, and making the four trees
// again for every input cost more than the readers themselves. They are
// made again when an input's configuration asks for another window size,
// which the main layer set follows. The boot changes one node of them, the
// system task, which every input gets fresh.
int32_t treeWidth = -1;
int32_t treeHeight = -1;

void PrepareSystemObjects() {
    const int32_t width = WindowRecords[0].LogicalWidth;
    const int32_t height = WindowRecords[0].LogicalHeight;
    if (TaskRoot == nullptr || width != treeWidth || height != treeHeight) {
        CreateSystemObjects();
        treeWidth = width;
        treeHeight = height;
        return;
    }
    WindowRecords[0].ShownLayerSet = FindObjectByPath(GraphicsRoot, "W0", kLookupGroup);
    ObjectNode* system = FindObjectByPath(TaskRoot, kSystemTaskName, kLookupLeaf);
    if (system == nullptr) return;
    FreeScriptTask(static_cast<ScriptTask*>(system->Payload));
    system->Payload = nullptr;
    if (ScriptTask* task = AttachScriptPayload(system)) task->SystemTask = 1;
}

void Fresh() {
    ResetEngineState();
    ResetErrorReportState();
    // The recording fake keeps every report; an input must not inherit them.
    ResetErrorFake();
    ResetRecordedBoxes();
    ReleaseBootData();
    ResetProjectConfig();
    ResetResourceLocatorState();
    CreateWindowRecords();
    WindowRecords[0].LogicalWidth = kLayerSetSide;
    WindowRecords[0].LogicalHeight = kLayerSetSide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        SetCompiledFileSource(Serve);
        BuildPackNameTableAndScriptKey();
        LoadBaseGame();
        files = baseGame;
        Fresh();
        return true;
    }();
    (void)once;
    if (size == 0) return 0;
    // Every input leaves the state fresh and the files as the base game has
    // them (below): only the one file this input changes is copied.
    const size_t index = data[0] & 7;
    const uint8_t mode = data[0] & fuzz_seeds::kCompiledModeMask;
    const std::string changed = EngineName(index);
    std::vector<uint8_t>& file = files[changed];
    if (mode == fuzz_seeds::kCompiledXor) {
        for (size_t i = 1; i < size; ++i) {
            if (i - 1 < file.size()) file[i - 1] ^= data[i];
            else file.push_back(data[i]);
        }
    } else {
        file.assign(data + 1, data + size);
        if (mode == fuzz_seeds::kCompiledFixed && index == fuzz_seeds::kCompiledLabelIndex) FixLabelTable(file);
        if (mode == fuzz_seeds::kCompiledFixed && index == fuzz_seeds::kCompiledScriptIndex) ScrambleScript(file);
    }
    if (index == kVariableDefinitionIndex) LimitDefinedElements(file);

    // Bit 7: the file is missing altogether. Bit 6: the files come through
    // the resource locator, as the script compiler's output.
    if ((data[0] & 0x80) != 0) files.erase(changed);
    std::vector<CompilerItem> items;
    if ((data[0] & 0x40) != 0) {
        for (const auto& [name, bytes] : files)
            items.push_back({name.c_str(), static_cast<uint32_t>(bytes.size()), bytes.data()});
        CompilerItems = items.data();
        CompilerItemCount = static_cast<int32_t>(items.size());
        SetCompiledFileSource(nullptr);
    }

    if (LoadProjectConfig() == 0) {
        // The configuration may ask for any size up to 8192 x 8192.
        WindowRecords[0].LogicalWidth = std::min(WindowRecords[0].LogicalWidth, kLayerSetSide);
        WindowRecords[0].LogicalHeight = std::min(WindowRecords[0].LogicalHeight, kLayerSetSide);
        PrepareSystemObjects();
        const bool booted = BootSystemScript() == 0;
        if (booted) {
            // The definitions of each script's own variables, and the
            // re-initialisation by class that commands ask for.
            InitDeclaredVariables(0);
            InitDeclaredVariables(1);
            const uint8_t mask = size > 1 ? data[size - 1] : 0xFF;
            ReinitVariablesByMask(-1, mask & 15, mask >> 4, mask & 5);
        }
        if (booted || LabelCount > 0) {
            for (uint32_t k = 0; k < LabelCount && k < 512; ++k) FindLabel(LabelTable[k].Name, LabelTable[k].NameLength);
            FindLabel("SYSTEM_START", 12);
        }
        if (CommandDefinitionCount > 0)
            for (uint32_t k = 0; k < CommandDefinitionCount && k < kCommandHandlerSlots; ++k)
                for (uint32_t p = 0; p < ParamCounts[k] && ParamNames[k] != nullptr; ++p) (void)ParamNames[k][p][0];
    }
    SetCompiledFileSource(Serve);
    Fresh();
    auto base = baseGame.find(changed);
    if (base != baseGame.end())
        files[changed] = base->second;
    else
        files.erase(changed);
    return 0;
}
