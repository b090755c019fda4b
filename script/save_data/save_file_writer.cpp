/*
 * Writes the pending blocks into a save file, merging them into one already there. The result is
 * composed as a list of pieces pointing into the old file image and the cache, so both must stay
 * alive and unchanged until it is written. Composing notes each entry's offset as the entry is
 * added and writes the directory last. The cache is emptied only once the file has been replaced,
 * so a failed save can be tried again. The two public compose functions join the same pieces into
 * one buffer instead of writing a file.
 */
#include "script/save_data/save_file_writer.h"

#include <array>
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

bool Pending(uint32_t dataNumber) { return SaveDataCache.Length[dataNumber - 1] != 0; }

// A save file as pieces that already lie in memory, in file order: its
// header (held here), stretches of the old file, and each pending entry's
// data number (held here) and block. A large file is written from them
// without being joined first.
class SaveFilePieces {
public:
    SaveFilePieces() { numbers_.reserve(kSaveDataNumbers); }  // never moves: pieces point into it

    std::vector<uint8_t> header;  // kSaveHeaderBytes
    size_t size() const { return size_; }

    // Replacing the second of four entries, for example, leaves one piece for the first old entry
    // and one for the third and fourth together.
    void AddOld(const uint8_t* bytes, size_t n) {
        if (n == 0) return;
        // Neighbouring stretches of the old file are written as one.
        if (!pieces_.empty() && static_cast<const uint8_t*>(pieces_.back().data) + pieces_.back().size == bytes)
            pieces_.back().size += n;
        else
            pieces_.push_back({bytes, n});
        size_ += n;
    }
    // Called at most once for each data number in a composition, so numbers_ stays within its
    // reserve and the pieces pointing into it stay valid.
    void AddEntry(uint32_t dataNumber) {
        numbers_.emplace_back();
        PutLe32(numbers_.back().data(), dataNumber);
        pieces_.push_back({numbers_.back().data(), 4});
        pieces_.push_back({SaveDataCache.Block[dataNumber - 1], SaveDataCache.Length[dataNumber - 1]});
        size_ += 4 + size_t{SaveDataCache.Length[dataNumber - 1]};
    }
    // The first piece points into header, so header must be complete by now and this object must
    // outlive the result.
    std::vector<platform::FilePiece> All() const {
        std::vector<platform::FilePiece> all{{header.data(), header.size()}};
        all.insert(all.end(), pieces_.begin(), pieces_.end());
        return all;
    }
    void Join(std::vector<uint8_t>* out) const {
        out->clear();
        out->reserve(size_);
        for (const platform::FilePiece& p : All()) {
            const auto* bytes = static_cast<const uint8_t*>(p.data);
            out->insert(out->end(), bytes, bytes + p.size);
        }
    }

private:
    std::vector<std::array<uint8_t, 4>> numbers_;
    std::vector<platform::FilePiece> pieces_;
    // Starts past the header, so size() is the file offset of whatever is added next.
    size_t size_ = kSaveHeaderBytes;
};

// Appends every pending block not marked done, in data-number order, and
// records its offset. The number appended.
uint32_t AppendRemaining(SaveFilePieces* file, uint32_t* directory, const bool* done) {
    uint32_t appended = 0;
    for (uint32_t d = 1; d <= kSaveDataNumbers; ++d) {
        if (!Pending(d) || (done != nullptr && done[d - 1])) continue;
        // Taken before the entry is added, so it points at the entry's data number. After a
        // 100-byte block the next entry lies 104 bytes further on.
        directory[d - 1] = static_cast<uint32_t>(file->size());
        file->AddEntry(d);
        ++appended;
    }
    return appended;
}

void PutDirectory(std::vector<uint8_t>* header, const uint32_t* directory) {
    for (uint32_t i = 0; i < kSaveDirectoryEntries; ++i) PutLe32(header->data() + 16 + 4 * i, directory[i]);
}

void ComposeNew(SaveFilePieces* file) {
    file->header.assign(kSaveHeaderBytes, 0);
    std::memcpy(file->header.data(), kSaveMagic, 4);
    PutLe32(file->header.data() + 4, kSaveVersion);
    uint32_t directory[kSaveDirectoryEntries] = {};
    // The count and the offsets come out of appending, so those header fields can only be filled
    // afterwards. With nothing pending the result is a bare header with count 0.
    const uint32_t count = AppendRemaining(file, directory, nullptr);
    PutLe32(file->header.data() + 8, count);
    PutLe32(file->header.data() + 12, kSaveDirectoryEntries);
    PutDirectory(&file->header, directory);
}

// old holds at least the header: its chain was read into layout.
void ComposeUpdated(const uint8_t* old, size_t size, const SaveFileLayout& layout, SaveFilePieces* file) {
    uint32_t directory[kSaveDirectoryEntries];
    for (uint32_t i = 0; i < kSaveDirectoryEntries; ++i) directory[i] = ReadLe32(old + 16 + 4 * i);
    bool rewrite = false;
    // Directory offset 0 means the number is not in the file. One pending number already present
    // is enough to force the rewrite.
    for (uint32_t d = 1; d <= kSaveDataNumbers; ++d) rewrite = rewrite || (Pending(d) && directory[d - 1] != 0);
    if (!rewrite) {
        file->header.assign(old, old + kSaveHeaderBytes);
        // Everything after the header stays where it was, so the old offsets remain right and new
        // entries simply follow.
        file->AddOld(old + kSaveHeaderBytes, size - kSaveHeaderBytes);
        const uint32_t appended = AppendRemaining(file, directory, nullptr);
        PutLe32(file->header.data() + 8, layout.count + appended);
        PutLe32(file->header.data() + 12, kSaveDirectoryEntries);
        PutDirectory(&file->header, directory);
        return;
    }
    // The old entries keep their order; the directory is rebuilt from them
    // alone, so no stale offset survives.
    file->header.assign(old, old + 16);
    file->header.resize(kSaveHeaderBytes, 0);
    std::memset(directory, 0, sizeof directory);
    bool done[kSaveDataNumbers] = {};
    for (const SaveFileLayout::Entry& e : layout.entries) {
        // A replacement of a different length shifts the entries after it, so each offset is taken
        // from the new position.
        directory[e.dataNumber - 1] = static_cast<uint32_t>(file->size());
        if (Pending(e.dataNumber) && !done[e.dataNumber - 1]) {
            file->AddEntry(e.dataNumber);
            done[e.dataNumber - 1] = true;
        } else {
            file->AddOld(old + e.offset, e.length);
        }
    }
    const uint32_t appended = AppendRemaining(file, directory, done);
    // Replacing leaves the count alone: with 5 old entries and pending numbers 2 and 9, of which
    // only 2 was present, it becomes 6.
    if (appended != 0) PutLe32(file->header.data() + 8, layout.count + appended);
    PutDirectory(&file->header, directory);
}

// True for a drive such as "C:" and for a network path, which starts with two backslashes.
// Anything else is taken as relative to the work folder.
bool IsAbsolutePath(const char* path) {
    return (path[0] != '\0' && path[1] == ':') || (path[0] == '\\' && path[1] == '\\');
}

const char* ErrnoText(int32_t number) {
    // Numbers outside the table or without a text give "", so the message gets a string in every
    // case.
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
        // Shift-JIS lead bytes: the byte after one can be 0x5C, which is then not a separator.
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            if (path[i + 1] != '\0') ++i;
            continue;
        }
        // For "save\a.sd" the last cut is 5, giving "save\".
        if (c == '\\' || c == '/') cut = i + 1;
    }
    return std::string(path, cut);
}

}  // namespace

void ComposeNewSaveFile(std::vector<uint8_t>* out) {
    SaveFilePieces file;
    ComposeNew(&file);
    file.Join(out);
}

// old must not lie inside *out, which is cleared before the pieces are copied.
void ComposeUpdatedSaveFile(const uint8_t* old, size_t size, const SaveFileLayout& layout,
                            std::vector<uint8_t>* out) {
    SaveFilePieces file;
    ComposeUpdated(old, size, layout, &file);
    file.Join(out);
}

void CreateSaveFolder() {
    std::string folder = IsAbsolutePath(SavePath) ? std::string(SavePath) : std::string(WorkFolder) + SavePath;
    if (!folder.empty()) platform::CreateFolderPath(folder.c_str());
}

namespace {

int32_t WriteFile(const char* path, const char* name) {
    SaveFilePieces image;
    // Held until the new file is written: its stretches are written from here.
    std::unique_ptr<uint8_t[]> old;
    const platform::PathKind kind = platform::QueryPathKind(path);
    if (kind == platform::PathKind::kFolder) return Unwritable(name, EACCES);
    if (kind == platform::PathKind::kFile) {
        const platform::FileHandle file = platform::OpenFileForReading(path);
        if (file == 0) return Unwritable(name, EACCES);
        const int64_t length = platform::GetOpenFileLength(file);
        // Filled by the read, so not zeroed first.
        const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
        bool read = length >= 0;
        if (read) {
            // An empty file gets a one-byte buffer and is left to ReadSaveFileLayout to judge.
            old = std::make_unique_for_overwrite<uint8_t[]>(size != 0 ? size : 1);
            // A short read counts as a failure, since composing from it would lose old entries.
            read = platform::ReadOpenFile(file, old.get(), size) == size;
        }
        platform::CloseOpenFile(file);
        if (!read) return Unwritable(name, EIO);
        SaveFileLayout layout;
        uint32_t badNumber = 0;
        // A file whose layout cannot be read is refused and left as it is, with the pending blocks
        // kept.
        switch (ReadSaveFileLayout(old.get(), size, &layout, &badNumber)) {
        case SaveChainFault::kNone:
            break;
        case SaveChainFault::kNotSaveFile:
            ReportScriptError(kErrorNotSaveFile, 1);
            return -1;
        case SaveChainFault::kWrongVersion:
            ReportScriptError(kErrorSaveVersion, 1);
            return -1;
        case SaveChainFault::kBadDataNumber:
            ShowMessageBox("", kSaveBadDataNumberText, static_cast<int32_t>(badNumber));
            return -1;
        }
        ComposeUpdated(old.get(), size, layout, &image);
    } else {
        CreateSaveFolder();
        const std::string folder = FolderOf(path);
        if (!folder.empty()) platform::CreateFolderPath(folder.c_str());
        ComposeNew(&image);
    }
    // Entry offsets are 32-bit.
    if (image.size() > UINT32_MAX) return Unwritable(name, EFBIG);
    const std::vector<platform::FilePiece> pieces = image.All();
    const int32_t failure = platform::ReplaceFileContents(path, pieces.data(), pieces.size());
    if (failure != 0) return Unwritable(name, failure);
    ClearSaveDataCache(-1);
    return 0;
}

}  // namespace

// Running out of memory leaves the blocks pending, since WriteFile clears the cache as its last
// step.
int32_t WritePendingBlocksToFile(const char* path, const char* name) {
    // The old file and the new one are held in memory whole.
    try {
        return WriteFile(path, name);
    } catch (const std::bad_alloc&) {
        ReportScriptError(kErrorOutOfMemory, 1);
        return -1;
    }
}
