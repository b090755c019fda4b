/*
 * Serves Windows-style paths from a disk that is either a real folder or a tree in memory, chosen
 * by the reset function called last. ResolvedParts turns a path into plain parts for both kinds;
 * FakeDiskPath then maps them below the root folder, while FindInMemory walks the tree. Names
 * match in their stored case first and in any ASCII case after that. Each platform call branches
 * on inMemory, so a handle is good only for the kind of disk that opened it: a descriptor plus
 * one, or a reader slot plus one.
 */
#include "tests/fakes/fake_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "core/sjis.h"
#include "platform/file_api.h"
#include "tests/fakes/fake_platform.h"

#ifdef _WIN32
// The Windows C runtime has no links to leave unfollowed, and opens files in
// text mode unless told otherwise.
#define lstat stat
constexpr int kOpenReadFlags = O_RDONLY | O_BINARY;
#else
constexpr int kOpenReadFlags = O_RDONLY;
#endif

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// As Windows compares names: ASCII letters in either case, two-byte
// characters exactly.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The second byte of a two-byte character can look like a letter: 0x83 0x41 and 0x83 0x61
        // are different characters, though 0x41 and 0x61 alone would match as A and a.
        if (IsLeadByte(static_cast<uint8_t>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::vector<std::string> SplitWindowsPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < path.size();) {
        // Stepping by characters keeps a second byte of 0x5C, the code of the backslash, from
        // splitting a two-byte character such as 0x95 0x5C.
        const size_t n = SjisCharLength(path.c_str() + i);
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
            // Empty parts are dropped, so doubled and trailing separators change nothing.
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.append(path, i, n);
        }
        i += n;
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool IsAbsolute(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

// The existing entry of `folder` matching `name` without regard to ASCII
// case, or the name itself.
std::string MatchEntry(const std::string& folder, const std::string& name) {
    struct stat st;
    // The exact name wins, since a case-sensitive disk can hold both "A" and "a". lstat also finds
    // a link whose target is gone.
    if (::lstat((folder + "/" + name).c_str(), &st) == 0) return name;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return name;
    // With no match the asked name is kept, so a file about to be created gets the caller's
    // spelling.
    std::string found = name;
    while (dirent* entry = ::readdir(dir)) {
        if (SameIgnoringAsciiCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path's folders and name from the machine's root: the current folder
// before a relative path, its drive before a path from the root ("\a"),
// "." and ".." taken away, the drive as its lower-case letter.
std::vector<std::string> ResolvedParts(const std::string& windowsPath) {
    std::vector<std::string> parts;
    if (!IsAbsolute(windowsPath)) {
        const std::string& current = Fake().currentFolder;
        if (IsAbsolute(current)) parts = SplitWindowsPath(current);
        const bool fromRoot = !windowsPath.empty() && IsSeparator(windowsPath[0]) &&
                              (windowsPath.size() < 2 || !IsSeparator(windowsPath[1]));
        // Keeps only the drive. With the current folder "C:\work", "\a" gives c, a, while "a"
        // gives c, work, a.
        if (fromRoot && !parts.empty()) parts.resize(1);
    }
    for (std::string& p : SplitWindowsPath(windowsPath)) parts.push_back(std::move(p));
    std::vector<std::string> resolved;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            // With nothing left to take away, ".." is ignored, so dots cannot lead above the root
            // of the fake disk.
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        // Makes "C:" and "c:" the same folder, named "c" on either disk. Only the first part can
        // be a drive.
        if (i == 0 && part.size() == 2 && part[1] == ':') part = std::string(1, Lower(part[0]));
        resolved.push_back(part);
    }
    return resolved;
}

// The disk in memory: a tree of folders and files. A file's bytes are
// shared with the readers that opened it: a reader sees the file rewritten
// in place, as a reader of the folder disk does.
struct MemoryItem {
    std::string name;
    bool isFolder = true;
    // Null for folders, so isFolder must be checked before the bytes are used.
    std::shared_ptr<std::string> bytes;
    std::vector<std::unique_ptr<MemoryItem>> items;
};

struct MemoryReader {
    std::shared_ptr<std::string> bytes;  // null: the slot is free
    size_t at = 0;
};

MemoryItem& MemoryRoot() {
    static MemoryItem root;
    return root;
}

std::vector<MemoryReader>& MemoryReaders() {
    static std::vector<MemoryReader> readers;
    return readers;
}

// The item of `folder` named `name`, in its stored case first, then in any
// ASCII case, as MatchEntry finds it on the machine.
MemoryItem* MemoryChild(MemoryItem& folder, const std::string& name) {
    // Two passes, so that an exact name is found even when another spelling of it was added
    // earlier.
    for (auto& item : folder.items)
        if (item->name == name) return item.get();
    for (auto& item : folder.items)
        if (SameIgnoringAsciiCase(item->name, name)) return item.get();
    return nullptr;
}

MemoryItem* FindInMemory(const std::string& windowsPath) {
    // A path with no parts left names the root itself.
    MemoryItem* at = &MemoryRoot();
    for (const std::string& part : ResolvedParts(windowsPath)) {
        // A file cannot have children, so a path that goes on below one finds nothing.
        if (!at->isFolder) return nullptr;
        at = MemoryChild(*at, part);
        if (at == nullptr) return nullptr;
    }
    return at;
}

[[noreturn]] void ThrowNotAFolder(const std::string& windowsPath) {
    throw std::filesystem::filesystem_error("fake disk: a folder on the way is a file", windowsPath,
                                            std::make_error_code(std::errc::not_a_directory));
}

// Makes the first `count` parts as folders, as create_directories does.
MemoryItem& MakeMemoryFolders(const std::string& windowsPath, const std::vector<std::string>& parts, size_t count) {
    MemoryItem* at = &MemoryRoot();
    for (size_t i = 0; i < count; ++i) {
        MemoryItem* next = MemoryChild(*at, parts[i]);
        if (next == nullptr) {
            // The list holds pointers, so its growth moves no item, and at and next stay valid. A
            // new item starts as a folder.
            at->items.push_back(std::make_unique<MemoryItem>());
            next = at->items.back().get();
            next->name = parts[i];
        }
        if (!next->isFolder) ThrowNotAFolder(windowsPath);
        at = next;
    }
    return *at;
}

void WriteMemoryFile(const std::string& windowsPath, const std::string& bytes) {
    const std::vector<std::string> parts = ResolvedParts(windowsPath);
    // No part means no file name, and parts.size() - 1 below would wrap.
    if (parts.empty()) return;
    MemoryItem& folder = MakeMemoryFolders(windowsPath, parts, parts.size() - 1);
    MemoryItem* file = MemoryChild(folder, parts.back());
    if (file == nullptr) {
        folder.items.push_back(std::make_unique<MemoryItem>());
        file = folder.items.back().get();
        file->name = parts.back();
        file->isFolder = false;
        file->bytes = std::make_shared<std::string>();
    }
    // A stream opened on a folder writes nothing, and says nothing.
    if (!file->isFolder) *file->bytes = bytes;
}

MemoryReader* OpenMemoryReader(platform::FileHandle file) {
    std::vector<MemoryReader>& readers = MemoryReaders();
    // Handles count from 1, so the slot is file - 1. Zero, a number past the end and a closed slot
    // all give null. The pointer holds only until the reader list grows.
    if (file == 0 || file > readers.size() || readers[file - 1].bytes == nullptr) return nullptr;
    return &readers[file - 1];
}

void SortListing(std::vector<platform::FolderItem>* found) {
    std::sort(found->begin(), found->end(), [](const platform::FolderItem& a, const platform::FolderItem& b) {
        // Folder reads come in no fixed order, so both disks sort by name. The order is by byte
        // value: "B" comes before "a".
        return FakeDiskState().reverseListing ? a.name > b.name : a.name < b.name;
    });
}

}  // namespace

FakeDisk& FakeDiskState() {
    static FakeDisk disk;
    return disk;
}

void ResetFakeDisk(const std::string& root) {
    FakeDiskState() = FakeDisk{};
    FakeDiskState().root = root;
    // Files already under root stay; only the settings and counters start afresh.
    std::filesystem::create_directories(root);
}

void ResetFakeDiskInMemory() {
    FakeDiskState() = FakeDisk{};
    FakeDiskState().inMemory = true;
    MemoryRoot().items.clear();
    // Handles from before the reset thereby stop working.
    MemoryReaders().clear();
}

std::string FakeDiskPath(const std::string& windowsPath) {
    const std::vector<std::string> resolved = ResolvedParts(windowsPath);
    // Without a disk every path names nothing (never the machine's own files).
    std::string mapped = FakeDiskState().root.empty() || FakeDiskState().inMemory ? std::string("/nonexistent-vt-fake-disk")
                                                                                   : FakeDiskState().root;
    // Most paths are named in their stored case: one look at the whole path
    // then stands for a look at every folder on the way.
    std::string exact = mapped;
    for (const std::string& part : resolved) exact.append(1, '/').append(part);
    struct stat st;
    // On a case-sensitive disk holding c/Data/a.txt, "C:\DATA\A.TXT" fails this look, and the walk
    // below finds the stored spelling one folder at a time.
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    for (const std::string& part : resolved) {
        // Once a folder is missing, the parts below it keep the spelling asked for.
        const std::string entry = MatchEntry(mapped, part);
        mapped.append(1, '/').append(entry);
    }
    return mapped;
}

void MakeFakeDiskFolder(const std::string& windowsPath) {
    if (FakeDiskState().inMemory) {
        const std::vector<std::string> parts = ResolvedParts(windowsPath);
        MakeMemoryFolders(windowsPath, parts, parts.size());
        return;
    }
    std::filesystem::create_directories(FakeDiskPath(windowsPath));
}

void WriteFakeDiskFile(const std::string& windowsPath, const std::string& bytes) {
    if (FakeDiskState().inMemory) return WriteMemoryFile(windowsPath, bytes);
    const std::string path = FakeDiskPath(windowsPath);
    // Missing folders on the way are made first, as the stream creates only the file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFakeDiskFile(const std::string& windowsPath) {
    if (FakeDiskState().inMemory) {
        const MemoryItem* file = FindInMemory(windowsPath);
        return file != nullptr && !file->isFolder ? *file->bytes : std::string();
    }
    std::ifstream in(FakeDiskPath(windowsPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace platform {

FileHandle OpenFileForReading(const char* path) {
    if (FakeDiskState().inMemory) {
        const MemoryItem* file = FindInMemory(path);
        if (file == nullptr || file->isFolder) {
            ++FakeDiskState().openFailures;
            return 0;
        }
        ++FakeDiskState().opens;
        std::vector<MemoryReader>& readers = MemoryReaders();
        // The first closed slot is used again, so a handle number can return for another file once
        // its reader is closed.
        size_t slot = 0;
        while (slot < readers.size() && readers[slot].bytes != nullptr) ++slot;
        if (slot == readers.size()) readers.emplace_back();
        // Shares the bytes rather than copying them, so they outlive the item if the tree is
        // cleared.
        readers[slot] = MemoryReader{file->bytes, 0};
        return static_cast<FileHandle>(slot) + 1;
    }
    const int fd = ::open(FakeDiskPath(path).c_str(), kOpenReadFlags);
    struct stat st;
    // On POSIX systems a folder can be opened for reading, so the kind is checked afterwards and
    // the descriptor closed again on refusal.
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        ++FakeDiskState().openFailures;
        return 0;
    }
    ++FakeDiskState().opens;
    return static_cast<FileHandle>(fd) + 1;
}

int64_t GetOpenFileLength(FileHandle file) {
    if (FakeDiskState().inMemory) {
        const MemoryReader* reader = OpenMemoryReader(file);
        return reader != nullptr ? static_cast<int64_t>(reader->bytes->size()) : -1;
    }
    struct stat st;
    if (file == 0 || ::fstat(static_cast<int>(file - 1), &st) != 0) return -1;
    return st.st_size;
}

bool SeekOpenFile(FileHandle file, int64_t position) {
    if (FakeDiskState().inMemory) {
        MemoryReader* reader = OpenMemoryReader(file);
        if (reader == nullptr || position < 0) return false;
        // A position past the end is accepted; a read from there then returns 0.
        reader->at = static_cast<size_t>(position);
        return true;
    }
    return file != 0 && ::lseek(static_cast<int>(file - 1), position, SEEK_SET) == position;
}

size_t ReadOpenFile(FileHandle file, void* buffer, size_t count) {
    // A file that shrank between taking its length and reading it.
    if (FakeDiskState().readsStopShort && count > 0) --count;
    if (FakeDiskState().inMemory) {
        MemoryReader* reader = OpenMemoryReader(file);
        // Also covers a file rewritten shorter than the reader's position, where the subtraction
        // below would wrap.
        if (reader == nullptr || count == 0 || reader->at >= reader->bytes->size()) return 0;
        const size_t n = std::min(count, reader->bytes->size() - reader->at);
        std::memcpy(buffer, reader->bytes->data() + reader->at, n);
        reader->at += n;
        return n;
    }
    size_t total = 0;
    while (file != 0 && total < count) {
        // read may deliver less than asked, so it is repeated until the count is met, the file
        // ends or an error comes; bytes gathered before an error still count.
        const ssize_t got = ::read(static_cast<int>(file - 1), static_cast<char*>(buffer) + total, count - total);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

void CloseOpenFile(FileHandle file) {
    if (FakeDiskState().inMemory) {
        // An emptied slot counts as free, and the list never shrinks here, so other handles keep
        // their numbers. Closing a slot that is already free does nothing.
        if (MemoryReader* reader = OpenMemoryReader(file)) *reader = MemoryReader{};
        return;
    }
    if (file != 0) ::close(static_cast<int>(file - 1));
}

bool PathIsFile(const char* path) {
    if (FakeDiskState().inMemory) {
        const MemoryItem* item = FindInMemory(path);
        return item != nullptr && !item->isFolder;
    }
    struct stat st;
    // stat follows links, unlike the lstat in FakeDiskPath, so a link without a target is no file.
    return ::stat(FakeDiskPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ListFolder(const char* folder, std::vector<FolderItem>* items) {
    if (FakeDiskState().inMemory) {
        const MemoryItem* listed = FindInMemory(folder);
        if (listed == nullptr || !listed->isFolder) return false;
        std::vector<FolderItem> found;
        for (const auto& item : listed->items) found.push_back(FolderItem{item->name, item->isFolder});
        // Only the new entries are sorted; they are then added behind whatever the caller's list
        // already holds.
        SortListing(&found);
        for (FolderItem& item : found) items->push_back(std::move(item));
        return true;
    }
    const std::string path = FakeDiskPath(folder);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    std::vector<FolderItem> found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        FolderItem item;
        item.name = name;
        // An entry that stat cannot reach is listed as a file, and a link to a folder as a folder.
        item.isFolder = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        found.push_back(std::move(item));
    }
    ::closedir(dir);
    SortListing(&found);
    for (FolderItem& item : found) items->push_back(std::move(item));
    return true;
}

}  // namespace platform
