#include "script/save_data/save_file_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/compiled_data/compiled_data_commands.h"
#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/files/paths.h"
#include "core/little_endian.h"
#include "core/startup/user_settings.h"
#include "platform/file_api.h"
#include "platform/save_file_api.h"
#include "script/command_handler.h"
#include "script/save_data/save_data_cache.h"
#include "script/save_data/save_messages.h"

namespace {

constexpr uint8_t kSaveCommand = 86;

void AppendEntry(std::vector<uint8_t>* out, uint32_t dataNumber) {
    AppendLe32(out, dataNumber);
    const uint8_t* block = SaveDataCache.Block[dataNumber - 1];
    out->insert(out->end(), block, block + SaveDataCache.Length[dataNumber - 1]);
}

bool Pending(uint32_t dataNumber) { return SaveDataCache.Length[dataNumber - 1] != 0; }

// Appends every pending block not marked done, in data-number order, and
// records its offset. The number appended.
uint32_t AppendRemaining(std::vector<uint8_t>* out, uint32_t* directory, const bool* done) {
    uint32_t appended = 0;
    for (uint32_t d = 1; d <= kSaveDataNumbers; ++d) {
        if (!Pending(d) || (done != nullptr && done[d - 1])) continue;
        directory[d - 1] = static_cast<uint32_t>(out->size());
        AppendEntry(out, d);
        ++appended;
    }
    return appended;
}

// The bytes every pending entry adds to a file: its data number and block.
size_t PendingBytes() {
    size_t total = 0;
    for (uint32_t d = 1; d <= kSaveDataNumbers; ++d)
        if (Pending(d)) total += 4 + size_t{SaveDataCache.Length[d - 1]};
    return total;
}

void PutDirectory(std::vector<uint8_t>* out, const uint32_t* directory) {
    for (uint32_t i = 0; i < kSaveDirectoryEntries; ++i) PutLe32(out->data() + 16 + 4 * i, directory[i]);
}

bool IsAbsolutePath(const char* path) {
    return (path[0] != '\0' && path[1] == ':') || (path[0] == '\\' && path[1] == '\\');
}

const char* ErrnoText(int32_t number) {
    if (number < 0 || static_cast<size_t>(number) >= kErrnoTextCount || ErrnoTextTable[number] == nullptr) return "";
    return ErrnoTextTable[number];
}

int32_t Unwritable(const char* name, int32_t number) {
    ReportScriptError(kErrorSaveUnwritable, 1, CommandNameOf(kSaveCommand), name, number, ErrnoText(number));
    return -1;
}

// The folder part of a path, its last separator included ("" for none).
std::string FolderOf(const char* path) {
    size_t cut = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            if (path[i + 1] != '\0') ++i;
            continue;
        }
        if (c == '\\' || c == '/') cut = i + 1;
    }
    return std::string(path, cut);
}

}  // namespace

void ComposeNewSaveFile(std::vector<uint8_t>* out) {
    // Sized once: a large file is not copied again as it grows.
    out->reserve(kSaveHeaderBytes + PendingBytes());
    out->assign(kSaveHeaderBytes, 0);
    std::memcpy(out->data(), kSaveMagic, 4);
    PutLe32(out->data() + 4, kSaveVersion);
    uint32_t directory[kSaveDirectoryEntries] = {};
    const uint32_t count = AppendRemaining(out, directory, nullptr);
    PutLe32(out->data() + 8, count);
    PutLe32(out->data() + 12, kSaveDirectoryEntries);
    PutDirectory(out, directory);
}

void ComposeUpdatedSaveFile(const uint8_t* old, size_t size, const SaveFileLayout& layout,
                            std::vector<uint8_t>* out) {
    uint32_t directory[kSaveDirectoryEntries];
    for (uint32_t i = 0; i < kSaveDirectoryEntries; ++i) directory[i] = ReadLe32(old + 16 + 4 * i);
    bool rewrite = false;
    for (uint32_t d = 1; d <= kSaveDataNumbers; ++d) rewrite = rewrite || (Pending(d) && directory[d - 1] != 0);
    // At most the old file and every pending entry: sized once, so a large
    // file is not copied again as it grows.
    out->reserve(size + PendingBytes());
    if (!rewrite) {
        out->assign(old, old + size);
        const uint32_t appended = AppendRemaining(out, directory, nullptr);
        PutLe32(out->data() + 8, layout.count + appended);
        PutLe32(out->data() + 12, kSaveDirectoryEntries);
        PutDirectory(out, directory);
        return;
    }
    // The old entries keep their order; the directory is rebuilt from them
    // alone, so no stale offset survives.
    out->assign(old, old + 16);
    out->resize(kSaveHeaderBytes, 0);
    std::memset(directory, 0, sizeof directory);
    bool done[kSaveDataNumbers] = {};
    for (const SaveFileLayout::Entry& e : layout.entries) {
        directory[e.dataNumber - 1] = static_cast<uint32_t>(out->size());
        if (Pending(e.dataNumber) && !done[e.dataNumber - 1]) {
            AppendEntry(out, e.dataNumber);
            done[e.dataNumber - 1] = true;
        } else {
            out->insert(out->end(), old + e.offset, old + e.offset + e.length);
        }
    }
    const uint32_t appended = AppendRemaining(out, directory, done);
    if (appended != 0) PutLe32(out->data() + 8, layout.count + appended);
    PutDirectory(out, directory);
}

void CreateSaveFolder() {
    std::string folder = IsAbsolutePath(SavePath) ? std::string(SavePath) : std::string(WorkFolder) + SavePath;
    if (!folder.empty()) platform::CreateFolderPath(folder.c_str());
}

namespace {

int32_t WriteFile(const char* path, const char* name) {
    std::vector<uint8_t> image;
    const platform::PathKind kind = platform::QueryPathKind(path);
    if (kind == platform::PathKind::kFolder) return Unwritable(name, EACCES);
    if (kind == platform::PathKind::kFile) {
        const platform::FileHandle file = platform::OpenFileForReading(path);
        if (file == 0) return Unwritable(name, EACCES);
        const int64_t length = platform::GetOpenFileLength(file);
        // Filled by the read, so not zeroed first.
        std::unique_ptr<uint8_t[]> old;
        const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
        bool read = length >= 0;
        if (read) {
            old = std::make_unique_for_overwrite<uint8_t[]>(size != 0 ? size : 1);
            read = platform::ReadOpenFile(file, old.get(), size) == size;
        }
        platform::CloseOpenFile(file);
        if (!read) return Unwritable(name, EIO);
        SaveFileLayout layout;
        uint32_t badNumber = 0;
        switch (ReadSaveFileLayout(old.get(), size, &layout, &badNumber)) {
        case SaveChainFault::kNone:
            break;
        case SaveChainFault::kNotSaveFile:
            ReportScriptError(kErrorNotSaveFile, 1, CommandNameOf(kSaveCommand), name);
            return -1;
        case SaveChainFault::kWrongVersion:
            ReportScriptError(kErrorSaveVersion, 1, CommandNameOf(kSaveCommand), name);
            return -1;
        case SaveChainFault::kBadDataNumber:
            ShowMessageBox("", kSaveBadDataNumberText, static_cast<int32_t>(badNumber));
            return -1;
        }
        ComposeUpdatedSaveFile(old.get(), size, layout, &image);
    } else {
        CreateSaveFolder();
        const std::string folder = FolderOf(path);
        if (!folder.empty()) platform::CreateFolderPath(folder.c_str());
        ComposeNewSaveFile(&image);
    }
    // Entry offsets are 32-bit.
    if (image.size() > UINT32_MAX) return Unwritable(name, EFBIG);
    const int32_t failure = platform::ReplaceFileContents(path, image.data(), image.size());
    if (failure != 0) return Unwritable(name, failure);
    ClearSaveDataCache(-1);
    return 0;
}

}  // namespace

int32_t WritePendingBlocksToFile(const char* path, const char* name) {
    // The old file and the new one are held in memory whole.
    try {
        return WriteFile(path, name);
    } catch (const std::bad_alloc&) {
        ReportScriptError(kErrorOutOfMemory, 1);
        return -1;
    }
}
