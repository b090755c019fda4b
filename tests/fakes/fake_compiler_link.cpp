/*
 * Plays both the system calls and the compiler program behind the engine's compiler link, all in
 * one process. Shared memory is a byte vector found by name, and the program advances only when
 * the engine polls it. The engine fills the control block before the start, then each poll reads
 * or writes fields at fixed offsets in it. The script and the record of what happened share one
 * object, which tests reset between runs.
 */
#include "tests/fakes/fake_compiler_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/compiler_link_api.h"

namespace {

struct FakeMapping {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::map<uintptr_t, std::unique_ptr<FakeMapping>> mappings;
uintptr_t nextHandle = 0x7000;
int tempCounter = 0;

// Looks a mapping up by name, as the compiler side has no handle. Null means that no open mapping
// has that name.
uint8_t* MappingView(const std::string& name) {
    for (auto& [handle, mapping] : mappings)
        if (mapping->name == name) return mapping->bytes.data();
    return nullptr;
}

// Writes the low byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

FakeCompiler& CompilerFake() {
    static FakeCompiler fake;
    return fake;
}

// Frees every mapping, so views handed out earlier are dead. The handle and temporary name
// counters run on, so later tests get fresh values.
void ResetCompilerFake() {
    CompilerFake() = FakeCompiler{};
    mappings.clear();
}

// The name's length counts its NUL, the data's length is exact. "ab" with "xyz" gives 3, 61 62 00,
// 3, 78 79 7a: 14 bytes with the two 4-byte lengths.
void AppendCompilerItem(std::vector<uint8_t>* block, const std::string& name, const std::string& data) {
    uint8_t word[4];
    Put32(word, static_cast<uint32_t>(name.size() + 1));
    block->insert(block->end(), word, word + 4);
    block->insert(block->end(), name.begin(), name.end());
    block->push_back(0);
    Put32(word, static_cast<uint32_t>(data.size()));
    block->insert(block->end(), word, word + 4);
    block->insert(block->end(), data.begin(), data.end());
}

namespace platform {

SharedMemoryHandle CreateSharedMemory(const char* name, uint32_t size, uint8_t** view) {
    FakeCompiler& fake = CompilerFake();
    fake.mappingSizes[name] = size;
    *view = nullptr;
    // The size is already recorded by now, so a refused mapping still shows in mappingSizes.
    if (std::find(fake.mappingFailures.begin(), fake.mappingFailures.end(), name) != fake.mappingFailures.end())
        return 0;
    auto mapping = std::make_unique<FakeMapping>();
    mapping->name = name;
    // Fresh pages hold a pattern, so that a field the engine must clear shows.
    mapping->bytes.assign(size, 0xCD);
    *view = mapping->bytes.data();
    const uintptr_t handle = nextHandle++;
    mappings[handle] = std::move(mapping);
    ++fake.openMappings;
    return handle;
}

void ReleaseSharedMemory(SharedMemoryHandle memory, uint8_t*) {
    if (memory == 0) return;
    mappings.erase(memory);
    --CompilerFake().openMappings;
}

ChildProcessHandle StartChildProcess(const char* commandLine) {
    FakeCompiler& fake = CompilerFake();
    fake.commandLines.push_back(commandLine);
    if (fake.startFails) return 0;
    fake.stage = 0;
    // Version and folder are read once, at the start, so the engine must have written them by
    // then. The folder text ends at its first NUL.
    if (const uint8_t* control = MappingView("VANTORCompilerFileMapObject")) {
        fake.versionRead = Get32(control + 128);
        fake.folderRead = reinterpret_cast<const char*>(control + 132);
    }
    ++fake.openPrograms;
    return 0x9000;
}

// Each poll is one step of the compiler's life.
bool ChildProcessRunning(ChildProcessHandle) {
    FakeCompiler& fake = CompilerFake();
    ++fake.polls;
    uint8_t* control = MappingView("VANTORCompilerFileMapObject");
    if (fake.stage == 0) {
        if (fake.exitsBeforePhaseDone) {
            fake.stage = 2;
            return false;
        }
        // The count and size go in before the flag at offset 0 that announces them.
        Put32(control + 16, static_cast<uint32_t>(fake.itemCount));
        Put32(control + 20, static_cast<uint32_t>(fake.blockSize));
        Put32(control + 0, 1);
        fake.stage = 1;
        return true;
    }
    if (fake.stage == 1) {
        fake.engineReadySeen = Get32(control + 4);
        // Until the engine answers with 1 at offset 4, the program keeps running and writes
        // nothing more.
        if (fake.engineReadySeen != 1) return true;
        uint8_t* items = MappingView("VANTORCompilerFileMapObject2");
        if (items != nullptr && !fake.block.empty()) {
            const size_t size = fake.mappingSizes["VANTORCompilerFileMapObject2"];
            // The smaller size wins, so a block longer than the engine's mapping is cut and a
            // shorter one leaves the 0xCD pattern behind it.
            std::memcpy(items, fake.block.data(), std::min(size, fake.block.size()));
        }
        control[12] = fake.result;
        if (fake.workFolder) {
            // At most 380 bytes from offset 132, so the copy ends by offset 512. No NUL is added.
            const size_t n = std::min<size_t>(fake.workFolder->size(), 380);
            std::memcpy(control + 132, fake.workFolder->data(), n);
        }
        fake.stage = 2;
    }
    return false;
}

void CloseChildProcess(ChildProcessHandle) { --CompilerFake().openPrograms; }

bool FileReadable(const char* path) {
    return CompilerFake().present && std::strcmp(path, "system\\DORuv\\DORuv.exe") == 0;
}

bool CreateTempFile(const char* folder, const char* prefix, char* out) {
    FakeCompiler& fake = CompilerFake();
    fake.tempFolders.push_back(folder);
    if (fake.tempNameFails) return false;
    // No separator is inserted, so the folder must end in one. Only the name is made, no file.
    const std::string name = std::string(folder) + prefix + std::to_string(++tempCounter) + ".tmp";
    std::snprintf(out, kTempNameBytes, "%s", name.c_str());
    fake.tempFilesCreated.push_back(name);
    return true;
}

bool TruncateFileForWriting(const char*) { return !CompilerFake().writeOpenFails; }

}  // namespace platform
