/*
 * Runs the script compiler as a child process and takes over its results through two shared memory
 * blocks. The control block carries the handshake: the compiler reports that it has compiled, the
 * engine creates the item block in the announced size and says so, and the compiler fills it and
 * ends. Only then are the items copied into the engine's own memory and the work folder taken
 * over. ProbeTempFileCreation stands apart and tests whether WorkFolder accepts temporary files.
 */
#include "core/startup/script_compiler_link.h"

#include <cstring>
#include <vector>

#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "core/little_endian.h"
#include "platform/compiler_link_api.h"
#include "platform/file_api.h"
#include "platform/probe_api.h"
#include "platform/process_api.h"
#include "script/engine_init.h"

uint8_t ReadOnlyMedia = 0;

namespace {

// "VANTORコンパイラとデータ通信が出来ませんでした。"
constexpr char kDataExchangeFailedText[] =
    "VANTOR\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xc6\x83\x66\x81\x5b\x83\x5e\x92\xca\x90\x4d\x82\xaa"
    "\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "VANTORコンパイラを起動できませんでした。"
constexpr char kCompilerNotStartedText[] =
    "VANTOR\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xf0\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

// An announced size of 0 still gets a mapping, so the handshake runs the same way with no items.
constexpr uint32_t kEmptyBlockBytes = 16;

// The engine's copy of the item block and the records pointing into it, kept
// for the whole run.
std::vector<uint8_t> itemBlock;
std::vector<CompilerItem> itemRecords;

void WriteLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Both mappings and the compiler's process, released together on every road.
struct CompilerSession {
    platform::SharedMemoryHandle control = 0;
    uint8_t* controlView = nullptr;
    platform::SharedMemoryHandle items = 0;
    uint8_t* itemsView = nullptr;
    platform::ChildProcessHandle program = 0;

    // Runs on each return from RunScriptCompiler. Mappings that were never made are passed on as 0
    // and null, so ReleaseSharedMemory has to accept those.
    ~CompilerSession() {
        if (program != 0) platform::CloseChildProcess(program);
        platform::ReleaseSharedMemory(items, itemsView);
        platform::ReleaseSharedMemory(control, controlView);
    }
};

// The compiler writes these words while we poll them.
uint32_t ControlWord(const uint8_t* control, size_t offset) {
    // volatile forces a new load on each call; without it the polling loop could keep testing a
    // value read once.
    const volatile uint8_t* word = control + offset;
    return static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
           static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24;
}

void WaitForCompilerEnd(platform::ChildProcessHandle program) {
    while (platform::ChildProcessRunning(program)) platform::SleepMs(kCompilerPollMs);
}

int32_t DataExchangeFailed() {
    ShowMessageBoxText(nullptr, kDataExchangeFailedText);
    return -1;
}

}  // namespace

bool BuildCompilerItems(const uint8_t* block, size_t size, int32_t count) {
    // Old records point into itemBlock, so they are dropped before the block is replaced.
    ReleaseCompilerItems();
    if (count <= 0 || size == 0) return true;
    itemBlock.assign(block, block + size);
    std::vector<CompilerItem> records;
    // The smallest item takes 9 bytes: two length words and a one-byte name. A 90-byte block
    // therefore reserves at most 11 records, however large a count is claimed.
    records.reserve(static_cast<size_t>(count) < size / 9 + 1 ? static_cast<size_t>(count) : size / 9 + 1);
    uint64_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        // An item is a name length, the name, a data length and the data. With a 6-byte name and
        // 10 data bytes at 0, the name is at 4, the data length at 10, the data at 14 and the next
        // item at 24. The sums are 64-bit, so large lengths cannot wrap past the checks.
        if (at + 4 > size) return false;
        const uint64_t nameLength = ReadLe32(&itemBlock[at]);
        const uint64_t nameAt = at + 4;
        if (nameLength == 0 || nameAt + nameLength + 4 > size) return false;
        const char* name = reinterpret_cast<const char*>(&itemBlock[nameAt]);
        // The record keeps the name as a bare pointer without its length, so a NUL must end it
        // inside its own bytes.
        if (std::memchr(name, '\0', nameLength) == nullptr) return false;
        const uint64_t dataLength = ReadLe32(&itemBlock[nameAt + nameLength]);
        const uint64_t dataAt = nameAt + nameLength + 4;
        if (dataAt + dataLength > size) return false;
        records.push_back({name, static_cast<uint32_t>(dataLength), &itemBlock[dataAt]});
        at = dataAt + dataLength;
    }
    // Published only once the whole block has passed; a failure halfway leaves no partial list.
    itemRecords = std::move(records);
    CompilerItems = itemRecords.data();
    CompilerItemCount = static_cast<int32_t>(itemRecords.size());
    return true;
}

void ReleaseCompilerItems() {
    // Compared before the vector is cleared. A CompilerItems that points at some other array is
    // left alone.
    if (CompilerItems == itemRecords.data()) {
        CompilerItems = nullptr;
        CompilerItemCount = 0;
    }
    itemRecords.clear();
    itemBlock.clear();
}

int32_t CheckCompilerPresent() {
    if (platform::FileReadable(kCompilerPath)) return 0;
    ShowLicenceNotice();
    return 1;
}

int32_t RunScriptCompiler() {
    if (CheckCompilerPresent() != 0) return 1;

    CompilerSession link;
    link.control = platform::CreateSharedMemory(kCompilerControlName, kCompilerControlBytes, &link.controlView);
    if (link.control == 0) return DataExchangeFailed();
    uint8_t* control = link.controlView;
    // Version and folder are written before the compiler starts, so it finds them whenever it
    // opens the block.
    std::memset(control, 0, kCompilerControlBytes);
    WriteLe32(control + kControlVersion, kCompilerLinkVersion);
    std::memcpy(control + kControlWorkFolder, ExeFolder, std::strlen(ExeFolder) + 1);

    link.program = platform::StartChildProcess(kCompilerCommandLine);
    if (link.program == 0) {
        // Released here so that the mapping is gone while the message box waits. The fields are
        // then zeroed, or the destructor would release it a second time.
        platform::ReleaseSharedMemory(link.control, link.controlView);
        link.control = 0;
        link.controlView = nullptr;
        ShowMessageBoxText(nullptr, kCompilerNotStartedText);
        return 1;
    }

    platform::SleepMs(kCompilerPollMs);
    InitEngine();

    // No time limit: a large project may compile for long. A compiler that
    // ends first has told the user why itself.
    for (;;) {
        // Tested before the phase word: a compiler that reports success must stay alive until the
        // engine answers, or the run counts as ended.
        if (!platform::ChildProcessRunning(link.program)) return 1;
        if (ControlWord(control, kControlPhaseDone) == 1) break;
        platform::SleepMs(kCompilerPollMs);
    }

    const int32_t count = static_cast<int32_t>(ControlWord(control, kControlItemCount));
    const int32_t announced = static_cast<int32_t>(ControlWord(control, kControlBlockSize));
    // A negative size cannot be mapped; it fails like any refused mapping.
    // The compiler, never told that the engine is ready, gives up by itself.
    if (announced < 0) return DataExchangeFailed();
    const uint32_t size = announced == 0 ? kEmptyBlockBytes : static_cast<uint32_t>(announced);
    link.items = platform::CreateSharedMemory(kCompilerItemsName, size, &link.itemsView);
    if (link.items == 0) return DataExchangeFailed();
    std::memset(link.itemsView, 0, size);
    // Set last, when the item block exists and is zeroed, because the compiler may open it as soon
    // as it sees the 1.
    WriteLe32(control + kControlEngineReady, 1);

    // The items, result and folder are read only after the process has ended, when it can no
    // longer change them.
    WaitForCompilerEnd(link.program);

    if (count > 0 && announced > 0 && !BuildCompilerItems(link.itemsView, size, count)) {
        // A failed build leaves its copy of the block in memory; this drops it.
        ReleaseCompilerItems();
        return DataExchangeFailed();
    }

    const uint8_t result = control[kControlResult];
    // The folder text must end where WorkFolder can hold it.
    const char* folder = reinterpret_cast<const char*>(control + kControlWorkFolder);
    const size_t folderLength = strnlen(folder, kControlWorkFolderBytes);
    if (folderLength >= kPathBytes) {
        ReleaseCompilerItems();
        return DataExchangeFailed();
    }
    std::memcpy(WorkFolder, folder, folderLength + 1);

    // WorkFolder already holds the compiler's text here, even without success; only the current
    // folder waits for the result.
    if (result != 1) return 1;
    platform::SetCurrentFolder(WorkFolder);
    return 0;
}

// Returns 0 even when the folder cannot be written: the answer is in ReadOnlyMedia and does not
// stop start-up.
int32_t ProbeTempFileCreation() {
    ReadOnlyMedia = 0;
    char name[platform::kTempNameBytes + 1] = {};
    if (!platform::CreateTempFile(WorkFolder, "ini", name)) {
        ReadOnlyMedia = 1;
        return 0;
    }
    // The name's file exists now whatever follows: it never stays behind.
    if (!platform::TruncateFileForWriting(name)) ReadOnlyMedia = 1;
    platform::DeleteFileAt(name);
    return 0;
}
