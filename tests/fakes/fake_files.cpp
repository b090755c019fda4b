#include "tests/fakes/fake_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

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
        const size_t n = SjisCharLength(path.c_str() + i);
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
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
    if (::lstat((folder + "/" + name).c_str(), &st) == 0) return name;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return name;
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

}  // namespace

FakeDisk& FakeDiskState() {
    static FakeDisk disk;
    return disk;
}

void ResetFakeDisk(const std::string& root) {
    FakeDiskState() = FakeDisk{};
    FakeDiskState().root = root;
    std::filesystem::create_directories(root);
}

std::string FakeDiskPath(const std::string& windowsPath) {
    std::vector<std::string> parts;
    if (!IsAbsolute(windowsPath)) {
        const std::string& current = Fake().currentFolder;
        if (IsAbsolute(current)) parts = SplitWindowsPath(current);
    }
    for (std::string& p : SplitWindowsPath(windowsPath)) parts.push_back(std::move(p));
    // Without a disk every path names nothing (never the machine's own files).
    std::string mapped = FakeDiskState().root.empty() ? std::string("/nonexistent-vt-fake-disk") : FakeDiskState().root;
    std::vector<std::string> resolved;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        if (i == 0 && part.size() == 2 && part[1] == ':') part = std::string(1, Lower(part[0]));
        resolved.push_back(part);
    }
    // Most paths are named in their stored case: one look at the whole path
    // then stands for a look at every folder on the way.
    std::string exact = mapped;
    for (const std::string& part : resolved) exact.append(1, '/').append(part);
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    for (const std::string& part : resolved) {
        const std::string entry = MatchEntry(mapped, part);
        mapped.append(1, '/').append(entry);
    }
    return mapped;
}

void MakeFakeDiskFolder(const std::string& windowsPath) {
    std::filesystem::create_directories(FakeDiskPath(windowsPath));
}

void WriteFakeDiskFile(const std::string& windowsPath, const std::string& bytes) {
    const std::string path = FakeDiskPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFakeDiskFile(const std::string& windowsPath) {
    std::ifstream in(FakeDiskPath(windowsPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace platform {

FileHandle OpenFileForReading(const char* path) {
    const int fd = ::open(FakeDiskPath(path).c_str(), kOpenReadFlags);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        ++FakeDiskState().openFailures;
        return 0;
    }
    ++FakeDiskState().opens;
    return static_cast<FileHandle>(fd) + 1;
}

int64_t GetOpenFileLength(FileHandle file) {
    struct stat st;
    if (file == 0 || ::fstat(static_cast<int>(file - 1), &st) != 0) return -1;
    return st.st_size;
}

bool SeekOpenFile(FileHandle file, int64_t position) {
    return file != 0 && ::lseek(static_cast<int>(file - 1), position, SEEK_SET) == position;
}

size_t ReadOpenFile(FileHandle file, void* buffer, size_t count) {
    // A file that shrank between taking its length and reading it.
    if (FakeDiskState().readsStopShort && count > 0) --count;
    size_t total = 0;
    while (file != 0 && total < count) {
        const ssize_t got = ::read(static_cast<int>(file - 1), static_cast<char*>(buffer) + total, count - total);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

void CloseOpenFile(FileHandle file) {
    if (file != 0) ::close(static_cast<int>(file - 1));
}

bool PathIsFile(const char* path) {
    struct stat st;
    return ::stat(FakeDiskPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ListFolder(const char* folder, std::vector<FolderItem>* items) {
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
        item.isFolder = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        found.push_back(std::move(item));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const FolderItem& a, const FolderItem& b) {
        return FakeDiskState().reverseListing ? a.name > b.name : a.name < b.name;
    });
    for (FolderItem& item : found) items->push_back(std::move(item));
    return true;
}

}  // namespace platform
